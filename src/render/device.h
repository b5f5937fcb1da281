// The abstract render device every layer, modifier and scene draws through, with its shared behaviour.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/math/matrix.h"
#include "render/device_objects.h"
#include "render/device_state.h"
#include "render/device_types.h"

class CTexture;
class CBitmapFont;

// Enumeration records: the driver list owns drivers, a driver its devices, a device its modes.
struct CVideoMode {
    int width = 0;
    int height = 0;
    int bits = 0;
    int modeIndex = 0;
};

struct CDeviceInfo {
    std::string name;         // "HAL" or "REF"
    std::string description;  // same text
    int type = 0;             // 1 hardware, 2 reference
    std::vector<CVideoMode> modes;
};

struct CDriverInfo {
    std::string name;
    std::string description;
    int index = 0;
    std::vector<CDeviceInfo> devices;
};

class CRenderDevice {
public:
    CRenderDevice();

    // Slots in their fixed order.
    /* 0 */ virtual ~CRenderDevice();
    // window: an SDL_Window* or null for a headless device.
    /* 1 */ virtual bool Open(void* window, bool fullScreen, int width, int height, int bits) = 0;
    /* 2 */ virtual const char* GetDescription() = 0;
    /* 3 */ virtual int GetDriverCount();
    /* 4 */ virtual CDriverInfo* GetDriver(int index);
    /* 5 */ virtual void AddDriver(const CDriverInfo& driver);
    /* 6 */ virtual int SelectDriver(CDriverInfo* driver);
    /* 7 */ virtual int SelectDevice(CDeviceInfo* device);
    /* 8 */ virtual void SelectMode(CVideoMode* mode);
    /* 9 */ virtual void* GetReservedPointer();
    /* 10 */ virtual CDeviceInfo* GetSelectedDevice();
    /* 11 */ virtual CVideoMode* GetSelectedMode();
    /* 12 */ virtual bool Clear(int flags) = 0;
    /* 13 */ virtual void SetClearColor(float red, float green, float blue, float alpha) = 0;
    /* 14 */ virtual void SetClearTarget(bool on);
    /* 15 */ virtual int BeginScene() = 0;
    /* 16 */ virtual int EndScene() = 0;
    /* 17 */ virtual bool Present() = 0;
    /* 18 */ virtual void SetVSync(bool on) = 0;
    /* 19 */ virtual void SetWindowRect(int left, int top, int right, int bottom) = 0;
    /* 20 */ virtual void SetNearPlane(float nearPlane);
    /* 21 */ virtual void SetFarPlane(float farPlane);
    /* 22 */ virtual void SetFov(float fov);
    /* 23 */ virtual void SetRoll(float roll);
    /* 24 */ virtual void SetCameraPosition(const float* position);
    /* 25 */ virtual void SetCameraTarget(const float* target);
    /* 26 */ virtual void ApplyCamera();
    /* 27 */ virtual void SetOrtho(float width, float height, float nearPlane, float farPlane);
    /* 28 */ virtual void SetViewport(float x, float y, float width, float height) = 0;
    // 29-31 compare with the cached matrix and pass it on (CommitMatrix) only when it differs.
    /* 29 */ virtual void SetProjectionMatrix(const float* matrix);
    /* 30 */ virtual void SetViewMatrix(const float* matrix);
    /* 31 */ virtual void SetWorldMatrix(const float* matrix);
    /* 32 */ virtual CVertexBuffer* CreateVertexBuffer() = 0;
    /* 33 */ virtual void DeleteVertexBuffer(CVertexBuffer* buffer) = 0;
    /* 34 */ virtual CTexture* CreateTexture() = 0;
    /* 35 */ virtual CSurface2D* CreateSurface2D() = 0;
    /* 36 */ virtual void DeleteSurface2D(CSurface2D* surface) = 0;
    /* 37 */ virtual CBitmapFont* CreateFont(const char* fileName) = 0;
    /* 38 */ virtual void DeleteFont(CBitmapFont* font) = 0;
    /* 39 */ virtual int GetMaxTextureSize();
    /* 40 */ virtual int GetReadyFlag();
    /* 41 */ virtual void FlushDeferredReleases();
    /* 42 */ virtual int SetTexture(int stage, CTexture* texture) = 0;
    /* 43 */ virtual void ReservedCall43(int, int) {}
    /* 44 */ virtual int SetColorOp(int stage, ColorOp op) = 0;
    /* 45 */ virtual int SetColorArg1(int stage, ColorArg arg) = 0;
    /* 46 */ virtual int SetColorArg2(int stage, ColorArg arg) = 0;
    /* 47 */ virtual int SetAlphaOp(int stage, AlphaOp op) = 0;
    /* 48 */ virtual int SetAlphaArg1(int stage, AlphaArg arg) = 0;
    /* 49 */ virtual int SetAlphaArg2(int stage, AlphaArg arg) = 0;
    /* 50 */ virtual int EnableEnvironmentMap(int stage, bool on) = 0;
    /* 51 */ virtual void ReservedCall51(int) {}
    /* 52 */ virtual int EnableStencil(bool on) = 0;
    /* 53 */ virtual int SetStencilFunc(CompareFunc func) = 0;
    /* 54 */ virtual int SetStencilZFail(StencilOp op) = 0;
    /* 55 */ virtual int SetStencilFail(StencilOp op) = 0;
    /* 56 */ virtual int SetStencilPass(StencilOp op) = 0;
    /* 57 */ virtual int SetStencilRef(int ref) = 0;
    /* 58 */ virtual int SetStencilMask(int mask) = 0;
    /* 59 */ virtual int SetStencilWriteMask(int mask) = 0;
    /* 60 */ virtual int BeginStateBlock() = 0;
    // 61-64: the keyed sharing lives here; implementations record and delete the blocks.
    /* 61 */ virtual void EndStateBlock(int* handle, int key);
    /* 62 */ virtual int FindStateBlock(int key);
    /* 63 */ virtual int ApplyStateBlock(int handle) = 0;
    /* 64 */ virtual void ReleaseStateBlock(int handle);
    /* 65 */ virtual void* LockBackBuffer(int* pitch) = 0;
    /* 66 */ virtual int UnlockBackBuffer() = 0;
    /* 67 */ virtual int ReservedIdentity67(int value) { return value; }
    /* 68 */ virtual int SetSrcBlend(BlendFactor factor) = 0;
    /* 69 */ virtual int SetDestBlend(BlendFactor factor) = 0;
    /* 70 */ virtual int EnableAlphaBlend(bool on) = 0;
    /* 71 */ virtual int SetTextureFactor(uint32_t color) = 0;
    /* 72 */ virtual int EnableZBuffer(bool on) = 0;
    /* 73 */ virtual int EnableZWrite(bool on) = 0;
    /* 74 */ virtual int SetZFunc(CompareFunc func) = 0;
    /* 75 */ virtual int SetAlphaTest(bool on, int reference) = 0;
    /* 76 */ virtual int SetAlphaFunc(CompareFunc func) = 0;
    /* 77 */ virtual int SetColorWriteMask(bool red, bool green, bool blue, bool alpha) = 0;
    /* 78 */ virtual int DrawIndexed(PrimitiveType type, const std::vector<RenderVertex>& vertices,
                                     const std::vector<uint16_t>& indices) = 0;
    /* 79 */ virtual int Draw(PrimitiveType type, const RenderVertex* vertices, int count) = 0;
    /* 80 */ virtual int SetCullMode(CullMode mode) = 0;
    /* 81 */ virtual int SetShadeMode(ShadeMode mode) = 0;
    /* 82 */ virtual int SetFillMode(FillMode mode) = 0;
    // 83, 89, 91: implementations also update the state record (lighting, fog and its settings).
    /* 83 */ virtual int EnableLighting(bool on) = 0;
    /* 84 */ virtual int SetMaterial(const MaterialColors* material) = 0;
    /* 85 */ virtual int SetFiltering(int stage, bool on) = 0;
    /* 86 */ virtual int EnablePointSprites(bool on) = 0;
    /* 87 */ virtual int SetPointSize(float size, float minimumSize) = 0;
    /* 88 */ virtual int SetPointScale(float a, float b, float c) = 0;
    /* 89 */ virtual int EnableFog(bool on) = 0;
    /* 90 */ virtual int SetFogColor(float red, float green, float blue) = 0;
    /* 91 */ virtual int SetFog(FogMode mode, float start, float end, float density) = 0;
    /* 92 */ virtual bool IsPointVisible(const float* point) = 0;
    /* 93 */ virtual void ArePointsVisible(const float* points, uint8_t* flags, int count) {}
    /* 94 */ virtual int SetRenderTarget(CTexture* texture, int unused = 0) = 0;
    /* 95 */ virtual void ReservedCall95(int) {}
    /* 96 */ virtual void GetLight(int index, RenderLight* light) = 0;
    /* 97 */ virtual int SetLight(int index, const RenderLight* light) = 0;
    /* 98 */ virtual bool EnableLight(int index, bool on) = 0;
    /* 99 */ virtual int SetAmbient(float alpha, float red, float green, float blue) = 0;
    /* 100 */ virtual int LoadVertexShader(const char* fileName) = 0;
    /* 101 */ virtual int SetVertexShaderConstant(int firstRegister, const float* data, int registerCount) = 0;
    /* 102 */ virtual int SetVertexShader(int handle) = 0;
    /* 103 */ virtual int ReservedConstant103(int) { return 0; }
    /* 104 */ virtual void ReservedCall104(int, int, int) {}
    /* 105 */ virtual void ReservedCall105(int) {}
    /* 106 */ virtual int SetTextureAddress(int stage, int axis, TextureAddress mode) = 0;
    /* 107 */ virtual int ReservedConstant107(int, int) { return 2; }
    /* 108 */ virtual int ReservedConstant108() { return 1; }
    /* 109 */ virtual void ReleaseTexture(CTexture* texture) = 0;

