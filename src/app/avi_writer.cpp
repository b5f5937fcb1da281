// Recording: back-buffer capture through the colour masks, pictures and sound into the video file.
#include "app/avi_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/clock.h"
#include "engine/sound_system.h"
#include "render/device.h"

namespace {

// Records a show into a video file on two threads. CaptureFrame, on the drawing thread, reads the
// back buffer raw, mixes that picture's sound and queues both; WriteFrames, on the worker, turns
// the rows into 24-bit pixels through the colour masks and writes picture then sound. Queue,
// spares, flags and a caught write error are shared under m_lock, and one condition variable wakes
// both sides. Start opens the file before the worker begins, and Finish lets the worker drain the
// queue before closing. The recorded frame count drives the sound split and the show clock.
struct Channel {
    int shift = 0;
    int bits = 0;
};

// A zero mask returns early, because the search for the lowest set bit would never end; its bit
// count of 0 then makes Expand yield 0 for that channel.
Channel FromMask(uint32_t mask) {
    Channel channel;
    if (mask == 0) return channel;
    while (!(mask & (1u << channel.shift))) ++channel.shift;
    for (uint32_t m = mask; m; m &= m - 1) ++channel.bits;
    return channel;
}

// Bits of higher channels stay in the shifted value and fall off in the cast to a byte. With green
// mask 0x07E0 (shift 5, 6 bits), pixel 0xFFFF gives 0x7FF, then 0x1FFC, and the byte kept is 0xFC.
// Channels wider than 8 bits lose their low bits instead.
uint8_t Expand(uint32_t pixel, const Channel& channel) {
    uint32_t value = pixel >> channel.shift;
    return static_cast<uint8_t>(channel.bits <= 8 ? value << (8 - channel.bits) : value >> (channel.bits - 8));
}

// Blue, green and red of `count` 32-bit pixels, packed three bytes each; four pixels make twelve bytes.
void PackBgrRow(const uint8_t* line, int count, uint8_t* target) {
    int x = 0;
    for (; x + 4 <= count; x += 4, line += 16, target += 12) {
        uint32_t p[4];
        std::memcpy(p, line, 16);
        // Little-endian packing: pixels 0 and 1 fill bytes 0 to 5, and blue and green of pixel 2
        // fill bytes 6 and 7. Its red opens the next four bytes, followed by pixel 3.
        uint64_t low = (p[0] & 0xFFFFFFu) | uint64_t(p[1] & 0xFFFFFFu) << 24 | uint64_t(p[2] & 0xFFFFu) << 48;
        uint32_t high = (p[2] >> 16 & 0xFFu) | (p[3] & 0xFFFFFFu) << 8;
        std::memcpy(target, &low, 8);
        std::memcpy(target + 8, &high, 4);
    }
    // The one to three pixels left over are copied singly, so nothing is read or written past the
    // row's end.
    for (; x < count; ++x, line += 4, target += 3) std::memcpy(target, line, 3);
}

double RealSeconds() { return static_cast<double>(CClock::ReadCounter()) / static_cast<double>(CClock::CounterFrequency()); }

}  // namespace

// Close may throw, and an exception leaving a destructor would end the program, so it is swallowed
// here. Call Close directly to hear of a failure.
CAviWriter::~CAviWriter() {
    try {
        Close();
    } catch (...) {
    }
}

void CAviWriter::Open(int width, int height, float frameRate, const std::string& fileName, VideoCodec codec,
                      uint32_t soundRate) {
    VideoWriterSettings settings;
    settings.width = width;
    settings.height = height;
    settings.rate = m_rate = ExactVideoRate(frameRate);
    settings.codec = codec;
    settings.audioRate = soundRate;
    m_writer.Open(fileName, settings);
    m_frameIndex = 0;
}

void CAviWriter::WriteFrame(const uint8_t* pixels) {
    if (!pixels) return;
    m_writer.WriteFrame(pixels);
    ++m_frameIndex;
}

