// 3DSound: a module or sample played from a scene object's place, heard from the camera.
#include "modifiers/3d_sound.h"

#include <cmath>

#include "base/error.h"
#include "engine/sound_system.h"
#include "render/device.h"
#include "resources/file.h"
#include "scene/scene.h"

namespace {

// Module flags: volume ramping, and 0x80, which the layer accepts and ignores.
constexpr uint32_t kModuleFlags = kAudioMusicRamp | 0x80;
constexpr uint32_t kSampleFlags = kAudioSample3D | kAudioVolumeAdaptive;

}  // namespace

C3DSound::C3DSound(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("File", &m_file);
    BindString("Object", &m_objectName);
    BindBool("Loop", &m_loop);
}

void C3DSound::Init() {
    InitBase();
    CFile file;
    if (!file.Open(m_file)) ThrowUserError("Cannot open file [%s]", m_file.c_str());
    m_data.assign(file.Data(), file.Data() + file.Size());
    file.Close();
    m_started = false;

    // Without a sound system (no application, or a silent show) the object is still checked.
    m_sound = Sound();
    if (m_sound) {
        CAudioLayer& audio = m_sound->Audio();
        const uint32_t loop = m_loop ? kAudioLoop : 0;
        m_music = audio.MusicLoad(m_data.data(), m_data.size(), kModuleFlags | loop);
        if (m_music) {
            m_sound->SetLevelChannel(m_music);
            audio.ChannelSet3DAttributes(m_music, kAudioKeep3DMode, kMinDistance, kMaxDistance, -1, -1, -1);
        } else {
            // Not a module: the same bytes as a positioned sample.
            m_sample = audio.SampleLoad(m_data.data(), m_data.size(), 1, kSampleFlags | loop);
            if (!m_sample) ThrowUserError("Unknown SoundSystem error.");
            AudioSampleInfo info;
            audio.SampleGetInfo(m_sample, info);
            info.minDistance = kMinDistance;
            info.maxDistance = kMaxDistance;
            audio.SampleSetInfo(m_sample, info);
        }
    }

    m_object = FoundOrReport(m_scene ? m_scene->FindObject(m_objectName) : nullptr, "Cannot find meshe", m_objectName);
}

void C3DSound::Render(const FrameContext& frame) {
    if (!m_sound || (!m_music && !m_sample)) return;
    CAudioLayer& audio = m_sound->Audio();
    if (!m_started) {
        m_channel = m_sample ? audio.SamplePlay3D(m_sample, nullptr, nullptr, nullptr) : m_music;
        if (m_music) audio.MusicPlay(m_music);
        m_started = true;
    }
    const Vector3 p = m_object->GetPosition(LocalSceneFrame());
    const float* eye = m_device->GetCameraPosition();
    const float* target = m_device->GetCameraTarget();
    const float roll = m_device->GetRoll();
    const AudioVector listener{eye[0], eye[1], eye[2]};
    const AudioVector still{};
    // The listener's front is a direction: from the camera towards what it looks at.
    const AudioVector front{target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const AudioVector top{std::sin(roll), std::cos(roll), std::sin(roll) * std::cos(roll)};
    audio.Set3DPosition(&listener, &still, &front, &top);
    const AudioVector position{p.x, p.y, p.z};
    audio.ChannelSet3DPosition(m_channel, &position, &still, &still);
    audio.Apply3D();
}

void C3DSound::Release() {
    if (m_sound) {
        CAudioLayer& audio = m_sound->Audio();
        if (m_channel) audio.ChannelStop(m_channel);
        if (m_sample) audio.SampleFree(m_sample);
        else if (m_music) audio.MusicFree(m_music);
        if (m_music && m_sound->GetLevelChannel() == m_music) m_sound->SetLevelChannel(0);
    }
    m_channel = m_sample = m_music = 0;
    m_started = false;
    m_data.clear();
}