    // Font cache: one font per file name, kept until shutdown.
    CBitmapFont* GetFont(const char* fileName);

    // Deferred texture release.
    void ReleaseTextureDeferred(CTexture* texture);
    void SetDeferredRelease(bool on, float interval);
    size_t GetDeferredReleaseCount() const { return m_deferredReleases.size(); }

    // The matrix stack overlay effects use around SetOrtho.
    void PushMatrices();
    int PopMatrices();

    // Textures driven by procedural effects, found by name (16-bit name key).
    void RegisterDynamicTexture(const char* name, CTexture* texture);
    CTexture* FindDynamicTexture(const char* name) const;
    void UnregisterDynamicTexture(const char* name);

    // Field access for the shell and the effects.
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBits() const { return m_bits; }
    int GetOpenedBits() const { return m_openedBits; }
    float GetAspect() const { return m_aspect; }
    float GetFov() const { return m_fov; }
    float GetRoll() const { return m_roll; }
    float GetNearPlane() const { return m_near; }
    float GetFarPlane() const { return m_far; }
    const float* GetCameraPosition() const { return m_cameraPosition; }
    const float* GetCameraTarget() const { return m_cameraTarget; }
    bool GetClearTarget() const { return m_clearTarget; }
    bool IsFogOn() const { return m_state.fog; }
    bool IsLightingOn() const { return m_state.lighting; }
    // The render state in force, as the calls so far left it.
    const DeviceState& GetState() const { return m_state; }
    bool IsHardware() const { return m_hardware; }
    bool IsSquareOnly() const { return m_squareOnly; }
    bool HasCubeMaps() const { return m_cubeMaps; }
    bool HasStencil() const { return m_stencil; }
    const uint32_t* GetColorMasks() const { return m_colorMasks; }
    // The back buffer's rows, as LockBackBuffer gives them, copied into `pixels` with their pitch; false
    // when it cannot be read. A module may read straight into `pixels` and spare the copy.
    virtual bool ReadBackBuffer(std::vector<uint8_t>& pixels, int& pitch);
    const Matrix16& GetCachedProjection() const { return m_projection; }
    const Matrix16& GetCachedView() const { return m_view; }
    const Matrix16& GetCachedWorld() const { return m_world; }
    const int* GetWindowRect() const { return m_windowRect; }
    void SetCompressTextures(bool on) { m_compressTextures = on; }
    bool GetCompressTextures() const { return m_compressTextures; }
    void SetLowQuality(bool on) { m_lowQuality = on; }
    bool GetLowQuality() const { return m_lowQuality; }
    // Linear filtering is anisotropic only when the user asks for it: it softens pictures drawn 1:1.
    void SetAnisotropic(bool on) { m_anisotropic = on; }
    bool GetAnisotropic() const { return m_anisotropic; }
    void SetOpenRefused(bool on) { m_openRefused = on; }
    CDriverInfo* GetSelectedDriver() { return m_selectedDriver; }

