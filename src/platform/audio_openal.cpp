// The audio layer on OpenAL Soft: streams and modules fed through buffer queues, samples as whole buffers.
#include <AL/al.h>
#include <AL/alc.h>
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
// OpenAL Soft's loopback device mixes on request: recordings and fixed steps.
#define KYREL_AL_LOOPBACK 1
#else
// The browser's OpenAL (Web Audio) has no loopback device: sound plays live only.
using LPALCRENDERSAMPLESSOFT = void (*)(ALCdevice*, ALCvoid*, ALCsizei);
#endif

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "base/audio_layer.h"
#include "base/log.h"
#include "base/threads.h"
#include "platform/audio_decoder.h"
#include "platform/audio_openal.h"

namespace {

// Plays streams, tracker modules and short samples through OpenAL sources and hands out integer
// handles for them. A stream or module passes from its decoder through PCM chunks into a source's
// buffer queue, while a sample is decoded once into a buffer that its playbacks share. A feeder
// thread keeps the queues topped up, Service does so where worker threads are absent, and
// RenderFrames pulls the mix itself when rendering on demand. One mutex guards the state that
// these paths share. Values for 3D placement are stored by their setters and reach OpenAL in
// Apply3D; SetRenderOnDemand has an effect only before Init.
constexpr uint32_t kOutputRate = 44100;
// The unit of decoding, and the spare margin added to the refill targets. At 44100 Hz one chunk
// lasts about 46 ms.
constexpr size_t kChunkFrames = 2048;
// Samples are decoded whole; anything longer than this is not a sample.
constexpr size_t kMaxSampleSeconds = 600;
// How much sound before the play position a level reading covers: at 44100 Hz this is 882 frames.
constexpr double kLevelWindowSeconds = 0.02;

// The kind sits in the top four bits of a handle, so values must fit in 1 to 15. Zero is left out
// because a zero handle means failure.
enum HandleKind : uint32_t { kKindStream = 1, kKindMusic = 2, kKindSample = 3, kKindChannel = 4 };

// Undoes the packing of NewHandle: 0x20000005 is music with serial 5. The result may be a value
// outside the enum when the caller passes an arbitrary number, so users compare it or fall to a
// default case.
HandleKind KindOf(AudioHandle handle) { return static_cast<HandleKind>(handle >> 28); }

// DirectSound-style coordinates are left-handed; OpenAL's are right-handed.
void ToAl(const AudioVector& v, float* out) {
    // Negating z alone changes the handedness. The default listener front (0, 0, 1) becomes (0, 0,
    // -1), which is OpenAL's own default forward direction.
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

// A block of decoded sound together with the OpenAL buffer it was copied to. The PCM stays here
// after the upload because StreamLevel reads it back for the level; once trimmed, it holds frames
// times channels values.
struct Chunk {
    ALuint buffer = 0;
    std::vector<int16_t> pcm;
    size_t frames = 0;
};

// Anything that plays through one OpenAL source.
struct Voice {
    // Zero when no context existed at creation; the helpers test for that before they touch
    // OpenAL. Destroying a Voice does not release the source, so it must pass through DeleteSource
    // or ReleaseStream first.
    ALuint source = 0;
    int channels = 2;
    // The rate of the PCM data itself. The pitch given to OpenAL is frequency divided by this, so
    // it must not be zero.
    uint32_t nativeRate = kOutputRate;
    uint32_t frequency = kOutputRate;
    // Runs from 0 to 100, while pan runs from -100 (left) to 100 (right). Volume becomes the
    // source's gain; pan is multiplied into the PCM because plain sources have no balance of their
    // own.
    uint32_t volume = 100;
    int pan = 0;
    bool is3D = false;
    ALuint pannedBuffer = 0;  // a plain sample playback off the centre plays this copy of the sample
    bool started = false;   // asked to play and not stopped since
    AudioVector position, orientation, velocity;
    // Set when a 3D value has changed and not yet reached the source; Apply3DSettings clears it.
    bool positionPending = false;
    float minDistance = 1.0f;
    float maxDistance = 1000000000.0f;
    // 0 places the voice in the world, 1 relative to the listener, and 2 pins it to the listener
    // and ignores the stored position.
    int mode3D = 0;
    int insideAngle = 360, outsideAngle = 360, outsideVolume = 100;
};

// Used for both decoded files and modules. A buffer name belongs either to the queue or to
// spareBuffers, not to both, so ReleaseStream can gather them into one list and delete each of
// them once.
struct Stream : Voice {
    std::unique_ptr<CAudioDecoder> decoder;
    bool isMusic = false;
    bool loop = false;
    // Reaching the end of the decoder is not the end of the sound: queued chunks may still be
    // playing, so IsPlaying looks at the source's state first.
    bool ended = false;           // the decoder gave everything
    std::deque<Chunk> queue;      // in the source's queue, oldest first
    // Its buffer is kept at 0, since the name has already moved to spareBuffers when the chunk
    // arrives here.
    Chunk previous;               // the last chunk taken off the queue, for the level window
    std::vector<ALuint> spareBuffers;
    std::vector<std::vector<int16_t>> spareBlocks;  // PCM memory of chunks gone by, used again
};

struct Sample {
    ALuint buffer = 0;
    // Kept after the upload to OpenAL, because SampleLevel measures it and AttachSampleBuffer
    // builds balanced copies from it.
    std::vector<int16_t> pcm;
    int channels = 2;
    uint32_t rate = kOutputRate;  // the rate at which the data plays unchanged
    size_t frames = 0;
    AudioSampleInfo info;
    // Handles of the running playbacks, counted against info.maxPlaybacks. ReapChannels removes
    // those that ended, so the count is current only after it has run.
    std::vector<AudioHandle> playbacks;
};

struct SampleChannel : Voice {
    // A handle and not a pointer: users look it up in m_samples again and cope with its absence.
    AudioHandle sample = 0;
};

class COpenAlAudio : public CAudioLayer {
public:
    ~COpenAlAudio() override { Free(); }

    // Tries the default device first and falls back to the loopback device; rendering on demand
    // goes straight to loopback. A failed context closes its device and clears m_device, which
    // lets the fallback run and a later Init try again. The feeder starts last, when the context
    // is current and the flags it reads are set.
    bool Init(int device, uint32_t frequency, uint32_t flags) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_device) return Fail(kAudioErrorAlready);
        m_requestedRate = frequency;
        if (!m_onDemand) {
            m_device = OpenQuietly();
            if (m_device) {
                const ALCint attributes[] = {ALC_FREQUENCY, static_cast<ALCint>(kOutputRate), ALC_STEREO_SOURCES, 16, 0};
                m_context = alcCreateContext(m_device, attributes);
                if (!m_context) {
                    alcCloseDevice(m_device);
                    m_device = nullptr;
                }
            }
            if (m_device) {
                const ALCchar* name = alcGetString(m_device, ALC_DEVICE_SPECIFIER);
                LogPrint("Sound output : [%s]", name ? name : "default");
            }
        }
        if (!m_device) {
            if (!OpenLoopback()) return Fail(kAudioErrorDriver);
            if (!m_onDemand) LogPrint("Sound output : no sound device, mixing on the loopback device");
        }
        alcMakeContextCurrent(m_context);
        // Volume falls with distance beyond a voice's minDistance and stops falling at its
        // maxDistance; the clamp also keeps voices nearer than minDistance from getting louder
        // than their set gain.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        m_has3D = (flags & kAudioDevice3D) != 0;
        m_running = true;
        if (!m_onDemand) {
            m_stopFeeder = false;
            // Starts the clock for loopback mixing here, so the first feed measures time from Init
            // and not from the clock's epoch.
            m_lastFeed = std::chrono::steady_clock::now();
            if (kWorkerThreads) m_feeder = std::thread([this] { FeedLoop(); });
        }
        return Ok(true);
    }

