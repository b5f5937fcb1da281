// GL contexts through EGL (surfaceless, no display needed) or through SDL on the main window.
#include "platform/gl_context.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Has no surface at all, so drawing must go to framebuffer objects the caller creates. Init has to
// succeed before the other calls are useful; after a failed Init the destructor still cleans up
// whatever was made.
class CEglContext : public CGLContext {
public:
    explicit CEglContext(GLApi api) : m_api(api) {}
    ~CEglContext() override {
        if (m_context != EGL_NO_CONTEXT) {
            // EGL puts off destroying a context for as long as it is current, so it is released
            // from this thread first.
            if (eglGetCurrentContext() == m_context) eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_display, m_context);
        }
        // The display stays initialised for the process: other contexts may share it.
    }

    bool Init(std::string* error) {
        // Client extensions are asked of no display; without them there is no surfaceless platform.
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless") ||
            !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base"))
            return Fail(error, "no EGL surfaceless platform");
        m_display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_display == EGL_NO_DISPLAY) return Fail(error, "no EGL surfaceless display");
        EGLint major = 0, minor = 0;
        if (!eglInitialize(m_display, &major, &minor)) return Fail(error, "eglInitialize failed");
        const bool es = m_api == GLApi::kOpenGLES3;
        // The bound API is per-thread state that eglCreateContext reads, so this must come before
        // the context is created.
        if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) return Fail(error, "EGL cannot bind the API");
        EGLConfig config = EGL_NO_CONFIG_KHR;
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        // With the extension, config stays EGL_NO_CONFIG_KHR and the context is made without one.
        // Otherwise a config must be chosen, and the count is checked too because eglChooseConfig
        // can succeed with no match.
        if (!epoxy_has_egl_extension(m_display, "EGL_KHR_no_config_context") &&
            (!eglChooseConfig(m_display, configAttributes, &config, 1, &count) || count == 0))
            return Fail(error, "no EGL config for the API");
        if (es) {
            const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
            m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttributes);
        } else {
            const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                                EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
            m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttributes);
            // A driver that refuses the profile request gets a second try with no attributes. That
            // may yield any version, so the caller still has to check what it got.
            if (m_context == EGL_NO_CONTEXT) m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, nullptr);
        }
        if (m_context == EGL_NO_CONTEXT) return Fail(error, "eglCreateContext failed");
        if (!MakeCurrent()) return Fail(error, "eglMakeCurrent failed");
        return true;
    }

    bool MakeCurrent() override {
        // Skips the switch when this context is already current, which keeps frequent calls cheap.
        if (eglGetCurrentContext() == m_context) return true;
        return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
    }
    void SwapBuffers() override {}
    void SetSwapInterval(int) override {}
    void GetDrawableSize(int& width, int& height) override { width = height = 0; }
    bool IsHeadless() const override { return true; }

private:
    static bool Fail(std::string* error, const char* text) {
        if (error) *error = text;
        return false;
    }
    GLApi m_api;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
};

// Borrows the window: the destructor deletes the context and leaves the window alone, so the
// window has to stay alive as long as this object.
class CSdlGLContext : public CGLContext {
public:
    CSdlGLContext(SDL_Window* window, GLApi api) : m_window(window), m_api(api) {}
    ~CSdlGLContext() override {
        if (m_context) SDL_GL_DeleteContext(m_context);
    }
    bool Init(std::string* error) {
        // SDL keeps these attributes as global state and reads them when a context is created, so
        // they must be set before SDL_GL_CreateContext. Both branches set the same three, which
        // leaves nothing over from an earlier context of the other API.
        if (m_api == GLApi::kOpenGLES3) {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        } else {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        }
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        m_context = SDL_GL_CreateContext(m_window);
        if (!m_context) {
            // The text is copied into the caller's string straight away, before another SDL call
            // can replace it.
            if (error) *error = SDL_GetError();
            return false;
        }
        return MakeCurrent();
    }
    bool MakeCurrent() override {
        if (SDL_GL_GetCurrentContext() == m_context) return true;
        // SDL reports success as 0, whereas the EGL call reports it as EGL_TRUE.
        return SDL_GL_MakeCurrent(m_window, m_context) == 0;
    }
    void SwapBuffers() override { SDL_GL_SwapWindow(m_window); }
    void SetSwapInterval(int interval) override { SDL_GL_SetSwapInterval(interval); }
    void GetDrawableSize(int& width, int& height) override { SDL_GL_GetDrawableSize(m_window, &width, &height); }
    bool IsHeadless() const override { return false; }

private:
    SDL_Window* m_window;
    GLApi m_api;
    SDL_GLContext m_context = nullptr;
};

}  // namespace

// The window alone decides the kind of context, and a failure on one path does not fall back to
// the other. When Init fails, leaving the scope destroys the half-made object and the caller gets
// null.
std::unique_ptr<CGLContext> CGLContext::Create(SDL_Window* window, bool software, GLApi api, std::string* error) {
    // The reference device is Mesa's software rasteriser; the variable is read when the driver loads.
    if (software) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (window) {
        auto context = std::make_unique<CSdlGLContext>(window, api);
        if (context->Init(error)) return context;
        return nullptr;
    }
    auto context = std::make_unique<CEglContext>(api);
    if (context->Init(error)) return context;
    return nullptr;
}

int CurrentGLVersion() { return epoxy_gl_version(); }

bool CurrentGLIsEs() { return !epoxy_is_desktop_gl(); }

bool CurrentGLHasExtension(const char* name) { return epoxy_has_gl_extension(name); }

std::string CurrentGLDescription() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString returns null when no context is current, so each part falls back to "?" instead
    // of building a string from null; with neither known the result is "? (?)".
    return std::string(version ? version : "?") + " (" + (renderer ? renderer : "?") + ")";
}