    // While on, the picture is not drawn: draws, clears, presents and read-backs are dropped while every
    // other call runs as usual, so effects advance exactly as when drawn (seeking plays frames this way).
    void SetDrawsDiscarded(bool on) { m_drawsDiscarded = on; }
    bool AreDrawsDiscarded() const { return m_drawsDiscarded; }

    // Packs float channels 0..1 as 0x00RRGGBB.
    static uint32_t PackColor(float red, float green, float blue);


protected:
    enum MatrixKind { kProjectionMatrix = 0, kViewMatrix = 1, kWorldMatrix = 2 };
    // Hands a changed matrix to the graphics API.
    virtual void CommitMatrix(MatrixKind kind, const float* matrix) = 0;
    // Ends the current state-block recording and answers its handle.
    virtual int FinishStateBlock() = 0;
    virtual void DeleteStateBlock(int handle) = 0;

    // Run at the start of BeginScene: at most one queued texture per interval.
    void RunDeferredReleaseStep();
    // Forgets a texture the device no longer owns (before it is deleted).
    void ForgetTexture(CTexture* texture) { m_liveTextures.erase(texture); }
    void TrackTexture(CTexture* texture) { m_liveTextures.insert(texture); }
    bool IsLiveTexture(CTexture* texture) const { return m_liveTextures.count(texture) != 0; }
    // Deletes every font of the cache through DeleteFont; the destructor of the implementation calls it.
    void ReleaseFonts();
    void ClearStateBlockTable() { m_stateBlocks.clear(); }
    // State blocks as every module records them: between BeginStateBlock and EndStateBlock a setter
    // changes nothing and is kept in the block (KYREL_RECORDED); applying the block calls the kept setters
    // again, so only the states it recorded change.
    bool RecordingBlock() const { return m_recordingBlock != nullptr; }
    void KeepInBlock(std::function<void()> call) { m_recordingBlock->push_back(std::move(call)); }
    // False when a block is already being recorded.
    bool StartBlock();
    int FinishBlock();
    bool ReplayBlock(int handle);
    void DropBlock(int handle) { m_recordedBlocks.erase(handle); }
    void DropAllBlocks();
    int GetRecordedBlockCount() const { return static_cast<int>(m_recordedBlocks.size()); }
    // SetViewport's arithmetic: percentages of the full viewport (all zero: the full viewport) into pixels,
    // and the aspect of the result.
    void PlaceViewport(float x, float y, float width, float height);
    // Where a point lands on the back buffer under the cached world, view and projection: pixel
    // position (y down) and depth. False when it lands at infinity (w = 0) or outside the buffer.
    bool ProjectToBackBuffer(const float* point, float* x, float* y, float* depth) const;

