// The recording device: keeps the state and draws asked of it, and textures in memory.
#include "render/recording_device.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/log.h"
#include "base/name_key.h"
#include "render/pixel_convert.h"
#include "render/vertex_shader.h"

namespace {

// Stands in for a graphics device by keeping what it is asked to do. Setters change m_state and
// append to a call log, and draws store copies of their vertices together with a snapshot of state
// and matrices. Vertex buffers, surfaces and textures live in ordinary memory, and textures with
// the same key share one counted image. A vertex buffer sets its format on the device before it
// records a draw, so that the snapshot includes it.
class CRecordingVertexBuffer : public CVertexBuffer {
public:
    explicit CRecordingVertexBuffer(CRecordingDevice* device) : m_device(device) {}

    bool Create(bool writeOnly, int vertexCount, int indexCount, bool pointSprites) override {
        if (vertexCount <= 0) ThrowUserError("Unable to create VerteBuffer");
        // A buffer without indices still gets one, so the array is not empty and the index locks
        // have something to return.
        if (indexCount == 0) indexCount = 1;
        if (indexCount < 0) ThrowUserError("Unable to create IndexBuffer (%d)", indexCount);
        m_vertexCount = vertexCount;
        m_indexCount = indexCount;
        m_pointSprites = pointSprites;
        // The format follows the kind of vertex and is applied at each draw. SetVertexFormat can
        // replace it afterwards, but a new Create sets it back.
        m_format = pointSprites ? kPointVertexFormat : kRenderVertexFormat;
        // Left unfilled: a discarding lock is followed by a full write, and the other ways in fill it first.
        m_byteCount = static_cast<size_t>(vertexCount) * (pointSprites ? sizeof(PointVertex) : sizeof(RenderVertex));
        m_bytes.reset(new uint8_t[m_byteCount]);
        m_bytesDefined = false;
        // Indices may be written in part, so they read as zeros until a discarding lock is written whole.
        m_indices.reset(new uint16_t[static_cast<size_t>(indexCount)]);
        m_indicesDefined = false;
        return true;
    }
    void* LockDiscard() override {
        if (!m_bytes) ThrowUserError("Unable to lock VertexBuffer");
        // Marks the contents as defined without clearing them, so the caller must write the whole
        // buffer before anything reads it.
        m_bytesDefined = true;
        return m_bytes.get();
    }
    void* Lock() override {
        if (!m_bytes) ThrowUserError("Unable to lock VertexBuffer");
        return Bytes();
    }
    int Unlock() override { return 0; }
    int DrawRange(PrimitiveType type, int firstVertex, int vertexCount) override {
        // Point buffers hold another vertex layout, so they are refused here. With 100 vertices, a
        // draw of 20 from vertex 90 ends at 110 and returns -1, leaving no trace in the log.
        if (m_pointSprites || firstVertex < 0 || vertexCount < 0 || firstVertex + vertexCount > m_vertexCount) return -1;
        UseFormat();
        RecordedDraw draw;
        draw.type = type;
        const RenderVertex* vertices = reinterpret_cast<const RenderVertex*>(Bytes()) + firstVertex;
        // The vertices are copied, so a later lock cannot change a draw already recorded.
        draw.vertices.assign(vertices, vertices + vertexCount);
        draw.primitives = PrimitiveCount(type, vertexCount);
        m_device->Record("VB.DrawRange", {static_cast<double>(type), static_cast<double>(firstVertex),
                                          static_cast<double>(vertexCount)});
        m_device->RecordDraw(std::move(draw));
        return 0;
    }
    int DrawIndexed(int) override {
        if (m_pointSprites) return -1;
        UseFormat();
        RecordedDraw draw;
        draw.type = kTriangleList;
        const RenderVertex* vertices = reinterpret_cast<const RenderVertex*>(Bytes());
        draw.vertices.assign(vertices, vertices + m_vertexCount);
        const uint16_t* indices = Indices();
        draw.indices.assign(indices, indices + m_indexCount);
        // Whole triangles only: the single placeholder index of a buffer created without indices
        // counts as 0 primitives.
        draw.primitives = m_indexCount / 3;
        m_device->Record("VB.DrawIndexed", {static_cast<double>(m_indexCount)});
        m_device->RecordDraw(std::move(draw));
        return 0;
    }
    int DrawPoints(int count) override {
        if (!m_pointSprites) return -1;
        // A negative or too large count means the whole buffer.
        if (count < 0 || count > m_vertexCount) count = m_vertexCount;
        UseFormat();
        RecordedDraw draw;
        draw.type = kPointList;
        const PointVertex* points = reinterpret_cast<const PointVertex*>(Bytes());
        draw.points.assign(points, points + count);
        draw.primitives = count;
        m_device->Record("VB.DrawPoints", {static_cast<double>(count)});
        m_device->RecordDraw(std::move(draw));
        return 0;
    }
    void SetVertexFormat(uint32_t format) override { m_format = format; }
    // Goes through the device's setter, so a SetVertexShader entry comes ahead of the draw's own
    // entry in the log.
    void UseFormat() { m_device->SetVertexShader(static_cast<int>(m_format)); }
    uint16_t* LockIndices() override { return Indices(); }
    uint16_t* LockIndicesDiscard() override {
        // As with LockDiscard, the caller takes on writing each index; nothing is zeroed here or
        // later.
        m_indicesDefined = true;
        return m_indices.get();
    }
    int UnlockIndices() override { return 0; }
    int GetIndexCount() override { return m_indexCount; }

private:
    // The vertices, zeros until something is written.
    uint8_t* Bytes() {
        if (!m_bytes) return nullptr;
        // The fill runs once, at the first use that does not discard. Later locks keep what was
        // written, because the flag is set right after.
        if (!m_bytesDefined) std::memset(m_bytes.get(), 0, m_byteCount);
        m_bytesDefined = true;
        return m_bytes.get();
    }

