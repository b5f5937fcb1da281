// The ring layer ("CerclesLayer"): rings growing from a point and fading out.
#include "layers/cercles_layer.h"

#include <algorithm>
#include <cstdio>

#include "render/texture.h"

// Draws a set of rings that grow and fade with time, all from one textured quad. Init bounds the
// ring count, loads the texture and resets the cycle; each phase then runs the same DrawRings, so
// the phases differ only in the envelope's intensity. m_restart is the one value carried between
// frames.
CCerclesLayer::CCerclesLayer(CRenderDevice* device) : CEnvelopeLayer(device) {
    SetDefaultName("Cercles Layer");
    DeclareAccessor(this, 0, "NBCercles", &m_nbCercles);
    DeclareAccessor(this, 1, "AlphaTexture", &m_alphaTexture);
    DeclareAccessor(this, 2, "Texture", &m_textureFile);
    DeclareAccessor(this, 3, "XOffset", &m_xOffset);
    DeclareAccessor(this, 4, "YOffset", &m_yOffset);
    DeclareAccessor(this, 5, "XScale", &m_xScale);
    DeclareAccessor(this, 6, "YScale", &m_yScale);
    BindFloat("Speed", &m_speed);
    BindFloat("Ecart", &m_ecart);
    BindFloat("Length", &m_length);
    BindFloat("During", &m_during);
}

void CCerclesLayer::Init() {
    CEnvelopeLayer::Init();
    m_ringCount = BoundedCount("NBCercles", m_nbCercles);
    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_quad = DoubleQuad();
    ScaleQuad(m_quad, m_xScale, m_yScale, m_xOffset, m_yOffset);
    m_restart = 0.0f;
}

void CCerclesLayer::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
}

void CCerclesLayer::DrawRings() {
    CRenderDevice* device = m_device;
    device->PushMatrices();
    device->SetWorldMatrix(Identity().data());
    ApplyLayerCamera(device, 0.0f, 0.0f, -5.0f, 0.7853982f, 1.0f, 1500.0f);
    SetStageColorTextureDiffuse(device);
    ApplyAlphaTypeStates(device, 0);
    device->SetTexture(0, m_texture);
    float tau = m_localTime;
    float i = GetIntensity();
    for (int k = 0; k < m_ringCount; ++k) {
        // Each ring runs Ecart ahead of the one before, so the last is the oldest and largest when
        // Speed, Ecart and Length are positive.
        float spread = m_speed * tau + m_ecart * static_cast<float>(k);
        float r = spread - m_restart;
        // The first ring past its end restarts the cycle for itself and the rings after it.
        if (r > m_during) {
            // With Speed 1, Ecart 0.5 and During 2, ring 2 at time 1.1 has r = 2.1, so the restart
            // becomes 1.1 and r drops to 1.0. Rings already drawn this frame used the old restart.
            m_restart = tau;
            r = spread - m_restart;
        }
        float size = r * m_length + m_xScale;
        // r can still exceed During after a restart when Ecart * k is large; the max keeps such a
        // ring at alpha 0 instead of negative.
        int alpha = AlphaByte(i * std::max(0.0f, 1.0f - r / m_during) * 255.0f);
        Quad work = m_quad;
        for (RenderVertex& vertex : work) {
            vertex.x = vertex.x * size + m_xOffset;
            vertex.y = vertex.y * size + m_yOffset;
            vertex.diffuse = WithAlpha(vertex.diffuse, alpha);
        }
        device->Draw(kTriangleStrip, work.data(), 4);
    }
    StandardRestore(device);
}
