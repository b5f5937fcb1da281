// Shared by the module's files: Direct3D enumeration values to OpenGL.
#pragma once

#include "platform/gl_api.h"

#include <cstdint>

#include "platform/gl_context.h"
#include "render/device.h"

namespace gl_module {

// Our render targets keep their rows top-down, as the module's images are laid out; the projection mirrors
// y to get there, and maps Direct3D's 0..w depth range onto OpenGL's -w..w.
inline const Matrix16 kClipFix = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};

inline GLenum ToGLBlend(int factor) {
    static const GLenum kTable[] = {GL_ZERO,      GL_ONE,       GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
                                    GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                    GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
    return factor >= 0 && factor <= 10 ? kTable[factor] : GL_ONE;
}

inline GLenum ToGLCompare(int func) {
    static const GLenum kTable[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return func >= 0 && func <= 7 ? kTable[func] : GL_ALWAYS;
}

inline GLenum ToGLStencilOp(int op) {
    static const GLenum kTable[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op >= 0 && op <= 7 ? kTable[op] : GL_KEEP;
}

// OpenGL ES has neither a border colour nor mirror-once addressing: both clamp to the edge there.
inline GLenum ToGLAddress(int mode, bool es = false) {
    switch (mode) {
    case kAddressMirror: return GL_MIRRORED_REPEAT;
    case kAddressClamp: return GL_CLAMP_TO_EDGE;
    case kAddressBorder: return es ? GL_CLAMP_TO_EDGE : GL_CLAMP_TO_BORDER;
    case kAddressMirrorOnce:
        return !es && (CurrentGLVersion() >= 44 || CurrentGLHasExtension("GL_ARB_texture_mirror_clamp_to_edge"))
                   ? GL_MIRROR_CLAMP_TO_EDGE
                   : GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

inline GLenum ColorSource(ColorArg arg) {
    switch (arg) {
    case kColorArgCurrent: return GL_PREVIOUS;
    case kColorArgTexture: return GL_TEXTURE;
    default: return GL_PRIMARY_COLOR;
    }
}

inline GLenum AlphaSource(AlphaArg arg) {
    switch (arg) {
    case kAlphaArgTexture: return GL_TEXTURE;
    case kAlphaArgDiffuse: return GL_PRIMARY_COLOR;
    case kAlphaArgTextureFactor: return GL_CONSTANT;
    default: return GL_PREVIOUS;
    }
}

inline void ColorComponents(uint32_t color, float out[4]) {
    out[0] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(color & 0xFF) / 255.0f;
    out[3] = static_cast<float>(color >> 24) / 255.0f;
}

}  // namespace gl_module
