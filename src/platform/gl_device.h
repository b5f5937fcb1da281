// What the two OpenGL render modules share, whatever pipeline draws: enumeration, the context, the back
// buffer and render targets, the textures' shared storage, state blocks, read-back and presentation,
// and the render states OpenGL ES 3.0 sets the same way as desktop OpenGL.
#pragma once

#include "platform/gl_api.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl_context.h"
#include "render/device.h"
#include "render/vertex_shader.h"

class CGLDevice : public CRenderDevice {
public:
    ~CGLDevice() override;

    bool Open(void* window, bool fullScreen, int width, int height, int bits) override;
    int SelectDriver(CDriverInfo* driver) override;
    int SelectDevice(CDeviceInfo* device) override;
    void SelectMode(CVideoMode* mode) override;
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
    int SetFiltering(int stage, bool on) override;
    int EnableEnvironmentMap(int stage, bool on) override;
    int SetTextureAddress(int stage, int axis, TextureAddress mode) override;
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
    bool ReadBackBuffer(std::vector<uint8_t>& pixels, int& pitch) override;
    int SetSrcBlend(BlendFactor factor) override;
    int SetDestBlend(BlendFactor factor) override;
    int EnableAlphaBlend(bool on) override;
    int SetTextureFactor(uint32_t color) override;
    int EnableFog(bool on) override;
    int SetFogColor(float red, float green, float blue) override;
    int SetFog(FogMode mode, float start, float end, float density) override;
    int EnableZBuffer(bool on) override;
    int EnableZWrite(bool on) override;
    int SetZFunc(CompareFunc func) override;
    int SetColorWriteMask(bool red, bool green, bool blue, bool alpha) override;
    int SetCullMode(CullMode mode) override;
    int EnableLighting(bool on) override;
    int SetMaterial(const MaterialColors* material) override;
    int SetRenderTarget(CTexture* texture, int unused = 0) override;
    void GetLight(int index, RenderLight* light) override;
    int SetLight(int index, const RenderLight* light) override;
    bool EnableLight(int index, bool on) override;
    int SetAmbient(float alpha, float red, float green, float blue) override;
    int SetVertexShaderConstant(int firstRegister, const float* data, int registerCount) override;
    void ReleaseTexture(CTexture* texture) override;

    // Module-internal services for the device's own objects.
    bool MakeCurrent();
    bool IsOpen() const { return m_context != nullptr; }
    // OpenGL ES 3.0: only what it (and WebGL 2) has is called.
    bool IsEs() const { return m_api == GLApi::kOpenGLES3; }
    // Graphics memory shared by the 16-bit name key.
    struct SharedTexture {
        GLuint id = 0;
        GLenum target = GL_TEXTURE_2D;
        int width = 0;
        int height = 0;
        int bits = 0;
        GLenum internalFormat = GL_RGBA8;
        GLuint framebuffer = 0;  // render targets
        GLuint depth = 0;
        int users = 0;
    };
    SharedTexture* FindShared(uint16_t key);
    void AddSharedUser(uint16_t key, const SharedTexture& texture);
    // True when the last user let go (the caller then deletes the GL objects).
    bool ReleaseSharedUser(uint16_t key);
    // The one depth buffer of every cube render target, made on first use.
    GLuint GetCubeDepth(int size);
    // Draw into a framebuffer of the given size (null target: the back buffer).
    void BindTarget(GLuint framebuffer, int width, int height);
    // Someone else bound textures or buffers: stages and vertex sources are set again before the next draw.
    virtual void InvalidateBindings();
    // Someone else set the vertex sources (a buffer's draw): they are set again before the next draw from
    // caller memory; the texture stages are untouched and stay as applied.
    virtual void ForgetVertexArrays() {}
    bool HasCompression() const { return m_hasDxt1; }
    bool HasAnisotropy() const { return m_maxAnisotropy > 1.0f; }
    // The anisotropy the driver holds for a texture (1 when off).
    float GetTextureAnisotropy(CTexture* texture);
    // Per-pixel fog by distance to the eye (on by default); off gives per-vertex fog by depth, as a
    // device without a fog table draws it.
    virtual void UseTableFog(bool on) { m_tableFog = on; }

