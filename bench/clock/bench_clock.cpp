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
    bench::PairTiming timing = bench::TimeSideBySide(
        [] {
            float sum = 0.0f;
            for (int read = 0; read < kReads; ++read) sum += CClock::Now();
            g_floatSink = sum;
        },
        [] {
            long sum = 0;
            timespec now{};
            for (int read = 0; read < kReads; ++read) {
                clock_gettime(CLOCK_MONOTONIC, &now);
                sum += now.tv_nsec;
            }
            g_longSink = sum;
        });
    bool ok = bench::Report("clock_now_vs_clock_gettime", timing.Ratio(), 1.5);
    return ok ? 0 : 1;
}
