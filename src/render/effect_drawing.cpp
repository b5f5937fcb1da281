// Quad templates, alpha bytes, grey materials, render targets and the placed camera.
#include "render/effect_drawing.h"

#include <algorithm>
#include <cmath>

#include "render/texture.h"

namespace {

// Supplies the pieces an effect's drawing is put together from. The quad templates are built from
// this vertex on first use and then shared as constants, so an effect scales its own copy. The
// other functions hold no state: they turn plain values into calls on the device passed in, and
// what they set stays in force there until something changes it.
RenderVertex TemplateVertex(float x, float y, float u, float v) {
    RenderVertex vertex{};
    vertex.x = x;
    vertex.y = y;
    vertex.diffuse = 0xFFFFFFFF;
    vertex.u0 = u;
    vertex.v0 = v;
    return vertex;
}

}  // namespace

const Quad& UnitQuad() {
    // Strip order is right bottom, right top, left bottom, left top. v runs against y, so the top
    // edge at y 0.5 has v 0.
    static const Quad quad = {TemplateVertex(0.5f, -0.5f, 1, 1), TemplateVertex(0.5f, 0.5f, 1, 0),
                              TemplateVertex(-0.5f, -0.5f, 0, 1), TemplateVertex(-0.5f, 0.5f, 0, 0)};
    return quad;
}

const Quad& InsetQuad() {
    static const Quad quad = {
        TemplateVertex(0.5f, -0.5f, 0.998f, 0.998f), TemplateVertex(0.5f, 0.5f, 0.998f, 0.002f),
        TemplateVertex(-0.5f, -0.5f, 0.002f, 0.998f), TemplateVertex(-0.5f, 0.5f, 0.002f, 0.002f)};
    return quad;
}

const Quad& DoubleQuad() {
    static const Quad quad = {TemplateVertex(1, -1, 0.002f, 0.998f), TemplateVertex(1, 1, 0.002f, 0.002f),
                              TemplateVertex(-1, -1, 0.998f, 0.998f), TemplateVertex(-1, 1, 0.998f, 0.002f)};
    return quad;
}

void ScaleQuad(Quad& quad, float xScale, float yScale, float xOffset, float yOffset) {
    for (RenderVertex& vertex : quad) {
        // Works on the values already there, so repeated calls compound: with scale 2 and offset
        // 1, x 0.5 becomes 2, and a second call makes it 5.
        vertex.x = vertex.x * xScale + xOffset;
        vertex.y = vertex.y * yScale + yOffset;
    }
}

int AlphaByte(float alpha) {
    // NaN passes through a clamp unchanged and has no integer value, so it is caught first;
    // infinities also give 0.
    if (!std::isfinite(alpha)) return 0;
    alpha = std::clamp(alpha, -1.0e9f, 1.0e9f);
    // Drops the fraction, then wraps instead of saturating: 300.7 gives 44 and -1 gives 255.
    return static_cast<int>(alpha) & 0xFF;
}

void SetGreyMaterial(CRenderDevice* device, float level) {
    MaterialColors material{};
    float* colors[] = {material.diffuse, material.ambient, material.emissive, material.specular};
    for (float* color : colors) {
        // Alpha comes first in these arrays, so the grey level goes to indices 1 to 3.
        color[0] = 1.0f;
        color[1] = level;
        color[2] = level;
        color[3] = level;
    }
    material.specularLevel = 0.0f;
    material.specularPower = 0.0f;
    device->SetMaterial(&material);
}

void SetStageColorTextureDiffuse(CRenderDevice* device) {
    device->SetColorOp(0, kColorOpModulate);
    device->SetColorArg1(0, kColorArgTexture);
    device->SetColorArg2(0, kColorArgDiffuse2);
}

void SetBlend(CRenderDevice* device, BlendPreset preset) {
    struct Factors {
        BlendFactor source;
        BlendFactor destination;
    };
    // Indexed by the preset's numeric value, so the rows must keep the order of the BlendPreset
    // enumerators.
    static constexpr Factors kFactors[] = {
        {kBlendOne, kBlendOne},               // Additive
        {kBlendSrcAlpha, kBlendInvSrcAlpha},  // Alpha
        {kBlendSrcAlpha, kBlendOne},          // AlphaAdditive
        {kBlendOne, kBlendInvSrcAlpha},       // Premultiplied
    };
    const Factors& factors = kFactors[static_cast<int>(preset)];
    device->SetSrcBlend(factors.source);
    device->SetDestBlend(factors.destination);
}

void StandardRestore(CRenderDevice* device) {
    device->SetAlphaOp(0, kAlphaOpDisable);
    device->EnableLighting(false);
    device->EnableAlphaBlend(false);
    device->PopMatrices();
}

void ApplyLayerCamera(CRenderDevice* device, float eyeX, float eyeY, float eyeZ, float fov, float nearPlane,
                      float farPlane, float roll) {
    ApplyLayerCamera(device, Vector3(eyeX, eyeY, eyeZ), Vector3(), fov, nearPlane, farPlane, roll);
}

void ApplyLayerCamera(CRenderDevice* device, const Vector3& eye, const Vector3& target, float fov, float nearPlane,
                      float farPlane, float roll) {
    const float eyeValues[4] = {eye.x, eye.y, eye.z, 0.0f};
    const float targetValues[4] = {target.x, target.y, target.z, 0.0f};
    device->SetCameraPosition(eyeValues);
    device->SetCameraTarget(targetValues);
    device->SetFov(fov);
    device->SetNearPlane(nearPlane);
    device->SetFarPlane(farPlane);
    device->SetRoll(roll);
    // Comes last so that the position, target, lens and roll set above take effect together.
    device->ApplyCamera();
}

CTexture* MakeRenderTarget(CRenderDevice* device, int size) {
    CTexture* texture = device->CreateTexture();
    texture->CreateRenderTarget(size, nullptr, 0);
    return texture;
}