    // Draws from a vertex buffer's GL storage: `indices` 0 for a plain range, else with the same indices
    // in `indexData`; `vertexData` is the module's copy of the vertices where it keeps one (else null). `format` is the buffer's
    // vertex format code or a shader handle; point lists of PointVertex when `points`.
    virtual void DrawBuffer(GLuint vertices, GLuint indices, const uint8_t* vertexData, const uint16_t* indexData, PrimitiveType type,
                            int first, int count, bool points, uint32_t format) = 0;

protected:
    explicit CGLDevice(GLApi api);

    void CommitMatrix(MatrixKind kind, const float* matrix) override;
    int FinishStateBlock() override;
    void DeleteStateBlock(int handle) override;

    // Makes a context of the module's kind to learn the driver's names and to refuse a driver that
    // cannot give the module's API; then enumerates.
    void Probe();
    // "ABORTING : ... not found, Please fix." for the module's API.
    const char* MissingApiMessage() const;
    // Whether the current context is of the module's API and version.
    bool ApiFound() const;
    // The shared initial states of a new context.
    void SetInitialStates();
    // The module's own initial states, after the shared ones, with the context current.
    virtual void SetPipelineStates() = 0;
    // Deletes the module's own GL objects (the context is current).
    virtual void DestroyPipeline() = 0;
    // Everything GL, before the context goes.
    void DestroyGL();
    // The fog of the state record changed (on or off, colour, mode and range): the module hands it on.
    virtual void ApplyFog() = 0;
    // Stencil function and operations as the state record holds them.
    void ApplyStencil();
    // The translated vs.1.1 program for a file, cached by name; the module makes its GL program from it.
    const VertexShaderProgram* FindShaderProgram(int handle) const;
    int RegisterShaderProgram(const std::string& name, VertexShaderProgram program);
    int FindShaderHandle(const std::string& name) const;
    std::string ShaderName(int handle) const;
    bool IsShaderHandle(int handle) const { return FindShaderProgram(handle) != nullptr; }

    static constexpr int kShaderHandleBase = 0x10000;

    GLApi m_api;
    std::unique_ptr<CGLContext> m_context;
    bool m_vsync = true;
    bool m_fullScreen = false;
    int m_adapter = -1;
    int m_deviceType = -1;
    int m_modeIndex = -1;
    uint32_t m_clearColor = 0x00FF0000;
    uint32_t m_lastResult = 0;
    bool m_tableFog = true;
    bool m_hasDxt1 = false;
    float m_maxAnisotropy = 1.0f;
    int m_depthBits = 0;

    GLuint m_backFramebuffer = 0;
    GLuint m_backColor = 0;
    GLuint m_backDepth = 0;
    GLuint m_currentFramebuffer = 0;
    int m_targetWidth = 0;
    int m_targetHeight = 0;
    GLuint m_whiteTexture = 0;
    GLuint m_cubeDepth = 0;
    int m_cubeDepthSize = 0;

    // A stage, its texture or the texture factor changed.
    bool m_stagesDirty = true;
    // Grows with every change to what the generated programs read as uniforms (lights, material, points).
    uint64_t m_programStateSerial = 1;
    bool m_modelViewDirty = true;
    bool m_projectionDirty = true;

    int m_activeShader = 0;
    std::vector<float> m_shaderConstants = std::vector<float>(96 * 4, 0.0f);
    bool m_constantsDirty = true;

    std::vector<uint8_t> m_lockedBackBuffer;
    std::vector<uint8_t> m_readScratch;

private:
    void Enumerate(const std::string& renderer, const std::string& version);
    void CreateBackBuffer(int bits);

    std::map<uint16_t, SharedTexture> m_sharedTextures;
    std::map<std::string, int> m_shaderNames;
    std::vector<VertexShaderProgram> m_shaderPrograms;
};
