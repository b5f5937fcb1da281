// OpenGL contexts: on an SDL window, or headless on EGL's surfaceless platform. The one file of the OpenGL
// modules that knows the windowing system and EGL; a build for another platform replaces it.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

enum class GLApi {
    kOpenGL,      // desktop OpenGL, compatibility profile
    kOpenGLES3,   // OpenGL ES 3.0 or newer
};

class CGLContext {
public:
    virtual ~CGLContext() = default;
    // window null: headless. Null result with `error` set when no context can be made.
    static std::unique_ptr<CGLContext> Create(SDL_Window* window, bool software, GLApi api, std::string* error);

    virtual bool MakeCurrent() = 0;
    virtual void SwapBuffers() = 0;
    virtual void SetSwapInterval(int interval) = 0;
    // Size of the window's drawable (0, 0 headless).
    virtual void GetDrawableSize(int& width, int& height) = 0;
    virtual bool IsHeadless() const = 0;
};

// Version of the current context as major * 10 + minor (21 for 2.1, 30 for ES 3.0).
int CurrentGLVersion();
// Whether the current context is OpenGL ES.
bool CurrentGLIsEs();
// Whether the current context offers the named extension.
bool CurrentGLHasExtension(const char* name);
// The current context's version and renderer strings, as the module logs them at open.
std::string CurrentGLDescription();
