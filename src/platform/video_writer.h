// Writing a recording to a video file with FFmpeg's libraries: pictures and, beside them, the sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class VideoCodec { Raw, MotionJpeg, Ffv1, H264 };

// "raw", "mjpeg", "ffv1", "h264"; false for any other name.
bool ParseVideoCodec(const std::string& name, VideoCodec& codec);
const char* VideoCodecName(VideoCodec codec);

// A frame rate as an exact fraction: 25 -> 25/1, 29.97 -> 30000/1001, 12.5 -> 25/2.
struct VideoRate {
    int numerator = 25;
    int denominator = 1;
};
VideoRate ExactVideoRate(float framesPerSecond);

// The rates a recording or the fixed-step clock takes: at least one picture a second (so that a picture's
// sound stays a bounded slice and the exact fraction never has a zero numerator), at most a thousand.
constexpr double kMinimumFrameRate = 1.0;
constexpr double kMaximumFrameRate = 1000.0;
inline bool IsUsableFrameRate(double framesPerSecond) {
    return framesPerSecond >= kMinimumFrameRate && framesPerSecond <= kMaximumFrameRate;
}

struct VideoWriterSettings {
    int width = 0;
    int height = 0;
    VideoRate rate;
    VideoCodec codec = VideoCodec::Raw;
    uint32_t audioRate = 0;  // 0: no sound track; else 16-bit stereo at this rate
};

class CVideoFileWriter {
public:
    CVideoFileWriter();
    ~CVideoFileWriter();
    CVideoFileWriter(const CVideoFileWriter&) = delete;
    CVideoFileWriter& operator=(const CVideoFileWriter&) = delete;

    // The container follows the name: Matroska for ".mkv", MP4 for ".mp4", AVI for anything else.
    // Failures throw the "VideoOut : ..." plain messages.
    void Open(const std::string& fileName, const VideoWriterSettings& settings);
    // width x height x 3 bytes: rows bottom-up, each pixel blue, green, red. "Can't write AVI file." on failure.
    void WriteFrame(const uint8_t* pixels);
    // Interleaved stereo 16-bit frames, following the pictures written so far.
    void WriteAudio(const int16_t* samples, size_t frames);
    // Flushes the encoders and finishes the file; safe to call twice.
    void Close();
    bool IsOpen() const;
    // The codec really used (H.264 may fall back when this FFmpeg has no encoder for it).
    VideoCodec GetCodec() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
