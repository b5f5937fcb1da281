// The processor check: the name table, the three log lines and the required features.
#include "app/cpu.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/log.h"
#include "child_process.h"

namespace {
std::vector<std::string> g_lines;
// The first parameter is the context pointer given to SetLogSink; it is null here because the
// lines go to the global list.
void Collect(void*, const char* text) { g_lines.emplace_back(text); }
}  // namespace

// Family 6 models 0 and 15 share the name of model 3, while families 4 and 15 give an empty name.
TEST(CpuTest, ProcessorNamesByFamilyAndModel) {
    struct Case {
        int family;
        int model;
        const char* name;
    } cases[] = {{5, 4, "Pentium"},           {6, 1, "AMD Athlon"},          {6, 3, "Intel Pentium II"},
                 {6, 6, "Intel Celeron(tm)"}, {6, 8, "Intel Pentium III"},   {6, 0, "Intel Pentium II"},
                 {6, 15, "Intel Pentium II"}, {15, 2, ""},                   {4, 8, ""}};
    for (const Case& test : cases) EXPECT_EQ(ProcessorName(test.family, test.model), test.name);
}

TEST(CpuTest, TheCheckLogsNameFrequencyAndFlags) {
    g_lines.clear();
    SetLogSink(Collect, nullptr);
    // Signature 0x0683: stepping 3, model 8, family 6; MMX and CMOV without SSE.
    ProcessorSignature processor = DecodeProcessorSignature(0x0683, (1u << 23) | (1u << 15));
    // With the last three arguments false nothing is required, so the absence of SSE is only
    // logged. The next test passes true and gets an exception.
    ReportProcessor(processor, 733.25f, false, false, false);
    // The sink is process-wide; removing it keeps later log lines out of g_lines.
    SetLogSink(nullptr, nullptr);
    EXPECT_EQ(g_lines, (std::vector<std::string>{
                           "Processor : Intel Pentium III (Stepping 3, Model 8, Family 6, Type 0)",
                           "Frequency : 733.25 Mhz", "Cpu Flags : MMX   CMOV .", std::string(57, '-')}));
}

// Signature 0x0543 is stepping 3, model 4, family 5, and bit 23 gives it MMX alone. If no
// exception came, the child would print no message and the comparison would fail.
TEST(CpuTest, AMissingRequiredFeatureIsAUserError) {
    ChildResult child = RunInChild([] {
        ProcessorSignature processor = DecodeProcessorSignature(0x0543, 1u << 23);
        try {
            ReportProcessor(processor, 100.0f, true, true, true);
        } catch (const CUserException& error) {
            std::printf("%s", error.what());
        }
        return 0;
    });
    EXPECT_EQ(child.output, "A SIMD Compatible CPU is required.");
}

// The bounds are wide because the value depends on the machine, yet they catch a wrong unit: 3 GHz
// must come out near 3000, not 3 or 3000000000.
TEST(CpuTest, TheMeasuredFrequencyIsPlausible) {
    float megahertz = MeasureCpuFrequency();
    EXPECT_GT(megahertz, 50.0f);
    EXPECT_LT(megahertz, 20000.0f);
}