    CDriverInfo* m_selectedDriver = nullptr;
    CDeviceInfo* m_selectedDevice = nullptr;
    CVideoMode* m_selectedMode = nullptr;
    CVideoMode m_explicitMode;  // the record Open makes for an explicit size
    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;
    bool m_openRefused = false;
    float m_aspect = 0.0f;
    int m_fullViewport[4] = {0, 0, 0, 0};  // x, y, width, height in pixels, saved at open
    int m_viewport[4] = {0, 0, 0, 0};
    bool m_clearTarget = false;
    // Every module keeps the render state in this one record, by the same rules.
    DeviceState m_state;
    int m_windowRect[4] = {0, 0, 0, 0};
    float m_fov = 0.7f;
    float m_roll = 0.0f;
    float m_near = 0.0f;
    float m_far = 0.0f;
    float m_cameraPosition[4] = {0, 0, 0, 0};
    float m_cameraTarget[4] = {0, 0, 0, 0};
    int m_maxTextureWidth = 0;
    uint32_t m_colorMasks[3] = {0, 0, 0};
    int m_openedBits = 0;
    bool m_hardware = false;
    bool m_squareOnly = false;
    bool m_cubeMaps = false;
    bool m_compressTextures = false;
    bool m_stencil = false;
    bool m_lowQuality = false;
    bool m_anisotropic = false;
    bool m_deferredReleaseOn = false;
    float m_deferredReleaseInterval = 0.2f;
    float m_lastReleaseTime = 0.0f;
    int m_readyFlag = 0;
    Matrix16 m_projection{};
    Matrix16 m_view{};
    Matrix16 m_world{};
    bool m_drawsDiscarded = false;

private:
    void SetCachedMatrix(MatrixKind kind, const float* matrix);

    std::deque<CTexture*> m_deferredReleases;
    std::vector<CDriverInfo> m_drivers;
    std::map<std::string, CBitmapFont*> m_fonts;
    std::deque<Matrix16> m_matrixStack;
    std::map<uint16_t, CTexture*> m_dynamicTextures;
    struct HeldStateBlock {
        int handle;
        int count;
    };
    std::map<int, HeldStateBlock> m_stateBlocks;
    using RecordedCalls = std::vector<std::function<void()>>;
    std::unique_ptr<RecordedCalls> m_recordingBlock;
    std::map<int, std::unique_ptr<RecordedCalls>> m_recordedBlocks;
    int m_nextRecordedBlock = 1;
    std::set<CTexture*> m_liveTextures;
};

// While a state block records, a setter only keeps itself in the block.
#define KYREL_RECORDED(call)                                     \
    do {                                                         \
        if (RecordingBlock()) {                                  \
            KeepInBlock([=, this] { (void)(call); });            \
            return 0;                                            \
        }                                                        \
    } while (0)