    // The indices, zeros until something is written.
    uint16_t* Indices() {
        if (!m_indices) return nullptr;
        if (!m_indicesDefined) std::memset(m_indices.get(), 0, static_cast<size_t>(m_indexCount) * sizeof(uint16_t));
        m_indicesDefined = true;
        return m_indices.get();
    }

    CRecordingDevice* m_device;
    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_byteCount = 0;
    // False from Create until the first lock or draw. It decides whether Bytes still has to zero
    // the memory.
    bool m_bytesDefined = false;
    std::unique_ptr<uint16_t[]> m_indices;
    bool m_indicesDefined = false;
    uint32_t m_format = kRenderVertexFormat;
};

class CRecordingSurface : public CSurface2D {
public:
    bool Create(int width, int height, int, int) override {
        if (width <= 0 || height <= 0) ThrowUserError("Unable to create 2D Surface.");
        m_width = width;
        m_height = height;
        m_bits = 32;
        m_pixels.assign(static_cast<size_t>(width) * height, 0);
        return true;
    }
    void* Lock(int* pitch) override {
        // The pitch is in bytes, at 4 per pixel, although the pixels are stored as 32-bit words.
        if (pitch) *pitch = m_width * 4;
        return m_pixels.data();
    }
    int Unlock() override { return 0; }

private:
    std::vector<uint32_t> m_pixels;
};

}  // namespace

// Textures in memory, always A8R8G8B8, shared by key like the real module's.
class CRecordingTexture : public CTexture {
public:
    explicit CRecordingTexture(CRecordingDevice* device) : CTexture(device), m_recorder(device) {}
    ~CRecordingTexture() override {
        // Cube targets and unnamed targets are not registered, so they hold no share under a key
        // and must not give one back.
        if (m_registered) m_recorder->ReleaseImage(m_key);
    }

