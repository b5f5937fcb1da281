// The sound system: the engine's calls into the audio layer, in the order the show makes them.
#include "engine/sound_system.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "base/clock.h"
#include "base/error.h"
#include "base/log.h"
#include "base/threads.h"
#include "engine/part.h"
#include "resources/file.h"

namespace {

// Drives an audio layer for a show: output start-up, the stream and module music of a part, and
// the sample that fades in and out across a part change. Music is played from file memory that the
// object returned by StartPartMusic owns, and destroying that object ends the playback. Loading
// samples are small state machines moved on by a thread of their own, by Service or by
// RenderRecording, depending on the build and on the mode given to InitOutput. Their list has one
// mutex and each sample another, and the list's is taken first where both are needed.
constexpr uint32_t kStreamFlags = kAudioStreamExactSeek;
constexpr uint32_t kLoadingSampleFlags = kAudioLoop | kAudioVolumeAdaptive;
constexpr double kRampStep = 0.1;

// The steady clock never jumps when the system time is changed, but its zero point is arbitrary.
// These values can only be compared with each other, not with CClock::Now().
double RealSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<CFile> OpenWhole(const std::string& name) {
    auto file = std::make_unique<CFile>();
    if (!file->Open(name)) ThrowUserError("Cannot open [%s]", name.c_str());
    return file;
}

// Both kinds of part music; stopping frees the channels, then the file memory they played from.
class CSoundPartMusic : public CPartMusic {
public:
    explicit CSoundPartMusic(CSoundSystem& sound) : m_sound(sound) {}
    ~CSoundPartMusic() override {
        if (m_stream) m_sound.StopMusicStream(m_stream);
        m_streamFile.reset();
        if (m_module) m_sound.StopModuleMusic(m_module);
        m_moduleFile.reset();
    }

    void StartStream(const std::string& name) {
        // The file goes into the member before playback starts because the layer is given a
        // pointer to its bytes. If the layer refuses them, m_stream stays 0 and the destructor
        // only frees the file.
        m_streamFile = OpenWhole(name);
        m_stream = m_sound.PlayMusicStream(m_streamFile->Data(), m_streamFile->Size(), m_streamAttributes, name);
    }

    void StartModule(const std::string& name) {
        m_moduleFile = OpenWhole(name);
        m_module = m_sound.PlayModuleMusic(m_moduleFile->Data(), m_moduleFile->Size(), m_moduleAttributes, name);
    }

    // Each channel keeps its own rate: a 22050 Hz stream beside a module must not take the module's.
    void FollowSpeed(float speed) override {
        // The rate is the one read when playback began, so speeds do not build up: 2.0 set twice
        // on 22050 Hz gives 44100 both times.
        if (m_stream) m_sound.FollowSpeed(m_stream, m_streamAttributes.frequency, speed);
        if (m_module) m_sound.FollowSpeed(m_module, m_moduleAttributes.frequency, speed);
    }

private:
    // The destructor calls back through this reference, so the sound system must outlive its part
    // music.
    CSoundSystem& m_sound;
    std::unique_ptr<CFile> m_streamFile, m_moduleFile;
    AudioHandle m_stream = 0, m_module = 0;
    CSoundSystem::MusicAttributes m_streamAttributes, m_moduleAttributes;
};

}  // namespace

// The sample that covers a part change: volume up in steps of 5 every 0.1 s, hold until the next part has
// loaded, down in steps of 10 every 0.1 s, then stop and free. Live play runs it on a thread of its own against
// real time; a recording steps it on the show clock, frame by frame, so that every run gives the same sound.
class CSoundSystem::CLoadingSampleImpl : public CLoadingSample {
public:
    CLoadingSampleImpl(CAudioLayer& layer, AudioHandle sample, AudioHandle channel, bool showClock, double now)
        : m_layer(layer), m_sample(sample), m_channel(channel), m_showClock(showClock), m_due(now) {
        // The first step is due at once, so the channel drops to volume 5 here, before any thread
        // exists.
        Advance(now);
        // Started in the body, not the initializer list: Run uses m_phase, m_due and the flags,
        // some of which are declared after m_thread.
        if (!m_showClock && kWorkerThreads) m_thread = std::thread([this] { Run(); });
    }

