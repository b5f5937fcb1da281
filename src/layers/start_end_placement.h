// Where a quad layer with Start and End values stands: scale and offset moved in while rising, out while falling.
#pragma once

#include "layers/layer_common.h"

class CParamObject;
class CRenderDevice;

struct StartEndPlacement {
    float xOffset = 0.0f, yOffset = 0.0f;
    float xOffsetStart = 0.0f, yOffsetStart = 0.0f;
    float xOffsetEnd = 0.0f, yOffsetEnd = 0.0f;
    float xScaleStart = 0.0f, yScaleStart = 0.0f;
    float xScaleEnd = 0.0f, yScaleEnd = 0.0f;
    float xScale = 1.0f, yScale = 1.0f;

    // Declares XOffset, YOffset, the Start and End values, XScale and YScale as bound parameters.
    void Bind(CParamObject* object);

    // Writes the stored quad into out with w = 1 - intensity: rising or stable, scale + w x Start and
    // offset + w x Start; falling, scale - w x End and offset - w x End x endOffsetFactor. The scale and
    // offset given stand for XScale, YScale, XOffset and YOffset (some effects stretch them).
    void Place(const Quad& stored, Quad& out, float intensity, bool falling, float xScaleNow, float yScaleNow,
               float xOffsetNow, float yOffsetNow, float endOffsetFactor = 1.0f) const;
};

// The flicker: an alpha byte of (255 i - U1000 x Scintille x i) x factor, or with AlphaType 1 a grey
// material of (i - i x U1000 x Scintille) x factor and alpha 0.
int FlickerAlpha(CRenderDevice* device, int alphaType, float intensity, float scintille, float factor);
