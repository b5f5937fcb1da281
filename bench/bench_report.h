// Side-by-side timing and the one-line report every benchmark prints.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace bench {

// Seconds of the fastest of `rounds` runs of each, the two interleaved so that machine noise hits both.
struct PairTiming {
    double subject = 0.0;
    double reference = 0.0;
    double Ratio() const { return reference > 0.0 ? subject / reference : 0.0; }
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

// Prints "name: RATIO (goal <= X) ok" or "... MISS"; `atMost` false means the goal is ">=".
inline bool Report(const char* name, double ratio, double goal, bool atMost = true) {
    bool ok = atMost ? ratio <= goal : ratio >= goal;
    std::printf("%s: %.3f (goal %s %.2f) %s\n", name, ratio, atMost ? "<=" : ">=", goal, ok ? "ok" : "MISS");
    std::fflush(stdout);
    return ok;
}

// A figure with no goal, shown for information.
inline void ReportInfo(const char* name, double ratio) {
    std::printf("%s: %.3f (info)\n", name, ratio);
    std::fflush(stdout);
}

}  // namespace bench