    bool SetBufferLength(float seconds) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (seconds <= 0.0f) return Fail(kAudioErrorIllegalParam);
        m_bufferLength = seconds;
        return Ok(true);
    }

    bool Start() override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_device) return Fail(kAudioErrorInit);
        m_running = true;
        return Ok(true);
    }

    bool Stop() override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_device) return Fail(kAudioErrorInit);
        // The sources are stopped while the lock is held, and m_running is cleared before it is
        // let go, so no refill can start one again in between.
        for (auto& [handle, stream] : m_streams) StopVoice(*stream);
        for (auto& [handle, channel] : m_channels) StopVoice(*channel);
        m_running = false;
        return Ok(true);
    }

    // Also runs from the destructor, and may be called without a prior Init or twice. Teardown
    // goes from sources to buffers to context to device, because OpenAL refuses to delete a buffer
    // that a source still uses and a context has to go before its device is closed.
    void Free() override {
        // The feeder is joined before m_mutex is taken. FeedOnce needs that mutex, so joining
        // while holding it could wait for ever.
        if (m_feeder.joinable()) {
            {
                // The flag changes under the mutex the feeder waits with. Otherwise the change
                // could fall between its test and its sleep, and the wake-up would be missed until
                // the timeout.
                std::lock_guard<std::mutex> wake(m_feederMutex);
                m_stopFeeder = true;
            }
            m_feederWake.notify_all();
            m_feeder.join();
        }
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (auto& [handle, stream] : m_streams) ReleaseStream(*stream);
        for (auto& [handle, channel] : m_channels) DeleteSource(*channel);
        for (auto& [handle, sample] : m_samples) {
            if (sample->buffer) alDeleteBuffers(1, &sample->buffer);
        }
        m_streams.clear();
        m_channels.clear();
        m_samples.clear();
        if (m_context) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(m_context);
            m_context = nullptr;
        }
        if (m_device) {
            alcCloseDevice(m_device);
            m_device = nullptr;
        }
        m_running = false;
    }

    int GetErrorCode() override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return m_error;
    }

    std::string GetErrorText() override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The text is kept from the last refused file, so it is returned only while that refusal
        // is still the latest error.
        return m_error == kAudioErrorFormat ? m_errorText : std::string();
    }

    AudioHandle StreamCreate(const void* data, size_t length, uint32_t flags) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The comma form records the error and then yields 0, the failed handle. The same pattern
        // serves the other methods that return handles.
        if (!data || length == 0) return Fail(kAudioErrorIllegalParam), 0;
        std::string error;
        // The decoder takes ownership of this copy, so the caller's memory need not outlive the
        // call.
        auto bytes = std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        auto decoder = OpenSoundDecoder(std::move(bytes), error);
        if (!decoder) return FailFormat(error), 0;
        auto stream = std::make_unique<Stream>();
        stream->nativeRate = decoder->GetRate();
        stream->channels = decoder->GetChannels();
        stream->decoder = std::move(decoder);
        return AddStream(std::move(stream), kKindStream, flags);
    }

    bool StreamPlay(AudioHandle handle, bool flush, uint32_t flags) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Stream* stream = FindStream(handle, kKindStream);
        if (!stream) return Fail(kAudioErrorHandle);
        // The flag can switch looping on but not off: a stream created as looping keeps looping
        // when played without it.
        if (flags & kAudioLoop) stream->loop = true;
        if (flush) Restart(*stream);
        return Ok(Play(*stream));
    }

    bool StreamFree(AudioHandle handle) override { return FreeStream(handle, kKindStream); }

    AudioHandle MusicLoad(const void* data, size_t length, uint32_t flags) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!data || length == 0) return Fail(kAudioErrorIllegalParam), 0;
        std::string error;
        const bool is3D = (flags & kAudioSample3D) != 0;
        // Modules are rendered straight at the output rate, so at the default frequency the pitch
        // is 1. A 3D module is rendered in mono because OpenAL places mono buffers only.
        auto decoder = OpenModuleDecoder(data, length, kOutputRate, is3D ? 1 : 2, (flags & kAudioLoop) != 0, error);
        if (!decoder) return FailFormat(error), 0;
        auto stream = std::make_unique<Stream>();
        stream->isMusic = true;
        stream->nativeRate = kOutputRate;
        stream->channels = decoder->GetChannels();
        stream->decoder = std::move(decoder);
        // The decoder already repeats the song itself, so the loop flag is removed here and the
        // stream does not rewind as well.
        return AddStream(std::move(stream), kKindMusic, flags & ~kAudioLoop);
    }

    bool MusicPlay(AudioHandle handle) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Stream* stream = FindStream(handle, kKindMusic);
        if (!stream) return Fail(kAudioErrorHandle);
        return Ok(Play(*stream));
    }

    bool MusicFree(AudioHandle handle) override { return FreeStream(handle, kKindMusic); }

    // Decodes the whole sound, brings it to the channel count its use needs, uploads it and
    // registers it last. A failure on the way leaves no handle behind, and the half-built sample
    // is released with its unique_ptr.
    AudioHandle SampleLoad(const void* data, size_t length, uint32_t maxPlaybacks, uint32_t flags) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!data || length == 0 || maxPlaybacks == 0 || maxPlaybacks > 1000) return Fail(kAudioErrorIllegalParam), 0;
        std::string error;
        auto bytes = std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        auto decoder = OpenSoundDecoder(std::move(bytes), error);
        if (!decoder) return FailFormat(error), 0;
        auto sample = std::make_unique<Sample>();
        std::vector<int16_t> pcm;
        if (!DecodeWhole(*decoder, kMaxSampleSeconds * decoder->GetRate(), pcm, error)) return FailFormat(error), 0;
        const bool is3D = (flags & kAudioSample3D) != 0;
        const size_t frames = pcm.size() / static_cast<size_t>(decoder->GetChannels());
        // 3D sounds must be mono to be placed; plain sounds play on both sides at full level.
        if (is3D && decoder->GetChannels() == 2) {
            // Writing forwards in place works because index i never passes 2i, the next value to
            // be read. The sum is computed as int, so 32767 + 32767 does not overflow before it is
            // halved.
            for (size_t i = 0; i < frames; ++i) pcm[i] = static_cast<int16_t>((pcm[2 * i] + pcm[2 * i + 1]) / 2);
            pcm.resize(frames);
        } else if (!is3D && decoder->GetChannels() == 1) {
            pcm.resize(frames * 2);
            // Runs backwards because the output is longer than the input. With 3 frames, index 2
            // fills places 4 and 5 first; going forwards, frame 0 would overwrite frame 1 before
            // it was read.
            for (size_t i = frames; i-- > 0;) pcm[2 * i] = pcm[2 * i + 1] = pcm[i];
        }
        sample->channels = is3D ? 1 : 2;
        sample->frames = frames;
        sample->pcm = std::move(pcm);
        sample->rate = decoder->GetRate();
        sample->info.frequency = decoder->GetRate();
        sample->info.flags = flags;
        // Length in bytes after the channel conversion, capped at the field's limit. One second of
        // stereo at 44100 Hz gives 176400, and the same sound loaded for 3D gives 88200.
        sample->info.length = static_cast<uint32_t>(std::min<size_t>(sample->pcm.size() * 2, UINT32_MAX));
        sample->info.maxPlaybacks = maxPlaybacks;
        if (m_context) {
            // Clears any older error, so the check below reports on this buffer alone. The same
            // call precedes the other checked groups in this class.
            alGetError();
            alGenBuffers(1, &sample->buffer);
            alBufferData(sample->buffer, sample->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
                         sample->pcm.data(), static_cast<ALsizei>(sample->pcm.size() * 2),
                         static_cast<ALsizei>(sample->rate));
            if (alGetError() != AL_NO_ERROR) {
                if (sample->buffer) alDeleteBuffers(1, &sample->buffer);
                return Fail(kAudioErrorMemory), 0;
            }
        }
        AudioHandle handle = NewHandle(kKindSample);
        m_samples[handle] = std::move(sample);
        return Ok(true), handle;
    }

    AudioHandle SamplePlay(AudioHandle sample) override { return PlaySample(sample, nullptr, nullptr, nullptr, false); }

    AudioHandle SamplePlay3D(AudioHandle sample, const AudioVector* position, const AudioVector* orientation,
                             const AudioVector* velocity) override {
        return PlaySample(sample, position, orientation, velocity, true);
    }

    // Playbacks go with their sample. Their sources are deleted first, since OpenAL will not
    // delete a buffer still attached to one. Handles that were reaped meanwhile are skipped.
    bool SampleFree(AudioHandle handle) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        auto it = m_samples.find(handle);
        if (it == m_samples.end()) return Fail(kAudioErrorHandle);
        for (AudioHandle playback : it->second->playbacks) {
            auto channel = m_channels.find(playback);
            if (channel == m_channels.end()) continue;
            DeleteSource(*channel->second);
            m_channels.erase(channel);
        }
        if (it->second->buffer) alDeleteBuffers(1, &it->second->buffer);
        m_samples.erase(it);
        return Ok(true);
    }

    bool SampleGetInfo(AudioHandle handle, AudioSampleInfo& info) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        auto it = m_samples.find(handle);
        if (it == m_samples.end()) return Fail(kAudioErrorHandle);
        info = it->second->info;
        return Ok(true);
    }

    // Stores new defaults for later playbacks. Those already running copied their values in
    // PlaySample and do not change.
    bool SampleSetInfo(AudioHandle handle, const AudioSampleInfo& info) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        auto it = m_samples.find(handle);
        if (it == m_samples.end()) return Fail(kAudioErrorHandle);
        AudioSampleInfo& kept = it->second->info;
        // Length and flags describe the data and stay.
        const uint32_t length = kept.length, flags = kept.flags;
        kept = info;
        kept.length = length;
        kept.flags = flags;
        kept.frequency = std::clamp<uint32_t>(info.frequency, 100, 100000);
        kept.volume = std::min<uint32_t>(info.volume, 100);
        kept.pan = std::clamp(info.pan, -100, 100);
        // Lowering this below the number now playing stops nothing; PlaySample refuses new
        // playbacks until enough of the old ones have ended.
        kept.maxPlaybacks = std::clamp<uint32_t>(info.maxPlaybacks, 1, 1000);
        return Ok(true);
    }

    // A finished sample playback may already have been reaped. It then gives false with a handle
    // error, where one that has merely ended and still exists gives false with no error.
    bool ChannelIsActive(AudioHandle handle) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Voice* voice = FindVoice(handle);
        if (!voice) return Fail(kAudioErrorHandle);
        return Ok(IsPlaying(handle, *voice));
    }

    bool ChannelStop(AudioHandle handle) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Voice* voice = FindVoice(handle);
        if (!voice) return Fail(kAudioErrorHandle);
        StopVoice(*voice);
        return Ok(true);
    }

    // Restarts the decoder and reads forward to the position, so the cost grows with the distance.
    // Sample playbacks are refused because their handle kind is not found among the streams. The
    // lock is held throughout, which keeps the feeder from reading the same decoder.
    bool ChannelSetPosition(AudioHandle handle, double seconds) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Stream* stream = FindStream(handle, KindOf(handle) == kKindMusic ? kKindMusic : kKindStream);
        if (!stream || !std::isfinite(seconds) || seconds < 0.0) return Fail(kAudioErrorHandle);
        const bool playing = stream->started;
        Restart(*stream);
        // Decoded and dropped: modules have no other way to a position, and streams land on the same sample.
        size_t remaining = static_cast<size_t>(seconds * stream->nativeRate);
        std::vector<int16_t> scratch(kChunkFrames * stream->channels);
        int emptyReads = 0;
        while (remaining > 0) {
            size_t read = stream->decoder->Read(scratch.data(), std::min<size_t>(remaining, kChunkFrames));
            if (read == 0) {
                // A looping stream wraps past its end as often as needed. Two empty reads in a row
                // mean that rewinding gives no data, and the search stops there instead of turning
                // for ever.
                if (stream->loop && emptyReads++ == 0 && stream->decoder->Rewind()) continue;
                stream->ended = true;
                break;
            }
            emptyReads = 0;
            remaining -= read;
        }
        // Restart emptied the queue and stopped the source, so a stream that was playing has to be
        // filled and started again. A stopped one keeps its new position for a later play.
        if (playing) Play(*stream);
        return Ok(true);
    }

    bool Pause(bool paused) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_device) return Fail(kAudioErrorInit);
        auto hold = [&](Voice& voice) {
            if (!voice.source || !voice.started) return;
            if (paused) alSourcePause(voice.source);
            else alSourcePlay(voice.source);
        };
        for (auto& [handle, stream] : m_streams) hold(*stream);
        for (auto& [handle, channel] : m_channels) hold(*channel);
        // Refill starts any stream source that is not playing while m_running is set, so clearing
        // this keeps the feeder from undoing the pause. Loopback mixing in FeedOnce stops with it.
        m_running = !paused;
        return Ok(true);
    }

    // Negative frequency or volume keeps the present value, and frequency 0 returns to the data's
    // own rate. Pan needs a separate keep value because its negatives mean left.
    bool ChannelSetAttributes(AudioHandle handle, int frequency, int volume, int pan) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Voice* voice = FindVoice(handle);
        if (!voice) return Fail(kAudioErrorHandle);
        if (frequency == 0) voice->frequency = voice->nativeRate;
        else if (frequency > 0) voice->frequency = static_cast<uint32_t>(std::clamp(frequency, 100, 100000));
        if (volume >= 0) voice->volume = static_cast<uint32_t>(std::min(volume, 100));
        int previousPan = voice->pan;
        if (pan != kAudioKeepPan) voice->pan = std::clamp(pan, -100, 100);
        ApplyMix(*voice);
        // Rebalancing copies the whole sample, so it is done only on a real change. Streams are
        // not touched here: their new pan goes into the chunks decoded from now on, after those
        // already queued.
        if (voice->pan != previousPan) {
            auto channel = m_channels.find(handle);
            if (channel != m_channels.end()) RebalanceSamplePlayback(*channel->second);
        }
        return Ok(true);
    }

    bool ChannelGetAttributes(AudioHandle handle, uint32_t* frequency, uint32_t* volume, int* pan) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Voice* voice = FindVoice(handle);
        if (!voice) return Fail(kAudioErrorHandle);
        if (frequency) *frequency = voice->frequency;
        if (volume) *volume = voice->volume;
        if (pan) *pan = voice->pan;
        return Ok(true);
    }

    // Returns the left peak in the low 16 bits and the right in the high 16, each from 0 to 128
    // with the volume applied. A voice that is not playing gives 0, which differs from
    // kAudioLevelFailed for a bad handle.
    uint32_t ChannelGetLevel(AudioHandle handle) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Voice* voice = FindVoice(handle);
        if (!voice) return Fail(kAudioErrorHandle), kAudioLevelFailed;
        if (!m_context || !IsPlaying(handle, *voice)) return Ok(true), 0u;
        int peak[2] = {0, 0};
        if (KindOf(handle) == kKindChannel) SampleLevel(static_cast<SampleChannel&>(*voice), peak);
        else StreamLevel(static_cast<Stream&>(*voice), peak);
        auto scale = [&](int value) {
            // A peak of 16384 at volume 50 gives 16384 * 128 * 50 / 3276800 = 32. Full scale at
            // volume 100 gives 128.
            return static_cast<uint32_t>(std::min<int64_t>(128, int64_t(value) * 128 * voice->volume / (32768 * 100)));
        };
        return Ok(true), scale(peak[0]) | (scale(peak[1]) << 16);
    }

    // Values out of range keep the old factor. Zero is allowed for rolloff and doppler, where it
    // turns the effect off, but not for distance, because Apply3D divides by it.
    bool Set3DFactors(float distance, float rolloff, float doppler) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_device) return Fail(kAudioErrorInit);
        if (distance > 0.0f) m_distanceFactor = distance;
        if (rolloff >= 0.0f) m_rolloff = std::min(rolloff, 10.0f);
        if (doppler >= 0.0f) m_doppler = std::min(doppler, 10.0f);
        m_factorsPending = true;
        return Ok(true);
    }

    bool Set3DPosition(const AudioVector* position, const AudioVector* velocity, const AudioVector* front,
                       const AudioVector* top) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_device) return Fail(kAudioErrorInit);
        if (position) m_listenerPosition = *position;
        if (velocity) m_listenerVelocity = *velocity;
        // OpenAL takes the listener's orientation as one set of six numbers, so front and top
        // change together or not at all.
        if (front && top) {
            m_listenerFront = *front;
            m_listenerTop = *top;
        }
        m_listenerPending = true;
        return Ok(true);
    }

    // A null pointer keeps the value it stands for. What is stored waits for Apply3D, so several
    // voices and the listener can move in the same step.
    bool ChannelSet3DPosition(AudioHandle handle, const AudioVector* position, const AudioVector* orientation,
                              const AudioVector* velocity) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Voice* voice = FindVoice(handle);
        if (!voice) return Fail(kAudioErrorHandle);
        if (!voice->is3D) return Fail(kAudioErrorNo3D);
        if (position) voice->position = *position;
        if (orientation) voice->orientation = *orientation;
        if (velocity) voice->velocity = *velocity;
        voice->positionPending = true;
        return Ok(true);
    }

    bool ChannelSet3DAttributes(AudioHandle handle, int mode, float minDistance, float maxDistance, int insideAngle,
                                int outsideAngle, int outsideVolume) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Voice* voice = FindVoice(handle);
        if (!voice) return Fail(kAudioErrorHandle);
        if (mode >= 0 && mode <= 2) voice->mode3D = mode;
        if (minDistance > 0.0f) voice->minDistance = minDistance;
        if (maxDistance > 0.0f) voice->maxDistance = maxDistance;
        if (insideAngle >= 0) voice->insideAngle = std::min(insideAngle, 360);
        if (outsideAngle >= 0) voice->outsideAngle = std::min(outsideAngle, 360);
        if (outsideVolume >= 0) voice->outsideVolume = std::min(outsideVolume, 100);
        voice->positionPending = true;
        return Ok(true);
    }

    // Pushes what the 3D setters have stored. Changed factors go to the voices first, then the
    // listener, then the voices with a change of their own pending.
    void Apply3D() override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_context) return;
        if (m_factorsPending) {
            alDopplerFactor(m_doppler);
            // A distance factor of 1 gives 343.3 units per second, and 0.5 gives 686.6. A smaller
            // factor means more units for the same distance, so sound has to cross more of them.
            alSpeedOfSound(343.3f / m_distanceFactor);
            // m_factorsPending must still be set during these loops. It makes Apply3DSettings
            // accept voices with no change of their own, which need the new rolloff as well.
            for (auto& [handle, stream] : m_streams) Apply3DSettings(*stream);
            for (auto& [handle, channel] : m_channels) Apply3DSettings(*channel);
            m_factorsPending = false;
        }
        if (m_listenerPending) {
            float position[3], velocity[3], orientation[6];
            ToAl(m_listenerPosition, position);
            ToAl(m_listenerVelocity, velocity);
            ToAl(m_listenerFront, orientation);
            ToAl(m_listenerTop, orientation + 3);
            alListenerfv(AL_POSITION, position);
            alListenerfv(AL_VELOCITY, velocity);
            alListenerfv(AL_ORIENTATION, orientation);
            m_listenerPending = false;
        }
        for (auto& [handle, stream] : m_streams) Apply3DSettings(*stream);
        for (auto& [handle, channel] : m_channels) Apply3DSettings(*channel);
    }

    void SetRenderOnDemand(bool onDemand) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
