// Recording: back-buffer capture through the colour masks, pictures and sound into the video file.
#include "app/avi_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/clock.h"
#include "engine/sound_system.h"
#include "render/device.h"

namespace {

struct Channel {
    int shift = 0;
    int bits = 0;
};

Channel FromMask(uint32_t mask) {
    Channel channel;
    if (mask == 0) return channel;
    while (!(mask & (1u << channel.shift))) ++channel.shift;
    for (uint32_t m = mask; m; m &= m - 1) ++channel.bits;
    return channel;
}

uint8_t Expand(uint32_t pixel, const Channel& channel) {
    uint32_t value = pixel >> channel.shift;
    return static_cast<uint8_t>(channel.bits <= 8 ? value << (8 - channel.bits) : value >> (channel.bits - 8));
}

double RealSeconds() { return static_cast<double>(CClock::ReadCounter()) / static_cast<double>(CClock::CounterFrequency()); }

}  // namespace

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
    for (int row = 0; row < height; ++row) {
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
    out.assign(frames * 2, 0);
    if (index > 0 && sound) sound->RenderRecording(CClock::Now(), out.data(), frames);
}

void CVideoRecording::Start(int width, int height, float frameRate, const std::string& fileName, VideoCodec codec,
                            CSoundSystem* sound) {
    m_sound = sound;
    m_width = width;
    m_height = height;
    m_frameRate = frameRate;
    m_writer.Open(width, height, frameRate, fileName, codec, sound ? sound->GetOutputRate() : 44100);
    m_frameBuffer.assign(static_cast<size_t>(width) * height * 3, 0);
    m_recordedFrames = 0;
    m_startSeconds = RealSeconds();
    m_lastProgress = -1.0;
}

void CVideoRecording::CaptureFrame(CRenderDevice& device, int partNumber) {
    if (!m_writer.IsOpen()) return;
    int pitch = 0;
    const CVideoMode* mode = device.GetSelectedMode();
    const int bits = mode && mode->bits == 16 ? 16 : 32;
    void* pixels = device.LockBackBuffer(&pitch);
    // A failed read-back repeats the last picture: one picture per frame keeps the sound in step.
    if (pixels) {
        // Never read past the back buffer, whatever size the recording was opened with.
        const int rowPixels = pitch / (bits / 8);
        const int width = std::min({m_width, rowPixels, device.GetWidth() > 0 ? device.GetWidth() : m_width});
        const int height = std::min(m_height, device.GetHeight() > 0 ? device.GetHeight() : m_height);
        if (width == m_width && height == m_height) {
            ConvertBackBuffer(pixels, pitch, width, height, bits, device.GetColorMasks(), m_frameBuffer.data());
        } else {
            // A smaller back buffer fills the bottom-left corner; the rest stays black.
            std::vector<uint8_t> part(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * 3);
            ConvertBackBuffer(pixels, pitch, width, height, bits, device.GetColorMasks(), part.data());
            std::fill(m_frameBuffer.begin(), m_frameBuffer.end(), 0);
            for (int row = 0; row < height; ++row)
                std::copy_n(&part[static_cast<size_t>(row) * width * 3], static_cast<size_t>(width) * 3,
                            &m_frameBuffer[static_cast<size_t>(row) * m_width * 3]);
        }
        device.UnlockBackBuffer();
    }
    m_writer.WriteFrame(m_frameBuffer.data());

    MixSoundForPicture(m_sound, m_recordedFrames, m_writer.GetRate(), m_soundBuffer);
    m_writer.WriteSound(m_soundBuffer.data(), m_soundBuffer.size() / 2);

    CClock::SetFrame(m_recordedFrames);
    ++m_recordedFrames;
    ShowProgress(partNumber, false);
}

void CVideoRecording::SkipFrame() {
    if (!m_writer.IsOpen()) return;
    MixSoundForPicture(m_sound, m_recordedFrames, m_writer.GetRate(), m_soundBuffer);
    CClock::SetFrame(m_recordedFrames);
    ++m_recordedFrames;
}

void CVideoRecording::Finish() {
    if (!m_writer.IsOpen()) return;
    ShowProgress(-1, true);
    m_writer.Close();
}

void CVideoRecording::ShowProgress(int partNumber, bool last) {
    if (m_quiet) return;
    const double now = RealSeconds();
    const bool terminal = isatty(STDERR_FILENO) != 0;
    const double interval = terminal ? 0.25 : 10.0;
    if (!last && m_lastProgress >= 0.0 && now - m_lastProgress < interval) return;
    if (last && !m_progressShown) return;
    m_lastProgress = now;
    m_progressShown = true;
    const double showTime = CClock::Now();
    const double elapsed = now - m_startSeconds;
    const double speed = elapsed > 0.0 ? showTime / elapsed : 0.0;
    char part[32] = "";
    if (partNumber >= 0) std::snprintf(part, sizeof part, ", part %d", partNumber);
    std::fprintf(stderr, "%sVideoOut : %u frames, show time %.2f s, %.2fx real time%s%s", terminal ? "\r" : "",
                 m_recordedFrames, showTime, speed, part, terminal ? "   " : "\n");
    if (last && terminal) std::fputc('\n', stderr);
    std::fflush(stderr);
}
