// A render device that draws nothing and records what it is asked, for fast headless tests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/bitmap_font.h"
#include "render/device.h"
#include "render/texture.h"

// Arguments of differing types share one list because each is widened to double. That is exact for
// any int or uint32_t, since a double holds integers up to 2^53: the colour 0x00FF0000 is stored
// as 16711680.0.
struct RecordedCall {
    std::string name;
    std::vector<double> args;
    std::string text;  // file names, printed text
};

// The state a draw was made with: the device's state record and the three matrices.
struct RecordedState : DeviceState {
    // The braces value-initialise the matrices, so if Matrix16 is a plain array or aggregate, a
    // fresh record starts with zeros, not with an identity matrix.
    Matrix16 world{}, view{}, projection{};
};

// Vertices, indices and points are held by value, so a record stays valid after the caller reuses
// or frees the arrays it drew from.
struct RecordedDraw {
    PrimitiveType type = kTriangleList;
    std::vector<RenderVertex> vertices;
    std::vector<uint16_t> indices;
    // Kept apart from vertices because the element type differs.
    std::vector<PointVertex> points;
    int primitives = 0;
    // A full copy, not a pointer to the device's state, so later state changes leave earlier draws
    // as they were.
    RecordedState state;
};

class CRecordingDevice : public CRenderDevice {
public:
    CRecordingDevice();
    // Being an override, it proves the base destructor virtual, so deleting through a
    // CRenderDevice pointer also frees the logs and images held here.
    ~CRecordingDevice() override;

    bool Open(void* window, bool fullScreen, int width, int height, int bits) override;
    const char* GetDescription() override { return "Recording Module for KyrelNG Library"; }
    bool Clear(int flags) override;
    void SetClearColor(float red, float green, float blue, float alpha) override;
    int BeginScene() override;
    int EndScene() override;
    bool Present() override;
    void SetVSync(bool on) override;
    void SetWindowRect(int left, int top, int right, int bottom) override;
    void SetViewport(float x, float y, float width, float height) override;
    CVertexBuffer* CreateVertexBuffer() override;
    void DeleteVertexBuffer(CVertexBuffer* buffer) override;
    CTexture* CreateTexture() override;
    CSurface2D* CreateSurface2D() override;
    void DeleteSurface2D(CSurface2D* surface) override;
    CBitmapFont* CreateFont(const char* fileName) override;
    void DeleteFont(CBitmapFont* font) override;
    int SetTexture(int stage, CTexture* texture) override;
    int SetColorOp(int stage, ColorOp op) override;
    int SetColorArg1(int stage, ColorArg arg) override;
    int SetColorArg2(int stage, ColorArg arg) override;
    int SetAlphaOp(int stage, AlphaOp op) override;
    int SetAlphaArg1(int stage, AlphaArg arg) override;
    int SetAlphaArg2(int stage, AlphaArg arg) override;
    int EnableEnvironmentMap(int stage, bool on) override;
    int EnableStencil(bool on) override;
    int SetStencilFunc(CompareFunc func) override;
    int SetStencilZFail(StencilOp op) override;
    int SetStencilFail(StencilOp op) override;
    int SetStencilPass(StencilOp op) override;
    int SetStencilRef(int ref) override;
    int SetStencilMask(int mask) override;
    int SetStencilWriteMask(int mask) override;
    int BeginStateBlock() override;
    int ApplyStateBlock(int handle) override;
    void* LockBackBuffer(int* pitch) override;
    int UnlockBackBuffer() override;
    int SetSrcBlend(BlendFactor factor) override;
    int SetDestBlend(BlendFactor factor) override;
    int EnableAlphaBlend(bool on) override;
    int SetTextureFactor(uint32_t color) override;
    int EnableZBuffer(bool on) override;
    int EnableZWrite(bool on) override;
    int SetZFunc(CompareFunc func) override;
    int SetAlphaTest(bool on, int reference) override;
    int SetAlphaFunc(CompareFunc func) override;
    int SetColorWriteMask(bool red, bool green, bool blue, bool alpha) override;
    // Indices are 16 bits wide, so one call can address vertices 0 to 65535 at most.
    int DrawIndexed(PrimitiveType type, const std::vector<RenderVertex>& vertices,
                    const std::vector<uint16_t>& indices) override;
    // The pointer carries no length, so count must not exceed the number of vertices behind it.
    int Draw(PrimitiveType type, const RenderVertex* vertices, int count) override;
    int SetCullMode(CullMode mode) override;
    int SetShadeMode(ShadeMode mode) override;
    int SetFillMode(FillMode mode) override;
    int EnableLighting(bool on) override;
    int SetMaterial(const MaterialColors* material) override;
    int SetFiltering(int stage, bool on) override;
    int EnablePointSprites(bool on) override;
    int SetPointSize(float size, float minimumSize) override;
    int SetPointScale(float a, float b, float c) override;
    int EnableFog(bool on) override;
    int SetFogColor(float red, float green, float blue) override;
    int SetFog(FogMode mode, float start, float end, float density) override;
    bool IsPointVisible(const float* point) override;
    // One call for the whole batch; each flag as IsPointVisible would answer it.
    void ArePointsVisible(const float* points, uint8_t* flags, int count) override;
    // Default arguments follow the static type of the call: through a CRenderDevice pointer the
    // base's default applies, so keep the two the same.
    int SetRenderTarget(CTexture* texture, int unused = 0) override;
    void GetLight(int index, RenderLight* light) override;
    int SetLight(int index, const RenderLight* light) override;
    bool EnableLight(int index, bool on) override;
    int SetAmbient(float alpha, float red, float green, float blue) override;
    int LoadVertexShader(const char* fileName) override;
    int SetVertexShaderConstant(int firstRegister, const float* data, int registerCount) override;
    int SetVertexShader(int handle) override;
    int SetTextureAddress(int stage, int axis, TextureAddress mode) override;
    void ReleaseTexture(CTexture* texture) override;

