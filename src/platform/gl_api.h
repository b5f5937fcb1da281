// The OpenGL entry points of the OpenGL modules: libepoxy natively (desktop OpenGL and OpenGL ES from one
// header), the OpenGL ES 3.0 headers in a web page, where WebGL 2 is the only OpenGL there is.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstdlib>

// The objects and tables the two modules share name desktop OpenGL's constants and entry points on the paths
// only the desktop module takes. A page has the OpenGL ES module alone: the constants keep their values (as
// libepoxy gives them natively) and reaching one of the entry points is a fault.
#define GL_BGRA 0x80E1
#define GL_RGB5 0x8050
#define GL_UNSIGNED_SHORT_4_4_4_4_REV 0x8365
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#define GL_CLAMP_TO_BORDER 0x812D
#define GL_MIRROR_CLAMP_TO_EDGE 0x8743
#define GL_CONSTANT 0x8576
#define GL_PRIMARY_COLOR 0x8577
#define GL_PREVIOUS 0x8578
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY 0x84FF

inline void glClearDepth(double) { std::abort(); }
inline void glClientActiveTexture(GLenum) { std::abort(); }
inline void glVertexPointer(GLint, GLenum, GLsizei, const void*) { std::abort(); }
inline void glNormalPointer(GLenum, GLsizei, const void*) { std::abort(); }
inline void glColorPointer(GLint, GLenum, GLsizei, const void*) { std::abort(); }
inline void glTexCoordPointer(GLint, GLenum, GLsizei, const void*) { std::abort(); }
inline void glGetTexImage(GLenum, GLint, GLenum, GLenum, void*) { std::abort(); }

// WebGL 2 reads a buffer back (getBufferSubData); the ES 3.0 header does not declare it.
extern "C" void glGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data);
#else
#include <epoxy/gl.h>
#endif
