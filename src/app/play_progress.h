// What a headless run that neither records nor takes a screenshot says: what plays, how far it is, how it ended.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class CPart;
class CTimeline;

// A part's length: the time of its earliest block that ends it (END or PARTEND); 0 when no block does.
float PartLength(const CPart& part);

struct ShowOutline {
    std::string title;
    int firstPart = 1;                // the part the run starts at
    std::vector<float> partLengths;   // of every part of the script; 0 for a part without an end
    // Seconds from the first part played to the end of the show; 0 when a part without an end makes it unknown.
    float Length() const;
    // Seconds from the start of the first part played to `partTime` in part `partNumber`.
    float Position(int partNumber, float partTime) const;
};

ShowOutline OutlineOf(const CTimeline& timeline, const std::string& title, int firstPart);

class CPlayProgress {
public:
    // `out` receives the lines; `terminal` true refreshes one progress line in place, false writes none.
    CPlayProgress(std::FILE* out, bool terminal) : m_out(out), m_terminal(terminal) {}

    // The line that says what is happening and how to record it. `now` is real time in seconds.
    void Begin(const ShowOutline& outline, double now);
    // After each frame: on a terminal, the part, the show time and the frame rate, at most four times a second.
    void Update(int partNumber, float partTime, double now);
    // The show starts again from its first part (--loop).
    void Loop(int loopNumber);
    // The one-line summary; nothing when Begin was not called.
    void End(int partNumber, float partTime, double now);
    bool IsStarted() const { return m_started; }

private:
    void ClearLine();

    std::FILE* m_out;
    bool m_terminal;
    bool m_started = false;
    bool m_lineShown = false;
    ShowOutline m_outline;
    double m_startSeconds = 0.0;
    double m_lastShown = 0.0;
    long m_frames = 0;
    long m_framesAtLastShown = 0;
    int m_loops = 1;
    float m_earlierLoops = 0.0f;  // show seconds played in the loops before this one
};