    ~CLoadingSampleImpl() override { Abort(); }

    void Finish() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A repeated call keeps the first load time, so a fade already under way is not
            // disturbed.
            if (m_loaded) return;
            m_loaded = true;
            // Must come from the clock that m_due runs on, since the two are compared when the
            // hold ends.
            m_loadedAt = m_showClock ? static_cast<double>(CClock::Now()) : RealSeconds();
        }
        m_wake.notify_all();
    }

    void Abort() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_aborted = true;
        }
        m_wake.notify_all();
        // Joined with the mutex released, because Run needs it to wake up and see m_aborted.
        // Holding it here would deadlock.
        if (m_thread.joinable()) m_thread.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        // A sample that has already ended is left alone, so Abort can run twice, as it does when
        // the sound system aborts a sample and its destructor follows.
        if (m_phase != Phase::Done) End();
    }

    // Runs the steps due at `now`; true once the sample is gone.
    bool Advance(double now) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return AdvanceLocked(now);
    }

    bool OnShowClock() const { return m_showClock; }

    bool IsDone() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_phase == Phase::Done;
    }

private:
    enum class Phase { RampUp, Hold, RampDown, Ending, Done };

    // The caller holds m_mutex. The loop runs every overdue step in one call, so after a late
    // frame the volume lands where it should be by `now`.
    bool AdvanceLocked(double now) {
        for (;;) {
            switch (m_phase) {
                case Phase::RampUp:
                    if (now < m_due) return false;
                    m_layer.ChannelSetAttributes(m_channel, kAudioKeepFrequency, m_volume, kAudioKeepPan);
                    // Added to the due time, not to `now`, so late calls do not stretch the ramp.
                    m_due += kRampStep;
                    m_volume += 5;
                    // Volumes 5 to 100 make 20 steps: started at 0.0, the last is set at 1.9 and
                    // the hold can end at 2.0 at the earliest.
                    if (m_volume > 100) m_phase = Phase::Hold;
                    break;
                case Phase::Hold:
                    if (!m_loaded || now < m_due) return false;
                    // After a long hold m_due lies far in the past, and without this all the
                    // downward steps would run at once and cut the sound off. Started at 0 and
                    // loaded at 10, it sets 90 at 10.0, 0 at 10.9 and ends at 11.0.
                    m_due = std::max(m_due, m_loadedAt);
                    m_volume = 90;
                    m_phase = Phase::RampDown;
                    break;
                case Phase::RampDown:
                    if (now < m_due) return false;
                    m_layer.ChannelSetAttributes(m_channel, kAudioKeepFrequency, m_volume, kAudioKeepPan);
                    m_due += kRampStep;
                    m_volume -= 10;
                    if (m_volume < 0) m_phase = Phase::Ending;
                    break;
                case Phase::Ending:
                    if (now < m_due) return false;
                    End();
                    return true;
                case Phase::Done:
                    return true;
            }
        }
    }

    void End() {
        m_layer.ChannelStop(m_channel);
        m_layer.SampleFree(m_sample);
        m_phase = Phase::Done;
    }

    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_aborted || AdvanceLocked(RealSeconds())) return;
            if (m_phase == Phase::Hold && !m_loaded) {
                // No step is due while the part loads, so the thread sleeps until Finish or Abort.
                // The wait releases the mutex they need.
                m_wake.wait(lock, [this] { return m_loaded || m_aborted; });
            } else {
                double wait = std::max(0.0, m_due - RealSeconds());
                // Finish also notifies, but only an abort cuts this wait short; the ramp keeps its
                // pace.
                m_wake.wait_for(lock, std::chrono::duration<double>(wait), [this] { return m_aborted; });
            }
        }
    }

    CAudioLayer& m_layer;
    AudioHandle m_sample;
    AudioHandle m_channel;
    bool m_showClock;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    Phase m_phase = Phase::RampUp;
    // The volume the next step will set, not the one now playing.
    int m_volume = 5;
    double m_due;
    bool m_loaded = false;
    bool m_aborted = false;
    double m_loadedAt = 0.0;
};

