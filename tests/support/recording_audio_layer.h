// An audio layer that writes down every call it gets, answering from settings the test chooses.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/audio_layer.h"

// Stands in for a real audio layer: methods write their name and arguments through Note and answer
// at once, without making sound. A test sets the accept switches and answer values first, runs the
// code under test, then compares calls or Joined with the expected sequence. Handles are never
// looked up, so an unknown or freed one is answered like a valid one.
class CRecordingAudioLayer : public CAudioLayer {
public:
    // In call order, with arguments as Note formats them, for example "StreamPlay(100,1,0)".
    std::vector<std::string> calls;
    bool accept3D = true;
    bool acceptPlain = true;
    bool acceptData = true;
    bool acceptMusic = true;  // false: module music is refused while other data is taken
    uint32_t frequency = 44100;
    uint32_t level = 0;
    // One counter serves streams, music, samples and playing channels, so handles differ across
    // kinds: loading a sample first gives 100 and playing it gives 101. A refused load returns 0
    // and uses up no number.
    AudioHandle nextHandle = 100;
    // The arguments of the last 3D calls and the sample settings last written.
    AudioVector listenerPosition, listenerVelocity, listenerFront, listenerTop;
    // Shared by all channels: the last ChannelSet3DPosition with a position wins, whichever
    // channel it named.
    AudioVector channelPosition;
    float minDistance = 0.0f, maxDistance = 0.0f;
    // One record for all samples: what SampleSetInfo stores for one handle, SampleGetInfo returns
    // for any other.
    AudioSampleInfo sampleInfo;

    // Every call ends with a newline, the last one too, so an expected text needs that final
    // newline; no calls give an empty string.
    std::string Joined() const {
        std::string text;
        for (const auto& call : calls) text += call + "\n";
        return text;
    }

