// The OpenGL ES module's context in a web page: WebGL 2 on the page's canvas. The picture stays on the canvas
// after the last frame (preserveDrawingBuffer), so a run stopped after N frames keeps its last picture.
#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <cstring>

#include "platform/gl_context.h"

namespace {
constexpr const char* kCanvas = "#canvas";

class CWebGLContext : public CGLContext {
public:
    ~CWebGLContext() override {
        // The page keeps the canvas and its last picture; the context goes with the page.
    }

    bool Init(std::string* error) {
        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        attributes.majorVersion = 2;
        attributes.minorVersion = 0;
        attributes.alpha = false;
        attributes.depth = true;
        attributes.stencil = true;
        attributes.antialias = false;
        attributes.premultipliedAlpha = false;
        attributes.preserveDrawingBuffer = true;
        attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
        m_context = emscripten_webgl_create_context(kCanvas, &attributes);
        if (m_context <= 0) {
            if (error) *error = "WebGL 2 is not available in this browser";
            return false;
        }
        return MakeCurrent();
    }

    bool MakeCurrent() override { return emscripten_webgl_make_context_current(m_context) == EMSCRIPTEN_RESULT_SUCCESS; }
    // The browser shows the canvas when the animation frame returns.
    void SwapBuffers() override {}
    // The browser paces the animation frames itself.
    void SetSwapInterval(int) override {}
    void GetDrawableSize(int& width, int& height) override {
        width = 0;
        height = 0;
        emscripten_get_canvas_element_size(kCanvas, &width, &height);
    }
    bool IsHeadless() const override { return false; }

private:
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE m_context = 0;
};
}  // namespace

std::unique_ptr<CGLContext> CGLContext::Create(SDL_Window*, bool, GLApi api, std::string* error) {
    if (api != GLApi::kOpenGLES3) {
        if (error) *error = "a web page offers OpenGL ES (WebGL 2) only";
        return nullptr;
    }
    auto context = std::make_unique<CWebGLContext>();
    if (!context->Init(error)) return nullptr;
    return context;
}

// WebGL 2 is OpenGL ES 3.0.
int CurrentGLVersion() { return 30; }

bool CurrentGLIsEs() { return true; }

bool CurrentGLHasExtension(const char* name) {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_get_current_context();
    // WebGL names its extensions without the GL_ prefix; enabling one is what makes it usable.
    if (std::strncmp(name, "GL_", 3) == 0) name += 3;
    return context > 0 && emscripten_webgl_enable_extension(context, name);
}

std::string CurrentGLDescription() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(version ? version : "?") + " (" + (renderer ? renderer : "?") + ")";
}

// Mapping buffers is desktop OpenGL's path in the objects the modules share (WebGL has no mapping; the OpenGL ES
// module copies): reaching it in a page is a fault.
extern "C" void* glMapBufferRange(GLenum, GLintptr, GLsizeiptr, GLbitfield) { std::abort(); }
extern "C" GLboolean glUnmapBuffer(GLenum) { std::abort(); }
