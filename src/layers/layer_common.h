// What the layer effects share: AlphaType states, shake matrices, accessors.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "base/log.h"
#include "base/math/matrix.h"
#include "engine/effect_choice.h"
#include "render/device.h"
#include "render/effect_drawing.h"

class CParamObject;
class CTexture;

// AlphaType 0 (blended by texture x diffuse alpha) and 1 (additive, lit); other values set nothing.
void ApplyAlphaTypeStates(CRenderDevice* device, int alphaType);

// Shake: the angle rotation of three angles U * vibration, then a translation of
// 0.1 * vibration * sin(2 pi U) on each axis (each U a separate draw).
Matrix16 VibrationWorld(float vibration);

// Accessor parameters: floats read with "%f" and printed with "%.2f", integers read with "%i",
// text copied as is.
void DeclareAccessor(CParamObject* object, int32_t number, const char* name, float* field);
void DeclareAccessor(CParamObject* object, int32_t number, const char* name, int32_t* field);
void DeclareAccessor(CParamObject* object, int32_t number, const char* name, std::string* field);
