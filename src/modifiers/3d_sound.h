// 3DSound: a module or sample played from a scene object's place, heard from the camera.
#pragma once

#include <string>
#include <vector>

#include "base/audio_layer.h"
#include "engine/mdl_modifier.h"

class C3DObjectAnim;
class CSoundSystem;

class C3DSound : public CMDLModifier {
public:
    static constexpr float kMinDistance = 35.0f;
    static constexpr float kMaxDistance = 1000.0f;

    C3DSound(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void Render(const FrameContext& frame) override;

    AudioHandle GetMusic() const { return m_music; }
    AudioHandle GetSample() const { return m_sample; }
    AudioHandle GetChannel() const { return m_channel; }

private:
    std::string m_file;
    std::string m_objectName;
    bool m_loop = false;

    C3DObjectAnim* m_object = nullptr;
    CSoundSystem* m_sound = nullptr;
    std::vector<unsigned char> m_data;  // the library plays from these bytes until it is freed
    AudioHandle m_music = 0;
    AudioHandle m_sample = 0;
    AudioHandle m_channel = 0;
    bool m_started = false;
};