    bool CreateRenderTarget(int size, const char* name, int kind) override {
        // Kind 0 is a flat target and kind 1 a cube map. Others are refused, as are cubes on a
        // device without them.
        if (kind != 0 && kind != 1) return false;
        if (kind == 1 && !m_recorder->HasCubeMaps()) return false;
        m_name = name ? name : "";
        m_cube = kind == 1;
        if (!m_name.empty() && kind == 0) {
            m_key = NameKey(m_name);
            // A flat target whose name is already registered joins the existing image and takes
            // its width and height, not the size passed in.
            if (auto image = m_recorder->FindImage(m_key)) {
                Share(image);
                return true;
            }
        }
        auto image = std::make_shared<SharedImage>();
        image->width = image->height = size;
        // The six faces of a cube lie in one block: a size of 64 takes 64 * 64 * 6 = 24576 words.
        image->pixels.assign(static_cast<size_t>(size) * size * (m_cube ? 6 : 1), 0);
        m_image = image;
        m_width = m_height = size;
        m_bits = 32;
        if (!m_name.empty() && kind == 0) {
            m_recorder->RegisterImage(m_key, image);
            m_registered = true;
        }
        return true;
    }
    void* LockPixels(int* pitch) override {
        if (!m_image) return nullptr;
        if (pitch) *pitch = m_width * 4;
        return m_image->pixels.data();
    }
    void UnlockPixels() override {}
    void SetCubeFace(int face) override {
        if (!m_cube) ThrowUserError("Cannot set CubeMap level on standard texture.");
        m_recorder->Record("SetCubeFace", {static_cast<double>(face)});
    }
    bool Upload(const uint8_t* pixels, int width, int height, bool alpha, bool noDither) override {
        m_key = NameKey(GetKey());
        // The lookup comes before the pixels are examined, so a picture already registered can be
        // uploaded again with null pixels; the new ones are ignored.
        if (auto image = m_recorder->FindImage(m_key)) {
            Share(image);
            return true;
        }
        if (!pixels) return false;
        int newWidth = width, newHeight = height;
        if (!FitPowerOfTwo(newWidth, newHeight))
            LogPrint("PERFORMANCE Warning in file [%s] : Size SHOULD be a power of 2 (is %dx%d). Resizing to (%dx%d)",
                     m_name.c_str(), width, height, newWidth, newHeight);
        auto image = std::make_shared<SharedImage>();
        std::vector<uint32_t> argb = ToArgb(pixels, width, height, alpha);
        bool thirtyTwo = m_recorder->GetBits() != 16;
        // The shape of the fit depends on the depth. A 32-bit device keeps the pixels at their
        // scale and crops or pads them, while a 16-bit one stretches the picture over the new
        // size.
        image->pixels = thirtyTwo ? CopyTopLeft(argb, width, height, newWidth, newHeight)
                                  : ResampleTriangle(argb, width, height, newWidth, newHeight);
        image->width = newWidth;
        image->height = newHeight;
        m_image = image;
        m_width = newWidth;
        m_height = newHeight;
        m_bits = 32;
        m_recorder->RegisterImage(m_key, image);
        m_registered = true;
        return true;
    }
    bool IsRegistered() override { return m_recorder->FindImage(NameKey(GetKey())) != nullptr; }
    bool DitherTo16(uint8_t* pixels, bool redFirst) override {
        // The size comes from the texture, not from the caller, so it must be set first and the
        // buffer must hold that many three-byte pixels.
        if (!pixels || m_width <= 0 || m_height <= 0) return false;
        DitherBgrTo16(pixels, m_width, m_height, m_recorder->GetColorMasks(), redFirst);
        return true;
    }

private:
    using SharedImage = CRecordingDevice::SharedImage;
    void Share(const std::shared_ptr<SharedImage>& image) {
        m_image = image;
        m_width = image->width;
        m_height = image->height;
        m_bits = 32;
        // Registering the same image again adds this texture to its user count; the destructor
        // takes it off. m_key must already be set, as both callers do.
        m_recorder->RegisterImage(m_key, image);
        m_registered = true;
    }

    CRecordingDevice* m_recorder;
    // This reference keeps the pixels alive for the texture even after the device's map has
    // dropped the image.
    std::shared_ptr<SharedImage> m_image;
    uint16_t m_key = 0;
    bool m_registered = false;
    bool m_cube = false;
};

CRecordingDevice::CRecordingDevice() {
    CDriverInfo driver;
    driver.name = "recording";
    driver.description = "Recording device";
    driver.index = 0;
    CDeviceInfo device;
    device.name = device.description = "HAL";
    device.type = 1;
    // Lists three sizes at 16 bits and then the same three at 32, numbered in that order: 800x600
    // at 32 bits has index 4.
    for (int bits : {16, 32})
        for (auto size : {std::pair{640, 480}, std::pair{800, 600}, std::pair{1024, 768}})
            device.modes.push_back(CVideoMode{size.first, size.second, bits, static_cast<int>(device.modes.size())});
    driver.devices.push_back(device);
    AddDriver(driver);
    m_maxTextureWidth = 2048;
    m_cubeMaps = true;
    m_hardware = true;
}

CRecordingDevice::~CRecordingDevice() {
    // Done in the destructor's body, while this class's members still exist: the destructor of a
    // registered texture still needs the image map.
    FlushDeferredReleases();
    ReleaseFonts();
}

void CRecordingDevice::Record(const char* name, std::initializer_list<double> args, const std::string& text) {
    // Switches off the call log only. State changes and recorded draws go on without it.
    if (!m_recordCalls) return;
    m_calls.push_back(RecordedCall{name, std::vector<double>(args), text});
}

void CRecordingDevice::RecordDraw(RecordedDraw draw) {
    // Copies the plain device state into the base part of the snapshot. The three matrices are
    // kept outside m_state, so they are added one by one. Being copies, they do not follow later
    // changes.
    static_cast<DeviceState&>(draw.state) = m_state;
    draw.state.world = m_world;
    draw.state.view = m_view;
    draw.state.projection = m_projection;
    m_draws.push_back(std::move(draw));
}

int CRecordingDevice::CountCalls(const std::string& name) const {
    int count = 0;
    for (const RecordedCall& call : m_calls) count += call.name == name;
    return count;
}