    // What was asked so far.
    const std::vector<RecordedCall>& Calls() const { return m_calls; }
    // Refers to the live log, not a snapshot. Recording another draw may reallocate the vector and
    // ResetLog drops its entries, so copy any element that must outlast either.
    const std::vector<RecordedDraw>& Draws() const { return m_draws; }
    int CountCalls(const std::string& name) const;
    // Matrices actually handed on past the cache, per kind (projection, view, world).
    int CommittedMatrixCount(int kind) const { return m_committedMatrices[kind]; }
    uint32_t GetClearColor() const { return m_clearColor; }
    int GetTextureCount() const { return m_liveTextureCount; }
    // Forwards to the base class, which does the counting; no second tally is kept here that could
    // drift from it.
    int GetLiveStateBlockCount() const { return GetRecordedBlockCount(); }
    int GetShaderFileReads() const { return m_shaderFileReads; }
    const std::vector<float>& ShaderConstants() const { return m_shaderConstants; }
    // Forgets calls and draws (the state stays).
    void ResetLog();
    // Calls are recorded by default; benchmarks may switch the call log off (draws stay recorded).
    void SetRecordCalls(bool on) { m_recordCalls = on; }

    // Shared texture storage by 16-bit key (as the real module shares graphics memory).
    struct SharedImage {
        // Alpha sits in the top byte and blue in the lowest, so 0xFFFF0000 is opaque red.
        std::vector<uint32_t> pixels;  // A8R8G8B8
        int width = 0;
        int height = 0;
        // Separate from the shared_ptr's own count: copying the pointer raises use_count() but not
        // this number.
        int users = 0;
    };
    // Returns an owning pointer, so the image stays alive for the caller even if its map entry is
    // erased meanwhile.
    std::shared_ptr<SharedImage> FindImage(uint16_t key) const;
    void RegisterImage(uint16_t key, std::shared_ptr<SharedImage> image);
    void ReleaseImage(uint16_t key);

protected:
    void CommitMatrix(MatrixKind kind, const float* matrix) override;
    int FinishStateBlock() override;
    void DeleteStateBlock(int handle) override;

public:
    // Device-made objects (buffers, textures, fonts) log through these.
    void Record(const char* name, std::initializer_list<double> args, const std::string& text = std::string());
    // Taken by value so that a caller can move a filled record in and spare copying its vertex
    // arrays.
    void RecordDraw(RecordedDraw draw);

private:
    // What IsPointVisible answers for a point with nothing in front of it.
    bool LandsOnScreen(const float* point) const;

    std::vector<RecordedCall> m_calls;
    std::vector<RecordedDraw> m_draws;
    bool m_recordCalls = true;
    uint32_t m_clearColor = 0x00FF0000;
    // CommittedMatrixCount indexes this without a range check, so kind must be 0, 1 or 2, and a
    // further matrix kind needs a longer array.
    int m_committedMatrices[3] = {0, 0, 0};
    // Keys compare byte by byte, so two spellings of a name that differ only in case are separate
    // entries.
    std::map<std::string, int> m_shaders;
    int m_shaderFileReads = 0;
    std::vector<float> m_shaderConstants;
    std::vector<uint32_t> m_backBuffer;
    // Keys wrap at 16 bits: 65541 passed as a key becomes 5 and would meet whatever is stored
    // under 5.
    std::map<uint16_t, std::shared_ptr<SharedImage>> m_images;
    int m_liveTextureCount = 0;
    bool m_vsync = true;
};

// The recording device's font: records what it is asked to print.
class CRecordingFont : public CBitmapFont {
public:
    // The device is passed to the base and also kept under its own type, because Record is
    // declared in CRecordingDevice and is no override.
    CRecordingFont(CRecordingDevice* device, const char* fileName) : CBitmapFont(device, fileName), m_recorder(device) {
        // Set in the body because an inherited member cannot appear in the initialiser list. The
        // height is the same whatever fileName is.
        m_height = 16;
    }
    // The attribute lets GCC and Clang check arguments against the format. The implicit this
    // counts as parameter 1, which makes format the fifth and the variadic part the sixth; adding
    // or removing a parameter means changing both numbers.
    void Print(void* target, int x, int y, const char* format, ...) override __attribute__((format(printf, 5, 6)));

private:
    // Not owned: nothing in this class deletes it, so the device must outlive any use the font
    // makes of it.
    CRecordingDevice* m_recorder;
};