CSoundSystem::CSoundSystem(std::unique_ptr<CAudioLayer> layer) : m_layer(std::move(layer)) {
    if (!m_layer) ThrowError("The sound system needs an audio layer");
}

CSoundSystem::~CSoundSystem() {
    // Others may still hold these shared samples. Aborting them while the layer exists leaves them
    // Done, so their later destruction does not touch it.
    for (auto& sample : m_loadingSamples) sample->Abort();
    m_loadingSamples.clear();
}

void CSoundSystem::InitOutput(bool renderOnDemand) {
    // Decides which clock later loading samples follow, so it must be set before they start.
    m_renderOnDemand = renderOnDemand;
    m_layer->SetRenderOnDemand(renderOnDemand);
    if (m_layer->Init(-1, 11025, kAudioDevice3D)) {
        LogPrint("Using 3D Sound");
    } else if (!m_layer->Init(-1, 44100, 0)) {
        ThrowError("Can't initialize digital sound system");
    }
    m_layer->SetBufferLength(2.0f);
    m_layer->Start();
}

void CSoundSystem::StopOutput() { m_layer->Stop(); }

int CSoundSystem::GetLevel(float* left, float* right) {
    uint32_t level = m_layer->ChannelGetLevel(m_levelChannel);
    // Checked before the split, or the failure code would be read as two levels.
    if (level == kAudioLevelFailed) level = 0;
    // Left is the low half, right the high half: 0x00400080 gives 128 and 64, and the answer 96.
    const int leftLevel = static_cast<int>(level & 0xFFFF);
    const int rightLevel = static_cast<int>(level >> 16);
    if (left) *left = static_cast<float>(leftLevel);
    if (right) *right = static_cast<float>(rightLevel);
    return (leftLevel + rightLevel) / 2;
}

AudioHandle CSoundSystem::PlayMusicStream(const void* data, size_t length, MusicAttributes& attributes,
                                          const std::string& name) {
    AudioHandle stream = m_layer->StreamCreate(data, length, kStreamFlags);
    m_levelChannel = stream;
    if (!stream) ThrowRefused(name);
    m_layer->ChannelGetAttributes(stream, &attributes.frequency, &attributes.volume, &attributes.pan);
    m_layer->StreamPlay(stream, true, 0);
    m_partMusic.push_back(stream);
    return stream;
}

AudioHandle CSoundSystem::PlayModuleMusic(const void* data, size_t length, MusicAttributes& attributes,
                                          const std::string& name) {
    AudioHandle music = m_layer->MusicLoad(data, length, 0);
    m_levelChannel = music;
    if (!music) ThrowRefused(name);
    m_layer->ChannelGetAttributes(music, &attributes.frequency, &attributes.volume, &attributes.pan);
    m_layer->GetErrorCode();
    m_layer->MusicPlay(music);
    m_partMusic.push_back(music);
    return music;
}

void CSoundSystem::ThrowRefused(const std::string& name) {
    // The words stay; the file and the decoder's reason tell the user what to fix.
    std::string reason = m_layer->GetErrorText();
    std::string message = "Unknown SoundSystem error.";
    if (!name.empty()) message += " [" + name + "] cannot be played";
    if (!reason.empty()) message += (name.empty() ? " " : ": ") + reason;
    else if (!name.empty()) message += ".";
    // Passed as an argument, so a percent sign in a file name is not taken for a format.
    ThrowUserError("%s", message.c_str());
}

