// The trail layer ("SplineLayer"): fading trails of quads along random curves.
#include "layers/spline_layer.h"

#include <cmath>
#include <cstdio>

#include "base/error.h"
#include "base/math/constants.h"
#include "base/random.h"
#include "render/texture.h"

// Draws chains of quads along curves built from sines and cosines of time. Init checks the counts,
// scales the template quad and draws three random coefficients per curve; DrawTrails walks each
// curve in small time steps and places one quad per step, so a trail is the curve sampled afresh,
// not a stored history. The coefficients thus settle the shape until the next Init, while the
// layer's time moves the trails along it.
CSplineLayer::CSplineLayer(CRenderDevice* device) : CEnvelopeLayer(device) {
    SetDefaultName("Spline Layer");
    BindString("AlphaTexture", &m_alphaTexture);
    BindString("Texture", &m_textureFile);
    BindFloat("XOffset", &m_xOffset);
    BindFloat("YOffset", &m_yOffset);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindInt("Effect", &m_effect);
    BindInt("AlphaType", &m_alphaType);
    BindFloat("Intensity", &m_intensityFactor);
    BindInt("NbSpline", &m_nbSpline);
    BindInt("TrailLenght", &m_trailLenght);
    BindFloat("AmplitudeX", &m_amplitudeX);
    BindFloat("AmplitudeY", &m_amplitudeY);
    BindFloat("AmplitudeZ", &m_amplitudeZ);
}

void CSplineLayer::Init() {
    CEnvelopeLayer::Init();
    int curves = BoundedCount("NbSpline", m_nbSpline);
    // The drawing uses this checked copy, so a later change of the parameter cannot lift the
    // frame's quads past the limit tested below.
    m_trailLength = BoundedCount("TrailLenght", m_trailLenght);
    // Every quad of every trail is a draw each frame.
    if (static_cast<long long>(curves) * m_trailLength > kMaxElements) {
        // Each count may be within bounds while their product is not. The test multiplies in 64
        // bits, as an int could overflow first.
        ThrowUserError("Layer [%s]\r\nNbSpline %d x TrailLenght %d is more than a layer can draw (at most %d)",
                       Describe().c_str(), curves, m_trailLength, kMaxElements);
    }
    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_quad = DoubleQuad();
    ScaleQuad(m_quad, m_xScale, m_yScale, m_xOffset, m_yOffset);
    m_curves.resize(curves);
    // The angle runs from 0.2 to 0.8 of pi, so the coefficients lie between about 0.81 and -0.81:
    // a draw of 0 gives the first, 32767 the second.
    auto coefficient = [] { return std::cos((0.2f + 0.6f * static_cast<float>(CRandom::Short()) / 32767.0f) * kPi); };
    for (auto& curve : m_curves) {
        curve[0] = coefficient();
        curve[1] = coefficient();
        curve[2] = coefficient();
    }
}

void CSplineLayer::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
    m_curves.clear();
}

void CSplineLayer::DrawTrails() {
    CRenderDevice* device = m_device;
    device->PushMatrices();
    ApplyLayerCamera(device, 0.0f, 0.0f, 10.0f, 1.4765486f, 0.01f, 30.0f);
    SetStageColorTextureDiffuse(device);
    ApplyAlphaTypeStates(device, m_alphaType);
    device->SetTexture(0, m_texture);
    float i = GetIntensity();
    if (m_alphaType == 1) SetGreyMaterial(device, m_intensityFactor * i);

    // Each curve starts where the previous one ended.
    float t = m_localTime;
    for (const auto& [a, b, c] : m_curves) {
        for (int k = 0; k < m_trailLength; ++k) {
            // Shared by x and z, so a curve's x and z move in step; only y follows a different
            // wave.
            float d = (std::sin(t * a) + std::cos(t * b + 1.0f)) * c;
            float x = a + m_amplitudeX * d;
            float y = b + m_amplitudeY * c * (std::sin(t * a) - std::sin(t * b + 1.0f));
            float z = c + m_amplitudeZ * d;
            // Brighter towards the head of the trail.
            int alpha = AlphaByte(static_cast<float>(k) / static_cast<float>(m_trailLength) * m_intensityFactor * i * 255.0f);
            // The template must stay as it is for the next quad, so the move is made on a copy.
            Quad work = m_quad;
            for (RenderVertex& vertex : work) {
                // XScale and YScale act here on a quad that ScaleQuad was already given them for
                // in Init.
                vertex.x = vertex.x * m_xScale + x;
                vertex.y = vertex.y * m_yScale + y;
                vertex.z += z;
                vertex.diffuse = WithAlpha(vertex.diffuse, alpha);
            }
            device->Draw(kTriangleStrip, work.data(), 4);
            // The time runs on across the curves and is not reset. With a trail of 64 quads each
            // curve covers 2.304, so the third starts 4.608 after the first.
            t += 0.036f;
        }
    }
    StandardRestore(device);
}
