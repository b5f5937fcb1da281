// What a headless run that neither records nor takes a screenshot says: what plays, how far it is, how it ended.
#include "app/play_progress.h"

#include "engine/part.h"
#include "engine/timeline.h"

namespace {
// On a terminal the progress line is redrawn at most this often.
constexpr double kRefreshSeconds = 0.25;

std::string Seconds(float seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}
}  // namespace

float PartLength(const CPart& part) {
    for (const TimeBlock& block : part.GetTimeBlocks()) {
        for (const ScriptEvent& event : block.events) {
            // The search stops at the first ending event in block order. A negative time becomes
            // 0, which the callers read as an unknown length.
            if (event.op == EventOp::End || event.op == EventOp::PartEnd) return block.time > 0.0f ? block.time : 0.0f;
        }
    }
    return 0.0f;
}

float ShowOutline::Length() const {
    float total = 0.0f;
    // Part numbers start at 1 and indexes at 0: with lengths 10, 20, 30 and firstPart 2, the sum
    // starts at index 1 and gives 50.
    for (size_t index = static_cast<size_t>(firstPart > 0 ? firstPart - 1 : 0); index < partLengths.size(); ++index) {
        if (partLengths[index] <= 0.0f) return 0.0f;
        total += partLengths[index];
    }
    return total;
}

// Adds the lengths of the parts already finished to the time in the current one. With lengths 10,
// 20, 30 and firstPart 2, second 5 of part 3 is position 25. A finished part of unknown length
// adds nothing.
float ShowOutline::Position(int partNumber, float partTime) const {
    float position = partTime > 0.0f ? partTime : 0.0f;
    for (int part = firstPart; part < partNumber && part >= 1 && static_cast<size_t>(part) <= partLengths.size(); ++part)
        position += partLengths[static_cast<size_t>(part - 1)];
    return position;
}

ShowOutline OutlineOf(const CTimeline& timeline, const std::string& title, int firstPart) {
    ShowOutline outline;
    outline.title = title;
    outline.firstPart = firstPart;
    for (const auto& part : timeline.GetParts()) outline.partLengths.push_back(PartLength(*part));
    return outline;
}

void CPlayProgress::Begin(const ShowOutline& outline, double now) {
    m_outline = outline;
    m_started = true;
    // Two clocks start here: m_startSeconds serves the summary in End, m_lastShown the refresh
    // limit and the rate in Update.
    m_startSeconds = m_lastShown = now;
    // Only the parts from firstPart on are counted: three parts started at the second give 2.
    const int parts = static_cast<int>(outline.partLengths.size()) - (outline.firstPart - 1);
    const float length = outline.Length();
    std::string what = outline.title.empty() ? std::string("the show") : "\"" + outline.title + "\"";
    std::fprintf(m_out,
                 "kyrel: playing %s without a display: %d part%s%s%s, nothing is shown; record it with "
                 "--video-out FILE.mkv or keep its last frame with --screenshot FILE.png\n",
                 what.c_str(), parts, parts == 1 ? "" : "s", length > 0.0f ? ", " : "",
                 length > 0.0f ? Seconds(length).c_str() : "");
    std::fflush(m_out);
}

void CPlayProgress::Update(int partNumber, float partTime, double now) {
    if (!m_started) return;
    // Frames are counted even when no progress line is drawn, because End reports the total.
    ++m_frames;
    if (!m_terminal || now - m_lastShown < kRefreshSeconds) return;
    // This is the rate since the last refresh, not since the start: 15 frames in 0.25 s give 60.
    // The refresh limit above keeps the divisor away from zero.
    const double fps = (m_frames - m_framesAtLastShown) / (now - m_lastShown);
    m_lastShown = now;
    m_framesAtLastShown = m_frames;
    const float length = m_outline.Length();
    std::string loop = m_loops > 1 ? ", loop " + std::to_string(m_loops) : std::string();
    // The carriage return redraws the same line, and the trailing spaces cover the end of a
    // slightly longer one before it. No newline is written, so m_lineShown records that ClearLine
    // owes one.
    std::fprintf(m_out, "\rpart %d/%d, %s / %s, %.1f fps%s   ", partNumber,
                 static_cast<int>(m_outline.partLengths.size()), Seconds(m_outline.Position(partNumber, partTime)).c_str(),
                 length > 0.0f ? Seconds(length).c_str() : "?", fps, loop.c_str());
    std::fflush(m_out);
    m_lineShown = true;
}

void CPlayProgress::Loop(int loopNumber) {
    if (!m_started) return;
    ClearLine();
    // A finished loop counts with its whole length; an unknown length adds 0.
    m_earlierLoops += m_outline.Length();
    m_loops = loopNumber;
    std::fprintf(m_out, "kyrel: the show ended, playing it again (loop %d)\n", loopNumber);
    std::fflush(m_out);
}

void CPlayProgress::End(int partNumber, float partTime, double now) {
    if (!m_started) return;
    ClearLine();
    // A second End prints nothing until Begin is called again.
    m_started = false;
    const double elapsed = now - m_startSeconds;
    // With a 50 s show, two finished loops and position 12, this is 112. The total length is left
    // out of the text once there are several loops, as it covers just one.
    const float played = m_earlierLoops + m_outline.Position(partNumber, partTime);
    const float length = m_outline.Length();
    std::string of = length > 0.0f ? " of " + Seconds(length) : std::string();
    std::string loops = m_loops > 1 ? " in " + std::to_string(m_loops) + " loops" : std::string();
    std::fprintf(m_out, "kyrel: played %s%s%s (to part %d) in %.1f s: %ld frames, %.1f fps\n", Seconds(played).c_str(),
                 m_loops > 1 ? "" : of.c_str(), loops.c_str(), partNumber, elapsed, m_frames,
                 elapsed > 0.0 ? m_frames / elapsed : 0.0);
    std::fflush(m_out);
}

void CPlayProgress::ClearLine() {
    if (!m_lineShown) return;
    // The line is ended, not erased, so the last progress stays visible above the next message.
    std::fputc('\n', m_out);
    m_lineShown = false;
}
