// The processor check at start-up: name, clock frequency and features, written to the log.
#include "app/cpu.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <cstdint>

#include "base/clock.h"
#include "base/error.h"
#include "base/log.h"

// Identifies the processor through CPUID, estimates its clock rate by timing a busy loop, logs
// both and raises a user error when a required feature is missing. CheckProcessor drives the rest:
// it reads the signature, averages ten measurements and hands both to ReportProcessor. Decoding is
// kept apart from reading, so a signature given by hand can be decoded and reported too. The
// functions share no state.
std::string ProcessorName(int family, int model) {
    if (family == 5) return "Pentium";
    if (family != 6) return "";
    switch (model) {
        case 1: return "AMD Athlon";
        case 2:
        case 3:
        case 4:
        case 5: return "Intel Pentium II";
        case 6: return "Intel Celeron(tm)";
        case 7:
        case 8: return "Intel Pentium III";
        default: return "Intel Pentium II";
    }
}

// Divides time-stamp ticks by the seconds the clock counter saw. Dividing twice by 1024 and
// multiplying by 1.05 nearly equals dividing by a million: 3,000,000,000 ticks in one second give
// about 3004.
float MeasureCpuFrequency() {
    int64_t frequency = CClock::CounterFrequency();
    int64_t counterStart = CClock::ReadCounter();
    uint64_t stampStart = __rdtsc();
    for (int pass = 0; pass < 100; ++pass) {
        // The volatile counter keeps the compiler from dropping a loop that has no other effect.
        for (volatile int step = 60000; step > 0;) {
            step = step - 1;
        }
    }
    uint64_t stampEnd = __rdtsc();
    int64_t counterEnd = CClock::ReadCounter();
    // The differences are taken whole: the low 32 bits of a nanosecond counter wrap every 4.3 seconds.
    double seconds = static_cast<double>(counterEnd - counterStart) / static_cast<double>(frequency);
    // A counter that did not advance would make the division below meaningless.
    if (seconds <= 0.0) return 0.0f;
    return static_cast<float>(static_cast<double>(stampEnd - stampStart) / seconds / 1024.0 / 1024.0 * 1.05);
}

ProcessorSignature DecodeProcessorSignature(unsigned int signature, unsigned int features) {
    ProcessorSignature processor;
    // Four bits per field: 0x673 gives stepping 3, model 7, family 6 and type 0.
    processor.stepping = static_cast<int>(signature & 0xF);
    processor.model = static_cast<int>((signature >> 4) & 0xF);
    processor.family = static_cast<int>((signature >> 8) & 0xF);
    processor.type = static_cast<int>((signature >> 12) & 0xF);
    processor.mmx = (features >> 23) & 1;
    processor.simd = (features >> 25) & 1;
    processor.cmov = (features >> 15) & 1;
    return processor;
}

ProcessorSignature ReadProcessorSignature() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Without leaf 1 the result is all zeros and no features, and its name is empty.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return ProcessorSignature{};
    return DecodeProcessorSignature(eax, edx);
}

void ReportProcessor(const ProcessorSignature& processor, float megahertz, bool requireMmx, bool requireSimd,
                     bool requireCmov) {
    LogPrint("Processor : %s (Stepping %d, Model %d, Family %d, Type %d)",
             ProcessorName(processor.family, processor.model).c_str(), processor.stepping, processor.model,
             processor.family, processor.type);
    LogPrint("Frequency : %.2f Mhz", static_cast<double>(megahertz));
    LogPrint("Cpu Flags : %s %s %s.", processor.mmx ? "MMX " : "", processor.simd ? "SIMD " : "",
             processor.cmov ? "CMOV " : "");
    LogPrint("%s", std::string(57, '-').c_str());
    // Requirements are checked after logging, so the log describes the processor even when the
    // start fails.
    if (requireMmx && !processor.mmx) ThrowUserError("An MMX Compatible CPU is required.");
    if (requireSimd && !processor.simd) ThrowUserError("A SIMD Compatible CPU is required.");
    if (requireCmov && !processor.cmov) ThrowUserError("A CMOV Compatible CPU is required.");
}

void CheckProcessor(bool requireMmx, bool requireSimd, bool requireCmov) {
    ProcessorSignature processor = ReadProcessorSignature();
    float sum = 0.0f;
    for (int measurement = 0; measurement < 10; ++measurement) sum += MeasureCpuFrequency();
    ReportProcessor(processor, sum * 0.1f, requireMmx, requireSimd, requireCmov);
}