#ifndef KYREL_AL_LOOPBACK
        onDemand = false;  // nothing mixes on request here: the sound plays live beside the fixed steps
#endif
        // Ignored once a device is open, since Init has by then chosen the device and decided
        // whether to run the feeder.
        if (!m_device) m_onDemand = onDemand;
    }

    // Stands in for the feeder thread on platforms without one, so it has to be called often
    // enough to keep ahead of the queues: they are filled to a quarter of a second plus one chunk.
    void Service() override {
        if (kWorkerThreads || !m_device || m_onDemand) return;
        FeedOnce(m_serviceScratch);
    }

    // Mixes exactly the frames asked for, however long that takes in real time. Outside on-demand
    // mode, or before Init, it fills the output with silence and returns false; a frame is two
    // 16-bit values, hence 4 bytes.
    bool RenderFrames(int16_t* out, size_t frames) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_onDemand || !m_device) {
            std::memset(out, 0, frames * 4);
            return false;
        }
        while (frames > 0) {
            // Long requests are cut to one second at a time, so the queues are refilled between
            // mixes and need not hold the whole length.
            const size_t step = std::min<size_t>(frames, kOutputRate);
            for (auto& [handle, stream] : m_streams) {
                // Source frames used per output frame. A stream playing at 22050 needs 22050
                // frames for a step of 44100, and one chunk is added so that rounding and
                // resampling do not run it dry.
                double pitch = double(stream->frequency) / kOutputRate;
                Refill(*stream, static_cast<size_t>(std::ceil(double(step) * pitch)) + kChunkFrames);
            }
            MixInto(out, step);
            out += step * 2;
            frames -= step;
        }
        return true;
    }

    uint32_t GetOutputRate() override { return kOutputRate; }

