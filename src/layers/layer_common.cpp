// What the layer effects share: quad templates, random draws, AlphaType states, materials, matrices, textures.
#include "layers/layer_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/error.h"
#include "base/math/constants.h"
#include "engine/layer.h"
#include "render/texture.h"

namespace {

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
        vertex.x = vertex.x * xScale + xOffset;
        vertex.y = vertex.y * yScale + yOffset;
    }
}

int LayerRandom() { return std::rand() & 0x7FFF; }

std::string DefaultLayerName(const char* label) {
    char number[16];
    std::snprintf(number, sizeof number, " [%X]", LayerRandom());
    return label + std::string(number);
}

float RandomUnit() { return static_cast<float>(LayerRandom()) / 32768.0f; }

int Random1000() { return LayerRandom() % 1000; }

void SetGreyMaterial(CRenderDevice* device, float level) {
    MaterialColors material{};
    float* colors[] = {material.diffuse, material.ambient, material.emissive, material.specular};
    for (float* color : colors) {
        color[0] = 1.0f;
        color[1] = level;
        color[2] = level;
        color[3] = level;
    }
    material.specularLevel = 0.0f;
    material.specularPower = 0.0f;
    device->SetMaterial(&material);
}

void ApplyAlphaTypeStates(CRenderDevice* device, int alphaType) {
    if (alphaType == 0) {
        device->EnableLighting(false);
        device->EnableAlphaBlend(true);
        device->EnableZBuffer(false);
        device->SetAlphaOp(0, kAlphaOpModulate);
        device->SetAlphaArg1(0, kAlphaArgTexture);
        device->SetAlphaArg2(0, kAlphaArgDiffuse);
        device->SetSrcBlend(kBlendSrcAlpha);
        device->SetDestBlend(kBlendInvSrcAlpha);
    } else if (alphaType == 1) {
        device->EnableLighting(true);
        device->EnableAlphaBlend(true);
        device->EnableZBuffer(false);
        device->SetSrcBlend(kBlendOne);
        device->SetDestBlend(kBlendOne);
    }
}

void StandardRestore(CRenderDevice* device) {
    device->SetAlphaOp(0, kAlphaOpDisable);
    device->EnableLighting(false);
    device->EnableAlphaBlend(false);
    device->PopMatrices();
}

void SetStageColorTextureDiffuse(CRenderDevice* device) {
    device->SetColorOp(0, kColorOpModulate);
    device->SetColorArg1(0, kColorArgTexture);
    device->SetColorArg2(0, kColorArgDiffuse2);
}

Matrix16 VibrationWorld(float vibration) {
    float a1 = RandomUnit() * vibration;
    float a2 = RandomUnit() * vibration;
    float a3 = RandomUnit() * vibration;
    Matrix16 rotation = AngleRotation(a1, a2, a3);
    float tx = 0.1f * vibration * std::sin(kTwoPi * RandomUnit());
    float ty = 0.1f * vibration * std::sin(kTwoPi * RandomUnit());
    float tz = 0.1f * vibration * std::sin(kTwoPi * RandomUnit());
    return Multiply(rotation, Translation(tx, ty, tz));
}


int AlphaByte(float alpha) {
    if (!std::isfinite(alpha)) return 0;
    alpha = std::clamp(alpha, -1.0e9f, 1.0e9f);
    return static_cast<int>(alpha) & 0xFF;
}

void ApplyLayerCamera(CRenderDevice* device, float eyeX, float eyeY, float eyeZ, float fov, float nearPlane,
                      float farPlane, float roll) {
    const float eye[4] = {eyeX, eyeY, eyeZ, 0.0f};
    const float target[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device->SetCameraPosition(eye);
    device->SetCameraTarget(target);
    device->SetFov(fov);
    device->SetNearPlane(nearPlane);
    device->SetFarPlane(farPlane);
    device->SetRoll(roll);
    device->ApplyCamera();
}

void DeclareAccessor(CParamObject* object, int32_t number, const char* name, float* field) {
    object->AddAccessorParam(
        number,
        [field] {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(*field));
            return std::string(buffer);
        },
        [field](const std::string& value) {
            std::sscanf(value.c_str(), "%f", field);
            return true;
        },
        name);
}

void DeclareAccessor(CParamObject* object, int32_t number, const char* name, int32_t* field) {
    object->AddAccessorParam(
        number, [field] { return std::to_string(*field); },
        [field](const std::string& value) {
            std::sscanf(value.c_str(), "%i", field);
            return true;
        },
        name);
}

void DeclareAccessor(CParamObject* object, int32_t number, const char* name, std::string* field) {
    object->AddAccessorParam(
        number, [field] { return *field; },
        [field](const std::string& value) {
            *field = value;
            return true;
        },
        name);
}

int BoundedCount(const CLayer& layer, const char* parameter, int32_t value) {
    if (value > kMaxLayerElements) {
        ThrowUserError("Layer [%s]\r\n%s %d is more than a layer can hold (at most %d)", layer.Describe().c_str(), parameter, value,
                       kMaxLayerElements);
    }
    return std::max(value, 0);
}
