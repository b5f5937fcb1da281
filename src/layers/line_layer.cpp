// The bar layer ("LineLayer"): a row or a stack of bars pulsing with random phases.
#include "layers/line_layer.h"

#include <cmath>
#include <cstdio>

#include "base/math/constants.h"
#include "base/random.h"
#include "render/texture.h"

// Draws textured bars whose alpha follows the absolute sine of time plus a random phase. Init
// loads the texture, scales one template quad and draws the phases; each envelope stage then goes
// through DrawLines, which sets up the device and picks DrawStacked or DrawRow by m_sens. Both
// build their bars from the template and pass them to DrawBar. They read the first phase unasked,
// so DrawLines must check that there is one.
CLineLayer::CLineLayer(CRenderDevice* device) : CEnvelopeLayer(device) {
    SetDefaultName("Gfx Layer");
    DeclareAccessor(this, 0, "AlphaTexture", &m_alphaTexture);
    DeclareAccessor(this, 1, "Texture", &m_textureFile);
    DeclareAccessor(this, 2, "XOffset", &m_xOffset);
    DeclareAccessor(this, 3, "YOffset", &m_yOffset);
    DeclareAccessor(this, 4, "XScale", &m_xScale);
    DeclareAccessor(this, 5, "YScale", &m_yScale);
    DeclareAccessor(this, 6, "XOffsetDelta", &m_xOffsetDelta);
    DeclareAccessor(this, 7, "YOffsetDelta", &m_yOffsetDelta);
    DeclareAccessor(this, 8, "XScaleDelta", &m_xScaleDelta);
    DeclareAccessor(this, 9, "YScaleDelta", &m_yScaleDelta);
    DeclareAccessor(this, 10, "NBLines", &m_nbLines);
    DeclareAccessor(this, 11, "Tracking", &m_tracking);
    DeclareAccessor(this, 12, "Sens", &m_sens);
    DeclareAccessor(this, 13, "IntensityMax", &m_intensityMax);
}

void CLineLayer::Init() {
    CEnvelopeLayer::Init();
    // The bounded count sizes m_phases, and the drawing code goes by that size rather than by
    // m_nbLines.
    int count = BoundedCount("NBLines", m_nbLines);
    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_quad = DoubleQuad();
    ScaleQuad(m_quad, m_xScale, m_yScale, m_xOffset, m_yOffset);
    m_phases.resize(count);
    // The absolute sine keeps every phase between 0 and 1, which also limits how far DrawRow
    // shifts a bar by it.
    for (int k = 0; k < count; ++k) m_phases[k] = std::fabs(std::sin(kTwoPi * CRandom::Unit() + static_cast<float>(k)));
}

void CLineLayer::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
    // With no phases left, DrawLines draws no bar until Init runs again.
    m_phases.clear();
}

void CLineLayer::DrawBar(const Quad& bar, float alpha) {
    // The alpha goes into a copy, so the caller can move its own quad on and reuse it for the next
    // bar.
    Quad work = bar;
    for (RenderVertex& vertex : work) vertex.diffuse = WithAlpha(vertex.diffuse, AlphaByte(alpha));
    m_device->Draw(kTriangleStrip, work.data(), 4);
}

void CLineLayer::DrawLines() {
    CRenderDevice* device = m_device;
    device->PushMatrices();
    device->SetWorldMatrix(Identity().data());
    ApplyLayerCamera(device, 0.0f, 0.0f, -5.0f, 0.7853982f, 1.0f, 1500.0f);
    SetStageColorTextureDiffuse(device);
    ApplyAlphaTypeStates(device, 0);
    device->SetTexture(0, m_texture);
    // Without a single bar there is no first phase to pulse with.
    if (!m_phases.empty()) {
        if (m_sens != 0) {
            DrawStacked();
        } else {
            DrawRow();
        }
    }
    StandardRestore(device);
}

void CLineLayer::DrawStacked() {
    float tau = m_localTime;
    float i = GetIntensity();
    float lines = static_cast<float>(m_phases.size());
    // Taking the gap out of each bar's share makes the step between bars exactly m_yScale / lines:
    // a scale of 1, 4 lines and a gap of 0.1 give 0.15, and 0.15 + 0.1 = 0.25.
    float height = (m_yScale - lines * m_tracking) / lines;
    Quad bar = m_quad;
    for (size_t n = 0; n < bar.size(); ++n) {
        bar[n].x = m_quad[n].x * m_xScale + m_xOffset;
        bar[n].y = m_quad[n].y * height + m_yOffset;
    }
    DrawBar(bar, std::fabs(std::sin(m_phases[0] + tau)) * m_intensityMax * i * 255.0f);
    for (float phase : m_phases) {
        for (RenderVertex& vertex : bar) vertex.y += m_tracking + height;
        DrawBar(bar, std::fabs(std::sin(phase + tau)) * m_intensityMax * i * 255.0f);
    }
}

void CLineLayer::DrawRow() {
    float tau = m_localTime;
    float i = GetIntensity();
    Quad bar = m_quad;
    for (size_t n = 0; n < bar.size(); ++n) {
        bar[n].x = m_quad[n].x * m_xScale + m_xOffset + 2.0f * std::sin(tau);
        bar[n].y = m_quad[n].y * m_yScale + m_yOffset;
    }
    DrawBar(bar, std::fabs(std::sin(m_phases[0] + tau)) * i * 204.0f);
    for (size_t k = 1; k < m_phases.size(); ++k) {
        float phase = m_phases[k];
        float fk = static_cast<float>(k);
        // The wobble stays within 3 either way, and adding k puts neighbouring bars out of step
        // with each other.
        float shift = m_tracking + phase + 3.0f * std::cos(0.1f * tau + fk) * std::sin(phase + tau + fk);
        // Works from the template rather than the last position, so shifts do not add up; y stays
        // as set for the first bar.
        for (size_t n = 0; n < bar.size(); ++n) bar[n].x = m_quad[n].x * m_xScale + shift;
        DrawBar(bar, std::fabs(std::sin(phase + tau)) * i * 204.0f);
    }
}