void CRecordingDevice::ResetLog() {
    // Clears both logs but leaves the device state and the counters, so a new measurement starts
    // from the current settings.
    m_calls.clear();
    m_draws.clear();
}

bool CRecordingDevice::Open(void* window, bool fullScreen, int width, int height, int bits) {
    if (m_openRefused) return false;
    if (width != 0) {
        // A width other than 0 means an explicit mode. It is kept in a member because SelectMode
        // receives its address, which must outlive this call.
        m_explicitMode = CVideoMode{width, height, bits, 0};
        SelectMode(&m_explicitMode);
    } else {
        // A width of 0 asks for the mode selected earlier, which replaces the height and depth
        // passed in as well.
        if (!m_selectedMode) ThrowUserError("No video mode selected.");
        width = m_selectedMode->width;
        height = m_selectedMode->height;
        bits = m_selectedMode->bits;
    }
    m_width = width;
    m_height = height;
    // Depths other than 16 are treated as 32, so a request for 24 opens as 32.
    m_bits = bits == 16 ? 16 : 32;
    m_openedBits = m_bits;
    // The masks must match the depth: DitherTo16 passes them on, and the green one, 0x07E0 here,
    // selects 5-6-5 packing.
    if (m_bits == 16) {
        m_colorMasks[0] = 0xF800;
        m_colorMasks[1] = 0x07E0;
        m_colorMasks[2] = 0x001F;
    } else {
        m_colorMasks[0] = 0x00FF0000;
        m_colorMasks[1] = 0x0000FF00;
        m_colorMasks[2] = 0x000000FF;
    }
    // Height over width, not the other way round: 640x480 gives 0.75.
    m_aspect = static_cast<float>(height) / static_cast<float>(width);
    m_fullViewport[0] = m_fullViewport[1] = 0;
    m_fullViewport[2] = width;
    m_fullViewport[3] = height;
    std::memcpy(m_viewport, m_fullViewport, sizeof(m_viewport));
    m_readyFlag = 1;
    m_state.ResetForOpen(m_hardware);
    Record("Open", {static_cast<double>(width), static_cast<double>(height), static_cast<double>(m_bits),
                    fullScreen ? 1.0 : 0.0});
    LogPrint("Vertex primitive size : %d Bytes.", static_cast<int>(sizeof(RenderVertex)));
    return true;
}

bool CRecordingDevice::Clear(int flags) {
    bool insideScene = flags & kClearInsideScene;
    // While draws are discarded the call succeeds without a log entry and without ending the
    // scene.
    if (m_drawsDiscarded) return true;
    // A clear inside a scene closes and reopens it, so the log reads EndScene, Clear, BeginScene.
    // The reopening also runs a deferred release step.
    if (insideScene) EndScene();
    Record("Clear", {static_cast<double>(flags)});
    if (insideScene) BeginScene();
    return true;
}

void CRecordingDevice::SetClearColor(float red, float green, float blue, float alpha) {
    // The alpha value is only logged. LockBackBuffer sets the alpha bits itself when it uses this
    // colour.
    m_clearColor = PackColor(red, green, blue);
    Record("SetClearColor", {red, green, blue, alpha});
}

int CRecordingDevice::BeginScene() {
    // Deferred releases advance by one step per scene begun, including the scenes reopened by
    // Clear and SetRenderTarget.
    RunDeferredReleaseStep();
    Record("BeginScene", {});
    return 0;
}

int CRecordingDevice::EndScene() {
    Record("EndScene", {});
    return 0;
}

bool CRecordingDevice::Present() {
    if (m_drawsDiscarded) return true;
    Record("Present", {});
    return true;
}

void CRecordingDevice::SetVSync(bool on) {
    m_vsync = on;
    Record("SetVSync", {on ? 1.0 : 0.0});
}

void CRecordingDevice::SetWindowRect(int left, int top, int right, int bottom) {
    m_windowRect[0] = left;
    m_windowRect[1] = top;
    m_windowRect[2] = right;
    m_windowRect[3] = bottom;
    Record("SetWindowRect", {static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                             static_cast<double>(bottom)});
}

void CRecordingDevice::SetViewport(float x, float y, float width, float height) {
    PlaceViewport(x, y, width, height);
    Record("SetViewport", {x, y, width, height});
}

void CRecordingDevice::CommitMatrix(MatrixKind kind, const float* matrix) {
    // Counted even when the call log is off, so the number of commits per matrix kind can be
    // checked without it.
    m_committedMatrices[kind]++;
    // Indexed by the matrix kind, so the order must follow the enumeration's values: projection,
    // view, world.
    static const char* const kNames[] = {"SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"};
    if (m_recordCalls) {
        // Built by hand because Record takes an initializer list, which cannot be made from a
        // pointer to 16 floats.
        RecordedCall call{kNames[kind], std::vector<double>(matrix, matrix + 16), std::string()};
        m_calls.push_back(std::move(call));
    }
}