    bool Init(int device, uint32_t rate, uint32_t flags) override {
        Note("Init(%d,%u,%u)", device, rate, flags);
        // The 3D flag selects the switch, so a test can refuse 3D and accept a second, plain
        // attempt. The refused attempt is still in calls.
        return (flags & kAudioDevice3D) ? accept3D : acceptPlain;
    }
    // The comma operator records the call first and then yields the answer; the other one-line
    // methods work the same way.
    bool SetBufferLength(float seconds) override { return Note("SetBufferLength(%.1f)", seconds), true; }
    bool Start() override { return Note("Start"), true; }
    bool Stop() override { return Note("Stop"), true; }
    void Free() override { Note("Free"); }
    int GetErrorCode() override { return Note("GetErrorCode"), 0; }
    // Adds nothing to calls and depends on acceptData alone.
    std::string GetErrorText() override { return acceptData ? "" : "refused by the recording layer"; }
    AudioHandle StreamCreate(const void*, size_t length, uint32_t flags) override {
        Note("StreamCreate(%zu,0x%x)", length, flags);
        return acceptData ? nextHandle++ : 0;
    }
    bool StreamPlay(AudioHandle stream, bool flush, uint32_t flags) override {
        return Note("StreamPlay(%u,%d,%u)", stream, flush ? 1 : 0, flags), true;
    }
    bool StreamFree(AudioHandle stream) override { return Note("StreamFree(%u)", stream), true; }
    AudioHandle MusicLoad(const void*, size_t length, uint32_t flags) override {
        Note("MusicLoad(%zu,0x%x)", length, flags);
        // Music needs both switches; with only acceptMusic false this returns 0 while StreamCreate
        // still hands out handles.
        return acceptData && acceptMusic ? nextHandle++ : 0;
    }
    bool MusicPlay(AudioHandle music) override { return Note("MusicPlay(%u)", music), true; }
    bool MusicFree(AudioHandle music) override { return Note("MusicFree(%u)", music), true; }
    AudioHandle SampleLoad(const void*, size_t length, uint32_t maxPlaybacks, uint32_t flags) override {
        Note("SampleLoad(%zu,%u,0x%x)", length, maxPlaybacks, flags);
        return acceptData ? nextHandle++ : 0;
    }
    AudioHandle SamplePlay(AudioHandle sample) override {
        Note("SamplePlay(%u)", sample);
        return nextHandle++;
    }
    AudioHandle SamplePlay3D(AudioHandle sample, const AudioVector*, const AudioVector*, const AudioVector*) override {
        Note("SamplePlay3D(%u)", sample);
        // The vectors are not kept here; channelPosition changes only through
        // ChannelSet3DPosition.
        return nextHandle++;
    }
    bool SampleFree(AudioHandle sample) override { return Note("SampleFree(%u)", sample), true; }
    bool SampleGetInfo(AudioHandle sample, AudioSampleInfo& info) override {
        info = sampleInfo;
        return Note("SampleGetInfo(%u)", sample), true;
    }
    bool SampleSetInfo(AudioHandle sample, const AudioSampleInfo& info) override {
        sampleInfo = info;
        return Note("SampleSetInfo(%u)", sample), true;
    }
    // Answers true even after ChannelStop, so code that waits for a channel to end would not see
    // it end.
    bool ChannelIsActive(AudioHandle channel) override { return Note("ChannelIsActive(%u)", channel), true; }
    bool ChannelStop(AudioHandle channel) override { return Note("ChannelStop(%u)", channel), true; }
    bool ChannelSetAttributes(AudioHandle channel, int rate, int volume, int pan) override {
        return Note("ChannelSetAttributes(%u,%d,%d,%d)", channel, rate, volume, pan), true;
    }
    bool ChannelGetAttributes(AudioHandle channel, uint32_t* rate, uint32_t* volume, int* pan) override {
        Note("ChannelGetAttributes(%u)", channel);
        // Each output is optional. The rate comes from the frequency setting and the rest is
        // fixed; values given to ChannelSetAttributes show up only in calls.
        if (rate) *rate = frequency;
        if (volume) *volume = 100;
        if (pan) *pan = 0;
        return true;
    }
    uint32_t ChannelGetLevel(AudioHandle channel) override {
        Note("ChannelGetLevel(%u)", channel);
        return level;
    }
    bool Set3DFactors(float, float, float) override { return Note("Set3DFactors"), true; }
    bool Set3DPosition(const AudioVector* position, const AudioVector* velocity, const AudioVector* front,
                       const AudioVector* top) override {
        // A null vector keeps the value from the earlier call, so the fields hold the last value
        // given for each vector.
        if (position) listenerPosition = *position;
        if (velocity) listenerVelocity = *velocity;
        if (front) listenerFront = *front;
        if (top) listenerTop = *top;
        return Note("Set3DPosition"), true;
    }
    bool ChannelSet3DPosition(AudioHandle channel, const AudioVector* position, const AudioVector*,
                              const AudioVector*) override {
        if (position) channelPosition = *position;
        return Note("ChannelSet3DPosition(%u)", channel), true;
    }
    bool ChannelSet3DAttributes(AudioHandle channel, int, float minimum, float maximum, int, int, int) override {
        minDistance = minimum;
        maxDistance = maximum;
        return Note("ChannelSet3DAttributes(%u)", channel), true;
    }
    void Apply3D() override { Note("Apply3D"); }
    void SetRenderOnDemand(bool onDemand) override { Note("SetRenderOnDemand(%d)", onDemand ? 1 : 0); }
    bool RenderFrames(int16_t* out, size_t frames) override {
        Note("RenderFrames(%zu)", frames);
        // Four bytes per frame are two 16-bit values, so out needs room for 2 * frames entries:
        // 256 frames clear 1024 bytes of silence.
        std::memset(out, 0, frames * 4);
        return true;
    }
    // Leaves no entry in calls and stays the same whatever rate Init was given.
    uint32_t GetOutputRate() override { return 44100; }

private:
    // The format is argument 2 because the hidden this pointer is argument 1; the attribute lets
    // the compiler check each call's arguments against its format. Text beyond 255 characters is
    // cut off.
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        calls.emplace_back(text);
    }
};
