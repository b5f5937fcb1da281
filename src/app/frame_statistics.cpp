// Frame-rate sampling, the on-screen figures and sound bars, FpsTimeGraph.txt and its chart.
#include "app/frame_statistics.h"

#include <png.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/clock.h"
#include "engine/sound_system.h"

namespace {

// The history starts with this many zero entries, so its size says nothing about how many samples
// are real; m_sampleCount does. At 0.5 s a sample, 2000 entries last 1000 s before Update has to
// grow the vector.
constexpr size_t kHistorySize = 2000;
// The cap is reached at level 767, where 767 * 2 / 3 gives 511 in integer arithmetic.
constexpr int kMaxBar = 511;

// "%.3f" with a decimal comma, whatever the process locale says.
std::string CommaDecimal(float value) {
    // The longest finite float needs 44 characters here: a sign, 39 digits, the point and three
    // decimals.
    char text[64];
#ifdef __EMSCRIPTEN__
    // The web build's standard library has no floating-point to_chars; its C library has the "C" locale only.
    std::snprintf(text, sizeof text, "%.3f", double(value));
    std::string out(text);
#else
    // to_chars writes no terminating zero, so the string is built from the range that ends at
    // result.ptr.
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    std::string out(text, result.ptr);
#endif
    // 59.5 arrives as "59.500" and leaves as "59,500".
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

std::string Format(const char* format, double a, double b) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

float FrameTimerSeconds() {
    // The start is taken once, on the first call, so that call returns about zero. The counters
    // are subtracted as integers before the conversion to float, which keeps small time steps
    // exact even when the counter itself is huge.
    static const int64_t start = CClock::ReadCounter();
    return static_cast<float>(static_cast<double>(CClock::ReadCounter() - start) /
                              static_cast<double>(CClock::CounterFrequency()));
}

CFrameStatistics::CFrameStatistics(bool timeGraph) : m_timeGraph(timeGraph), m_interval(timeGraph ? 0.5f : 1.0f) {
    if (m_timeGraph) m_history.assign(kHistorySize, 0.0f);
}

// Frames are counted until more than one interval has passed, then the count is divided by the
// time that really passed. With a 0.5 s interval, 31 frames in 0.516 s give about 60.1, so a late
// frame does not inflate the rate. The strict comparison with a positive interval also keeps the
// divisor above zero.
void CFrameStatistics::Update(float now, float recordingRate) {
    ++m_frames;
    if (now - m_lastSample > m_interval) {
        m_currentRate = static_cast<float>(m_frames) / (now - m_lastSample);
        if (m_timeGraph) {
            // The count rises by one per sample, so the index is at most one past the end and a
            // single push_back is enough.
            if (static_cast<size_t>(m_sampleCount) >= m_history.size()) m_history.push_back(0.0f);
            m_history[static_cast<size_t>(m_sampleCount)] = m_currentRate;
        }
        // Samples are counted without the time graph too, because GetAverage divides m_sum by this
        // count.
        ++m_sampleCount;
        m_frames = 0;
        m_lastSample = now;
        // The average is a mean of sample rates, not weighted by their duration: samples of 60 and
        // 30 give 45.
        m_sum += m_currentRate;
    }
    m_displayRate = recordingRate > 0.0f ? recordingRate : m_currentRate;
    m_recordingRate = recordingRate;
}

std::string CFrameStatistics::SoundBar(int level) {
    // Level 100 gives 66 stars. Clamping at zero must come before the cast to size_t, where a
    // negative length would become enormous.
    int length = std::clamp(level * 2 / 3, 0, kMaxBar);
    return std::string(static_cast<size_t>(length), '*');
}

void CFrameStatistics::DrawOverlay(bool showFps, bool soundBars, bool showFrameRate, CSoundSystem* sound,
                                   const OverlayPrint& print) const {
    if (!showFps && !soundBars && !showFrameRate) {
        print(10, 10, " ");
        return;
    }
    // A recording must not depend on how fast the machine drew it: its pictures show the recording's rate
    // for both figures, while the measured rates still go into the average and the time graph.
    const float average = m_recordingRate > 0.0f ? m_recordingRate : GetAverage();
    print(10, 10, Format("%.2f (Avg : %.2f)", m_displayRate, average));
    if (!soundBars) return;
    float left = 0.0f, right = 0.0f;
    // Without a sound system the three levels stay zero and the bars are printed as empty strings.
    int mean = sound ? sound->GetLevel(&left, &right) : 0;
    print(10, 60, SoundBar(mean));
    print(10, 80, SoundBar(static_cast<int>(left)));
    print(10, 100, SoundBar(static_cast<int>(right)));
}

void CFrameStatistics::DrawShowTime(int partNumber, float partTime, const OverlayPrint& print) {
    char text[64];
    std::snprintf(text, sizeof text, "Part %d, %.2f", partNumber, partTime);
    print(10, 25, text);
}

bool CFrameStatistics::WriteTimeGraph(const char* fileName) const {
    FILE* file = std::fopen(fileName, "wt");
    if (!file) return false;
    std::fputs("Time\tFPS\t\n", file);
    // Both limits matter: a time-graph history can hold unused zeros past m_sampleCount, while
    // without the time graph samples are counted but the history is empty, so only the heading is
    // written.
    for (int i = 0; i < m_sampleCount && static_cast<size_t>(i) < m_history.size(); ++i) {
        // The time column is the sample's index times the nominal interval: index 3 at 0.5 s is
        // written as "1,500".
        std::string line = CommaDecimal(static_cast<float>(i) * m_interval) + "\t" + CommaDecimal(m_history[i]) + "\t\n";
        std::fputs(line.c_str(), file);
    }
    // fclose flushes what is still buffered, so a failure to write that last piece is reported as
    // false.
    return std::fclose(file) == 0;
}

namespace {

// A small RGB canvas with just what a line chart needs.
class CChart {
public:
    // Three bytes per pixel, rows from the top down, starting out white.
    CChart(int width, int height) : m_width(width), m_height(height), m_pixels(size_t(width) * height * 3, 255) {}

    void Set(int x, int y, uint32_t rgb) {
        // Clipping happens here alone, so Fill, Line and Text may be given coordinates that run
        // over the edge.
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
        uint8_t* p = &m_pixels[(size_t(y) * m_width + x) * 3];
        p[0] = uint8_t(rgb >> 16);
        p[1] = uint8_t(rgb >> 8);
        p[2] = uint8_t(rgb);
    }

    // Both corners are included, so equal corners paint one pixel and reversed ones paint nothing.
    void Fill(int x0, int y0, int x1, int y1, uint32_t rgb) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Set(x, y, rgb);
    }

    // The step count is the longer axis plus one, so neighbouring points are less than a pixel
    // apart on either axis and the line has no gaps. The extra one also keeps the division valid
    // when both ends coincide.
    void Line(double x0, double y0, double x1, double y1, uint32_t rgb, int thickness) {
        int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
        for (int i = 0; i <= steps; ++i) {
            double t = double(i) / steps;
            int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
            int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
            // The brush covers exactly `thickness` pixels: 1 paints x alone, 2 paints x - 1 to x,
            // 3 paints x - 1 to x + 1.
            Fill(x - thickness / 2, y - thickness / 2, x + (thickness - 1) / 2, y + (thickness - 1) / 2, rgb);
        }
    }

    // Digits, '.', and the letters of the axis names, 3 x 5 cells drawn `scale` times larger.
    void Text(int x, int y, const std::string& text, uint32_t rgb, int scale = 2) {
        for (char c : text) {
            const uint16_t glyph = Glyph(c);
            for (int row = 0; row < 5; ++row)
                for (int column = 0; column < 3; ++column)
                    if (glyph & (1u << (14 - (row * 3 + column))))
                        Fill(x + column * scale, y + row * scale, x + column * scale + scale - 1,
                             y + row * scale + scale - 1, rgb);
            // Three cells plus one blank column; TextWidth counts that last gap too, so "60" is 16
            // pixels wide at scale 2.
            x += 4 * scale;
        }
    }

    static int TextWidth(const std::string& text, int scale = 2) { return static_cast<int>(text.size()) * 4 * scale; }

    bool WritePng(const char* fileName) const {
        FILE* file = std::fopen(fileName, "wb");
        if (!file) return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        bool ok = png && info;
        // setjmp returns zero when first called, and the else branch writes the picture. A libpng
        // error jumps back here with a nonzero value, which clears ok and goes on to the cleanup
        // below.
        if (ok && setjmp(png_jmpbuf(png))) ok = false;
        else if (ok) {
            png_init_io(png, file);
            png_set_IHDR(png, info, m_width, m_height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            for (int y = 0; y < m_height; ++y)
                png_write_row(png, const_cast<png_bytep>(&m_pixels[size_t(y) * m_width * 3]));
            png_write_end(png, nullptr);
        }
        png_destroy_write_struct(&png, &info);
        // fclose stands first so that the file is closed even when ok is false.
        return std::fclose(file) == 0 && ok;
    }

private:
    // Fifteen bits, three per row with the top row first and the highest bit at the left. A
    // character without a case yields 0: Text leaves a blank but still advances.
    static uint16_t Glyph(char c) {
        switch (c) {
            case '0': return 0b111101101101111;
            case '1': return 0b010110010010111;
            case '2': return 0b111001111100111;
            case '3': return 0b111001111001111;
            case '4': return 0b101101111001001;
            case '5': return 0b111100111001111;
            case '6': return 0b111100111101111;
            case '7': return 0b111001010010010;
            case '8': return 0b111101111101111;
            case '9': return 0b111101111001111;
            case '.': return 0b000000000000010;
            case 'F': return 0b111100110100100;
            case 'P': return 0b110101110100100;
            case 'S': return 0b011100010001110;
            case 's': return 0b000011110011110;
            default: return 0;
        }
    }

    int m_width, m_height;
    std::vector<uint8_t> m_pixels;
};

// A round step that cuts `range` into about `parts` pieces.
double NiceStep(double range, int parts) {
    // A range of 66 in 5 parts gives 13.2; its power of ten is 10, and the first factor that
    // reaches it is 2, so the step is 20. The range must be positive for the logarithm; the
    // callers pass at least 1.
    double raw = range / parts;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (raw <= factor * power) return factor * power;
    return 10.0 * power;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, value == std::floor(value) ? "%.0f" : "%.1f", value);
    return text;
}

}  // namespace

bool CFrameStatistics::WriteTimeGraphPicture(const char* fileName) const {
    const int width = 800, height = 400;
    const int left = 60, right = 20, top = 20, bottom = 40;
    const int plotWidth = width - left - right, plotHeight = height - top - bottom;
    const int count = std::min<int>(m_sampleCount, static_cast<int>(m_history.size()));
    float highest = 0.0f;
    for (int i = 0; i < count; ++i) highest = std::max(highest, m_history[i]);
    // Ten percent of headroom is added, and the floor of 1 keeps the scale valid with no samples
    // or only zeros. A highest rate of 60 gives 66, a step of 20 and a top of 80, the next whole
    // step.
    const double yStep = NiceStep(std::max(1.0, highest * 1.1), 5);
    const double yMax = std::ceil(std::max(1.0, highest * 1.1) / yStep) * yStep;
    // The first sample sits at zero, so the axis spans count - 1 intervals, but at least one
    // second so that px never divides by zero.
    const double xMax = std::max(1.0, double(std::max(count - 1, 1)) * m_interval);
    const double xStep = NiceStep(xMax, 8);

    CChart chart(width, height);
    auto px = [&](double seconds) { return left + seconds / xMax * plotWidth; };
    // Picture rows count downwards, so the rate is subtracted: 0 lands on row 360 and yMax on row
    // 20.
    auto py = [&](double fps) { return top + plotHeight - fps / yMax * plotHeight; };
    chart.Fill(left, top, left + plotWidth, top + plotHeight, 0xF4F4F4);
    // The small tolerance keeps the top grid line when repeated addition overshoots yMax by a
    // rounding error.
    for (double y = 0.0; y <= yMax + 1e-9; y += yStep) {
        int row = static_cast<int>(std::lround(py(y)));
        chart.Line(left, row, left + plotWidth, row, 0xD0D0D0, 1);
        std::string label = Number(y);
        // Right-aligned, with the ten-pixel-high digits centred on the grid line.
        chart.Text(left - 6 - CChart::TextWidth(label), row - 5, label, 0x404040);
    }
    for (double x = 0.0; x <= xMax + 1e-9; x += xStep) {
        int column = static_cast<int>(std::lround(px(x)));
        chart.Line(column, top, column, top + plotHeight, 0xD0D0D0, 1);
        std::string label = Number(x);
        chart.Text(column - CChart::TextWidth(label) / 2, top + plotHeight + 8, label, 0x404040);
    }
    chart.Line(left, top, left, top + plotHeight, 0x202020, 2);
    chart.Line(left, top + plotHeight, left + plotWidth, top + plotHeight, 0x202020, 2);
    chart.Text(left + 6, 4, "FPS", 0x202020);
    chart.Text(width - right - CChart::TextWidth("s"), height - 14, "s", 0x202020);
    for (int i = 1; i < count; ++i)
        chart.Line(px((i - 1) * m_interval), py(m_history[i - 1]), px(i * m_interval), py(m_history[i]), 0x1F5FBF, 2);
    // One sample has no segment to draw, so it appears as a 5 by 5 square.
    if (count == 1) chart.Fill(int(px(0)) - 2, int(py(m_history[0])) - 2, int(px(0)) + 2, int(py(m_history[0])) + 2, 0x1F5FBF);
    return chart.WritePng(fileName);
}
