// The render state in force on a device, kept by one record that every module embeds, so that what
// a test reads on the recording device is what the OpenGL module draws with.
#pragma once

#include <cstdint>

#include "render/device_objects.h"
#include "render/device_types.h"

class CTexture;

constexpr int kTextureStageCount = 8;
constexpr int kLightCount = 8;

struct TextureStageState {
    CTexture* texture = nullptr;
    ColorOp colorOp = kColorOpDisable;
    ColorArg colorArg1 = kColorArgTexture;
    ColorArg colorArg2 = kColorArgCurrent;
    AlphaOp alphaOp = kAlphaOpDisable;
    AlphaArg alphaArg1 = kAlphaArgTexture;
    AlphaArg alphaArg2 = kAlphaArgCurrent;
    bool filtering = true;
    bool environmentMap = false;
    TextureAddress address[2] = {kAddressWrap, kAddressWrap};
};

struct LightSlot {
    RenderLight light;
    bool enabled = false;
    bool set = false;  // a light never given draws nothing even when enabled
};

struct DeviceState {
    // A freshly opened device: depth test on (less or equal), blending, lighting, fog and culling
    // off, stage 0 modulating its texture by the diffuse colour, the other stages off.
    DeviceState();

    // Back to a freshly opened device; filtering starts linear on hardware, point on the reference device.
    void ResetForOpen(bool hardware);

    static bool IsStage(int stage) { return stage >= 0 && stage < kTextureStageCount; }
    static bool IsLight(int index) { return index >= 0 && index < kLightCount; }

    // The setters with a rule beyond storing a value; false for a stage or light out of range.
    // Environment mapping also turns stage 0's addressing to mirror (on) or wrap (off).
    bool EnableEnvironmentMap(int stage, bool on);
    bool SetTextureAddress(int stage, int axis, TextureAddress mode);
    // The reference is kept within 0..255.
    void SetAlphaTest(bool on, int reference);
    void SetFog(FogMode mode, float start, float end, float density);
    bool SetLight(int index, const RenderLight& light);
    bool EnableLight(int index, bool on);

    BlendFactor srcBlend = kBlendOne;
    BlendFactor destBlend = kBlendZero;
    bool alphaBlend = false;
    bool zBuffer = true;
    bool zWrite = true;
    CompareFunc zFunc = kCompareLessEqual;
    bool alphaTest = false;
    int alphaRef = 0;
    CompareFunc alphaFunc = kCompareAlways;
    bool colorWrite[4] = {true, true, true, true};
    CullMode cull = kCullNone;
    ShadeMode shade = kShadeGouraud;
    FillMode fill = kFillSolid;
    bool lighting = false;
    bool fog = false;
    int fogMode = kFogLinear;
    float fogStart = 0.0f, fogEnd = 0.0f, fogDensity = 0.0f;
    uint32_t fogColor = 0;
    uint32_t textureFactor = 0xFFFFFFFF;
    uint32_t ambient = 0;
    bool stencil = false;
    CompareFunc stencilFunc = kCompareAlways;
    StencilOp stencilFail = kStencilKeep, stencilZFail = kStencilKeep, stencilPass = kStencilKeep;
    int stencilRef = 0, stencilMask = -1, stencilWriteMask = -1;
    bool pointSprites = false;
    float pointSize = 1.0f, pointSizeMin = 0.0f;
    float pointScale[3] = {1.0f, 0.0f, 0.0f};
    TextureStageState stages[kTextureStageCount];
    LightSlot lights[kLightCount];
    MaterialColors material{};
    CTexture* renderTarget = nullptr;
    int vertexShader = 0;
};
