// Where a quad layer with Start and End values stands: scale and offset moved in while rising, out while falling.
#include "layers/start_end_placement.h"

#include "base/param_object.h"
#include "base/random.h"

// Blends a stored quad's scale and offset by intensity, and computes a flickering fade. Bind ties
// the fields to their script names; Place reads only the Start and End ones, since the current
// scale and offset come in as arguments. FlickerAlpha stands apart and draws a new random number
// on each call.
void StartEndPlacement::Bind(CParamObject* object) {
    object->BindFloat("XOffset", &xOffset);
    object->BindFloat("YOffset", &yOffset);
    object->BindFloat("XOffsetStart", &xOffsetStart);
    object->BindFloat("YOffsetStart", &yOffsetStart);
    object->BindFloat("XOffsetEnd", &xOffsetEnd);
    object->BindFloat("YOffsetEnd", &yOffsetEnd);
    object->BindFloat("XScaleStart", &xScaleStart);
    object->BindFloat("YScaleStart", &yScaleStart);
    object->BindFloat("XScaleEnd", &xScaleEnd);
    object->BindFloat("YScaleEnd", &yScaleEnd);
    object->BindFloat("XScale", &xScale);
    object->BindFloat("YScale", &yScale);
}

void StartEndPlacement::Place(const Quad& stored, Quad& out, float intensity, bool falling, float xScaleNow,
                              float yScaleNow, float xOffsetNow, float yOffsetNow, float endOffsetFactor) const {
    // w is 0 at full intensity, where neither Start nor End counts. With scale 1, XScaleStart 2
    // and intensity 0.25, sx is 1 + 0.75 x 2 = 2.5.
    float w = 1.0f - intensity;
    float sx, sy, ox, oy;
    if (falling) {
        sx = xScaleNow - w * xScaleEnd;
        sy = yScaleNow - w * yScaleEnd;
        ox = xOffsetNow - w * xOffsetEnd * endOffsetFactor;
        oy = yOffsetNow - w * yOffsetEnd * endOffsetFactor;
    } else {
        sx = xScaleNow + w * xScaleStart;
        sy = yScaleNow + w * yScaleStart;
        ox = xOffsetNow + w * xOffsetStart;
        oy = yOffsetNow + w * yOffsetStart;
    }
    for (size_t n = 0; n < stored.size(); ++n) {
        out[n] = stored[n];
        out[n].x = sx * stored[n].x + ox;
        out[n].y = sy * stored[n].y + oy;
    }
}

int FlickerAlpha(CRenderDevice* device, int alphaType, float intensity, float scintille, float factor) {
    float i = intensity;
    float r = static_cast<float>(CRandom::Short() % 1000) / 1000.0f;
    if (alphaType == 1) {
        SetGreyMaterial(device, (i - i * r * scintille) * factor);
        return 0;
    }
    // Scintille counts in alpha steps here, but as a fraction of the grey above: 100 with r 0.5
    // and i 1 gives 205 before the factor.
    return AlphaByte((255.0f * i - r * scintille * i) * factor);
}
