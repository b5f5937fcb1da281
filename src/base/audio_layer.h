// The sound operations the engine and the effects call: one interface, OpenAL in the player, a recorder in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Streams, modules, samples and channels share one handle space; 0 is never a valid handle.
using AudioHandle = uint32_t;

struct AudioVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Flag values as the scripts' effects pass them.
constexpr uint32_t kAudioDevice3D = 0x04;         // Init: 3D sound wanted
constexpr uint32_t kAudioMusicRamp = 0x01;        // modules: volume ramping (always on here)
constexpr uint32_t kAudioLoop = 0x04;             // samples, streams and modules
constexpr uint32_t kAudioSample3D = 0x08;         // samples: positioned in 3D
constexpr uint32_t kAudioVolumeAdaptive = 0x40;   // samples: voice management hint, accepted
constexpr uint32_t kAudioStreamExactSeek = 0x20000;  // streams: accepted (decoding is always exact)

// Channel attribute values that leave an attribute as it is.
constexpr int kAudioKeepFrequency = -1;
constexpr int kAudioKeepVolume = -1;
constexpr int kAudioKeepPan = -101;
// 3D attribute values that leave an attribute as it is.
constexpr int kAudioKeep3DMode = -1;
constexpr float kAudioKeepDistance = -1.0f;
constexpr float kAudioKeepFactor = -1.0f;

// What the level query answers for a handle that plays nothing known.
constexpr uint32_t kAudioLevelFailed = 0xFFFFFFFFu;

enum AudioError : int {
    kAudioOk = 0,
    kAudioErrorMemory = 1,
    kAudioErrorDriver = 3,
    kAudioErrorHandle = 5,
    kAudioErrorFormat = 6,
    kAudioErrorInit = 8,
    kAudioErrorAlready = 14,
    kAudioErrorNoChannel = 18,
    kAudioErrorIllegalParam = 20,
    kAudioErrorNo3D = 21,
    kAudioErrorUnknown = -1,
};

// Settings of a loaded sample, read and written as a whole.
struct AudioSampleInfo {
    uint32_t frequency = 44100;  // default playback rate
    uint32_t volume = 100;       // 0 .. 100
    int pan = 0;                 // -100 .. 100
    uint32_t flags = 0;
    uint32_t length = 0;         // bytes of 16-bit PCM as decoded
    uint32_t maxPlaybacks = 1;
    int mode3D = 0;              // 0 normal, 1 relative to the listener, 2 off
    float minDistance = 1.0f;
    float maxDistance = 1000000000.0f;
    int insideAngle = 360;
    int outsideAngle = 360;
    int outsideVolume = 100;
};

class CAudioLayer {
public:
    virtual ~CAudioLayer() = default;

    // Output. `device` -1 is the default device; `frequency` is a wish, the mix runs at GetOutputRate().
    virtual bool Init(int device, uint32_t frequency, uint32_t flags) = 0;
    virtual bool SetBufferLength(float seconds) = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual void Free() = 0;
    virtual int GetErrorCode() = 0;
    // Why the last refused sound data was refused, in the decoder's words ("" when it was not the data).
    virtual std::string GetErrorText() = 0;

    // Streamed music (WAV, OGG, MP3 ...) and module music (MOD, S3M, XM, IT, MTM), from bytes in memory.
    virtual AudioHandle StreamCreate(const void* data, size_t length, uint32_t flags) = 0;
    virtual bool StreamPlay(AudioHandle stream, bool flush, uint32_t flags) = 0;
    virtual bool StreamFree(AudioHandle stream) = 0;
    virtual AudioHandle MusicLoad(const void* data, size_t length, uint32_t flags) = 0;
    virtual bool MusicPlay(AudioHandle music) = 0;
    virtual bool MusicFree(AudioHandle music) = 0;

    // Samples, decoded whole; each playback is a channel of its own.
    virtual AudioHandle SampleLoad(const void* data, size_t length, uint32_t maxPlaybacks, uint32_t flags) = 0;
    virtual AudioHandle SamplePlay(AudioHandle sample) = 0;
    virtual AudioHandle SamplePlay3D(AudioHandle sample, const AudioVector* position, const AudioVector* orientation,
                                     const AudioVector* velocity) = 0;
    virtual bool SampleFree(AudioHandle sample) = 0;
    virtual bool SampleGetInfo(AudioHandle sample, AudioSampleInfo& info) = 0;
    virtual bool SampleSetInfo(AudioHandle sample, const AudioSampleInfo& info) = 0;

    // Channels: a stream, a module or a sample playback.
    virtual bool ChannelIsActive(AudioHandle channel) = 0;
    virtual bool ChannelStop(AudioHandle channel) = 0;
    // frequency in Hz (0 = the channel's own rate), volume 0 .. 100, pan -100 .. 100; the keep values leave them.
    virtual bool ChannelSetAttributes(AudioHandle channel, int frequency, int volume, int pan) = 0;
    virtual bool ChannelGetAttributes(AudioHandle channel, uint32_t* frequency, uint32_t* volume, int* pan) = 0;
    // Left level in the low 16 bits, right in the high 16 bits, each 0 .. 128; kAudioLevelFailed on failure.
    virtual uint32_t ChannelGetLevel(AudioHandle channel) = 0;
    // A stream or module goes on from `seconds` into its data (a seek); false when the layer cannot.
    virtual bool ChannelSetPosition(AudioHandle channel, double seconds) { return false; }
    // Every playing voice holds (true) or goes on (false); false when the layer cannot.
    virtual bool Pause(bool paused) { return false; }

    // 3D sound, in the engine's left-handed coordinates (+z into the screen); takes effect at Apply3D.
    virtual bool Set3DFactors(float distance, float rolloff, float doppler) = 0;
    virtual bool Set3DPosition(const AudioVector* position, const AudioVector* velocity, const AudioVector* front,
                               const AudioVector* top) = 0;
    virtual bool ChannelSet3DPosition(AudioHandle channel, const AudioVector* position,
                                      const AudioVector* orientation, const AudioVector* velocity) = 0;
    virtual bool ChannelSet3DAttributes(AudioHandle channel, int mode, float minDistance, float maxDistance,
                                        int insideAngle, int outsideAngle, int outsideVolume) = 0;
    virtual void Apply3D() = 0;

    // Fixed-step recording: call before Init; the mix then advances only through RenderFrames.
    virtual void SetRenderOnDemand(bool onDemand) = 0;
    // The next `frames` stereo sample frames of the mix, interleaved 16-bit; false (silence written) when the
    // layer does not render on demand.
    virtual bool RenderFrames(int16_t* out, size_t frames) = 0;
    virtual uint32_t GetOutputRate() = 0;
    // Builds without worker threads call this every frame: the output is fed here instead of on a thread.
    virtual void Service() {}
};