void CSoundSystem::FollowSpeed(AudioHandle channel, uint32_t frequency, float speed) {
    // The fraction is cut off: 11025 at speed 0.5 gives 5512.
    m_layer->ChannelSetAttributes(channel, static_cast<int>(static_cast<float>(frequency) * speed), kAudioKeepVolume,
                                  kAudioKeepPan);
}

void CSoundSystem::StopMusicStream(AudioHandle stream) {
    // Dropped from the list first, so that FollowSeek does not reach a freed handle.
    std::erase(m_partMusic, stream);
    m_layer->ChannelStop(stream);
    m_layer->StreamFree(stream);
}

void CSoundSystem::StopModuleMusic(AudioHandle music) {
    std::erase(m_partMusic, music);
    m_layer->ChannelStop(music);
    m_layer->MusicFree(music);
}

void CSoundSystem::FollowSeek(float partTime) {
    for (AudioHandle music : m_partMusic) m_layer->ChannelSetPosition(music, partTime);
}

void CSoundSystem::PauseOutput(bool paused) { m_layer->Pause(paused); }

std::unique_ptr<CPartMusic> CSoundSystem::StartPartMusic(const std::string& streamFile,
                                                         const std::string& moduleFile) {
    if (streamFile.empty() && moduleFile.empty()) return nullptr;
    // If the module fails to start after the stream has, unwinding destroys this object and stops
    // the stream.
    auto music = std::make_unique<CSoundPartMusic>(*this);
    if (!streamFile.empty()) music->StartStream(streamFile);
    if (!moduleFile.empty()) music->StartModule(moduleFile);
    return music;
}

std::unique_ptr<CPartMusic> CSoundSystem::StartMusic(const CPart& part) {
    return StartPartMusic(part.GetMusicStreamFile(), part.GetModuleMusicFile());
}

std::shared_ptr<CLoadingSample> CSoundSystem::StartLoadingSample(const unsigned char* data, size_t size) {
    std::lock_guard<std::mutex> lock(m_samplesMutex);
    std::erase_if(m_loadingSamples, [](const auto& sample) { return sample->IsDone(); });
    AudioHandle sample = m_layer->SampleLoad(data, size, 1, kLoadingSampleFlags);
    if (!sample) ThrowRefused("");
    AudioHandle channel = m_layer->SamplePlay(sample);
    const bool showClock = m_renderOnDemand;
    const double now = showClock ? static_cast<double>(CClock::Now()) : RealSeconds();
    auto loading = std::make_shared<CLoadingSampleImpl>(*m_layer, sample, channel, showClock, now);
    // The list shares ownership, so the fade runs to its end even if the caller lets go of the
    // sample after Finish.
    m_loadingSamples.push_back(loading);
    return loading;
}

void CSoundSystem::RenderRecording(float showTime, int16_t* out, size_t frames) {
    {
        std::lock_guard<std::mutex> lock(m_samplesMutex);
        for (auto& sample : m_loadingSamples) {
            // Done before mixing, so the new volumes apply to the frames rendered below.
            sample->Advance(showTime);
        }
    }
    m_layer->RenderFrames(out, frames);
}

void CSoundSystem::Service() {
    if (kWorkerThreads) return;
    {
        std::lock_guard<std::mutex> lock(m_samplesMutex);
        for (auto& sample : m_loadingSamples) {
            // Show-clock samples are left to RenderRecording; real time has another zero point and
            // would throw off their ramps.
            if (!sample->OnShowClock()) sample->Advance(RealSeconds());
        }
    }
    if (m_layer) m_layer->Service();
}

// The cast also gives null when the installed part audio is some other kind of CPartAudio.
CSoundSystem* GetSoundSystem() { return dynamic_cast<CSoundSystem*>(GetPartAudio()); }
