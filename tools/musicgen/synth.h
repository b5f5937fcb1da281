// The instruments of the generated music, synthesised as 8-bit module samples, and a pad for the loading sample.
#pragma once

#include <cstdint>
#include <vector>

#include "module_writer.h"

// Tonal samples hold whole cycles of 64 bytes, so that period 428 (C-2) sounds about 130 Hz like a C.
ModuleSample MakeKick();
ModuleSample MakeSnare();
ModuleSample MakeHihat();
ModuleSample MakeBass();
ModuleSample MakeLead();
ModuleSample MakePad();

// A soft chord that swells and fades, as 16-bit stereo WAV bytes.
std::vector<uint8_t> MakeLoadingPadWav(uint32_t rate, double seconds);
