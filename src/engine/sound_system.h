// The engine's access to sound: output start-up, part music, the loading sample, levels and the 3D calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/audio_layer.h"
#include "base/engine_object.h"
#include "engine/part_audio.h"

class CFile;

class CSoundSystem : public CEngineObject, public CPartAudio {
public:
    // Plays through `layer`, the audio layer the application chose.
    explicit CSoundSystem(std::unique_ptr<CAudioLayer> layer);
    ~CSoundSystem() override;

    // Start-up (skipped with NoSound): 3D output first, then plain output; "Using 3D Sound" on the first,
    // "Can't initialize digital sound system" when both fail. `renderOnDemand`: fixed-step recording, where
    // the mix advances only through RenderRecording.
    void InitOutput(bool renderOnDemand = false);
    // Timeline destruction and shutdown: every channel stops.
    void StopOutput();

    // Level of the level channel: left and right 0 .. 128, answer (left + right) / 2; a failed query is 0.
    int GetLevel(float* left, float* right);
    AudioHandle GetLevelChannel() const { return m_levelChannel; }
    void SetLevelChannel(AudioHandle channel) { m_levelChannel = channel; }

    // The sound operations themselves, for effects (samples, module music, 3D).
    CAudioLayer& Audio() { return *m_layer; }

    // Part music from memory: the handle becomes the level channel, its attributes are read;
    // "Unknown SoundSystem error." when the layer refuses the data.
    struct MusicAttributes {
        uint32_t frequency = 0;
        uint32_t volume = 0;
        int pan = 0;
    };
    // `name` (the file the data came from) goes into the message when the data is refused.
    AudioHandle PlayMusicStream(const void* data, size_t length, MusicAttributes& attributes,
                                const std::string& name = "");
    AudioHandle PlayModuleMusic(const void* data, size_t length, MusicAttributes& attributes,
                                const std::string& name = "");
    // Per frame: frequency x playback speed (truncated), volume and pan kept.
    void FollowSpeed(AudioHandle channel, uint32_t frequency, float speed);
    void StopMusicStream(AudioHandle stream);
    // After a seek: the music of the part playing goes on from `partTime`.
    void FollowSeek(float partTime);
    // Space: the output holds and goes on.
    void PauseOutput(bool paused);
    void StopModuleMusic(AudioHandle music);

    // Part music read by name through the file system ("Cannot open [%s]"); either name may be empty.
    std::unique_ptr<CPartMusic> StartPartMusic(const std::string& streamFile, const std::string& moduleFile);

    // CPartAudio.
    std::unique_ptr<CPartMusic> StartMusic(const CPart& part) override;
    std::shared_ptr<CLoadingSample> StartLoadingSample(const unsigned char* data, size_t size) override;
    void StopAll() override { StopOutput(); }

    // Fixed-step recording: advances the show-clock fades to `showTime`, then mixes the next `frames`
    // stereo 16-bit frames into `out` (silence when the output does not render on demand).
    void RenderRecording(float showTime, int16_t* out, size_t frames);
    uint32_t GetOutputRate() { return m_layer->GetOutputRate(); }
    bool IsRenderingOnDemand() const { return m_renderOnDemand; }
    // Once a frame in builds without worker threads (base/threads.h): the part-change sample's ramps against
    // real time and the layer's feed, which threads run elsewhere. Nothing where threads exist.
    void Service();

private:
    [[noreturn]] void ThrowRefused(const std::string& name);
    class CLoadingSampleImpl;

    std::unique_ptr<CAudioLayer> m_layer;
    AudioHandle m_levelChannel = 0;
    // The part music playing now, for seeks.
    std::vector<AudioHandle> m_partMusic;
    bool m_renderOnDemand = false;
    std::mutex m_samplesMutex;
    std::vector<std::shared_ptr<CLoadingSampleImpl>> m_loadingSamples;
};

// The sound system the application installed for its parts (SetPartAudio), which a part hands its effects in
// each frame's context; null when the show plays silently or no application runs.
CSoundSystem* GetSoundSystem();