void CAviWriter::WriteSound(const int16_t* samples, size_t frames) { m_writer.WriteAudio(samples, frames); }

void CAviWriter::Close() { m_writer.Close(); }

void ConvertBackBuffer(const void* pixels, int pitch, int width, int height, int bits, const uint32_t masks[3],
                       uint8_t* out) {
    const Channel red = FromMask(masks[0]), green = FromMask(masks[1]), blue = FromMask(masks[2]);
    const auto* base = static_cast<const uint8_t*>(pixels);
    if (bits == 32 && masks[0] == 0x00FF0000u && masks[1] == 0x0000FF00u && masks[2] == 0x000000FFu) {
        // The usual layout: each pixel's first three bytes are blue, green and red already.
        for (int row = 0; row < height; ++row)
            PackBgrRow(base + static_cast<ptrdiff_t>(height - 1 - row) * pitch, width, out + static_cast<size_t>(row) * width * 3);
        return;
    }
    for (int row = 0; row < height; ++row) {
        // Source rows run top down and output rows bottom up, so output row 0 comes from source
        // row height - 1. The source steps by pitch, which may include padding; the output has
        // none.
        const uint8_t* line = base + static_cast<ptrdiff_t>(height - 1 - row) * pitch;
        uint8_t* target = out + static_cast<size_t>(row) * width * 3;
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            if (bits == 16) {
                uint16_t value;
                std::memcpy(&value, line + x * 2, 2);
                pixel = value;
            } else {
                std::memcpy(&pixel, line + x * 4, 4);
            }
            target[x * 3] = Expand(pixel, blue);
            target[x * 3 + 1] = Expand(pixel, green);
            target[x * 3 + 2] = Expand(pixel, red);
        }
    }
}

// Subtracting two floored start positions carries the rounding from picture to picture, so the sum
// never drifts. At 44100 Hz and 30000/1001 pictures a second (1471.47 each), pictures 0, 1 and 2
// get 1471, 1471 and 1472 frames.
size_t SoundFramesForPicture(uint64_t index, uint32_t soundRate, VideoRate rate) {
    if (rate.numerator <= 0 || rate.denominator <= 0) return 0;
    auto start = [&](uint64_t n) {
        return n * soundRate * static_cast<uint64_t>(rate.denominator) / static_cast<uint64_t>(rate.numerator);
    };
    return static_cast<size_t>(start(index + 1) - start(index));
}

// Picture n >= 1 shows show time (n - 1) / fps and carries the sound that follows it.
void MixSoundForPicture(CSoundSystem* sound, uint64_t index, VideoRate rate, std::vector<int16_t>& out) {
    const uint32_t soundRate = sound ? sound->GetOutputRate() : 44100;
    const size_t frames = SoundFramesForPicture(index, soundRate, rate);
    // Two samples per frame, left and right. The buffer is zeroed first, so picture 0 or a missing
    // sound system still yields a full share of silence and the track keeps its length.
    out.assign(frames * 2, 0);
    if (index > 0 && sound) sound->RenderRecording(CClock::Now(), out.data(), frames);
}

// A std::thread destroyed while joinable ends the program, so the worker is joined before the
// members go.
CVideoRecording::~CVideoRecording() { StopWriter(); }

void CVideoRecording::Start(int width, int height, float frameRate, const std::string& fileName, VideoCodec codec,
                            CSoundSystem* sound) {
    // A worker from an earlier recording must be joined first: it uses the same members, and
    // assigning to a joinable std::thread ends the program.
    StopWriter();
    m_sound = sound;
    m_width = width;
    m_height = height;
    m_frameRate = frameRate;
    m_writer.Open(width, height, frameRate, fileName, codec, sound ? sound->GetOutputRate() : 44100);
    m_spare.clear();
    m_recordedFrames = 0;
    m_startSeconds = RealSeconds();
    m_lastProgress = -1.0;
    m_pending.clear();
    // Reset before the thread starts; a leftover true would let the worker return as soon as it
    // found the queue empty.
    m_stopping = false;
    m_writeError = nullptr;
    m_writerThread = std::thread(&CVideoRecording::WriteFrames, this);
}

