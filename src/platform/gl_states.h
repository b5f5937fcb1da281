// Shared by the module's files: Direct3D enumeration values to OpenGL.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>

#include "render/device.h"

namespace gl_module {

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

inline GLenum ToGLAddress(int mode) {
    switch (mode) {
    case kAddressMirror: return GL_MIRRORED_REPEAT;
    case kAddressClamp: return GL_CLAMP_TO_EDGE;
    case kAddressBorder: return GL_CLAMP_TO_BORDER;
    case kAddressMirrorOnce: return epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge")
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