private:
    bool Ok(bool result) {
        m_error = kAudioOk;
        return result;
    }
    bool Fail(int error) {
        m_error = error;
        return false;
    }
    bool FailFormat(const std::string& reason) {
        m_errorText = reason;
        return Fail(kAudioErrorFormat);
    }

    AudioHandle NewHandle(HandleKind kind) {
        // Serials run through the low 28 bits and skip 0 when they wrap. One counter serves all
        // kinds.
        m_serial = (m_serial + 1) & 0x0FFFFFFFu;
        if (m_serial == 0) m_serial = 1;
        return (static_cast<uint32_t>(kind) << 28) | m_serial;
    }

    // Without a sound card the system's sound libraries write their failures to the terminal; the player says
    // in its own log that it mixes on the loopback device instead.
    static ALCdevice* OpenQuietly() {
        // Flushed on both sides of the swap: text waiting from before still reaches the terminal,
        // and text written while the device opens goes to the sink before the old descriptor
        // returns.
        std::fflush(stderr);
        int saved = dup(STDERR_FILENO);
        int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Redirects only when both descriptors were obtained, since without the saved copy the
        // error stream could not be put back.
        if (saved >= 0 && sink >= 0) dup2(sink, STDERR_FILENO);
        ALCdevice* device = alcOpenDevice(nullptr);
        if (saved >= 0 && sink >= 0) {
            std::fflush(stderr);
            dup2(saved, STDERR_FILENO);
        }
        if (sink >= 0) close(sink);
        if (saved >= 0) close(saved);
        return device;
    }

    // Opens a device that produces sound only when asked through m_renderSamples. It needs all
    // three extension functions and stereo float at the output rate; on failure m_device is null
    // again, so the caller can test the result alone.
    bool OpenLoopback() {
#ifndef KYREL_AL_LOOPBACK
        return false;
#else
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        auto supported =
            reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        m_renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!open || !supported || !m_renderSamples) return false;
        m_device = open(nullptr);
        if (!m_device) return false;
        if (!supported(m_device, kOutputRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
            alcCloseDevice(m_device);
            m_device = nullptr;
            return false;
        }
        // The same mix on every machine and every run: no head-related filters, no limiter riding the level, and
        // float output that we round ourselves (16-bit output would be dithered with noise).
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY, static_cast<ALCint>(kOutputRate), ALC_HRTF_SOFT, ALC_FALSE,
                                     ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, ALC_STEREO_SOURCES, 16, 0};
        m_context = alcCreateContext(m_device, attributes);
        if (!m_context) {
            alcCloseDevice(m_device);
            m_device = nullptr;
            return false;
        }
        // Tells FeedOnce that it has to pull the mix itself, because no hardware draws from this
        // device.
        m_loopback = true;
        return true;
