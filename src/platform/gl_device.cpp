// The part of the OpenGL modules that does not depend on their pipeline.
#include "platform/gl_device.h"

#ifndef __EMSCRIPTEN__
#include <SDL.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/log.h"
#include "platform/gl_objects.h"
#include "platform/gl_states.h"
#include "platform/system_font.h"
#include "render/pixel_convert.h"
#include "render/result_text.h"

namespace {

// A variable that is set but empty still counts as present, since only the pointer is tested.
bool DisplayPresent() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

// Bytes of texture memory the driver reports, or the machine's memory for a software rasteriser.
double AvailableTextureMemory() {
    // The ATI query writes four values, so the array must have room for four although only the
    // first is used.
    GLint kilobytes[4] = {0, 0, 0, 0};
    if (CurrentGLHasExtension("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(0x9049, kilobytes);  // current available video memory
        // Multiplying as a double avoids integer overflow: 8388608 KB (8 GB) times 1024 does not
        // fit in 32 bits.
        return kilobytes[0] * 1024.0;
    }
    if (CurrentGLHasExtension("GL_ATI_meminfo")) {
        glGetIntegerv(0x87FC, kilobytes);  // texture free memory
        return kilobytes[0] * 1024.0;
    }
    return static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

}  // namespace

using namespace gl_module;

CGLDevice::CGLDevice(GLApi api) : m_api(api) {}

// Uses a throwaway headless context to learn the driver's strings before any window exists. If
// that fails but a display is present, enumeration goes on with placeholder names, and Open makes
// the real check later.
void CGLDevice::Probe() {
    std::string renderer = "OpenGL", version;
    std::string error;
    auto probe = CGLContext::Create(nullptr, false, m_api, &error);
    if (probe) {
        if (!ApiFound()) ThrowUserError("%s", MissingApiMessage());
        const char* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        // GL owns the returned text, so it is copied into a string before the probe context is
        // destroyed.
        if (text) renderer = text;
        text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        if (text) version = text;
        probe.reset();
    } else if (!DisplayPresent()) {
        // Without EGL and without a display there is no way to any OpenGL.
        ThrowUserError("%s", MissingApiMessage());
    }
    Enumerate(renderer, version.empty() ? (IsEs() ? "libGLESv2.so.2" : "libGL.so.1") : version);
}

const char* CGLDevice::MissingApiMessage() const {
    return IsEs() ? "ABORTING : OpenGL ES 3.0 or newer not found, Please fix."
                  : "ABORTING : OpenGL 2.1 or newer not found, Please fix.";
}

// Versions compare as major * 10 + minor, so 2.1 is 21 and ES 3.0 is 30. The API kind is tested as
// well because an ES 3.0 context would otherwise pass the desktop test, 30 being above 21.
bool CGLDevice::ApiFound() const {
    if (IsEs()) return CurrentGLIsEs() && CurrentGLVersion() >= 30;
    return !CurrentGLIsEs() && CurrentGLVersion() >= 21;
}

// Builds one driver with two devices, HAL (type 1) and REF (type 2), which share the same mode
// list. Open treats type 2 as a request for software rendering.
void CGLDevice::Enumerate(const std::string& renderer, const std::string& version) {
    CDriverInfo driver;
    driver.name = version;
    driver.description = renderer;
    driver.index = 0;
    std::vector<CVideoMode> modes;
    std::vector<std::pair<int, int>> sizes = {{320, 240},  {400, 300},  {512, 384},   {640, 480},   {800, 600},
                                              {1024, 768}, {1152, 864}, {1280, 960}, {1400, 1050}, {1600, 1200}};
#ifndef __EMSCRIPTEN__  // a page's canvas has no desktop mode of its own
    // The desktop size can only be asked for once SDL's video part is running; without it the
    // fixed sizes are all there is.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0)
            sizes.emplace_back(desktop.w, desktop.h);
    }
#endif
    for (auto size : sizes)
        for (int bits : {16, 32}) {
            // Keeps a desktop size that is already in the fixed list from appearing twice:
            // 1024x768 adds nothing, while 1920x1080 adds a 16-bit and a 32-bit mode.
            bool seen = false;
            for (const CVideoMode& mode : modes)
                seen |= mode.width == size.first && mode.height == size.second && mode.bits == bits;
            // The size is read before the push, so a mode's index equals its position. The ten
            // fixed sizes take 0 to 19 and a new desktop size takes 20 and 21.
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

CGLDevice::~CGLDevice() {
    // The module's own objects went with its destructor (DestroyPipeline).
    if (m_context) m_context->MakeCurrent();
    // Everything down to DestroyGL may still delete GL objects, so it runs with the context
    // current and before the context is reset. The tables cleared afterwards live in ordinary
    // memory.
    FlushDeferredReleases();
    ReleaseFonts();
    DestroyGL();
    m_context.reset();
    LogPrint("OpenGL Release done successfully");
    m_shaderPrograms.clear();
    m_shaderNames.clear();
    DropAllBlocks();
    ClearStateBlockTable();
}

// Expects the device's context to be current, as the names below mean something only there.
// Zeroing them at the end makes a second call harmless and lets later code create them afresh.
void CGLDevice::DestroyGL() {
    if (!m_context) return;
    m_activeShader = 0;
    // Shared textures go whatever their user count is, because the context that holds them is
    // about to go too.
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

bool CGLDevice::MakeCurrent() { return m_context && m_context->MakeCurrent(); }

int CGLDevice::SelectDriver(CDriverInfo* driver) {
    CRenderDevice::SelectDriver(driver);
    // -1 marks that nothing is selected; Open refuses to run while either this or the device type
    // is negative.
    m_adapter = driver ? driver->index : -1;
    return m_adapter;
}

int CGLDevice::SelectDevice(CDeviceInfo* device) {
    CRenderDevice::SelectDevice(device);
    m_deviceType = device ? device->type : -1;
    return m_deviceType;
}

void CGLDevice::SelectMode(CVideoMode* mode) {
    CRenderDevice::SelectMode(mode);
    m_modeIndex = mode ? mode->modeIndex : -1;
}

// Returns false only when opening has been refused beforehand; other failures are thrown as user
// errors. The order matters: the mode is settled first, then the context is made and checked, then
// the back buffer is created, and the states and viewport come last because they need all of
// these.
bool CGLDevice::Open(void* window, bool fullScreen, int width, int height, int bits) {
    if (m_openRefused) return false;
    if (m_adapter < 0) ThrowUserError("No driver selected.");
    if (m_deviceType < 0) ThrowUserError("No device selected.");
    // A width of 0 asks for the mode chosen earlier through SelectMode; any other width overrides
    // that choice.
    if (width != 0) {
        // Kept in a member and not a local, so the pointer given to SelectMode stays valid after
        // Open returns.
        m_explicitMode = CVideoMode{width, height, bits, 0};
        SelectMode(&m_explicitMode);
    } else {
        if (!m_selectedMode) ThrowUserError("No video mode selected.");
        width = m_selectedMode->width;
        height = m_selectedMode->height;
        bits = m_selectedMode->bits;
    }
    // Catches what both branches let through, such as an explicit 800x0 or a negative size.
    if (width <= 0 || height <= 0) ThrowUserError("No video mode selected.");
    m_fullScreen = fullScreen;
    if (m_context) {
        // Opening again starts from a new context: the old one's objects go with it.
        MakeCurrent();
        // Both steps delete GL objects, so they run while the old context is current and before it
        // is reset.
        DestroyPipeline();
        DestroyGL();
        m_context.reset();
    }
    std::string error;
    // Device type 2 (REF) asks for the software rasteriser.
    m_context = CGLContext::Create(static_cast<SDL_Window*>(window), m_deviceType == 2, m_api, &error);
    if (!m_context) {
        m_lastResult = kResultNotAvailable;
        LogPrint("Warning : %s", error.c_str());
        // A driver that gives no context of the module's API at all is missing that API.
        if (IsEs()) ThrowUserError("%s", MissingApiMessage());
        ThrowUserError("Unable to create device (0x%08X)(%s)", m_lastResult, ResultText(m_lastResult));
    }
    // A context can be created and still be too old or of the wrong API. It is dropped before the
    // throw so that the device does not keep an unusable one.
    if (!ApiFound()) {
        m_context.reset();
        ThrowUserError("%s", MissingApiMessage());
    }
    LogPrint("OpenGL : %s", CurrentGLDescription().c_str());
    // The back buffer and the screen-sized render textures must fit what the driver can allocate.
    GLint renderbufferLimit = 0, textureLimit = 0, viewportLimit[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferLimit);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureLimit);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportLimit);
    // The smallest limit wins, since one size has to suit all three uses: 16384, 8192 and 16384
    // give 8192.
    const int widthLimit = std::min({renderbufferLimit, textureLimit, viewportLimit[0]});
    const int heightLimit = std::min({renderbufferLimit, textureLimit, viewportLimit[1]});
    // A limit of 0 means the driver did not answer, and then the check is skipped instead of
    // refusing every mode.
    if (widthLimit > 0 && heightLimit > 0 && (width > widthLimit || height > heightLimit)) {
        m_context.reset();
        ThrowUserError("The video mode %dx%d is larger than this OpenGL driver can draw (at most %dx%d).", width,
                       height, widthLimit, heightLimit);
    }
    m_hardware = m_deviceType != 2;
    m_width = width;
    m_height = height;
    // Only 32 opens as 32; any other depth, 24 included, becomes 16.
    m_bits = bits == 32 ? 32 : 16;
    // Reads m_width, m_height and m_deviceType, so those must be set by now, and sets m_depthBits
    // for the log line below.
    CreateBackBuffer(m_bits);
    bool immediate = fullScreen && !m_vsync;
    m_context->SetSwapInterval(immediate || !m_vsync ? 0 : 1);
    LogPrint("Using %dx%dx%dx%dz", m_width, m_height, m_bits, m_depthBits);
    LogPrint("%s VSync.", immediate ? "Disabled" : "Enabled");
    LogPrint("Available TexMem : %.2f KB", AvailableTextureMemory() / 1024.0);
    SetInitialStates();
    SetPipelineStates();

    // Height over width, the reverse of the usual ratio: 640x480 gives 0.75.
    m_aspect = static_cast<float>(height) / static_cast<float>(width);
    m_fullViewport[0] = m_fullViewport[1] = 0;
    m_fullViewport[2] = width;
    m_fullViewport[3] = height;
    std::memcpy(m_viewport, m_fullViewport, sizeof(m_viewport));
    // Target 0 takes its viewport from m_viewport, so the copy above has to come first.
    BindTarget(0, width, height);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    m_maxTextureWidth = maxSize;
    m_squareOnly = false;
    m_cubeMaps = true;
    m_tableFog = true;
    m_hasDxt1 = CurrentGLHasExtension("GL_EXT_texture_compression_s3tc");
    // Anisotropic filtering is core from desktop OpenGL 4.6; before that, and on ES, an extension
    // must offer it. Without support the limit is not queried and m_maxAnisotropy keeps its value.
    if ((!IsEs() && CurrentGLVersion() >= 46) || CurrentGLHasExtension("GL_EXT_texture_filter_anisotropic") ||
        CurrentGLHasExtension("GL_ARB_texture_filter_anisotropic"))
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

void CGLDevice::SetInitialStates() {
    // A single opaque white texel, which leaves a colour unchanged when multiplied with it. Its
    // one row is 4 bytes long, so it uploads correctly before the unpack alignment is changed.
    glGenTextures(1, &m_whiteTexture);
    glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // Rows are packed without padding, which ReadBackBuffer relies on for its pitch. At 16 bits a
    // 401-pixel row is 802 bytes; GL's default alignment of 4 would make it 804 and overrun the
    // buffer.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    // 16-bit back buffers are dithered on hardware as the classic device does.
    if (m_hardware) glEnable(GL_DITHER); else glDisable(GL_DITHER);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);
    m_state.ResetForOpen(m_hardware);
    // A new context holds none of the earlier setup, so everything is marked as changed, and the
    // raised serial does the same for state the vertex programs read.
    m_stagesDirty = m_modelViewDirty = m_projectionDirty = true;
    m_programStateSerial++;
}

// Creates the offscreen framebuffer that stands in for a window's back buffer, so drawing works
// the same with or without a window. Present later copies it to the window.
void CGLDevice::CreateBackBuffer(int bits) {
    GLenum colorFormat = bits == 32 ? GL_RGB8 : GL_RGB565;
    if (bits == 32) {
        // The masks describe pixels as ReadBackBuffer returns them, 0x00RRGGBB at 32 bits and
        // 5-6-5 at 16, not the driver's own storage.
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
    // The software device gets plain 16-bit depth without stencil. Hardware tries 32-bit depth
    // with stencil first, then 24-bit with stencil unless the colour is 16-bit, and 16-bit depth
    // last.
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
        // Empties GL's error queue, so the test after the allocation sees that call's result and
        // not an older error.
        while (glGetError() != GL_NO_ERROR) {
        }
        glRenderbufferStorage(GL_RENDERBUFFER, candidate.format, m_width, m_height);
        if (glGetError() != GL_NO_ERROR) continue;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_backDepth);
        // Attaching 0 removes the stencil attachment a rejected candidate may have left; otherwise
        // the plain depth format would be judged together with it.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, candidate.stencil ? m_backDepth : 0);
        // A format can allocate well and still not combine with the colour buffer, so completeness
        // is tested before it is accepted.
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
    // BindTarget is not used here, so the record of what is bound is set by hand; Present and
    // ReadBackBuffer rebind from it.
    m_currentFramebuffer = m_backFramebuffer;
}

void CGLDevice::BindTarget(GLuint framebuffer, int width, int height) {
    // 0 stands for the device's own back buffer, not GL's framebuffer 0, which is the window.
    GLuint target = framebuffer ? framebuffer : m_backFramebuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    m_currentFramebuffer = target;
    m_targetWidth = width;
    m_targetHeight = height;
    // A texture target gets a viewport covering all of it, while going back to the back buffer
    // restores the stored m_viewport.
    if (framebuffer)
        glViewport(0, 0, width, height);
    else
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
}

// With no context, or while draws are discarded, it does nothing and still returns true. A clear
// inside a scene is wrapped in EndScene and BeginScene.
bool CGLDevice::Clear(int flags) {
    if (!m_context || m_drawsDiscarded) return true;
    bool insideScene = flags & kClearInsideScene;
    if (insideScene) EndScene();
    // Depth is cleared in every case and stencil whenever the buffer has one. Colour is added only
    // if m_clearTarget is set and the caller did not ask for depth alone.
    GLbitfield mask = GL_DEPTH_BUFFER_BIT;
    if (m_stencil) mask |= GL_STENCIL_BUFFER_BIT;
    if (m_clearTarget && !(flags & kClearDepthOnly)) mask |= GL_COLOR_BUFFER_BIT;
    // A clear covers the viewport and ignores the write masks.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // glClear ignores the viewport but obeys the scissor rectangle, so the viewport is copied into
    // the scissor for the duration of the clear.
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
    GLboolean colorMask[4], depthMask;
    // glClear also obeys the write masks, so the current ones are saved, opened fully for the
    // clear and put back after it.
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    float color[4];
    ColorComponents(m_clearColor, color);
    glClearColor(color[0], color[1], color[2], 0.0f);
    // OpenGL ES has only the float version of this call; in a web page glClearDepth aborts.
    if (IsEs()) glClearDepthf(1.0f); else glClearDepth(1.0);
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

void CGLDevice::SetClearColor(float red, float green, float blue, float alpha) { m_clearColor = PackColor(red, green, blue); }

int CGLDevice::BeginScene() {
    MakeCurrent();
    // Needs the context made current just above. Clear inside a scene and SetRenderTarget also
    // come through here, so a frame can run more than one release step.
    RunDeferredReleaseStep();
    return 0;
}

int CGLDevice::EndScene() { return 0; }

// Copies the back buffer to the window, scaled and centred, and then rebinds whatever target was
// in use. Skipped draws and headless contexts also count as success.
bool CGLDevice::Present() {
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
    // The black clear has to cover the whole window, including the bars beside the picture, so
    // neither scissor nor colour mask may limit it.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Scaled to fit with the aspect kept; the window's rows go bottom-up, ours top-down.
    double scale = std::min(static_cast<double>(windowWidth) / m_width, static_cast<double>(windowHeight) / m_height);
    // For a 640x480 picture in a 1920x1080 window the scale is the smaller of 3 and 2.25, so it is
    // shown at 1440x1080 with x0 = 240 and y0 = 0.
    int shownWidth = static_cast<int>(m_width * scale), shownHeight = static_cast<int>(m_height * scale);
    int x0 = (windowWidth - shownWidth) / 2, y0 = (windowHeight - shownHeight) / 2;
    // The destination's top and bottom are given in reverse, which flips the rows during the copy.
    // At exactly 1:1 nearest filtering keeps the pixels unchanged; otherwise linear smooths the
    // scaling.
    glBlitFramebuffer(0, 0, m_width, m_height, x0, y0 + shownHeight, x0 + shownWidth, y0, GL_COLOR_BUFFER_BIT,
                      scale == 1.0 ? GL_NEAREST : GL_LINEAR);
    m_context->SwapBuffers();
    glBindFramebuffer(GL_FRAMEBUFFER, m_currentFramebuffer);
    return true;
}

// Only stored here; Open turns it into the swap interval, so a change on an open device shows
// after the next Open.
void CGLDevice::SetVSync(bool on) { m_vsync = on; }

void CGLDevice::SetWindowRect(int left, int top, int right, int bottom) {
    m_windowRect[0] = left;
    m_windowRect[1] = top;
    m_windowRect[2] = right;
    m_windowRect[3] = bottom;
}

void CGLDevice::SetViewport(float x, float y, float width, float height) {
    PlaceViewport(x, y, width, height);
    // Open replaces m_viewport with the full back buffer, so a viewport placed before the device
    // is open does not last.
    if (m_context) glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
}

void CGLDevice::CommitMatrix(MatrixKind kind, const float* matrix) {
    if (kind == kProjectionMatrix) {
        m_projectionDirty = true;
    } else {
        // Every kind other than projection ends up in the model-view matrix, so one flag covers
        // them all.
        m_modelViewDirty = true;
        if (kind == kViewMatrix) m_programStateSerial++;  // lights are handed over in eye space
    }
}

CVertexBuffer* CGLDevice::CreateVertexBuffer() {
    MakeCurrent();
    // Vertex arrays refer to buffers, so the remembered ones are dropped whenever a buffer is made
    // or deleted.
    ForgetVertexArrays();
    return new CGLVertexBuffer(this);
}

void CGLDevice::DeleteVertexBuffer(CVertexBuffer* buffer) {
    MakeCurrent();
    ForgetVertexArrays();
    delete buffer;
}

CTexture* CGLDevice::CreateTexture() {
    auto* texture = new CGLTexture(this);
    // Tracking is what makes IsLiveTexture accept the pointer; an untracked texture would be drawn
    // as none and could not be released.
    TrackTexture(texture);
    return texture;
}

CSurface2D* CGLDevice::CreateSurface2D() { return new CGLSurface2D(m_bits); }
void CGLDevice::DeleteSurface2D(CSurface2D* surface) { delete surface; }

CBitmapFont* CGLDevice::CreateFont(const char* fileName) { return CreateSystemFont(this, fileName); }
void CGLDevice::DeleteFont(CBitmapFont* font) { delete font; }

// Returns a copy held in m_lockedBackBuffer, which the next lock overwrites. Changes to it do not
// reach the screen, as UnlockBackBuffer writes nothing back. Null means that draws are being
// discarded.
void* CGLDevice::LockBackBuffer(int* pitch) {
    int bytes = 0;
    if (!ReadBackBuffer(m_lockedBackBuffer, bytes)) return nullptr;
    if (pitch) *pitch = bytes;
    return m_lockedBackBuffer.data();
}

bool CGLDevice::ReadBackBuffer(std::vector<uint8_t>& pixels, int& pitch) {
    if (m_drawsDiscarded) return false;
    if (!m_context || !m_backFramebuffer) ThrowUserError("Unable to lock backbuffer.");
    MakeCurrent();
    int bytes = m_bits == 32 ? 4 : 2;
    // Widening before the multiplication keeps the size from overflowing int.
    pixels.resize(static_cast<size_t>(m_width) * m_height * bytes);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
    const size_t count = static_cast<size_t>(m_width) * m_height;
    if (IsEs()) {
        // R,G,B,A bytes are the one read every OpenGL ES (and WebGL) driver gives.
        if (m_bits == 32) {
            glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            // Turns R,G,B,A bytes into B,G,R,A, the layout the desktop path reads directly, so
            // callers see one format under both APIs.
            SwapRedBlue(pixels.data(), count);
        } else {
            // The read needs 4 bytes a pixel while the result has 2, so it goes through a scratch
            // buffer: at 640x480 that is 1228800 bytes against 614400.
            m_readScratch.resize(count * 4);
            glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, m_readScratch.data());
            RgbaToR5G6B5(m_readScratch.data(), count, reinterpret_cast<uint16_t*>(pixels.data()));
        }
    } else if (m_bits == 32) {
        // Gives 32-bit words with red in bits 16 to 23 and blue in the lowest byte, matching
        // m_colorMasks.
        glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    } else {
        glReadPixels(0, 0, m_width, m_height, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels.data());
    }
    // Rebinds the read and draw sides together, so later drawing goes to the same target as before
    // the read.
    glBindFramebuffer(GL_FRAMEBUFFER, m_currentFramebuffer);
    if (glGetError() != GL_NO_ERROR) ThrowUserError("Unable to lock backbuffer.");
    pitch = m_width * bytes;
    return true;
}

int CGLDevice::UnlockBackBuffer() { return 0; }

// A null or dead texture, or one without a framebuffer, selects the back buffer instead of
// failing. The second parameter is ignored and the result is 0 in each case.
int CGLDevice::SetRenderTarget(CTexture* texture, int) {
    if (EndScene() != 0) LogPrint("Error While EndScene");
    // The pointer is checked against the live list before the cast, so a texture already deleted
    // is not touched.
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

int CGLDevice::SetVertexShaderConstant(int firstRegister, const float* data, int registerCount) {
    // There are 96 registers of four floats each. Starting at 90, a count of 6 fits exactly and 7
    // is rejected with nothing copied.
    if (!data || firstRegister < 0 || registerCount < 0 || firstRegister + registerCount > 96) return -1;
    std::memcpy(&m_shaderConstants[static_cast<size_t>(firstRegister) * 4], data, sizeof(float) * 4 * registerCount);
    m_constantsDirty = true;
    return 0;
}

void CGLDevice::ReleaseTexture(CTexture* texture) {
    if (!texture) return;
    // A second release of the same pointer ends here with a warning instead of a double delete.
    if (!IsLiveTexture(texture)) {
        LogPrint("Warning : Bad Texture pointer(0x%p) !!!", static_cast<void*>(texture));
        return;
    }
    MakeCurrent();
    ForgetTexture(texture);
    // Clears the stages that still point at the texture, as they would otherwise hold a dangling
    // pointer after the delete.
    for (TextureStageState& stage : m_state.stages)
        if (stage.texture == texture) {
            stage.texture = nullptr;
            m_stagesDirty = true;
        }
    delete texture;
}

CGLDevice::SharedTexture* CGLDevice::FindShared(uint16_t key) {
    auto found = m_sharedTextures.find(key);
    return found == m_sharedTextures.end() ? nullptr : &found->second;
}

// The first call for a key stores the record with one user, whatever count was passed in. Later
// calls only raise the count and ignore the record they are given.
void CGLDevice::AddSharedUser(uint16_t key, const SharedTexture& texture) {
    auto found = m_sharedTextures.find(key);
    if (found == m_sharedTextures.end()) {
        SharedTexture entry = texture;
        entry.users = 1;
        m_sharedTextures[key] = entry;
    } else {
        found->second.users++;
    }
}

// True means the last user has gone and the entry was erased. The GL objects are not deleted here,
// so the caller needs its own copy of their names. An unknown key gives false.
bool CGLDevice::ReleaseSharedUser(uint16_t key) {
    auto found = m_sharedTextures.find(key);
    if (found == m_sharedTextures.end()) return false;
    if (--found->second.users > 0) return false;
    m_sharedTextures.erase(found);
    return true;
}

// One depth buffer serves all cube sizes and only grows: after 256, a request for 128 reuses it,
// while 512 reallocates storage under the same name.
GLuint CGLDevice::GetCubeDepth(int size) {
    if (m_cubeDepth && m_cubeDepthSize >= size) return m_cubeDepth;
    if (!m_cubeDepth) glGenRenderbuffers(1, &m_cubeDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_cubeDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, size, size);
    if (glGetError() != GL_NO_ERROR) ThrowUserError("Cannot CubeMap DepthBuffer.");
    m_cubeDepthSize = size;
    return m_cubeDepth;
}

void CGLDevice::InvalidateBindings() {
    m_stagesDirty = true;
    // Called when GL bindings may have changed behind the device's back, so both the stage setup
    // and the remembered vertex arrays are given up.
    ForgetVertexArrays();
}

const VertexShaderProgram* CGLDevice::FindShaderProgram(int handle) const {
    // A handle is the program's position plus kShaderHandleBase. The range check below turns
    // foreign handles into null.
    const int index = handle - kShaderHandleBase;
    if (index < 0 || index >= static_cast<int>(m_shaderPrograms.size())) return nullptr;
    return &m_shaderPrograms[static_cast<size_t>(index)];
}

int CGLDevice::FindShaderHandle(const std::string& name) const {
    auto found = m_shaderNames.find(name);
    return found == m_shaderNames.end() ? 0 : found->second;
}

std::string CGLDevice::ShaderName(int handle) const {
    // The map runs from name to handle, so the reverse needs a scan. An unknown handle gives an
    // empty name.
    for (const auto& [name, known] : m_shaderNames)
        if (known == handle) return name;
    return std::string();
}

int CGLDevice::RegisterShaderProgram(const std::string& name, VertexShaderProgram program) {
    m_shaderPrograms.push_back(std::move(program));
    const int handle = kShaderHandleBase + static_cast<int>(m_shaderPrograms.size()) - 1;
    // Registering a name again points it at the new program; the older handle goes on finding the
    // older program.
    m_shaderNames[name] = handle;
    return handle;
}

float CGLDevice::GetTextureAnisotropy(CTexture* texture) {
    // 1.0 means no anisotropy, and it is the answer for whatever cannot be asked, such as a dead
    // texture or a driver without support.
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


// ---- render states OpenGL ES sets as desktop OpenGL does ----

int CGLDevice::SetTexture(int stage, CTexture* texture) {
    KYREL_RECORDED(SetTexture(stage, texture));
    if (!DeviceState::IsStage(stage)) return -1;
    // A texture this device did not make (or already deleted) draws as none.
    CTexture* glTexture = texture && IsLiveTexture(texture) ? texture : nullptr;
    // Setting the same texture again leaves the stages unmarked and saves applying them once more.
    if (m_state.stages[stage].texture != glTexture) {
        m_state.stages[stage].texture = glTexture;
        m_stagesDirty = true;
    }
    return 0;
}

// These setters make no GL call; they store the value and mark the stages. A bad stage gives -1,
// and an unchanged value returns 0 early.
#define KYREL_STAGE_STATE(Function, field, Type)                    \
    int CGLDevice::Function(int stage, Type value) {              \
        KYREL_RECORDED(Function(stage, value));                     \
        if (!DeviceState::IsStage(stage)) return -1;                \
        /* the stages are applied again only when one changes */   \
        if (m_state.stages[stage].field == value) return 0;         \
        m_state.stages[stage].field = value;                        \
        m_stagesDirty = true;                                       \
        return 0;                                                   \
    }
KYREL_STAGE_STATE(SetColorOp, colorOp, ColorOp)
KYREL_STAGE_STATE(SetColorArg1, colorArg1, ColorArg)
KYREL_STAGE_STATE(SetColorArg2, colorArg2, ColorArg)
KYREL_STAGE_STATE(SetAlphaOp, alphaOp, AlphaOp)
KYREL_STAGE_STATE(SetAlphaArg1, alphaArg1, AlphaArg)
KYREL_STAGE_STATE(SetAlphaArg2, alphaArg2, AlphaArg)
KYREL_STAGE_STATE(SetFiltering, filtering, bool)
#undef KYREL_STAGE_STATE

int CGLDevice::EnableEnvironmentMap(int stage, bool on) {
    KYREL_RECORDED(EnableEnvironmentMap(stage, on));
    if (!m_state.EnableEnvironmentMap(stage, on)) return -1;
    m_stagesDirty = true;
    return 0;
}

int CGLDevice::SetTextureAddress(int stage, int axis, TextureAddress mode) {
    KYREL_RECORDED(SetTextureAddress(stage, axis, mode));
    // The answer from m_state decides only whether the stages are marked; the caller gets 0 either
    // way.
    if (m_state.SetTextureAddress(stage, axis, mode)) m_stagesDirty = true;
    return 0;
}

// GL takes the function, reference and mask in one call and the three operations in another, so
// changing one value means sending the stored others again.
void CGLDevice::ApplyStencil() {
    if (!m_context) return;
    glStencilFunc(ToGLCompare(m_state.stencilFunc), m_state.stencilRef, static_cast<GLuint>(m_state.stencilMask));
    glStencilOp(ToGLStencilOp(m_state.stencilFail), ToGLStencilOp(m_state.stencilZFail),
                ToGLStencilOp(m_state.stencilPass));
}

int CGLDevice::EnableStencil(bool on) {
    KYREL_RECORDED(EnableStencil(on));
    m_state.stencil = on;
    if (on) glEnable(GL_STENCIL_TEST); else glDisable(GL_STENCIL_TEST);
    return 0;
}

// The assignment must come before ApplyStencil, which reads the values back from m_state.
#define KYREL_STENCIL_STATE(Function, assignment, Type) \
    int CGLDevice::Function(Type value) {             \
        KYREL_RECORDED(Function(value));                \
        assignment;                                     \
        ApplyStencil();                                 \
        return 0;                                       \
    }
KYREL_STENCIL_STATE(SetStencilFunc, m_state.stencilFunc = value, CompareFunc)
KYREL_STENCIL_STATE(SetStencilFail, m_state.stencilFail = value, StencilOp)
KYREL_STENCIL_STATE(SetStencilZFail, m_state.stencilZFail = value, StencilOp)
KYREL_STENCIL_STATE(SetStencilPass, m_state.stencilPass = value, StencilOp)
KYREL_STENCIL_STATE(SetStencilRef, m_state.stencilRef = value, int)
KYREL_STENCIL_STATE(SetStencilMask, m_state.stencilMask = value, int)
#undef KYREL_STENCIL_STATE

int CGLDevice::SetStencilWriteMask(int mask) {
    KYREL_RECORDED(SetStencilWriteMask(mask));
    m_state.stencilWriteMask = mask;
    // This mask limits which stencil bits are written; stencilMask is separate and limits which
    // bits are compared.
    glStencilMask(static_cast<GLuint>(mask));
    return 0;
}

int CGLDevice::BeginStateBlock() { return StartBlock() ? 0 : -1; }

int CGLDevice::FinishStateBlock() { return FinishBlock(); }

void CGLDevice::DeleteStateBlock(int handle) { DropBlock(handle); }

int CGLDevice::ApplyStateBlock(int handle) { return ReplayBlock(handle) ? 0 : -1; }

int CGLDevice::SetSrcBlend(BlendFactor factor) {
    KYREL_RECORDED(SetSrcBlend(factor));
    m_state.srcBlend = factor;
    // GL sets both factors in one call, so the other one is taken from m_state; SetDestBlend does
    // the same the other way round.
    glBlendFunc(ToGLBlend(factor), ToGLBlend(m_state.destBlend));
    return 0;
}

int CGLDevice::SetDestBlend(BlendFactor factor) {
    KYREL_RECORDED(SetDestBlend(factor));
    m_state.destBlend = factor;
    glBlendFunc(ToGLBlend(m_state.srcBlend), ToGLBlend(factor));
    return 0;
}

int CGLDevice::EnableAlphaBlend(bool on) {
    KYREL_RECORDED(EnableAlphaBlend(on));
    m_state.alphaBlend = on;
    if (on) glEnable(GL_BLEND); else glDisable(GL_BLEND);
    return 0;
}

int CGLDevice::SetTextureFactor(uint32_t color) {
    KYREL_RECORDED(SetTextureFactor(color));
    m_state.textureFactor = color;
    m_stagesDirty = true;
    return 0;
}

int CGLDevice::EnableFog(bool on) {
    KYREL_RECORDED(EnableFog(on));
    m_state.fog = on;
    // ApplyFog takes no arguments, so the new value has to be in m_state before the call; the two
    // fog setters below follow the same order.
    ApplyFog();
    return 0;
}

int CGLDevice::SetFogColor(float red, float green, float blue) {
    KYREL_RECORDED(SetFogColor(red, green, blue));
    m_state.fogColor = PackColor(red, green, blue);
    ApplyFog();
    return 0;
}

int CGLDevice::SetFog(FogMode mode, float start, float end, float density) {
    KYREL_RECORDED(SetFog(mode, start, end, density));
    m_state.SetFog(mode, start, end, density);
    ApplyFog();
    return 0;
}

int CGLDevice::EnableZBuffer(bool on) {
    KYREL_RECORDED(EnableZBuffer(on));
    m_state.zBuffer = on;
    // In GL, turning the depth test off also stops depth writes, whatever EnableZWrite has set.
    if (on) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
    return 0;
}

int CGLDevice::EnableZWrite(bool on) {
    KYREL_RECORDED(EnableZWrite(on));
    m_state.zWrite = on;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    return 0;
}

int CGLDevice::SetZFunc(CompareFunc func) {
    KYREL_RECORDED(SetZFunc(func));
    m_state.zFunc = func;
    glDepthFunc(ToGLCompare(func));
    return 0;
}

int CGLDevice::SetColorWriteMask(bool red, bool green, bool blue, bool alpha) {
    KYREL_RECORDED(SetColorWriteMask(red, green, blue, alpha));
    m_state.colorWrite[0] = red;
    m_state.colorWrite[1] = green;
    m_state.colorWrite[2] = blue;
    m_state.colorWrite[3] = alpha;
    glColorMask(red, green, blue, alpha);
    return 0;
}

int CGLDevice::SetCullMode(CullMode mode) {
    KYREL_RECORDED(SetCullMode(mode));
    m_state.cull = mode;
    if (mode == kCullNone) {
        // The front-face setting can stay as it is here, since it is set again whenever culling is
        // turned back on.
        glDisable(GL_CULL_FACE);
        return 0;
    }
    // Our targets are drawn mirrored in y, so a face clockwise on screen is counter-clockwise to GL.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Back faces are the ones removed, so naming GL_CW as the front removes faces GL sees as
    // counter-clockwise, which are the clockwise ones on screen.
    glFrontFace(mode == kCullClockwise ? GL_CW : GL_CCW);
    return 0;
}

int CGLDevice::EnableLighting(bool on) {
    KYREL_RECORDED(EnableLighting(on));
    // Lit drawing goes through a generated vertex program (ApplyVertexProgram), never GL's own lighting.
    m_state.lighting = on;
    return 0;
}

int CGLDevice::SetMaterial(const MaterialColors* material) {
    if (!material) return -1;
    if (RecordingBlock()) {
        // The caller's record may be gone by the time the block is applied.
        MaterialColors copy = *material;
        // The lambda holds its own copy of the colours and calls SetMaterial again on replay,
        // where the part below then stores them.
        KeepInBlock([=, this] { SetMaterial(&copy); });
        return 0;
    }
    m_state.material = *material;
    // The generated programs read the material as uniforms.
    m_programStateSerial++;
    return 0;
}

void CGLDevice::GetLight(int index, RenderLight* light) {
    // Leaves the caller's record untouched when the index is out of range or the light was never
    // set, so the caller should fill in defaults first.
    if (DeviceState::IsLight(index) && light && m_state.lights[index].set) *light = m_state.lights[index].light;
}

int CGLDevice::SetLight(int index, const RenderLight* light) {
    if (!DeviceState::IsLight(index) || !light) return -1;
    if (RecordingBlock()) {
        // Copied for the same reason as in SetMaterial: the pointer may not outlive the recording.
        RenderLight copy = *light;
        KeepInBlock([=, this] { SetLight(index, &copy); });
        return 0;
    }
    m_state.SetLight(index, *light);
    m_programStateSerial++;
    return 0;
}

bool CGLDevice::EnableLight(int index, bool on) {
    if (RecordingBlock()) {
        KeepInBlock([=, this] { EnableLight(index, on); });
        // While recording, the index is not checked and the answer is true; a bad index is refused
        // only on replay, where the result is dropped.
        return true;
    }
    if (!m_state.EnableLight(index, on)) return false;
    m_programStateSerial++;
    return true;
}

int CGLDevice::SetAmbient(float alpha, float red, float green, float blue) {
    KYREL_RECORDED(SetAmbient(alpha, red, green, blue));
    // Alpha comes first in the parameter list and is not used; only the three colour parts are
    // packed.
    m_state.ambient = PackColor(red, green, blue);
    m_programStateSerial++;
    return 0;
}