void CVideoRecording::CaptureFrame(CRenderDevice& device, int partNumber) {
    if (!m_writer.IsOpen()) return;
    Frame frame;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Holds the drawing thread back while three frames wait, which bounds memory when writing
        // is slower than drawing. The error is part of the condition because a failed worker takes
        // no more frames.
        m_changed.wait(lock, [&] { return m_pending.size() < kFramesInFlight || m_writeError; });
        if (m_writeError) std::rethrow_exception(std::exchange(m_writeError, nullptr));
        // The oldest spare is used again: the newest stays the last picture written until another is.
        if (!m_spare.empty()) {
            frame = std::move(m_spare.front());
            m_spare.pop_front();
        }
    }
    // The rows are read as they are; the writer turns them into the picture while the next frame is drawn.
    int pitch = 0;
    // A reused frame still carries its old row count. Zero tells the worker to skip ConvertFrame
    // and write the picture as it stands.
    frame.backBufferRows = 0;
    if (device.ReadBackBuffer(frame.backBuffer, pitch)) {
        const CVideoMode* mode = device.GetSelectedMode();
        frame.backBufferBits = mode && mode->bits == 16 ? 16 : 32;
        frame.backBufferPitch = pitch;
        // Never read past the back buffer, whatever size the recording was opened with.
        const int rowPixels = pitch / (frame.backBufferBits / 8);
        frame.backBufferWidth = std::min({m_width, rowPixels, device.GetWidth() > 0 ? device.GetWidth() : m_width});
        const int rows = std::min(m_height, device.GetHeight() > 0 ? device.GetHeight() : m_height);
        // The pitch test avoids a division by zero, and the integer division counts whole rows
        // that were really read.
        frame.backBufferRows = pitch > 0 ? std::min(rows, static_cast<int>(frame.backBuffer.size() / size_t(pitch))) : 0;
        std::copy_n(device.GetColorMasks(), 3, frame.backBufferMasks);
    } else {
        // A failed read-back repeats the last picture (one picture per frame keeps the sound in step). Once
        // every frame before is written, the last one written is the newest spare, or this frame itself
        // when it was that spare and nothing was written since (its picture is then the last one already).
        std::unique_lock<std::mutex> lock(m_lock);
        // An empty queue is not enough: the worker may still hold the last frame, which joins the
        // spares after it is written.
        m_changed.wait(lock, [&] { return (m_pending.empty() && !m_writing) || m_writeError; });
        if (!m_spare.empty()) frame.picture = m_spare.back().picture;
    }
    // Gives a new buffer black pixels but leaves one of the right size untouched, which the
    // repeated picture relies on.
    frame.picture.resize(static_cast<size_t>(m_width) * m_height * 3, 0);
    // Must run before SetFrame below: the mixer is given the clock's current time, still the one
    // this frame was drawn at.
    MixSoundForPicture(m_sound, m_recordedFrames, m_writer.GetRate(), frame.sound);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending.push_back(std::move(frame));
    }
    m_changed.notify_all();

    CClock::SetFrame(m_recordedFrames);
    ++m_recordedFrames;
    ShowProgress(partNumber, false);
}

void CVideoRecording::SkipFrame() {
    if (!m_writer.IsOpen()) return;
    MixSoundForPicture(m_sound, m_recordedFrames, m_writer.GetRate(), m_skippedSound);
    CClock::SetFrame(m_recordedFrames);
    // Skipped frames count too: after 10 of them the first captured frame has index 10 and gets
    // that picture's share of sound.
    ++m_recordedFrames;
}

