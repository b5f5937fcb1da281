// One part of the show: its settings and time blocks, its layer stack, its music and its loading screen.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/engine_object.h"
#include "engine/effect_stack.h"
#include "engine/frame_context.h"
#include "engine/script_event.h"
#include "resources/file.h"

class CBitmapFont;
class CLayer;
class CLoadingSample;
class CPartMusic;
class CRenderDevice;
class CTexture;

class CPart : public CEngineObject {
public:
    explicit CPart(CRenderDevice* device);
    ~CPart() override;
    CPart(const CPart&) = delete;
    CPart& operator=(const CPart&) = delete;

    // Loads the part (loading block, music) and starts its clock at zero.
    void Start();
    // One frame; false when the part is over.
    bool Update();
    // Deletes the layers and stops the music; time blocks and descriptions stay.
    void Stop();
    float GetTime() const;

    // Settings from the script.
    void SetShowDescriptions(bool on) { m_showDescriptions = on; }
    void SetLoadingImage(const std::string& value) { m_loadingImage = value; }
    void SetLoadingAnimation(const std::string& value) { m_loadingAnimation = value; }
    void SetMusicStreamFile(const std::string& value) { m_musicStreamFile = value; }
    void SetModuleMusicFile(const std::string& value) { m_moduleMusicFile = value; }
    void SetNextLoadSampleFile(const std::string& value) { m_nextLoadSampleFile = value; }
    bool GetShowDescriptions() const { return m_showDescriptions; }
    const std::string& GetLoadingImage() const { return m_loadingImage; }
    const std::string& GetLoadingAnimation() const { return m_loadingAnimation; }
    const std::string& GetMusicStreamFile() const { return m_musicStreamFile; }
    const std::string& GetModuleMusicFile() const { return m_moduleMusicFile; }
    const std::string& GetNextLoadSampleFile() const { return m_nextLoadSampleFile; }

    void AddTimeBlock(TimeBlock block) { m_timeBlocks.push_back(std::move(block)); }
    // Blocks of equal time keep their script order.
    void SortTimeBlocks();
    const std::vector<TimeBlock>& GetTimeBlocks() const { return m_timeBlocks; }

    // The layer stack, bottom first.
    const std::vector<std::unique_ptr<CLayer>>& GetLayers() const { return m_layers.Items(); }
    CLayer* FindLayer(const std::string& name) const;
    struct Description {
        std::string text;
        float expiry;
    };
    const std::vector<Description>& GetDescriptions() const { return m_descriptions; }
    bool IsEndOfShow() const { return m_endOfShow; }
    float GetNextLoadTrigger() const { return m_nextLoadTrigger; }
    float GetStartTime() const { return m_startTime; }

    // Handed from the ending part to the next one, which fades it out once it has loaded.
    std::shared_ptr<CLoadingSample> TakeLoadingSample() { return std::move(m_loadingSample); }
    void HandOverLoadingSample(std::shared_ptr<CLoadingSample> sample) { m_handedSample = std::move(sample); }
    bool HasLoadingSample() const { return m_loadingSample != nullptr; }
    // The part is left by a seek: a loading sample it plays or was handed stops at once.
    void AbortLoadingSample();

    // "<path>(<line>)" of the script event running now or run last: where a failure comes from.
    const std::string& GetEventLocation() const { return m_eventLocation; }

    // Drawn once when loading starts and once after each event of the loading block.
    void DrawLoadingScreen();

private:
    // Runs one event; false for End and PartEnd.
    // The context of a frame at now: the part's device and the application's sound system.
    FrameContext MakeFrame(float now) const;
    bool RunEvent(const ScriptEvent& event, bool loading, const FrameContext& frame);
    void CreateLayer(const ScriptEvent& event, bool loading, const FrameContext& frame);
    void DeleteLayer(const ScriptEvent& event);
    void RunLoadingBlock();
    void StartLoadingSample();

    void RenderLayers(const FrameContext& frame);
    void DrawDescriptions(float partTime);
    void PrepareLoadingScreen();
    void ReleaseLoadingScreen();

    CRenderDevice* m_device;
    CBitmapFont* m_font = nullptr;

    bool m_showDescriptions = false;
    std::string m_loadingImage;
    std::string m_loadingAnimation;
    std::string m_musicStreamFile;
    std::string m_moduleMusicFile;
    std::string m_nextLoadSampleFile;
    std::vector<TimeBlock> m_timeBlocks;

    CEffectStack<CLayer> m_layers;
    std::vector<CLayer*> m_createdThisFrame;
    std::vector<Description> m_descriptions;
    float m_startTime = 0.0f;
    bool m_endOfShow = false;
    std::string m_eventLocation;

    std::unique_ptr<CPartMusic> m_music;
    CFile m_sampleFile;
    float m_nextLoadTrigger;
    std::shared_ptr<CLoadingSample> m_loadingSample;
    std::shared_ptr<CLoadingSample> m_handedSample;

    struct AnimationFrame {
        float x, y, width, height;
    };
    bool m_loadingPrepared = false;
    std::vector<CTexture*> m_loadingTextures;
    float m_loadingWidth = 1.0f;
    float m_loadingHeight = 1.0f;
    std::vector<AnimationFrame> m_animationFrames;
    size_t m_currentFrame = 0;
};
