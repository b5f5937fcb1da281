// The plasma layer ("PlasmaUVLayer"): a 64 x 64 grid with swirling texture coordinates and plasma transparency.
#include "layers/plasma_uv_layer.h"

#include <cmath>
#include <cstdio>

#include "render/texture.h"

namespace {

// Bends a flat textured grid anew each frame from sines of the layer's time. Init creates the grid
// and lays it out once; DrawPlasma then starts each vertex from that rest position and derives its
// transparency, texture coordinates and sideways shift from its row and column. Nothing carries
// over between frames except the rest grid, so Init has to come before the first draw and Release
// ends the use of both grid and texture.
constexpr int kCells = 63;

}  // namespace

CPlasmaUVLayer::CPlasmaUVLayer(CRenderDevice* device) : CEnvelopeLayer(device) {
    SetDefaultName("Plasma UV Layer");
    BindString("AlphaTexture", &m_alphaTexture);
    BindString("Texture", &m_textureFile);
    BindFloat("XOffset", &m_xOffset);
    BindFloat("YOffset", &m_yOffset);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindInt("Effect", &m_effect);  // accepted; the plasma has one form
    BindInt("AlphaType", &m_alphaType);
    BindFloat("Intensity", &m_intensity);
}

void CPlasmaUVLayer::Init() {
    CEnvelopeLayer::Init();
    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_grid.Create(m_device, kCells);
    m_grid.PlaceFlat(m_xScale, m_yScale, m_xOffset, m_yOffset);
}

void CPlasmaUVLayer::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
    m_grid.Release();
}

void CPlasmaUVLayer::DrawPlasma() {
    CRenderDevice* device = m_device;
    const float tau = m_localTime;
    const float i = GetIntensity();
    device->PushMatrices();
    ApplyLayerCamera(device, 0.0f, 0.0f, 1.0f, 1.4765486f, 0.01f, 30.0f);
    device->SetWorldMatrix(Identity().data());
    SetStageColorTextureDiffuse(device);
    ApplyAlphaTypeStates(device, m_alphaType);
    // One material serves the whole grid; the envelope's intensity enters the drawing only here.
    if (m_alphaType == 1) SetGreyMaterial(device, m_intensity * i);
    device->SetTexture(0, m_texture);
    for (int a = 0; a <= kCells; ++a) {
        const float theta = tau + 0.164f * static_cast<float>(a);
        const float ca = std::cos(theta), sa = std::sin(theta);
        for (int b = 0; b <= kCells; ++b) {
            const float phi = theta + 0.1f + 0.001f * static_cast<float>(b);
            const float e = static_cast<float>(b - a) * ca / kCells;
            const float g = static_cast<float>(b + a) * sa / kCells;
            RenderVertex& vertex = m_grid.At(a, b);
            // Starting from the rest vertex keeps the shift of x below from piling up frame after
            // frame.
            vertex = m_grid.Rest()[static_cast<size_t>(a + b * (kCells + 1))];
            // The two waves swing by 49 each around 149, so the value stays between 51 and 247: it
            // fits a byte, and no vertex becomes fully transparent or opaque.
            const float alpha = 49.0f * std::cos(10.0f * phi - g) + 49.0f * std::sin(e + 10.0f * phi) + 149.0f;
            vertex.diffuse = WithAlpha(0xFFFFFFFF, AlphaByte(alpha));
            // On the diagonal, where a equals b, e is 0 and u stays at 0.5.
            vertex.u0 = e * (static_cast<float>(a) + 31.5f) / kCells + 0.5f;
            vertex.v0 = g * (static_cast<float>(b) + 31.5f) / kCells + 0.5f;
            vertex.x = vertex.x + vertex.u0 - vertex.v0;
        }
    }
    m_grid.Draw();
    StandardRestore(device);
}