void CVideoRecording::ConvertFrame(Frame& frame) const {
    const int width = std::max(frame.backBufferWidth, 0), height = frame.backBufferRows;
    if (width == m_width && height == m_height) {
        ConvertBackBuffer(frame.backBuffer.data(), frame.backBufferPitch, width, height, frame.backBufferBits,
                          frame.backBufferMasks, frame.picture.data());
        return;
    }
    // A smaller back buffer fills the bottom-left corner; the rest stays black.
    std::vector<uint8_t> part(static_cast<size_t>(width) * height * 3);
    ConvertBackBuffer(frame.backBuffer.data(), frame.backBufferPitch, width, height, frame.backBufferBits,
                      frame.backBufferMasks, part.data());
    // The picture buffer may come from an earlier frame, so its old pixels are cleared before the
    // smaller part is laid in.
    std::fill(frame.picture.begin(), frame.picture.end(), 0);
    for (int row = 0; row < height; ++row)
        std::copy_n(&part[static_cast<size_t>(row) * width * 3], static_cast<size_t>(width) * 3,
                    &frame.picture[static_cast<size_t>(row) * m_width * 3]);
}

void CVideoRecording::WriteFrames() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return !m_pending.empty() || m_stopping; });
        // Reached with an empty queue only when stopping, so frames still waiting are written
        // before the thread ends.
        if (m_pending.empty()) return;
        Frame frame = std::move(m_pending.front());
        m_pending.pop_front();
        // Set under the same lock as the pop, so a capture waiting for the last picture never sees
        // an empty queue and an idle writer while a frame is in hand.
        m_writing = true;
        lock.unlock();
        std::exception_ptr error;
        // An exception leaving a thread's function would end the program, so it is kept and handed
        // to the drawing thread.
        try {
            if (frame.backBufferRows > 0) ConvertFrame(frame);
            m_writer.WriteFrame(frame.picture.data());
            m_writer.WriteSound(frame.sound.data(), frame.sound.size() / 2);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        m_writing = false;
        m_spare.push_back(std::move(frame));
        // The lock is still held, so waiters wake to find the error below already stored.
        m_changed.notify_all();
        if (error) {
            // The file is broken: what waits is dropped, and the show hears of it at its next frame.
            m_writeError = error;
            m_pending.clear();
            return;
        }
    }
}

void CVideoRecording::StopWriter() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set under the lock, so the worker cannot miss the wake-up between testing its condition
        // and going to sleep.
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_writerThread.joinable()) m_writerThread.join();
}

void CVideoRecording::Finish() {
    if (!m_writer.IsOpen()) return;
    ShowProgress(-1, true);
    // Every frame captured is written before the file is closed.
    StopWriter();
    // The worker has been joined, so the error can be taken without the lock. It is raised only
    // after the file is closed.
    std::exception_ptr error = std::exchange(m_writeError, nullptr);
    m_writer.Close();
    if (error) std::rethrow_exception(error);
}

void CVideoRecording::ShowProgress(int partNumber, bool last) {
    if (m_quiet) return;
    const double now = RealSeconds();
    const bool terminal = isatty(STDERR_FILENO) != 0;
    const double interval = terminal ? 0.25 : 10.0;
    // The negative start value lets the first call through at once; later ones wait a quarter
    // second on a terminal or ten seconds in a log.
    if (!last && m_lastProgress >= 0.0 && now - m_lastProgress < interval) return;
    if (last && !m_progressShown) return;
    m_lastProgress = now;
    m_progressShown = true;
    const double showTime = CClock::Now();
    const double elapsed = now - m_startSeconds;
    const double speed = elapsed > 0.0 ? showTime / elapsed : 0.0;
    char part[32] = "";
    if (partNumber >= 0) std::snprintf(part, sizeof part, ", part %d", partNumber);
    // On a terminal the carriage return rewrites the same line, and the trailing spaces cover
    // leftovers of a longer one.
    std::fprintf(stderr, "%sVideoOut : %u frames, show time %.2f s, %.2fx real time%s%s", terminal ? "\r" : "",
                 m_recordedFrames, showTime, speed, part, terminal ? "   " : "\n");
    if (last && terminal) std::fputc('\n', stderr);
    std::fflush(stderr);
}
