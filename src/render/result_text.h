// Result codes of the graphics module and the texts error messages quote for them.
#pragma once

#include <cstdint>

// Defines the result codes that ResultText recognises, as unsigned 32-bit compile-time values. The
// general ones are written out whole, while the device ones are built by MakeDeviceResult from a
// small decimal number. ResultText uses them as case labels, so two constants with the same value
// would stop its switch from compiling.
constexpr uint32_t kResultOk = 0;
constexpr uint32_t kResultFail = 0x80004005;
constexpr uint32_t kResultOutOfMemory = 0x8007000E;
constexpr uint32_t kResultInvalidArg = 0x80070057;
// Puts the code in the low 16 bits under a fixed upper half: 2156 is 0x86C, giving 0x8876086C. The
// code must stay below 0x10000, or the OR alters the upper half.
constexpr uint32_t MakeDeviceResult(uint32_t code) { return 0x88760000u | code; }
constexpr uint32_t kResultOutOfVideoMemory = MakeDeviceResult(380);
constexpr uint32_t kResultWrongTextureFormat = MakeDeviceResult(2072);
constexpr uint32_t kResultUnsupportedColorOperation = MakeDeviceResult(2073);
constexpr uint32_t kResultUnsupportedColorArg = MakeDeviceResult(2074);
constexpr uint32_t kResultUnsupportedAlphaOperation = MakeDeviceResult(2075);
constexpr uint32_t kResultUnsupportedAlphaArg = MakeDeviceResult(2076);
constexpr uint32_t kResultTooManyOperations = MakeDeviceResult(2077);
constexpr uint32_t kResultConflictingTextureFilter = MakeDeviceResult(2078);
constexpr uint32_t kResultUnsupportedFactorValue = MakeDeviceResult(2079);
constexpr uint32_t kResultConflictingRenderState = MakeDeviceResult(2081);
constexpr uint32_t kResultUnsupportedTextureFilter = MakeDeviceResult(2082);
constexpr uint32_t kResultConflictingTexturePalette = MakeDeviceResult(2086);
constexpr uint32_t kResultDriverInternalError = MakeDeviceResult(2087);
constexpr uint32_t kResultNotFound = MakeDeviceResult(2150);
constexpr uint32_t kResultMoreData = MakeDeviceResult(2151);
constexpr uint32_t kResultDeviceLost = MakeDeviceResult(2152);
constexpr uint32_t kResultDeviceNotReset = MakeDeviceResult(2153);
constexpr uint32_t kResultNotAvailable = MakeDeviceResult(2154);
constexpr uint32_t kResultInvalidDevice = MakeDeviceResult(2155);
constexpr uint32_t kResultInvalidCall = MakeDeviceResult(2156);

// "Unknown error code. " for codes outside the table.
const char* ResultText(uint32_t result);
