// The value types of the device interface: vertex layouts, materials, lights and the state enumerations.
#pragma once

#include <cstdint>

// The one vertex layout of textured and coloured primitives.
struct RenderVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;  // 0xAARRGGBB
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(RenderVertex) == 44, "RenderVertex must stay 44 bytes");

// Point sprites only.
struct PointVertex {
    float x, y, z;
    uint32_t diffuse;
};
static_assert(sizeof(PointVertex) == 16, "PointVertex must stay 16 bytes");

// Colours are stored (alpha, red, green, blue); only the diffuse alpha is used.
struct MaterialColors {
    float diffuse[4];
    float ambient[4];
    float emissive[4];
    float specular[4];
    float specularLevel;
    float specularPower;
};

// What a scene light hands to the device (the scene fills it from its own light object).
struct RenderLight {
    bool spot = false;
    float position[3] = {0, 0, 0};
    float target[3] = {0, 0, 1};
    float color[3] = {1, 1, 1};
    float range = 1.8446743e19f;
    float attenuation[3] = {1, 0, 0};
    float innerCone = 0.0f;  // radians
    float outerCone = 0.0f;  // radians
};

enum BlendFactor : int {
    kBlendZero = 0,
    kBlendOne = 1,
    kBlendSrcColor = 2,
    kBlendInvSrcColor = 3,
    kBlendSrcAlpha = 4,
    kBlendInvSrcAlpha = 5,
    kBlendDestAlpha = 6,
    kBlendInvDestAlpha = 7,
    kBlendDestColor = 8,
    kBlendInvDestColor = 9,
    kBlendSrcAlphaSat = 10,
};

enum CompareFunc : int {
    kCompareNever = 0,
    kCompareLess = 1,
    kCompareEqual = 2,
    kCompareLessEqual = 3,
    kCompareGreater = 4,
    kCompareNotEqual = 5,
    kCompareGreaterEqual = 6,
    kCompareAlways = 7,
};

enum StencilOp : int {
    kStencilKeep = 0,
    kStencilZero = 1,
    kStencilReplace = 2,
    kStencilIncrementSat = 3,
    kStencilDecrementSat = 4,
    kStencilInvert = 5,
    kStencilIncrement = 6,
    kStencilDecrement = 7,
};

enum CullMode : int { kCullNone = 0, kCullClockwise = 1, kCullCounterClockwise = 2 };
enum ShadeMode : int { kShadeFlat = 0, kShadeGouraud = 1, kShadePhong = 2 };
enum FillMode : int { kFillPoint = 0, kFillWireframe = 1, kFillSolid = 2 };
enum FogMode : int { kFogLinear = 0, kFogExp = 1, kFogExp2 = 2 };

enum PrimitiveType : int {
    kPointList = 0,
    kLineList = 1,
    kLineStrip = 2,
    kTriangleList = 3,
    kTriangleStrip = 4,
    kTriangleFan = 5,
};

enum TextureAddress : int {
    kAddressWrap = 0,
    kAddressMirror = 1,
    kAddressClamp = 2,
    kAddressBorder = 3,
    kAddressMirrorOnce = 4,
};

enum ColorOp : int {
    kColorOpDisable = 0,
    kColorOpSelectArg1 = 1,
    kColorOpModulate = 2,
    kColorOpAdd = 3,
    kColorOpAddSigned = 4,
    kColorOpBlendFactorAlpha = 5,
};

enum AlphaOp : int {
    kAlphaOpDisable = 0,
    kAlphaOpSelectArg1 = 1,
    kAlphaOpModulate = 2,
    kAlphaOpAdd = 3,
    kAlphaOpAddSigned = 4,
    kAlphaOpSubtract = 5,
    kAlphaOpBlendFactorAlpha = 6,
};

// Colour and alpha arguments are numbered differently on purpose: stage 0 texture x diffuse is
// colour arguments (2, 3) and alpha arguments (1, 2).
enum ColorArg : int { kColorArgDiffuse = 0, kColorArgCurrent = 1, kColorArgTexture = 2, kColorArgDiffuse2 = 3 };
enum AlphaArg : int { kAlphaArgCurrent = 0, kAlphaArgTexture = 1, kAlphaArgDiffuse = 2, kAlphaArgTextureFactor = 3 };

// Clear flags.
constexpr int kClearDepthOnly = 1;
constexpr int kClearInsideScene = 2;

// Primitive count of a draw of `count` vertices (or indices).
int PrimitiveCount(PrimitiveType type, int count);
