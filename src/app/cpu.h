// The processor check at start-up: name, clock frequency and features, written to the log.
#pragma once

#include <string>

// The processor's name by family and model, empty for families the table does not know.
std::string ProcessorName(int family, int model);

// One measurement of the clock frequency in MHz from the time-stamp counter.
float MeasureCpuFrequency();

// Logs the processor lines; throws a user error when a required feature is missing.
void CheckProcessor(bool requireMmx, bool requireSimd, bool requireCmov);

// The feature part of the check, for a processor described by its signature and feature flags.
struct ProcessorSignature {
    int stepping = 0;
    int model = 0;
    int family = 0;
    int type = 0;
    bool mmx = false;
    bool simd = false;
    bool cmov = false;
};
ProcessorSignature ReadProcessorSignature();
ProcessorSignature DecodeProcessorSignature(unsigned int signature, unsigned int features);
// Logs the lines of the check for `processor` with the given frequency, then checks the requirements.
void ReportProcessor(const ProcessorSignature& processor, float megahertz, bool requireMmx, bool requireSimd,
                     bool requireCmov);
