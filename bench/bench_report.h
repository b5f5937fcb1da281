// Side-by-side timing and the one-line report every benchmark prints.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

namespace bench {

// Seconds of the fastest of `rounds` runs of each, the two interleaved so that machine noise hits both.
struct PairTiming {
    double subject = 0.0;
    double reference = 0.0;
    // Both sides took a time that can be divided: finite and above zero.
    bool Measured() const {
        return std::isfinite(subject) && std::isfinite(reference) && subject > 0.0 && reference > 0.0;
    }
    // subject / reference; not a number when a side was not measured, so that no goal can pass on it.
    double Ratio() const { return Measured() ? subject / reference : std::numeric_limits<double>::quiet_NaN(); }
    // reference / subject: how many times faster the subject is.
    double Speed() const { return Measured() ? reference / subject : std::numeric_limits<double>::quiet_NaN(); }
};

inline double Seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline PairTiming TimeSideBySide(const std::function<void()>& subject, const std::function<void()>& reference,
                                 int rounds = 7) {
    PairTiming best{1e30, 1e30};
    for (int round = 0; round < rounds; ++round) {
        best.reference = std::min(best.reference, Seconds(reference));
        best.subject = std::min(best.subject, Seconds(subject));
    }
    return best;
}

// "12.3 ms": a time in the unit that shows it best.
inline const char* FormatSeconds(double seconds, char (&buffer)[32]) {
    if (!std::isfinite(seconds)) std::snprintf(buffer, sizeof(buffer), "%g s", seconds);
    else if (seconds >= 1.0) std::snprintf(buffer, sizeof(buffer), "%.3f s", seconds);
    else if (seconds >= 1e-3) std::snprintf(buffer, sizeof(buffer), "%.3f ms", seconds * 1e3);
    else std::snprintf(buffer, sizeof(buffer), "%.3f us", seconds * 1e6);
    return buffer;
}

// Prints "name: RATIO (goal <= X) ok|MISS  [ours A, reference B]"; `atMost` false means the goal is ">=".
// A figure whose sides were not both measured is a MISS whatever its goal.
inline bool ReportRatio(const char* name, const PairTiming& timing, double ratio, double goal, bool atMost) {
    const bool measured = timing.Measured() && std::isfinite(ratio);
    const bool ok = measured && (atMost ? ratio <= goal : ratio >= goal);
    char ours[32], reference[32];
    std::printf("%s: %.3f (goal %s %.2f) %s  [ours %s, reference %s]\n", name, ratio, atMost ? "<=" : ">=", goal,
                ok ? "ok" : "MISS", FormatSeconds(timing.subject, ours), FormatSeconds(timing.reference, reference));
    if (!measured) std::fprintf(stderr, "%s: a side took no measurable time; the figure is refused\n", name);
    std::fflush(stdout);
    return ok;
}

// subject / reference at most `goal`.
inline bool Report(const char* name, const PairTiming& timing, double goal) {
    return ReportRatio(name, timing, timing.Ratio(), goal, true);
}

// reference / subject (how many times faster the subject is) at least `goal`.
inline bool ReportSpeed(const char* name, const PairTiming& timing, double goal) {
    return ReportRatio(name, timing, timing.Speed(), goal, false);
}

// A figure with no goal, shown for information.
inline void ReportInfo(const char* name, double ratio, const PairTiming& timing) {
    char ours[32], reference[32];
    std::printf("%s: %.3f (info)  [ours %s, reference %s]\n", name, ratio, FormatSeconds(timing.subject, ours),
                FormatSeconds(timing.reference, reference));
    std::fflush(stdout);
}

// Stops the benchmark with a message when a side did not do the work its figure names: a figure over work
// not done would measure nothing.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
inline void Expect(bool done, const char* format, ...) {
    if (done) return;
    std::fflush(stdout);
    std::fputs("bench: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputs("\n", stderr);
    std::exit(1);
}

}  // namespace bench