CVertexBuffer* CRecordingDevice::CreateVertexBuffer() {
    Record("CreateVertexBuffer", {});
    return new CRecordingVertexBuffer(this);
}

void CRecordingDevice::DeleteVertexBuffer(CVertexBuffer* buffer) { delete buffer; }

CTexture* CRecordingDevice::CreateTexture() {
    auto* texture = new CRecordingTexture(this);
    // ReleaseTexture deletes only textures it finds tracked, so a texture must be tracked before
    // it is handed out.
    TrackTexture(texture);
    m_liveTextureCount++;
    Record("CreateTexture", {});
    return texture;
}

CSurface2D* CRecordingDevice::CreateSurface2D() { return new CRecordingSurface(); }
void CRecordingDevice::DeleteSurface2D(CSurface2D* surface) { delete surface; }

CBitmapFont* CRecordingDevice::CreateFont(const char* fileName) {
    Record("CreateFont", {}, fileName ? fileName : "");
    return new CRecordingFont(this, fileName);
}

void CRecordingDevice::DeleteFont(CBitmapFont* font) { delete font; }

void CRecordingFont::Print(void* target, int x, int y, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text longer than 1023 characters is cut to fit the buffer, and the log receives the cut
    // text.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_recorder->Record("Print", {static_cast<double>(x), static_cast<double>(y)}, text);
}

int CRecordingDevice::SetTexture(int stage, CTexture* texture) {
    KYREL_RECORDED(SetTexture(stage, texture));
    // A stage out of range changes no state, yet the call is still logged and returns 0. The
    // setters generated below behave the same way.
    if (DeviceState::IsStage(stage)) m_state.stages[stage].texture = texture;
    Record("SetTexture", {static_cast<double>(stage)}, texture ? texture->GetName() : std::string());
    return 0;
}

