// The internal render module on OpenGL: enumeration, opening, the back buffer, drawing, shaders, presentation.
#include "platform/d3d8_device.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/log.h"
#include "platform/gl_objects.h"
#include "platform/gl_states.h"
#include "platform/gl_vertex_program.h"
#include "platform/system_font.h"
#include "render/result_text.h"
#include "render/vertex_shader.h"

namespace {

constexpr int kShaderHandleBase = 0x10000;

// Our render targets keep their rows top-down, as the module's images are laid out; the projection mirrors
// y to get there, and maps Direct3D's 0..w depth range onto OpenGL's -w..w.
const Matrix16 kClipFix = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};

bool DisplayPresent() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

// Bytes of texture memory the driver reports, or the machine's memory for a software rasteriser.
double AvailableTextureMemory() {
    GLint kilobytes[4] = {0, 0, 0, 0};
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(0x9049, kilobytes);  // current available video memory
        return kilobytes[0] * 1024.0;
    }
    if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
        glGetIntegerv(0x87FC, kilobytes);  // texture free memory
        return kilobytes[0] * 1024.0;
    }
    return static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

}  // namespace

using namespace gl_module;

CRenderDevice* CreateInternalModule() { return new CD3D8Device(); }

CD3D8Device::CD3D8Device() {
    Probe();
}

void CD3D8Device::Probe() {
    std::string renderer = "OpenGL", version;
    std::string error;
    auto probe = CGLContext::Create(nullptr, false, &error);
    if (probe) {
        if (CurrentGLVersion() < 21) ThrowUserError("ABORTING : OpenGL 2.1 or newer not found, Please fix.");
        const char* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (text) renderer = text;
        text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        if (text) version = text;
        probe.reset();
    } else if (!DisplayPresent()) {
        // Without EGL and without a display there is no way to any OpenGL.
        ThrowUserError("ABORTING : OpenGL 2.1 or newer not found, Please fix.");
    }
    Enumerate(renderer, version.empty() ? "libGL.so.1" : version);
}

void CD3D8Device::Enumerate(const std::string& renderer, const std::string& version) {
    CDriverInfo driver;
    driver.name = version;
    driver.description = renderer;
    driver.index = 0;
    std::vector<CVideoMode> modes;
    std::vector<std::pair<int, int>> sizes = {{320, 240},  {400, 300},  {512, 384},   {640, 480},   {800, 600},
                                              {1024, 768}, {1152, 864}, {1280, 960}, {1400, 1050}, {1600, 1200}};
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0)
            sizes.emplace_back(desktop.w, desktop.h);
    }
    for (auto size : sizes)
        for (int bits : {16, 32}) {
            bool seen = false;
            for (const CVideoMode& mode : modes)
                seen |= mode.width == size.first && mode.height == size.second && mode.bits == bits;
            if (!seen) modes.push_back(CVideoMode{size.first, size.second, bits, static_cast<int>(modes.size())});
        }
    for (int type : {1, 2}) {
        CDeviceInfo device;
        device.name = device.description = type == 1 ? "HAL" : "REF";
        device.type = type;
        device.modes = modes;
        driver.devices.push_back(device);
    }
    AddDriver(driver);
}

CD3D8Device::~CD3D8Device() {
    if (m_context) m_context->MakeCurrent();
    FlushDeferredReleases();
    ReleaseFonts();
    DestroyGL();
    m_context.reset();
    LogPrint("OpenGL Release done successfully");
    m_shaders.clear();
    m_shaderNames.clear();
    DropAllBlocks();
    ClearStateBlockTable();
}

