// Texts of the module's result codes (the trailing spaces are part of them).
#include "render/result_text.h"

// Turns a 32-bit result code into a fixed English sentence for error messages. One switch compares
// the whole value against the constants and hands back a pointer to a string literal, so the text
// lives as long as the program and callers must neither free nor change it. It keeps no state and
// logs nothing.
const char* ResultText(uint32_t result) {
    switch (result) {
    case kResultOk: return "No error occurred. ";
    case kResultFail: return "An undetermined error occurred inside the OpenGL subsystem. ";
    case kResultOutOfMemory: return "OpenGL could not allocate sufficient memory to complete the call. ";
    case kResultInvalidArg: return "An invalid parameter was passed to the returning function ";
    // Only display memory is meant here: this code is 0x8876017C, while general memory exhaustion
    // above is 0x8007000E, so the two need separate cases.
    case kResultOutOfVideoMemory: return "OpenGL does not have enough display memory to perform the operation. ";
    case kResultWrongTextureFormat: return "The pixel format of the texture surface is not valid. ";
    case kResultUnsupportedColorOperation:
        return "The device does not support a specified texture-blending operation for color values. ";
    case kResultUnsupportedColorArg:
        return "The device does not support a specified texture-blending argument for color values. ";
    case kResultUnsupportedAlphaOperation:
        return "The device does not support a specified texture-blending operation for the alpha channel. ";
    case kResultUnsupportedAlphaArg:
        return "The device does not support a specified texture-blending argument for the alpha channel. ";
    case kResultTooManyOperations:
        return "The application is requesting more texture-filtering operations than the device supports. ";
    case kResultConflictingTextureFilter: return "The current texture filters cannot be used together. ";
    case kResultUnsupportedFactorValue: return "The device does not support the specified texture factor value. ";
    case kResultConflictingRenderState: return "The currently set render states cannot be used together.";
    case kResultUnsupportedTextureFilter: return "The device does not support the specified texture filter. ";
    case kResultConflictingTexturePalette:
        // The two adjacent literals join into one string at compile time; the space before the
        // first closing quote keeps "multitexture" and "device" apart.
        return "The current textures cannot be used simultaneously. This generally occurs when a multitexture "
               "device requires that all palletized textures simultaneously enabled also share the same palette. ";
    case kResultDriverInternalError: return "Internal driver error. ";
    case kResultNotFound: return "The requested item was not found. ";
    case kResultMoreData: return "There is more data available than the specified buffer size can hold. ";
    case kResultDeviceLost:
        return "The device is lost and cannot be restored at the current time, so rendering is not possible. ";
    case kResultDeviceNotReset: return "The device cannot be reset. ";
    case kResultNotAvailable: return "This device does not support the queried technique. ";
    case kResultInvalidDevice: return "The requested device type is not valid. ";
    case kResultInvalidCall:
        return "The method call is invalid. For example, a method's parameter may have an invalid value. ";
    // Catches each value without a case, for example 1 or 0x88760000, so the result is never null
    // and can go straight into a %s argument. A new code shows this text until it gets its own
    // case.
    default: return "Unknown error code. ";
    }
}