#define KYREL_STAGE_SETTER(Function, field, Type)                                   \
    int CRecordingDevice::Function(int stage, Type value) {                         \
        KYREL_RECORDED(Function(stage, value));                                     \
        if (DeviceState::IsStage(stage)) m_state.stages[stage].field = value;      \
        Record(#Function, {static_cast<double>(stage), static_cast<double>(value)}); \
        return 0;                                                                   \
    }
// The log name of a generated setter is its function name, so renaming one also changes what
// CountCalls must be asked for.
KYREL_STAGE_SETTER(SetColorOp, colorOp, ColorOp)
KYREL_STAGE_SETTER(SetColorArg1, colorArg1, ColorArg)
KYREL_STAGE_SETTER(SetColorArg2, colorArg2, ColorArg)
KYREL_STAGE_SETTER(SetAlphaOp, alphaOp, AlphaOp)
KYREL_STAGE_SETTER(SetAlphaArg1, alphaArg1, AlphaArg)
KYREL_STAGE_SETTER(SetAlphaArg2, alphaArg2, AlphaArg)
KYREL_STAGE_SETTER(SetFiltering, filtering, bool)
#undef KYREL_STAGE_SETTER

#define KYREL_STATE_SETTER(Function, field, Type)              \
    int CRecordingDevice::Function(Type value) {               \
        KYREL_RECORDED(Function(value));                       \
        m_state.field = value;                                 \
        Record(#Function, {static_cast<double>(value)});       \
        return 0;                                              \
    }
KYREL_STATE_SETTER(EnableStencil, stencil, bool)
KYREL_STATE_SETTER(SetStencilFunc, stencilFunc, CompareFunc)
KYREL_STATE_SETTER(SetStencilZFail, stencilZFail, StencilOp)
KYREL_STATE_SETTER(SetStencilFail, stencilFail, StencilOp)
KYREL_STATE_SETTER(SetStencilPass, stencilPass, StencilOp)
KYREL_STATE_SETTER(SetStencilRef, stencilRef, int)
KYREL_STATE_SETTER(SetStencilMask, stencilMask, int)
KYREL_STATE_SETTER(SetStencilWriteMask, stencilWriteMask, int)
KYREL_STATE_SETTER(SetSrcBlend, srcBlend, BlendFactor)
KYREL_STATE_SETTER(SetDestBlend, destBlend, BlendFactor)
KYREL_STATE_SETTER(EnableAlphaBlend, alphaBlend, bool)
KYREL_STATE_SETTER(SetTextureFactor, textureFactor, uint32_t)
KYREL_STATE_SETTER(EnableZBuffer, zBuffer, bool)
KYREL_STATE_SETTER(EnableZWrite, zWrite, bool)
KYREL_STATE_SETTER(SetZFunc, zFunc, CompareFunc)
KYREL_STATE_SETTER(SetAlphaFunc, alphaFunc, CompareFunc)
KYREL_STATE_SETTER(SetCullMode, cull, CullMode)
KYREL_STATE_SETTER(SetShadeMode, shade, ShadeMode)
KYREL_STATE_SETTER(SetFillMode, fill, FillMode)
KYREL_STATE_SETTER(EnablePointSprites, pointSprites, bool)
#undef KYREL_STATE_SETTER

int CRecordingDevice::EnableEnvironmentMap(int stage, bool on) {
    KYREL_RECORDED(EnableEnvironmentMap(stage, on));
    m_state.EnableEnvironmentMap(stage, on);
    Record("EnableEnvironmentMap", {static_cast<double>(stage), on ? 1.0 : 0.0});
    return 0;
}

int CRecordingDevice::BeginStateBlock() {
    Record("BeginStateBlock", {});
    return StartBlock() ? 0 : -1;
}

int CRecordingDevice::FinishStateBlock() {
    int handle = FinishBlock();
    // Logged after the block is finished, as the entry carries its handle. The name in the log is
    // EndStateBlock, not that of this method.
    Record("EndStateBlock", {static_cast<double>(handle)});
    return handle;
}

void CRecordingDevice::DeleteStateBlock(int handle) {
    DropBlock(handle);
    Record("DeleteStateBlock", {static_cast<double>(handle)});
}

int CRecordingDevice::ApplyStateBlock(int handle) {
    // Logged before the replay, so the entries of the replayed setters follow it.
    Record("ApplyStateBlock", {static_cast<double>(handle)});
    return ReplayBlock(handle) ? 0 : -1;
}

void* CRecordingDevice::LockBackBuffer(int* pitch) {
    if (m_width <= 0 || m_height <= 0) ThrowUserError("Unable to lock backbuffer.");
    // Each lock refills the buffer with the clear colour at full alpha. Recorded draws do not show
    // up in it, and what was written under an earlier lock is gone.
    m_backBuffer.assign(static_cast<size_t>(m_width) * m_height, m_clearColor | 0xFF000000u);
    if (pitch) *pitch = m_width * 4;
    Record("LockBackBuffer", {});
    return m_backBuffer.data();
}

int CRecordingDevice::UnlockBackBuffer() {
    Record("UnlockBackBuffer", {});
    return 0;
}

int CRecordingDevice::SetAlphaTest(bool on, int reference) {
    KYREL_RECORDED(SetAlphaTest(on, reference));
    m_state.SetAlphaTest(on, reference);
    Record("SetAlphaTest", {on ? 1.0 : 0.0, static_cast<double>(reference)});
    return 0;
}

int CRecordingDevice::SetColorWriteMask(bool red, bool green, bool blue, bool alpha) {
    KYREL_RECORDED(SetColorWriteMask(red, green, blue, alpha));
    // The order red, green, blue, alpha is fixed by position in the array.
    m_state.colorWrite[0] = red;
    m_state.colorWrite[1] = green;
    m_state.colorWrite[2] = blue;
    m_state.colorWrite[3] = alpha;
    Record("SetColorWriteMask", {red ? 1.0 : 0.0, green ? 1.0 : 0.0, blue ? 1.0 : 0.0, alpha ? 1.0 : 0.0});
    return 0;
}

int CRecordingDevice::DrawIndexed(PrimitiveType type, const std::vector<RenderVertex>& vertices,
                                  const std::vector<uint16_t>& indices) {
    for (uint16_t index : indices)
        if (index >= vertices.size()) return -1;
    if (m_drawsDiscarded) return 0;
    // Written straight to the state, before the snapshot, so this change of format gets no
    // SetVertexShader entry in the log.
    m_state.vertexShader = static_cast<int>(kRenderVertexFormat);
    RecordedDraw draw;
    draw.type = type;
    draw.vertices = vertices;
    draw.indices = indices;
    draw.primitives = PrimitiveCount(type, static_cast<int>(indices.size()));
    Record("DrawIndexed", {static_cast<double>(type), static_cast<double>(vertices.size()),
                           static_cast<double>(indices.size())});
    RecordDraw(std::move(draw));
    return 0;
}

int CRecordingDevice::Draw(PrimitiveType type, const RenderVertex* vertices, int count) {
    // Null vertices or an empty count fail with -1. This is checked before the discard test, so
    // the result does not depend on it.
    if (!vertices || count <= 0) return -1;
    if (m_drawsDiscarded) return 0;
    // Drawing from caller memory always uses the fixed-function RenderVertex format.
    m_state.vertexShader = static_cast<int>(kRenderVertexFormat);
    RecordedDraw draw;
    draw.type = type;
    draw.vertices.assign(vertices, vertices + count);
    draw.primitives = PrimitiveCount(type, count);
    Record("Draw", {static_cast<double>(type), static_cast<double>(count)});
    RecordDraw(std::move(draw));
    return 0;
}

int CRecordingDevice::EnableLighting(bool on) {
    KYREL_RECORDED(EnableLighting(on));
    m_state.lighting = on;
    Record("EnableLighting", {on ? 1.0 : 0.0});
    return 0;
}

int CRecordingDevice::SetMaterial(const MaterialColors* material) {
    if (material && RecordingBlock()) {
        // The caller's record may be gone by the time the block is applied.
        MaterialColors copy = *material;
        // The closure owns its copy of the colours. Nothing is stored in the state or logged until
        // the block is applied and calls this method again.
        KeepInBlock([=, this] { SetMaterial(&copy); });
        return 0;
    }
    // A null material leaves the current one in place, but the call is logged all the same.
    if (material) m_state.material = *material;
    Record("SetMaterial", {});
    return 0;
}

int CRecordingDevice::SetPointSize(float size, float minimumSize) {
    KYREL_RECORDED(SetPointSize(size, minimumSize));
    m_state.pointSize = size;
    m_state.pointSizeMin = minimumSize;
    Record("SetPointSize", {size, minimumSize});
    return 0;
}

int CRecordingDevice::SetPointScale(float a, float b, float c) {
    KYREL_RECORDED(SetPointScale(a, b, c));
    m_state.pointScale[0] = a;
    m_state.pointScale[1] = b;
    m_state.pointScale[2] = c;
    Record("SetPointScale", {a, b, c});
    return 0;
}

int CRecordingDevice::EnableFog(bool on) {
    KYREL_RECORDED(EnableFog(on));
    m_state.fog = on;
    Record("EnableFog", {on ? 1.0 : 0.0});
    return 0;
}

int CRecordingDevice::SetFogColor(float red, float green, float blue) {
    KYREL_RECORDED(SetFogColor(red, green, blue));
    m_state.fogColor = PackColor(red, green, blue);
    Record("SetFogColor", {red, green, blue});
    return 0;
}

int CRecordingDevice::SetFog(FogMode mode, float start, float end, float density) {
    KYREL_RECORDED(SetFog(mode, start, end, density));
    m_state.SetFog(mode, start, end, density);
    Record("SetFog", {static_cast<double>(mode), start, end, density});
    return 0;
}

bool CRecordingDevice::IsPointVisible(const float* point) {
    Record("IsPointVisible", {point[0], point[1], point[2]});
    // Tests through LandsOnScreen, which logs nothing, so a query makes one entry whether it
    // covers one point or many.
    return LandsOnScreen(point);
}

bool CRecordingDevice::LandsOnScreen(const float* point) const {
    float x, y, depth;
    // The real modules draw a pre-transformed point there, which only depths 0 to 1 keep: a point
    // behind the eye lands on the buffer mirrored, and is never drawn.
    return ProjectToBackBuffer(point, &x, &y, &depth) && depth >= 0.0f && depth <= 1.0f;
}

void CRecordingDevice::ArePointsVisible(const float* points, uint8_t* flags, int count) {
    Record("ArePointsVisible", {static_cast<double>(count)});
    // Points are packed as three floats, so point 2 starts at float 6. Each gets one flag byte, 1
    // or 0, and the caller provides both arrays for the full count.
    for (int i = 0; i < count; ++i) flags[i] = LandsOnScreen(points + 3 * i) ? 1 : 0;
}

int CRecordingDevice::SetRenderTarget(CTexture* texture, int) {
    // The target changes between two scenes: the log reads EndScene, SetRenderTarget, BeginScene.
    // A null texture is stored as such and logged with an empty name.
    EndScene();
    m_state.renderTarget = texture;
    Record("SetRenderTarget", {}, texture ? texture->GetName() : std::string());
    BeginScene();
    return 0;
}

void CRecordingDevice::GetLight(int index, RenderLight* light) {
    // For a bad index or a light not yet set, the caller's record stays untouched, so it should be
    // initialised beforehand.
    if (DeviceState::IsLight(index) && light && m_state.lights[index].set) *light = m_state.lights[index].light;
}

int CRecordingDevice::SetLight(int index, const RenderLight* light) {
    if (light && RecordingBlock()) {
        // The light is copied for the same reason as in SetMaterial: the caller's record need not
        // live until the block is applied.
        RenderLight copy = *light;
        KeepInBlock([=, this] { SetLight(index, &copy); });
        return 0;
    }
    if (light) m_state.SetLight(index, *light);
    Record("SetLight", {static_cast<double>(index)});
    return 0;
}

bool CRecordingDevice::EnableLight(int index, bool on) {
    // While a block is being recorded the call is only stored. It returns true at once, before the
    // light has changed.
    if (RecordingBlock()) {
        KeepInBlock([=, this] { EnableLight(index, on); });
        return true;
    }
    m_state.EnableLight(index, on);
    Record("EnableLight", {static_cast<double>(index), on ? 1.0 : 0.0});
    return true;
}


int CRecordingDevice::SetAmbient(float alpha, float red, float green, float blue) {
    KYREL_RECORDED(SetAmbient(alpha, red, green, blue));
    // Alpha is not part of the stored colour; it appears only in the log entry.
    m_state.ambient = PackColor(red, green, blue);
    Record("SetAmbient", {alpha, red, green, blue});
    return 0;
}

int CRecordingDevice::LoadVertexShader(const char* fileName) {
    std::string name = fileName ? fileName : "";
    auto found = m_shaders.find(name);
    // A name loaded before returns its old handle, without a second file read or log entry. A null
    // name is treated as an empty one.
    if (found != m_shaders.end()) return found->second;
    // The file is loaded before anything is stored, so if this throws, the name stays unknown and
    // the next call tries again.
    LoadVertexShaderFile(name.c_str());
    m_shaderFileReads++;
    // Handles count up from 1: the first shader gets 1 and the second 2, so 0 is not given out.
    int handle = static_cast<int>(m_shaders.size()) + 1;
    m_shaders[name] = handle;
    Record("LoadVertexShader", {static_cast<double>(handle)}, name);
    return handle;
}

int CRecordingDevice::SetVertexShaderConstant(int firstRegister, const float* data, int registerCount) {
    if (firstRegister < 0 || registerCount < 0 || !data) return -1;
    size_t end = static_cast<size_t>(firstRegister + registerCount) * 4;
    // A register is four floats. Setting 4 registers from register 10 needs 56 floats and writes
    // floats 40 to 55; any gap before them is filled with zeros. Existing constants beyond the end
    // are kept.
    if (m_shaderConstants.size() < end) m_shaderConstants.resize(end, 0.0f);
    std::memcpy(&m_shaderConstants[static_cast<size_t>(firstRegister) * 4], data, sizeof(float) * 4 * registerCount);
    Record("SetVertexShaderConstant", {static_cast<double>(firstRegister), static_cast<double>(registerCount)});
    return 0;
}

int CRecordingDevice::SetVertexShader(int handle) {
    KYREL_RECORDED(SetVertexShader(handle));
    m_state.vertexShader = handle;
    Record("SetVertexShader", {static_cast<double>(handle)});
    return 0;
}

int CRecordingDevice::SetTextureAddress(int stage, int axis, TextureAddress mode) {
    KYREL_RECORDED(SetTextureAddress(stage, axis, mode));
    m_state.SetTextureAddress(stage, axis, mode);
    Record("SetTextureAddress", {static_cast<double>(stage), static_cast<double>(axis), static_cast<double>(mode)});
    return 0;
}

void CRecordingDevice::ReleaseTexture(CTexture* texture) {
    if (!texture) return;
    // A pointer not in the tracked set, such as one already released, is logged and left alone.
    // Only its address is used, as the object may no longer exist.
    if (!IsLiveTexture(texture)) {
        LogPrint("Warning : Bad Texture pointer(0x%p) !!!", static_cast<void*>(texture));
        return;
    }
    ForgetTexture(texture);
    m_liveTextureCount--;
    // The name is read while the texture still exists, before the delete below. That delete gives
    // back the texture's share of its image.
    Record("ReleaseTexture", {}, texture->GetName());
    delete texture;
}

std::shared_ptr<CRecordingDevice::SharedImage> CRecordingDevice::FindImage(uint16_t key) const {
    auto found = m_images.find(key);
    return found == m_images.end() ? nullptr : found->second;
}

void CRecordingDevice::RegisterImage(uint16_t key, std::shared_ptr<SharedImage> image) {
    // Counts textures, not references. The map holds a reference of its own, so the shared
    // pointer's count would not reach zero while the entry exists.
    image->users++;
    m_images[key] = std::move(image);
}

void CRecordingDevice::ReleaseImage(uint16_t key) {
    auto found = m_images.find(key);
    if (found == m_images.end()) return;
    // With two textures on one image, the first release leaves the count at 1 and the entry in
    // place. The second brings it to 0 and removes the entry, so the next upload under this key
    // builds a new image.
    if (--found->second->users <= 0) m_images.erase(found);
}
