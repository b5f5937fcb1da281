// What the layer effects share: quad templates, random draws, AlphaType states, materials, matrices, textures.
#include "layers/layer_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/math/constants.h"
#include "base/param_object.h"
#include "base/random.h"
#include "render/texture.h"

// Gives the layers their shared blend states, a random shake matrix and text access to their
// fields. Type 0 turns lighting off and takes its fade from the vertex alpha, while type 1 turns
// lighting on, so brightness comes from the material the layer sets. Any other type leaves the
// device as the previous drawing left it.
void ApplyAlphaTypeStates(CRenderDevice* device, int alphaType) {
    if (alphaType == 0) {
        device->EnableLighting(false);
        device->EnableAlphaBlend(true);
        device->EnableZBuffer(false);
        device->SetAlphaOp(0, kAlphaOpModulate);
        device->SetAlphaArg1(0, kAlphaArgTexture);
        device->SetAlphaArg2(0, kAlphaArgDiffuse);
        SetBlend(device, BlendPreset::Alpha);
    } else if (alphaType == 1) {
        device->EnableLighting(true);
        device->EnableAlphaBlend(true);
        device->EnableZBuffer(false);
        SetBlend(device, BlendPreset::Additive);
    }
}

Matrix16 VibrationWorld(float vibration) {
    // Named variables fix the order of the random draws, which C++ would leave open between the
    // arguments of one call.
    float a1 = CRandom::Unit() * vibration;
    float a2 = CRandom::Unit() * vibration;
    float a3 = CRandom::Unit() * vibration;
    Matrix16 rotation = AngleRotation(a1, a2, a3);
    // The sine keeps each shift within a tenth of the vibration: 0.5 moves an axis by at most
    // 0.05.
    float tx = 0.1f * vibration * std::sin(kTwoPi * CRandom::Unit());
    float ty = 0.1f * vibration * std::sin(kTwoPi * CRandom::Unit());
    float tz = 0.1f * vibration * std::sin(kTwoPi * CRandom::Unit());
    return Multiply(rotation, Translation(tx, ty, tz));
}


// Both lambdas keep the pointer, so the field must live as long as the parameter, as a member of
// the object does.
void DeclareAccessor(CParamObject* object, int32_t number, const char* name, float* field) {
    object->AddAccessorParam(
        number,
        [field] {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(*field));
            return std::string(buffer);
        },
        [field](const std::string& value) {
            // Text that is not a number leaves the field as it was, and the call still returns
            // true.
            std::sscanf(value.c_str(), "%f", field);
            return true;
        },
        name);
}

void DeclareAccessor(CParamObject* object, int32_t number, const char* name, int32_t* field) {
    object->AddAccessorParam(
        number, [field] { return std::to_string(*field); },
        [field](const std::string& value) {
            // "%i" also reads prefixes: "0x10" gives 16 and "010" gives 8.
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