void CD3D8Device::DestroyGL() {
    if (!m_context) return;
    for (ShaderProgram& shader : m_shaders)
        if (shader.program) glDeleteProgram(shader.program);
    for (auto& entry : m_vertexPrograms) glDeleteProgram(entry.second.program);
    m_vertexPrograms.clear();
    m_boundProgram = 0;
    m_activeShader = 0;
    m_colorSum = m_programPointSize = false;
    for (auto& entry : m_sharedTextures) {
        if (entry.second.framebuffer) glDeleteFramebuffers(1, &entry.second.framebuffer);
        if (entry.second.depth) glDeleteRenderbuffers(1, &entry.second.depth);
        if (entry.second.id) glDeleteTextures(1, &entry.second.id);
    }
    m_sharedTextures.clear();
    if (m_whiteTexture) glDeleteTextures(1, &m_whiteTexture);
    if (m_cubeDepth) glDeleteRenderbuffers(1, &m_cubeDepth);
    if (m_backFramebuffer) glDeleteFramebuffers(1, &m_backFramebuffer);
    if (m_backColor) glDeleteRenderbuffers(1, &m_backColor);
    if (m_backDepth) glDeleteRenderbuffers(1, &m_backDepth);
    m_whiteTexture = m_cubeDepth = m_backFramebuffer = m_backColor = m_backDepth = 0;
}

bool CD3D8Device::MakeCurrent() { return m_context && m_context->MakeCurrent(); }

int CD3D8Device::SelectDriver(CDriverInfo* driver) {
    CRenderDevice::SelectDriver(driver);
    m_adapter = driver ? driver->index : -1;
    return m_adapter;
}

int CD3D8Device::SelectDevice(CDeviceInfo* device) {
    CRenderDevice::SelectDevice(device);
    m_deviceType = device ? device->type : -1;
    return m_deviceType;
}

void CD3D8Device::SelectMode(CVideoMode* mode) {
    CRenderDevice::SelectMode(mode);
    m_modeIndex = mode ? mode->modeIndex : -1;
}

bool CD3D8Device::Open(void* window, bool fullScreen, int width, int height, int bits) {
    if (m_openRefused) return false;
    if (m_adapter < 0) ThrowUserError("No driver selected.");
    if (m_deviceType < 0) ThrowUserError("No device selected.");
    if (width != 0) {
        m_explicitMode = CVideoMode{width, height, bits, 0};
        SelectMode(&m_explicitMode);
    } else {
        if (!m_selectedMode) ThrowUserError("No video mode selected.");
        width = m_selectedMode->width;
        height = m_selectedMode->height;
        bits = m_selectedMode->bits;
    }
    if (width <= 0 || height <= 0) ThrowUserError("No video mode selected.");
    m_fullScreen = fullScreen;
    if (m_context) {
        // Opening again starts from a new context: the old one's objects go with it.
        MakeCurrent();
        DestroyGL();
        m_context.reset();
    }
    std::string error;
    m_context = CGLContext::Create(static_cast<SDL_Window*>(window), m_deviceType == 2, &error);
    if (!m_context) {
        m_lastResult = kResultNotAvailable;
        LogPrint("Warning : %s", error.c_str());
        ThrowUserError("Unable to create device (0x%08X)(%s)", m_lastResult, ResultText(m_lastResult));
    }
    if (CurrentGLVersion() < 21) {
        m_context.reset();
        ThrowUserError("ABORTING : OpenGL 2.1 or newer not found, Please fix.");
    }
    // The back buffer and the screen-sized render textures must fit what the driver can allocate.
    GLint renderbufferLimit = 0, textureLimit = 0, viewportLimit[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferLimit);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureLimit);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportLimit);
    const int widthLimit = std::min({renderbufferLimit, textureLimit, viewportLimit[0]});
    const int heightLimit = std::min({renderbufferLimit, textureLimit, viewportLimit[1]});
    if (widthLimit > 0 && heightLimit > 0 && (width > widthLimit || height > heightLimit)) {
        m_context.reset();
        ThrowUserError("The video mode %dx%d is larger than this OpenGL driver can draw (at most %dx%d).", width,
                       height, widthLimit, heightLimit);
    }
    m_hardware = m_deviceType != 2;
    m_width = width;
    m_height = height;
    m_bits = bits == 32 ? 32 : 16;
    CreateBackBuffer(m_bits);
    bool immediate = fullScreen && !m_vsync;
    m_context->SetSwapInterval(immediate || !m_vsync ? 0 : 1);
    LogPrint("Using %dx%dx%dx%dz", m_width, m_height, m_bits, m_depthBits);
    LogPrint("%s VSync.", immediate ? "Disabled" : "Enabled");
    LogPrint("Available TexMem : %.2f KB", AvailableTextureMemory() / 1024.0);
    SetInitialStates();

    m_aspect = static_cast<float>(height) / static_cast<float>(width);
    m_fullViewport[0] = m_fullViewport[1] = 0;
    m_fullViewport[2] = width;
    m_fullViewport[3] = height;
    std::memcpy(m_viewport, m_fullViewport, sizeof(m_viewport));
    BindTarget(0, width, height);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    m_maxTextureWidth = maxSize;
    m_squareOnly = false;
    m_cubeMaps = true;
    m_tableFog = true;
    m_hasDxt1 = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &m_maxAnisotropy);
    m_readyFlag = 1;
    LogPrint("Using %s acceleration.", m_hardware ? "Hardware" : "Software");
    if (m_tableFog) LogPrint("Using Fog Table.");
    if (!m_squareOnly) LogPrint("Can use non-square textures.");
    if (m_stencil) LogPrint("Using Stencil Buffer.");
    if (m_cubeMaps) LogPrint("Using Cubic Mapping.");
    if (m_compressTextures && m_hasDxt1) LogPrint("Using Texture compression.");
    LogPrint("Vertex primitive size : %d Bytes.", static_cast<int>(sizeof(RenderVertex)));
    return true;
}