#endif
    }

    // Live play: keeps the queues filled and, on the loopback device, mixes at the pace of real time.
    void FeedLoop() {
        std::vector<int16_t> scratch;
        for (;;) {
            {
                // Sleeps up to 10 ms or until Free asks for the end. The inner scope drops this
                // mutex before feeding, so Free can set the flag while a feed is under way.
                std::unique_lock<std::mutex> wait(m_feederMutex);
                if (m_feederWake.wait_for(wait, std::chrono::milliseconds(10), [this] { return m_stopFeeder; })) return;
            }
            FeedOnce(scratch);
        }
    }

    // Tops up every stream's queue and drops finished channels; the loopback device mixes the time passed.
    void FeedOnce(std::vector<int16_t>& scratch) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (auto& [handle, stream] : m_streams) {
            // A quarter of a second at the current play rate plus one chunk: 11025 + 2048 = 13073
            // frames at 44100. That covers many 10 ms waits, so a late wake-up does not empty the
            // queue.
            Refill(*stream, static_cast<size_t>(stream->frequency * 0.25) + kChunkFrames);
        }
        ReapChannels();
        auto now = std::chrono::steady_clock::now();
        if (m_loopback) {
            double elapsed = std::chrono::duration<double>(now - m_lastFeed).count();
            // At most 0.1 s, or 4410 frames, is mixed per feed. After a longer stall the excess
            // time is dropped and not caught up in one burst.
            size_t frames = static_cast<size_t>(std::min(elapsed, 0.1) * kOutputRate);
            if (frames > 0 && m_running) {
                scratch.resize(frames * 2);
                for (auto& [handle, stream] : m_streams) {
                    double pitch = double(stream->frequency) / kOutputRate;
                    Refill(*stream, static_cast<size_t>(std::ceil(frames * pitch)) + kChunkFrames);
                }
                MixInto(scratch.data(), frames);
            }
        }
        // Moves on even when nothing was mixed, so time spent paused does not count as elapsed
        // after the pause.
        m_lastFeed = now;
    }

    // Writes stereo frames to the output. It calls m_renderSamples without a test, so it may be
    // reached only after OpenLoopback has succeeded.
    void MixInto(int16_t* out, size_t frames) {
        m_mixBuffer.resize(frames * 2);
        m_renderSamples(m_device, m_mixBuffer.data(), static_cast<ALCsizei>(frames));
        const size_t count = frames * 2;
        size_t i = 0;
#ifdef __SSE2__
        // Round to nearest even and saturate, four samples at a time; every x86-64 does it the same way.
        const __m128 scale = _mm_set1_ps(32768.0f);
        for (; i + 8 <= count; i += 8) {
            __m128i low = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(&m_mixBuffer[i]), scale));
            __m128i high = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(&m_mixBuffer[i + 4]), scale));
            // Packing saturates: a sample of 1.0 scales to 32768 and is stored as 32767, not
            // wrapped to -32768.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
        }
