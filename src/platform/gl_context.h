// An OpenGL compatibility-profile context: on an SDL window, or headless on EGL's surfaceless platform.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

class CGLContext {
public:
    virtual ~CGLContext() = default;
    // window null: headless. Null result with `error` set when no context can be made.
    static std::unique_ptr<CGLContext> Create(SDL_Window* window, bool software, std::string* error);

    virtual bool MakeCurrent() = 0;
    virtual void SwapBuffers() = 0;
    virtual void SetSwapInterval(int interval) = 0;
    // Size of the window's drawable (0, 0 headless).
    virtual void GetDrawableSize(int& width, int& height) = 0;
    virtual bool IsHeadless() const = 0;
};

// GL version of the current context as major * 10 + minor (21 for 2.1).
int CurrentGLVersion();