void CD3D8Device::CreateBackBuffer(int bits) {
    GLenum colorFormat = bits == 32 ? GL_RGB8 : GL_RGB565;
    if (bits == 32) {
        m_colorMasks[0] = 0x00FF0000;
        m_colorMasks[1] = 0x0000FF00;
        m_colorMasks[2] = 0x000000FF;
    } else {
        m_colorMasks[0] = 0xF800;
        m_colorMasks[1] = 0x07E0;
        m_colorMasks[2] = 0x001F;
    }
    m_openedBits = bits;
    glGenFramebuffers(1, &m_backFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFramebuffer);
    glGenRenderbuffers(1, &m_backColor);
    glBindRenderbuffer(GL_RENDERBUFFER, m_backColor);
    glRenderbufferStorage(GL_RENDERBUFFER, colorFormat, m_width, m_height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_backColor);

    // Depth formats in order of preference; the deep ones carry a stencil buffer.
    struct DepthFormat {
        GLenum format;
        int bits;
        bool stencil;
    };
    std::vector<DepthFormat> candidates;
    if (m_deviceType == 2) {
        candidates.push_back({GL_DEPTH_COMPONENT16, 16, false});
    } else {
        candidates.push_back({GL_DEPTH32F_STENCIL8, 32, true});
        if (bits != 16) candidates.push_back({GL_DEPTH24_STENCIL8, 24, true});
        candidates.push_back({GL_DEPTH_COMPONENT16, 16, false});
    }
    glGenRenderbuffers(1, &m_backDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_backDepth);
    bool found = false;
    for (const DepthFormat& candidate : candidates) {
        while (glGetError() != GL_NO_ERROR) {
        }
        glRenderbufferStorage(GL_RENDERBUFFER, candidate.format, m_width, m_height);
        if (glGetError() != GL_NO_ERROR) continue;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_backDepth);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, candidate.stencil ? m_backDepth : 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) continue;
        m_depthBits = candidate.bits;
        m_stencil = candidate.stencil;
        found = true;
        break;
    }
    if (!found) ThrowUserError("Unable to find suitable ZBuffer format.");
    LogPrint("Querying for %dx%dx%dx%dz...", m_width, m_height, bits, m_depthBits);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        m_lastResult = kResultOutOfVideoMemory;
        ThrowUserError("Unable to create device (0x%08X)(%s)", m_lastResult, ResultText(m_lastResult));
    }
    m_currentFramebuffer = m_backFramebuffer;
}

