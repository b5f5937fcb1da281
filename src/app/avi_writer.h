// Recording the show: the video writer, the capture of each drawn frame and the sound that goes with it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/video_writer.h"

class CRenderDevice;
class CSoundSystem;

class CAviWriter {
public:
    ~CAviWriter();
    // The frame rate is kept exact (29.97 is written as 30000/1001). `soundRate` 0 writes no sound track.
    // Throws the "VideoOut : ..." plain messages.
    void Open(int width, int height, float frameRate, const std::string& fileName, VideoCodec codec = VideoCodec::Raw,
              uint32_t soundRate = 0);
    // width x height x 3 bytes, bottom-up rows of blue, green, red; null pixels do nothing.
    void WriteFrame(const uint8_t* pixels);
    void WriteSound(const int16_t* samples, size_t frames);
    void Close();
    bool IsOpen() const { return m_writer.IsOpen(); }
    unsigned int GetFrameIndex() const { return m_frameIndex; }
    VideoRate GetRate() const { return m_rate; }
    VideoCodec GetCodec() const { return m_writer.GetCodec(); }

private:
    CVideoFileWriter m_writer;
    VideoRate m_rate;
    unsigned int m_frameIndex = 0;
};

// The back buffer's pixels (16 or 32 bits, `pitch` bytes a row, top row first) as 24-bit rows, bottom row first,
// blue, green, red; each channel through its mask: (p >> shift) << (8 - bits), kept to 8 bits.
void ConvertBackBuffer(const void* pixels, int pitch, int width, int height, int bits, const uint32_t masks[3],
                       uint8_t* out);

// Sound frames that go with picture `index` so that picture n starts at sample floor(n x rate / fps) exactly.
size_t SoundFramesForPicture(uint64_t index, uint32_t soundRate, VideoRate rate);

// The stereo sound that goes with picture `index`, mixed on demand into `out` (resized to fit). The first
// picture shows time 0 before anything has sounded: silence. Without a sound system: silence too.
void MixSoundForPicture(CSoundSystem* sound, uint64_t index, VideoRate rate, std::vector<int16_t>& out);

// One recording as the application runs it. The pictures and their sound are written to the file by a
// worker thread while the next frames are drawn, in the order they were captured; a few frames wait at
// most, and a failed write is raised by the next capture or by Finish.
class CVideoRecording {
public:
    CVideoRecording() = default;
    CVideoRecording(const CVideoRecording&) = delete;
    CVideoRecording& operator=(const CVideoRecording&) = delete;
    ~CVideoRecording();
    // Opens the file at the window's size; `sound` may be null (the track is then silent).
    void Start(int width, int height, float frameRate, const std::string& fileName, VideoCodec codec,
               CSoundSystem* sound);
    // After EndScene: reads the back buffer, hands the picture and its sound to the writer, then steps the
    // clock (the count before this frame becomes the clock's frame number: frames 0 and 1 both show time 0).
    void CaptureFrame(CRenderDevice& device, int partNumber);
    // A frame played before the recording starts (--start-time): its sound is mixed and thrown away and the
    // clock steps as after a captured frame, so that the first frame written is the one of a whole recording.
    void SkipFrame();
    // Shutdown, also after an error: every captured frame is written and the file is complete afterwards.
    void Finish();
    // --quiet: no progress line.
    void SetQuiet(bool quiet) { m_quiet = quiet; }
    bool IsRecording() const { return m_writer.IsOpen(); }
    unsigned int GetRecordedFrames() const { return m_recordedFrames; }
    // The rate given to Start: the clock's fixed step.
    float GetFrameRate() const { return m_frameRate; }

private:
    // One captured frame on its way to the file: the back buffer's rows as read (none when the read-back
    // failed and the picture is the last one again), the picture made from them, and its sound.
    struct Frame {
        std::vector<uint8_t> backBuffer;
        int backBufferRows = 0;
        int backBufferWidth = 0;
        int backBufferPitch = 0;
        int backBufferBits = 32;
        uint32_t backBufferMasks[3] = {0, 0, 0};
        std::vector<uint8_t> picture;
        std::vector<int16_t> sound;
    };
    static constexpr size_t kFramesInFlight = 3;

    void ShowProgress(int partNumber, bool last);
    // The frame's picture from its back-buffer rows (the writer does it, off the drawing thread).
    void ConvertFrame(Frame& frame) const;
    void WriteFrames();
    void StopWriter();

    CAviWriter m_writer;
    CSoundSystem* m_sound = nullptr;
    std::vector<int16_t> m_skippedSound;
    int m_width = 0;
    int m_height = 0;
    float m_frameRate = 25.0f;
    unsigned int m_recordedFrames = 0;
    double m_startSeconds = 0.0;
    double m_lastProgress = -1.0;
    bool m_progressShown = false;
    bool m_quiet = false;

    // Shared with the writer thread, under m_lock.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Frame> m_pending;  // captured, not yet written, oldest first
    std::deque<Frame> m_spare;    // written frames, the last written last; their buffers are used again
    bool m_writing = false;       // the writer holds a frame
    bool m_stopping = false;
    std::exception_ptr m_writeError;
    std::thread m_writerThread;
};
