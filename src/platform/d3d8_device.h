// The internal render module on OpenGL (compatibility profile, fixed-function pipeline).
#pragma once

#include <epoxy/gl.h>

#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gl_context.h"
#include "platform/internal_module.h"
#include "render/device.h"

class CGLTexture;

class CD3D8Device : public CRenderDevice {
public:
    CD3D8Device();
    ~CD3D8Device() override;

    bool Open(void* window, bool fullScreen, int width, int height, int bits) override;
    const char* GetDescription() override { return "OpenGL Module for KyrelNG Library"; }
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
    bool ReadBackBuffer(std::vector<uint8_t>& pixels, int& pitch) override;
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
    int DrawIndexed(PrimitiveType type, const std::vector<RenderVertex>& vertices,
                    const std::vector<uint16_t>& indices) override;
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
    void ArePointsVisible(const float* points, uint8_t* flags, int count) override;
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

    // Module-internal services for the device's own objects.
    bool MakeCurrent();
    bool IsOpen() const { return m_context != nullptr; }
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
    // Someone else bound textures or buffers: stages and vertex pointers are set again before the next draw.
    void InvalidateBindings();
    // Someone else set the vertex pointers (a buffer's draw): they are set again before the next draw from
    // caller memory; the texture stages are untouched and stay as applied.
    void ForgetVertexArrays() { m_boundVertices = nullptr; }
    bool HasCompression() const { return m_hasDxt1; }
    // Per-pixel fog by distance to the eye (on by default); off gives per-vertex fog by depth, as a
    // device without a fog table draws it.
    void UseTableFog(bool on);
    bool HasAnisotropy() const { return m_maxAnisotropy > 1.0f; }
    // The anisotropy the driver holds for a texture (1 when off).
    float GetTextureAnisotropy(CTexture* texture);
    // Pushes pending matrix, light, stage and shader state to GL before a draw.
    void PrepareDraw();
    // A shader handle from LoadVertexShader, or a vertex format code for the fixed-function pipeline.
    void UseVertexShader(int handleOrFormat);

protected:
    void CommitMatrix(MatrixKind kind, const float* matrix) override;
    int FinishStateBlock() override;
    void DeleteStateBlock(int handle) override;

private:
    struct ShaderProgram {
        GLuint program = 0;
        GLint constants = -1;
    };

    void Probe();
    void Enumerate(const std::string& renderer, const std::string& version);
    void SetInitialStates();
    void CreateBackBuffer(int bits);
    void DestroyGL();
    void ApplyStages();
    // Binds the generated vertex program the current states need, or none when fixed-function GL is exact.
    void ApplyVertexProgram();
    void UploadProgramStates(GLuint program);
    void BindProgram(GLuint program);
    void SetProgramSwitches(bool colorSum, bool programPointSize);
    void ApplyTransforms();
    void BindVertexArrays(const RenderVertex* vertices);
    void ApplyStencil();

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
    std::string m_probeError;
    bool m_probed = false;

    GLuint m_backFramebuffer = 0;
    GLuint m_backColor = 0;
    GLuint m_backDepth = 0;
    GLuint m_currentFramebuffer = 0;
    int m_targetWidth = 0;
    int m_targetHeight = 0;
    GLuint m_whiteTexture = 0;
    GLuint m_cubeDepth = 0;
    int m_cubeDepthSize = 0;

    int m_textureUnits = 0;  // stages the driver can combine, at most kTextureStageCount
    bool m_stagesDirty = true;
    bool m_modelViewDirty = true;
    bool m_projectionDirty = true;

    struct VertexProgram {
        GLuint program = 0;
        uint64_t uploadedSerial = 0;
    };
    std::unordered_map<uint32_t, VertexProgram> m_vertexPrograms;
    // Grows with every change to what the generated programs read as uniforms.
    uint64_t m_programStateSerial = 1;
    GLuint m_boundProgram = 0;
    bool m_colorSum = false;
    bool m_programPointSize = false;

    std::map<std::string, int> m_shaderNames;
    std::vector<ShaderProgram> m_shaders;
    int m_activeShader = 0;
    std::vector<float> m_shaderConstants = std::vector<float>(96 * 4, 0.0f);
    bool m_constantsDirty = true;


    std::map<uint16_t, SharedTexture> m_sharedTextures;
    std::vector<uint8_t> m_lockedBackBuffer;
    std::vector<float> m_visibilityDepths;
    const RenderVertex* m_boundVertices = nullptr;
};