void CD3D8Device::SetInitialStates() {
    glGenTextures(1, &m_whiteTexture);
    glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
    const uint32_t white = 0xFFFFFFFF;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    const float zero[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    if (m_hardware) glEnable(GL_DITHER); else glDisable(GL_DITHER);
    glShadeModel(GL_SMOOTH);
    if (epoxy_gl_version() >= 32) glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glHint(GL_FOG_HINT, GL_NICEST);
    // Our targets are drawn mirrored in y: a sprite's v = 0 has to land on the screen's upper side.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);
    glAlphaFunc(GL_ALWAYS, 0.0f);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (int unit = 0; unit < 2; ++unit) {
        glClientActiveTexture(GL_TEXTURE0 + unit);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    m_textureUnits = std::clamp(static_cast<int>(units), 1, kTextureStageCount);
    m_state.ResetForOpen(m_hardware);
    m_stagesDirty = m_modelViewDirty = m_projectionDirty = true;
    m_programStateSerial++;
}

void CD3D8Device::BindTarget(GLuint framebuffer, int width, int height) {
    GLuint target = framebuffer ? framebuffer : m_backFramebuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    m_currentFramebuffer = target;
    m_targetWidth = width;
    m_targetHeight = height;
    if (framebuffer)
        glViewport(0, 0, width, height);
    else
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
}

bool CD3D8Device::Clear(int flags) {
    if (!m_context || m_drawsDiscarded) return true;
    bool insideScene = flags & kClearInsideScene;
    if (insideScene) EndScene();
    GLbitfield mask = GL_DEPTH_BUFFER_BIT;
    if (m_stencil) mask |= GL_STENCIL_BUFFER_BIT;
    if (m_clearTarget && !(flags & kClearDepthOnly)) mask |= GL_COLOR_BUFFER_BIT;
    // A clear covers the viewport and ignores the write masks.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
    GLboolean colorMask[4], depthMask;
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    float color[4];
    ColorComponents(m_clearColor, color);
    glClearColor(color[0], color[1], color[2], 0.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(mask);
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    glDepthMask(depthMask);
    ApplyStencil();
    glDisable(GL_SCISSOR_TEST);
    if (glGetError() != GL_NO_ERROR) LogPrint("Clear Failed");
    if (insideScene) BeginScene();
    return true;
}

void CD3D8Device::SetClearColor(float red, float green, float blue, float alpha) { m_clearColor = PackColor(red, green, blue); }

int CD3D8Device::BeginScene() {
    MakeCurrent();
    RunDeferredReleaseStep();
    return 0;
}

int CD3D8Device::EndScene() { return 0; }

bool CD3D8Device::Present() {
    if (!m_context || m_drawsDiscarded) return true;
    MakeCurrent();
    if (m_context->IsHeadless()) {
        // Nothing to show: wait for the frame so that frame timing is honest.
        glFinish();
        return true;
    }
    int windowWidth = 0, windowHeight = 0;
    m_context->GetDrawableSize(windowWidth, windowHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Scaled to fit with the aspect kept; the window's rows go bottom-up, ours top-down.
    double scale = std::min(static_cast<double>(windowWidth) / m_width, static_cast<double>(windowHeight) / m_height);
    int shownWidth = static_cast<int>(m_width * scale), shownHeight = static_cast<int>(m_height * scale);
    int x0 = (windowWidth - shownWidth) / 2, y0 = (windowHeight - shownHeight) / 2;
    glBlitFramebuffer(0, 0, m_width, m_height, x0, y0 + shownHeight, x0 + shownWidth, y0, GL_COLOR_BUFFER_BIT,
                      scale == 1.0 ? GL_NEAREST : GL_LINEAR);
    m_context->SwapBuffers();
    glBindFramebuffer(GL_FRAMEBUFFER, m_currentFramebuffer);
    return true;
}

void CD3D8Device::SetVSync(bool on) { m_vsync = on; }

void CD3D8Device::SetWindowRect(int left, int top, int right, int bottom) {
    m_windowRect[0] = left;
    m_windowRect[1] = top;
    m_windowRect[2] = right;
    m_windowRect[3] = bottom;
}

void CD3D8Device::SetViewport(float x, float y, float width, float height) {
    PlaceViewport(x, y, width, height);
    if (m_context) glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
}

void CD3D8Device::CommitMatrix(MatrixKind kind, const float* matrix) {
    if (kind == kProjectionMatrix) {
        m_projectionDirty = true;
    } else {
        m_modelViewDirty = true;
        if (kind == kViewMatrix) m_programStateSerial++;  // lights are handed over in eye space
    }
}

void CD3D8Device::ApplyTransforms() {
    if (m_projectionDirty) {
        Matrix16 projection = Multiply(m_projection, kClipFix);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.data());
        m_projectionDirty = false;
    }
    if (m_modelViewDirty) {
        Matrix16 modelView = Multiply(m_world, m_view);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelView.data());
        m_modelViewDirty = false;
    }
}

void CD3D8Device::PrepareDraw() {
    ApplyTransforms();
    ApplyStages();
    if (!m_activeShader) ApplyVertexProgram();
    if (m_activeShader && m_constantsDirty) {
        const ShaderProgram& shader = m_shaders[static_cast<size_t>(m_activeShader - kShaderHandleBase)];
        if (shader.constants >= 0) glUniform4fv(shader.constants, 96, m_shaderConstants.data());
        m_constantsDirty = false;
    }
}

void CD3D8Device::BindVertexArrays(const RenderVertex* vertices) {
    if (vertices == m_boundVertices) return;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    SetRenderVertexPointers(vertices);
    m_boundVertices = vertices;
}

int CD3D8Device::Draw(PrimitiveType type, const RenderVertex* vertices, int count) {
    if (!m_context || !vertices || count <= 0) return -1;
    if (m_drawsDiscarded) return 0;
    // Drawing from caller memory always uses the fixed-function RenderVertex format.
    UseVertexShader(static_cast<int>(kRenderVertexFormat));
    PrepareDraw();
    BindVertexArrays(vertices);
    glDrawArrays(ToGLPrimitive(type), 0, count);
    return 0;
}

int CD3D8Device::DrawIndexed(PrimitiveType type, const std::vector<RenderVertex>& vertices,
                             const std::vector<uint16_t>& indices) {
    if (!m_context || vertices.empty() || indices.empty()) return -1;
    // An index past the vertices would read outside the caller's memory.
    for (uint16_t index : indices)
        if (index >= vertices.size()) return -1;
    if (m_drawsDiscarded) return 0;
    UseVertexShader(static_cast<int>(kRenderVertexFormat));
    PrepareDraw();
    BindVertexArrays(vertices.data());
    glDrawElements(ToGLPrimitive(type), static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
    return 0;
}

CVertexBuffer* CD3D8Device::CreateVertexBuffer() {
    MakeCurrent();
    m_boundVertices = nullptr;
    return new CGLVertexBuffer(this);
}

void CD3D8Device::DeleteVertexBuffer(CVertexBuffer* buffer) {
    MakeCurrent();
    m_boundVertices = nullptr;
    delete buffer;
}

CTexture* CD3D8Device::CreateTexture() {
    auto* texture = new CGLTexture(this);
    TrackTexture(texture);
    return texture;
}

CSurface2D* CD3D8Device::CreateSurface2D() { return new CGLSurface2D(m_bits); }
void CD3D8Device::DeleteSurface2D(CSurface2D* surface) { delete surface; }

CBitmapFont* CD3D8Device::CreateFont(const char* fileName) { return CreateSystemFont(this, fileName); }
void CD3D8Device::DeleteFont(CBitmapFont* font) { delete font; }

void* CD3D8Device::LockBackBuffer(int* pitch) {
    int bytes = 0;
    if (!ReadBackBuffer(m_lockedBackBuffer, bytes)) return nullptr;
    if (pitch) *pitch = bytes;
    return m_lockedBackBuffer.data();
}

bool CD3D8Device::ReadBackBuffer(std::vector<uint8_t>& pixels, int& pitch) {
    if (m_drawsDiscarded) return false;
    if (!m_context || !m_backFramebuffer) ThrowUserError("Unable to lock backbuffer.");
    MakeCurrent();
    int bytes = m_bits == 32 ? 4 : 2;
    pixels.resize(static_cast<size_t>(m_width) * m_height * bytes);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
    if (m_bits == 32)
        glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    else
        glReadPixels(0, 0, m_width, m_height, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, m_currentFramebuffer);
    if (glGetError() != GL_NO_ERROR) ThrowUserError("Unable to lock backbuffer.");
    pitch = m_width * bytes;
    return true;
}

int CD3D8Device::UnlockBackBuffer() { return 0; }

bool CD3D8Device::IsPointVisible(const float* point) {
    // Nothing was drawn to test against.
    if (!m_context || !point || m_drawsDiscarded) return false;
    float fx, fy, depth;
    if (!ProjectToBackBuffer(point, &fx, &fy, &depth)) return false;
    int x = static_cast<int>(fx), y = static_cast<int>(fy);
    auto readPixel = [&]() {
        uint32_t pixel = 0;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
        if (m_bits == 32)
            glReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
        else
            glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, &pixel);
        glBindFramebuffer(GL_FRAMEBUFFER, m_currentFramebuffer);
        return pixel & 0xFFFF;
    };
    uint32_t before = readPixel();
    // One white point there, depth-tested, with blending, texturing and fog off.
    GLboolean blend = glIsEnabled(GL_BLEND), depthTest = glIsEnabled(GL_DEPTH_TEST), lighting = glIsEnabled(GL_LIGHTING);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    // The test draws with its own stage and fog settings and gives the caller's back afterwards.
    const DeviceState saved = m_state;
    EnableFog(false);
    m_state.stages[0].colorOp = kColorOpSelectArg1;
    m_state.stages[0].colorArg1 = kColorArgDiffuse;
    m_state.stages[1].colorOp = kColorOpDisable;
    m_stagesDirty = true;
    ApplyStages();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    m_projectionDirty = m_modelViewDirty = true;
    // The point is already transformed: no program of the caller's may move or light it.
    const GLuint program = m_boundProgram;
    BindProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFramebuffer);
    glViewport(0, 0, m_width, m_height);
    glDisableClientState(GL_COLOR_ARRAY);
    glPointSize(1.0f);
    glBegin(GL_POINTS);
    glColor4f(1, 1, 1, 1);
    glVertex3f(2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(m_width) - 1.0f,
               2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(m_height) - 1.0f, 2.0f * depth - 1.0f);
    glEnd();
    glEnableClientState(GL_COLOR_ARRAY);
    m_boundVertices = nullptr;
    BindTarget(m_currentFramebuffer == m_backFramebuffer ? 0 : m_currentFramebuffer, m_targetWidth, m_targetHeight);
    if (blend) glEnable(GL_BLEND);
    if (!depthTest) glDisable(GL_DEPTH_TEST);
    if (lighting) glEnable(GL_LIGHTING);
    BindProgram(program);
    glPointSize(std::max(saved.pointSize, 0.001f));
    m_state.stages[0] = saved.stages[0];
    m_state.stages[1] = saved.stages[1];
    m_stagesDirty = true;
    EnableFog(saved.fog);
    return readPixel() != before;
}

void CD3D8Device::ArePointsVisible(const float* points, uint8_t* flags, int count) {
    if (!m_context || !points || !flags || count <= 0) return;
    if (m_drawsDiscarded) {
        std::fill(flags, flags + count, 0);
        return;
    }
    MakeCurrent();
    // Where each point lands, and the one rectangle of the back buffer that holds them all.
    struct Landing {
        int x, y;
        float depth;
        bool inside;
    };
    std::vector<Landing> landings(static_cast<size_t>(count));
    int left = m_width, top = m_height, right = -1, bottom = -1;
    for (int i = 0; i < count; ++i) {
        float fx = 0, fy = 0, depth = 0;
        Landing& landing = landings[static_cast<size_t>(i)];
        // A point off the depth range is clipped away before it could be drawn.
        landing.inside = ProjectToBackBuffer(points + 3 * i, &fx, &fy, &depth) && depth >= 0.0f && depth <= 1.0f;
        landing.x = static_cast<int>(fx);
        landing.y = static_cast<int>(fy);
        landing.depth = depth;
        if (!landing.inside) continue;
        left = std::min(left, landing.x);
        right = std::max(right, landing.x);
        top = std::min(top, landing.y);
        bottom = std::max(bottom, landing.y);
    }
    if (right < 0) {
        std::fill(flags, flags + count, 0);
        return;
    }
    // One read of the depth under all of them, then the depth test the single test's point would meet.
    const int width = right - left + 1, height = bottom - top + 1;
    m_visibilityDepths.resize(static_cast<size_t>(width) * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
    glReadPixels(left, top, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, m_visibilityDepths.data());
    glBindFramebuffer(GL_FRAMEBUFFER, m_currentFramebuffer);
    GLint function = GL_LEQUAL;
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    for (int i = 0; i < count; ++i) {
        const Landing& landing = landings[static_cast<size_t>(i)];
        bool visible = false;
        if (landing.inside) {
            float stored = m_visibilityDepths[static_cast<size_t>(landing.y - top) * width + (landing.x - left)];
            float depth = landing.depth;
            switch (function) {
            case GL_NEVER: visible = false; break;
            case GL_LESS: visible = depth < stored; break;
            case GL_EQUAL: visible = depth == stored; break;
            case GL_LEQUAL: visible = depth <= stored; break;
            case GL_GREATER: visible = depth > stored; break;
            case GL_NOTEQUAL: visible = depth != stored; break;
            case GL_GEQUAL: visible = depth >= stored; break;
            default: visible = true; break;
            }
        }
        flags[i] = visible ? 1 : 0;
    }
}

int CD3D8Device::SetRenderTarget(CTexture* texture, int) {
    if (EndScene() != 0) LogPrint("Error While EndScene");
    CGLTexture* glTexture = texture && IsLiveTexture(texture) ? static_cast<CGLTexture*>(texture) : nullptr;
    if (glTexture && glTexture->GetFramebuffer()) {
        BindTarget(glTexture->GetFramebuffer(), glTexture->GetWidth(), glTexture->GetHeight());
        m_state.renderTarget = texture;
    } else {
        BindTarget(0, m_width, m_height);
        m_state.renderTarget = nullptr;
    }
    if (BeginScene() != 0) LogPrint("Error While BeginScene");
    return 0;
}

int CD3D8Device::LoadVertexShader(const char* fileName) {
    std::string name = fileName ? fileName : "";
    auto found = m_shaderNames.find(name);
    if (found != m_shaderNames.end()) return found->second;
    VertexShaderProgram program = LoadVertexShaderFile(name.c_str());
    MakeCurrent();
    std::string source = TranslateVertexShaderToGlsl(program);
    std::string log;
    GLuint linked = gl_module::LinkVertexProgram(source, &log);
    if (!linked) {
        LogPrint("Warning : vertex shader %s : %s", name.c_str(), log.c_str());
        m_lastResult = kResultInvalidCall;
        ThrowUserError("Failed to create shader %s (%s)", name.c_str(), ResultText(m_lastResult));
    }
    ShaderProgram entry;
    entry.program = linked;
    entry.constants = glGetUniformLocation(linked, "c");
    m_shaders.push_back(entry);
    int handle = kShaderHandleBase + static_cast<int>(m_shaders.size()) - 1;
    m_shaderNames[name] = handle;
    return handle;
}

int CD3D8Device::SetVertexShaderConstant(int firstRegister, const float* data, int registerCount) {
    if (!data || firstRegister < 0 || registerCount < 0 || firstRegister + registerCount > 96) return -1;
    std::memcpy(&m_shaderConstants[static_cast<size_t>(firstRegister) * 4], data, sizeof(float) * 4 * registerCount);
    m_constantsDirty = true;
    return 0;
}

int CD3D8Device::SetVertexShader(int handle) {
    KYREL_RECORDED(SetVertexShader(handle));
    UseVertexShader(handle);
    return 0;
}

void CD3D8Device::UseVertexShader(int handle) {
    int index = handle - kShaderHandleBase;
    bool shader = index >= 0 && index < static_cast<int>(m_shaders.size());
    int wanted = shader ? handle : 0;
    if (wanted == m_activeShader) return;
    // Any value that is not a shader handle names a fixed-function vertex format; the draw then picks a
    // generated program if the states need one.
    BindProgram(shader ? m_shaders[static_cast<size_t>(index)].program : 0);
    SetProgramSwitches(false, false);
    m_activeShader = wanted;
    m_constantsDirty = true;
}

void CD3D8Device::ReleaseTexture(CTexture* texture) {
    if (!texture) return;
    if (!IsLiveTexture(texture)) {
        LogPrint("Warning : Bad Texture pointer(0x%p) !!!", static_cast<void*>(texture));
        return;
    }
    MakeCurrent();
    ForgetTexture(texture);
    for (TextureStageState& stage : m_state.stages)
        if (stage.texture == texture) {
            stage.texture = nullptr;
            m_stagesDirty = true;
        }
    delete texture;
}

CD3D8Device::SharedTexture* CD3D8Device::FindShared(uint16_t key) {
    auto found = m_sharedTextures.find(key);
    return found == m_sharedTextures.end() ? nullptr : &found->second;
}

void CD3D8Device::AddSharedUser(uint16_t key, const SharedTexture& texture) {
    auto found = m_sharedTextures.find(key);
    if (found == m_sharedTextures.end()) {
        SharedTexture entry = texture;
        entry.users = 1;
        m_sharedTextures[key] = entry;
    } else {
        found->second.users++;
    }
}

bool CD3D8Device::ReleaseSharedUser(uint16_t key) {
    auto found = m_sharedTextures.find(key);
    if (found == m_sharedTextures.end()) return false;
    if (--found->second.users > 0) return false;
    m_sharedTextures.erase(found);
    return true;
}

GLuint CD3D8Device::GetCubeDepth(int size) {
    if (m_cubeDepth && m_cubeDepthSize >= size) return m_cubeDepth;
    if (!m_cubeDepth) glGenRenderbuffers(1, &m_cubeDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_cubeDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, size, size);
    if (glGetError() != GL_NO_ERROR) ThrowUserError("Cannot CubeMap DepthBuffer.");
    m_cubeDepthSize = size;
    return m_cubeDepth;
}

void CD3D8Device::InvalidateBindings() {
    m_stagesDirty = true;
    m_boundVertices = nullptr;
}

float CD3D8Device::GetTextureAnisotropy(CTexture* texture) {
    if (!m_context || !texture || !IsLiveTexture(texture) || m_maxAnisotropy <= 1.0f) return 1.0f;
    auto* glTexture = static_cast<CGLTexture*>(texture);
    if (!glTexture->GetId()) return 1.0f;
    MakeCurrent();
    GLfloat anisotropy = 1.0f;
    glBindTexture(glTexture->GetTarget(), glTexture->GetId());
    glGetTexParameterfv(glTexture->GetTarget(), GL_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    m_stagesDirty = true;  // the binding of the active stage was changed
    return anisotropy;
}