#endif
        // Handles the samples left over from the blocks of eight, or all of them without SSE2. The
        // clamp comes before the cast because converting an out-of-range float is undefined.
        for (; i < count; ++i) {
            float scaled = std::clamp(m_mixBuffer[i] * 32768.0f, -32768.0f, 32767.0f);
            out[i] = static_cast<int16_t>(std::nearbyint(scaled));
        }
    }

    // Common end of StreamCreate and MusicLoad. A stream with two channels is treated as plain
    // even when 3D was asked for. The handle is made only after the source exists, so a failure
    // leaves no entry in the map.
    AudioHandle AddStream(std::unique_ptr<Stream> stream, HandleKind kind, uint32_t flags) {
        stream->frequency = stream->nativeRate;
        stream->loop = (flags & kAudioLoop) != 0;
        stream->is3D = (flags & kAudioSample3D) != 0 && stream->channels == 1;
        if (m_context) {
            alGetError();
            alGenSources(1, &stream->source);
            if (alGetError() != AL_NO_ERROR) return Fail(kAudioErrorNoChannel), 0;
            SetupSource(*stream);
        }
        AudioHandle handle = NewHandle(kind);
        m_streams[handle] = std::move(stream);
        return Ok(true), handle;
    }

    // Brings a new or rebuilt source in line with its voice. For samples it must follow
    // AttachSampleBuffer, which may change the channel count read here.
    void SetupSource(Voice& voice) {
        if (!voice.source) return;
        if (voice.is3D) {
            alSourcei(voice.source, AL_SOURCE_RELATIVE, AL_FALSE);
        } else {
            // Plain sounds sit on the listener: no distance, no panning by OpenAL.
            alSourcei(voice.source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(voice.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
            alSourcef(voice.source, AL_ROLLOFF_FACTOR, 0.0f);
#ifdef AL_DIRECT_CHANNELS_SOFT
            // Sends the two channels straight to the left and right outputs, without treating them
            // as virtual speakers around the listener.
            alSourcei(voice.source, AL_DIRECT_CHANNELS_SOFT, voice.channels == 2 ? AL_TRUE : AL_FALSE);
#endif
        }
        ApplyMix(voice);
        // Marked as changed so that Apply3DSettings does not skip a source that has received none
        // of its values yet.
        voice.positionPending = true;
        Apply3DSettings(voice);
    }

    void ApplyMix(Voice& voice) {
        if (!voice.source) return;
        alSourcef(voice.source, AL_GAIN, voice.volume / 100.0f);
        // Relative to the data's own rate: 22050 for 44100 Hz data gives 0.5, half speed and an
        // octave lower. OpenAL converts to the output rate by itself.
        alSourcef(voice.source, AL_PITCH, static_cast<float>(double(voice.frequency) / voice.nativeRate));
    }

    void Apply3DSettings(Voice& voice) {
        if (!voice.source || !voice.is3D || (!voice.positionPending && !m_factorsPending)) return;
        float position[3], velocity[3], direction[3];
        ToAl(voice.position, position);
        ToAl(voice.velocity, velocity);
        ToAl(voice.orientation, direction);
        alSourcei(voice.source, AL_SOURCE_RELATIVE, voice.mode3D == 1 ? AL_TRUE : AL_FALSE);
        // The stored position is left as it is, so it takes effect again when the mode changes
        // back.
        if (voice.mode3D == 2) {
            alSource3f(voice.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
            alSourcei(voice.source, AL_SOURCE_RELATIVE, AL_TRUE);
        } else {
            alSourcefv(voice.source, AL_POSITION, position);
        }
        alSourcefv(voice.source, AL_VELOCITY, velocity);
        alSourcefv(voice.source, AL_DIRECTION, direction);
        alSourcef(voice.source, AL_REFERENCE_DISTANCE, voice.minDistance);
        alSourcef(voice.source, AL_MAX_DISTANCE, voice.maxDistance);
        alSourcef(voice.source, AL_ROLLOFF_FACTOR, m_rolloff);
        alSourcef(voice.source, AL_CONE_INNER_ANGLE, static_cast<float>(voice.insideAngle));
        alSourcef(voice.source, AL_CONE_OUTER_ANGLE, static_cast<float>(voice.outsideAngle));
        alSourcef(voice.source, AL_CONE_OUTER_GAIN, voice.outsideVolume / 100.0f);
        voice.positionPending = false;
    }

    // The kind is checked as well as the map, because streams and music share m_streams and a
    // music handle must not be accepted by the stream calls.
    Stream* FindStream(AudioHandle handle, HandleKind kind) {
        if (KindOf(handle) != kind) return nullptr;
        auto it = m_streams.find(handle);
        return it == m_streams.end() ? nullptr : it->second.get();
    }

    Voice* FindVoice(AudioHandle handle) {
        switch (KindOf(handle)) {
            case kKindStream:
            case kKindMusic: {
                auto it = m_streams.find(handle);
                return it == m_streams.end() ? nullptr : it->second.get();
            }
            case kKindChannel: {
                auto it = m_channels.find(handle);
                return it == m_channels.end() ? nullptr : it->second.get();
            }
            default:
                return nullptr;
        }
    }

    // Without a source, a started voice counts as playing. A sample playback follows its source's
    // state alone, whereas a stream whose source is not playing still counts until its decoder has
    // ended.
    bool IsPlaying(AudioHandle handle, Voice& voice) {
        if (!voice.started) return false;
        if (!voice.source) return true;
        ALint state = 0;
        alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) return true;
        if (KindOf(handle) == kKindChannel) return false;
        auto& stream = static_cast<Stream&>(voice);
        return !stream.ended;  // an underrun between feeds is still playing
    }

    bool Play(Stream& stream) {
        // Set before the refill, which returns at once for a stream that is not started.
        stream.started = true;
        if (!stream.source) return true;
        Refill(stream, kChunkFrames * 4);
        ALint state = 0;
        alGetSourcei(stream.source, AL_SOURCE_STATE, &state);
        // The refill may have started the source already. Calling alSourcePlay on a playing source
        // would send it back to the start of its queue, hence the test.
        if (state != AL_PLAYING && !stream.queue.empty()) alSourcePlay(stream.source);
        return true;
    }

    // Empties the queue and takes the decoder back to the start, leaving the started flag as it
    // was. It plays nothing; callers follow it with Play when sound is wanted.
    void Restart(Stream& stream) {
        if (stream.source) {
            alSourceStop(stream.source);
            // Setting buffer 0 detaches the whole queue at once, played or not. Until then the
            // buffers belong to the source and could not be filled again, so this comes before
            // they join the spares.
            alSourcei(stream.source, AL_BUFFER, 0);
        }
        for (Chunk& chunk : stream.queue) stream.spareBuffers.push_back(chunk.buffer);
        stream.queue.clear();
        stream.previous = Chunk{};
        stream.ended = false;
        stream.decoder->Rewind();
    }

    void StopVoice(Voice& voice) {
        // With the flag cleared, Refill leaves the voice alone and does not start it again, and
        // ReapChannels takes a sample playback away.
        voice.started = false;
        if (voice.source) alSourceStop(voice.source);
    }

    // Tops the queue up until `target` frames wait unplayed (at the source's own rate).
    void Refill(Stream& stream, size_t target) {
        if (!stream.source || !stream.started) return;
        ALint processed = 0;
        alGetSourcei(stream.source, AL_BUFFERS_PROCESSED, &processed);
        // Takes back the chunks already heard. The newest of them stays in previous for
        // StreamLevel, and the PCM memory of the one before it goes to the spares for reuse.
        while (processed-- > 0 && !stream.queue.empty()) {
            Chunk& chunk = stream.queue.front();
            alSourceUnqueueBuffers(stream.source, 1, &chunk.buffer);
            stream.spareBuffers.push_back(chunk.buffer);
            if (!stream.previous.pcm.empty()) stream.spareBlocks.push_back(std::move(stream.previous.pcm));
            stream.previous = std::move(chunk);
            stream.previous.buffer = 0;
            stream.queue.pop_front();
        }
        size_t queued = 0;
        for (const Chunk& chunk : stream.queue) queued += chunk.frames;
        ALint offset = 0;
        alGetSourcei(stream.source, AL_SAMPLE_OFFSET, &offset);
        // The offset counts from the start of the remaining queue. With 3 chunks (6144 frames) and
        // an offset of 1000, 5144 wait. The offset is limited to the queue's length so that the
        // unsigned difference cannot wrap.
        size_t unplayed = queued - std::min<size_t>(queued, static_cast<size_t>(std::max(offset, 0)));
        int emptyReads = 0;
        while (unplayed < target && !stream.ended) {
            Chunk chunk;
            if (!stream.spareBlocks.empty()) {
                chunk.pcm = std::move(stream.spareBlocks.back());
                stream.spareBlocks.pop_back();
            }
            chunk.pcm.resize(kChunkFrames * stream.channels);
            chunk.frames = stream.decoder->Read(chunk.pcm.data(), kChunkFrames);
            if (chunk.frames == 0) {
                // At the end a looping stream rewinds and tries again. The count is reset by a
                // successful read, so a source that is still empty after one rewind ends instead
                // of looping here for ever.
                if (stream.loop && emptyReads++ == 0 && stream.decoder->Rewind()) continue;
                stream.ended = true;
                break;
            }
            emptyReads = 0;
            // The last read before the end may be short. The block is trimmed so that its size,
            // and the byte count given to OpenAL, cover real data only.
            chunk.pcm.resize(chunk.frames * stream.channels);
            ApplyPan(stream, chunk.pcm);
            if (!stream.spareBuffers.empty()) {
                chunk.buffer = stream.spareBuffers.back();
                stream.spareBuffers.pop_back();
            } else {
                alGenBuffers(1, &chunk.buffer);
            }
            alBufferData(chunk.buffer, stream.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, chunk.pcm.data(),
                         static_cast<ALsizei>(chunk.pcm.size() * 2), static_cast<ALsizei>(stream.nativeRate));
            alSourceQueueBuffers(stream.source, 1, &chunk.buffer);
            unplayed += chunk.frames;
            stream.queue.push_back(std::move(chunk));
        }
        ALint state = 0;
        alGetSourcei(stream.source, AL_SOURCE_STATE, &state);
        // OpenAL stops a source that has used up its queue and does not resume when more arrives,
        // so it is started again here. While m_running is off, the chunks wait.
        if (state != AL_PLAYING && unplayed > 0 && m_running) alSourcePlay(stream.source);
    }

    // Lowers the far side and leaves the near one at full level. Pan 50 gives left 0.5 and right
    // 1; pan -100 gives left 1 and right 0. Mono data passes unchanged.
    static void ApplyPan(const Stream& stream, std::vector<int16_t>& pcm) {
        if (stream.channels != 2 || stream.pan == 0) return;
        const float left = std::min(1.0f, 1.0f - stream.pan / 100.0f);
        const float right = std::min(1.0f, 1.0f + stream.pan / 100.0f);
        for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
            pcm[i] = static_cast<int16_t>(pcm[i] * left);
            pcm[i + 1] = static_cast<int16_t>(pcm[i + 1] * right);
        }
    }

    // Raises the peaks already in the array, so results from several chunks add up to one maximum.
    // Mono counts for both sides. Widening to int first lets -32768 become 32768.
    static void PeakOver(const int16_t* pcm, int channels, size_t from, size_t to, int* peak) {
        for (size_t i = from; i < to; ++i) {
            for (int c = 0; c < 2; ++c) {
                int value = std::abs(static_cast<int>(pcm[i * channels + (channels == 1 ? 0 : c)]));
                peak[c] = std::max(peak[c], value);
            }
        }
    }

    // The peak of the window that has just been heard: the frames before the play position.
    void StreamLevel(Stream& stream, int* peak) {
        ALint offset = 0;
        alGetSourcei(stream.source, AL_SAMPLE_OFFSET, &offset);
        size_t position = static_cast<size_t>(std::max(offset, 0));
        size_t window = static_cast<size_t>(stream.nativeRate * kLevelWindowSeconds);
        // Walk back from the position through the queued chunks, then the last unqueued one.
        std::vector<const Chunk*> chunks;
        chunks.push_back(&stream.previous);
        for (const Chunk& chunk : stream.queue) chunks.push_back(&chunk);
        size_t start = stream.previous.frames;  // the queue starts after the previous chunk
        size_t end = start + position;
        // The previous chunk and the queue form one line of frames. With 2048 previous frames and
        // position 300, the window runs from 1466 to 2348: 582 frames from the old chunk and 300
        // from the first queued one.
        size_t from = end > window ? end - window : 0;
        size_t base = 0;
        for (const Chunk* chunk : chunks) {
            size_t chunkEnd = base + chunk->frames;
            size_t a = std::max(from, base), b = std::min(end, chunkEnd);
            if (a < b) PeakOver(chunk->pcm.data(), stream.channels, a - base, b - base, peak);
            base = chunkEnd;
        }
    }

    void SampleLevel(SampleChannel& channel, int* peak) {
        auto sample = m_samples.find(channel.sample);
        if (sample == m_samples.end()) return;
        ALint offset = 0;
        alGetSourcei(channel.source, AL_SAMPLE_OFFSET, &offset);
        // Limited to the sample's length before it is used as an index. The values come from the
        // shared PCM, so this level does not include the playback's balance.
        size_t end = std::min(static_cast<size_t>(std::max(offset, 0)), sample->second->frames);
        size_t window = static_cast<size_t>(sample->second->rate * kLevelWindowSeconds);
        PeakOver(sample->second->pcm.data(), sample->second->channels, end > window ? end - window : 0, end, peak);
    }

    AudioHandle PlaySample(AudioHandle handle, const AudioVector* position, const AudioVector* orientation,
                           const AudioVector* velocity, bool placed) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        auto it = m_samples.find(handle);
        if (it == m_samples.end()) return Fail(kAudioErrorHandle), 0;
        Sample& sample = *it->second;
        // Ended playbacks are cleared first, so they do not count against the limit tested next.
        ReapChannels();
        if (sample.playbacks.size() >= sample.info.maxPlaybacks) return Fail(kAudioErrorNoChannel), 0;
        auto channel = std::make_unique<SampleChannel>();
        channel->sample = handle;
        channel->channels = sample.channels;
        channel->nativeRate = sample.rate;
        // The sample's settings are copied now; later changes to the sample or to this playback do
        // not affect each other.
        channel->frequency = sample.info.frequency;
        channel->volume = sample.info.volume;
        channel->pan = sample.info.pan;
        channel->is3D = sample.channels == 1 && (sample.info.flags & kAudioSample3D) != 0;
        channel->mode3D = sample.info.mode3D;
        channel->minDistance = sample.info.minDistance;
        channel->maxDistance = sample.info.maxDistance;
        channel->insideAngle = sample.info.insideAngle;
        channel->outsideAngle = sample.info.outsideAngle;
        channel->outsideVolume = sample.info.outsideVolume;
        if (placed && channel->is3D) {
            if (position) channel->position = *position;
            if (orientation) channel->orientation = *orientation;
            if (velocity) channel->velocity = *velocity;
        }
        channel->started = true;
        if (m_context) {
            alGetError();
            alGenSources(1, &channel->source);
            if (alGetError() != AL_NO_ERROR) return Fail(kAudioErrorNoChannel), 0;
            AttachSampleBuffer(*channel, sample);
            alSourcei(channel->source, AL_LOOPING, (sample.info.flags & kAudioLoop) ? AL_TRUE : AL_FALSE);
            SetupSource(*channel);
            // When output is held, the source stays in its initial state. ReapChannels does not
            // take that for an ending, and Pause(false) starts it.
            if (m_running) alSourcePlay(channel->source);
        }
        AudioHandle channelHandle = NewHandle(kKindChannel);
        sample.playbacks.push_back(channelHandle);
        m_channels[channelHandle] = std::move(channel);
        return Ok(true), channelHandle;
    }

    // Playbacks that ended free their source and their slot.
    void ReapChannels() {
        for (auto it = m_channels.begin(); it != m_channels.end();) {
            SampleChannel& channel = *it->second;
            bool over = !channel.started;
            if (!over && channel.source) {
                ALint state = 0;
                alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
                over = state == AL_STOPPED;
            }
            if (!over) {
                ++it;
                continue;
            }
            auto sample = m_samples.find(channel.sample);
            // The handle leaves the sample's list before the map entry goes, because the key is
            // read from that entry.
            if (sample != m_samples.end()) std::erase(sample->second->playbacks, it->first);
            DeleteSource(channel);
            it = m_channels.erase(it);
        }
    }

    // Releases the source and the balanced copy made for it; the shared sample buffer stays. The
    // source goes first, since a buffer in use cannot be deleted. A second call does nothing.
    void DeleteSource(Voice& voice) {
        if (!voice.source) return;
        alSourceStop(voice.source);
        alSourcei(voice.source, AL_BUFFER, 0);
        alDeleteSources(1, &voice.source);
        voice.source = 0;
        if (voice.pannedBuffer) alDeleteBuffers(1, &voice.pannedBuffer);
        voice.pannedBuffer = 0;
    }

    // OpenAL has no balance for a source that is not placed in 3D, and a positioned mono source leaks into the
    // far ear, so a plain playback off the centre plays its own stereo copy of the sample with the balance
    // applied, by the law of panned streams.
    void AttachSampleBuffer(SampleChannel& channel, const Sample& sample) {
        ALuint previous = channel.pannedBuffer;
        channel.pannedBuffer = 0;
        ALuint buffer = sample.buffer;
        // Reset to the sample's own count first, because an earlier balanced copy may have changed
        // it.
        channel.channels = sample.channels;
        if (!channel.is3D && channel.pan != 0 && sample.frames > 0) {
            const float left = std::min(1.0f, 1.0f - channel.pan / 100.0f);
            const float right = std::min(1.0f, 1.0f + channel.pan / 100.0f);
            const size_t step = static_cast<size_t>(sample.channels);
            std::vector<int16_t> pcm(sample.frames * 2);
            for (size_t frame = 0; frame < sample.frames; ++frame) {
                pcm[2 * frame] = static_cast<int16_t>(sample.pcm[frame * step] * left);
                // The offset step - 1 picks the second channel of stereo data and the single one
                // of mono, so one loop serves both.
                pcm[2 * frame + 1] = static_cast<int16_t>(sample.pcm[frame * step + step - 1] * right);
            }
            alGetError();
            alGenBuffers(1, &channel.pannedBuffer);
            alBufferData(channel.pannedBuffer, AL_FORMAT_STEREO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2),
                         static_cast<ALsizei>(sample.rate));
            if (alGetError() == AL_NO_ERROR) {
                buffer = channel.pannedBuffer;
                channel.channels = 2;
            } else if (channel.pannedBuffer) {
                alDeleteBuffers(1, &channel.pannedBuffer);
                channel.pannedBuffer = 0;
            }
        }
        alSourcei(channel.source, AL_BUFFER, static_cast<ALint>(buffer));
        // The old copy is deleted only now, when the source has let go of it.
        if (previous) alDeleteBuffers(1, &previous);
    }

    // A new balance on a plain sample playback swaps its buffer and goes on from where it was.
    void RebalanceSamplePlayback(SampleChannel& channel) {
        auto it = m_samples.find(channel.sample);
        if (it == m_samples.end() || !channel.source || channel.is3D) return;
        ALint state = 0, offset = 0;
        alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
        // Read before the stop, which sets the offset back to zero. The stop itself is needed
        // because OpenAL does not change the buffer of a playing source. The offset is in frames,
        // so it fits either buffer.
        alGetSourcei(channel.source, AL_SAMPLE_OFFSET, &offset);
        alSourceStop(channel.source);
        AttachSampleBuffer(channel, *it->second);
        SetupSource(channel);
        if (state == AL_PLAYING || state == AL_PAUSED) {
            alSourcei(channel.source, AL_SAMPLE_OFFSET, offset);
            if (state == AL_PLAYING) alSourcePlay(channel.source);
            else alSourcePause(channel.source);
        }
    }

    // With the source gone, no buffer is in use. The queued ones join the spares and a single call
    // deletes them all.
    void ReleaseStream(Stream& stream) {
        DeleteSource(stream);
        for (Chunk& chunk : stream.queue) stream.spareBuffers.push_back(chunk.buffer);
        stream.queue.clear();
        if (!stream.spareBuffers.empty())
            alDeleteBuffers(static_cast<ALsizei>(stream.spareBuffers.size()), stream.spareBuffers.data());
        stream.spareBuffers.clear();
    }

    bool FreeStream(AudioHandle handle, HandleKind kind) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Stream* stream = FindStream(handle, kind);
        if (!stream) return Fail(kAudioErrorHandle);
        ReleaseStream(*stream);
        m_streams.erase(handle);
        return Ok(true);
    }

    // Guards the voices, the samples and the last error between callers and the feeder. Private
    // helpers without a lock of their own expect their caller to hold it.
    std::recursive_mutex m_mutex;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    LPALCRENDERSAMPLESSOFT m_renderSamples = nullptr;
    std::vector<int16_t> m_serviceScratch;  // FeedOnce's, when the frame feeds the output
    std::vector<float> m_mixBuffer;
    bool m_loopback = false;
    bool m_onDemand = false;
    // Off while paused or stopped. Refill, PlaySample and the loopback mixing test it before they
    // produce sound.
    bool m_running = false;
    bool m_has3D = false;
    uint32_t m_requestedRate = 0;
    float m_bufferLength = 0.5f;
    int m_error = kAudioOk;
    std::string m_errorText;
    uint32_t m_serial = 0;

    // Files and modules together, told apart by the kind in the handle. Owning pointers keep each
    // Stream at a fixed address while other entries come and go.
    std::map<AudioHandle, std::unique_ptr<Stream>> m_streams;
    std::map<AudioHandle, std::unique_ptr<Sample>> m_samples;
    std::map<AudioHandle, std::unique_ptr<SampleChannel>> m_channels;

    float m_distanceFactor = 1.0f, m_rolloff = 1.0f, m_doppler = 1.0f;
    bool m_factorsPending = false;
    AudioVector m_listenerPosition, m_listenerVelocity;
    AudioVector m_listenerFront{0.0f, 0.0f, 1.0f};
    AudioVector m_listenerTop{0.0f, 1.0f, 0.0f};
    bool m_listenerPending = false;

    std::thread m_feeder;
    // Guards m_stopFeeder only. It is separate from m_mutex so that the feeder does not hold the
    // main lock while it sleeps.
    std::mutex m_feederMutex;
    std::condition_variable m_feederWake;
    bool m_stopFeeder = false;
    std::chrono::steady_clock::time_point m_lastFeed;
};

}  // namespace

std::unique_ptr<CAudioLayer> CreateOpenAlAudioLayer() { return std::make_unique<COpenAlAudio>(); }
