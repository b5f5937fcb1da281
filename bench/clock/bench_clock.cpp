// The cost of CClock::Now against a bare clock_gettime: the clock may add only a few operations to the read.
#include <ctime>

#include "../bench_report.h"
#include "base/clock.h"
#include "base/engine_object.h"

namespace {
constexpr int kReads = 2'000'000;
volatile float g_floatSink = 0.0f;
volatile long g_longSink = 0;
}  // namespace

int main() {
    CEngineObject starter;
    // Each side's first and last read: a clock that was really read has moved between them.
    float clockFirst = 0.0f, clockLast = 0.0f;
    timespec bareFirst{}, bareLast{};
    bench::PairTiming timing = bench::TimeSideBySide(
        [&] {
            float sum = 0.0f;
            clockFirst = CClock::Now();
            for (int read = 0; read < kReads; ++read) sum += CClock::Now();
            clockLast = CClock::Now();
            g_floatSink = sum;
        },
        [&] {
            long sum = 0;
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &bareFirst);
            for (int read = 0; read < kReads; ++read) {
                clock_gettime(CLOCK_MONOTONIC, &now);
                sum += now.tv_nsec;
            }
            clock_gettime(CLOCK_MONOTONIC, &bareLast);
            g_longSink = sum;
        });
    bench::Expect(clockLast > clockFirst, "CClock::Now read %g before and %g after %d reads", double(clockFirst),
                  double(clockLast), kReads);
    bench::Expect(bareLast.tv_sec > bareFirst.tv_sec || bareLast.tv_nsec > bareFirst.tv_nsec,
                  "clock_gettime did not move over %d reads", kReads);
    bool ok = bench::Report("clock_now_vs_clock_gettime", timing, 1.5);
    return ok ? 0 : 1;
}
