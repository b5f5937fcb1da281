// The player measuring itself: frame rate and its average, the overlays that show them, and the time graph.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CSoundSystem;

// Prints text at a pixel position with the default font.
using OverlayPrint = std::function<void(int x, int y, const std::string& text)>;

class CFrameStatistics {
public:
    // With the time graph ("tg"): a sample every 0.5 s into a history of 2000 (it grows past that);
    // without it: a sample every second and no history.
    explicit CFrameStatistics(bool timeGraph = false);

    // One frame drawn, `now` in seconds of the real-time frame timer. `recordingRate` > 0 while recording: both
    // figures shown are then that rate (the recording is the same on any machine), while GetAverage and the
    // time graph keep what was measured.
    void Update(float now, float recordingRate = 0.0f);

    // The overlays: frame rate and average when any of the three flags is set (else a single space), and the
    // three sound bars from the music level with `soundBars`.
    void DrawOverlay(bool showFps, bool soundBars, bool showFrameRate, CSoundSystem* sound, const OverlayPrint& print) const;
    // SHOWTIME: "Part %d, %.2f" at (10, 25).
    static void DrawShowTime(int partNumber, float partTime, const OverlayPrint& print);
    // A row of '*' two thirds as long as the level, at most 511.
    static std::string SoundBar(int level);

    float GetCurrentRate() const { return m_displayRate; }
    float GetAverage() const { return m_sampleCount > 0 ? static_cast<float>(m_sum / m_sampleCount) : 0.0f; }
    int GetSampleCount() const { return m_sampleCount; }
    float GetSampleInterval() const { return m_interval; }
    const std::vector<float>& GetHistory() const { return m_history; }

    // "Time\tFPS\t" then one "%.3f\t%.3f\t" line per sample, decimal commas; false when it cannot be written.
    bool WriteTimeGraph(const char* fileName = "FpsTimeGraph.txt") const;
    // The same samples as a line chart.
    bool WriteTimeGraphPicture(const char* fileName = "FpsTimeGraph.png") const;

private:
    bool m_timeGraph;
    float m_interval;
    unsigned int m_frames = 0;
    float m_currentRate = 0.0f;
    float m_displayRate = 0.0f;
    float m_recordingRate = 0.0f;
    float m_lastSample = 0.0f;
    int m_sampleCount = 0;
    double m_sum = 0.0;
    std::vector<float> m_history;
};

// Seconds since the first call, from the monotonic counter: the frame timer the statistics read.
float FrameTimerSeconds();
