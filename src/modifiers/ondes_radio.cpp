// OndesRadio: a pulsing textured wave quad at a scene object, under a fixed rotation.
#include "modifiers/ondes_radio.h"

#include <cmath>

#include "base/math/constants.h"
#include "render/device.h"
#include "render/effect_drawing.h"
#include "scene/scene.h"

// Init finds the object, loads the texture and prepares a template quad; Render scales a copy of
// it by a sine of the local time, moves it to the object's position and draws it with matching
// alpha. The object pointer decides everything: when it is null, Render returns before touching
// the device. Release gives the texture back and clears the pointer, so a second call does
// nothing.
COndesRadio::COndesRadio(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("ObjetName", &m_objectName);
    BindString("Texture", &m_textureFile);
    BindString("AlphaTexture", &m_alphaTexture);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindInt("NBOndes", &m_waveCount);
    BindFloat("Width", &m_width);
    BindFloat("RotateX", &m_rotateX);
    BindFloat("RotateY", &m_rotateY);
    BindFloat("RotateZ", &m_rotateZ);
}

void COndesRadio::Init() {
    InitBase();
    // Without its object the modifier has nowhere to draw and stays idle.
    m_object = m_scene ? m_scene->FindObject(m_objectName) : nullptr;
    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_quad = InsetQuad();
    // The template spans +-0.5, so doubling it makes corners of +-1 and the scale used in Render
    // is a half-width.
    ScaleQuad(m_quad, 2.0f, 2.0f, 0.0f, 0.0f);
}

void COndesRadio::Render(const FrameContext& frame) {
    if (!m_object) return;
    CRenderDevice* device = m_device;
    const float tau = m_localTime;
    device->EnableLighting(false);
    device->EnableAlphaBlend(true);
    SetBlend(device, BlendPreset::Alpha);
    device->EnableZBuffer(false);
    device->SetCullMode(kCullNone);
    device->SetAlphaOp(0, kAlphaOpModulate);
    device->SetAlphaArg1(0, kAlphaArgTexture);
    device->SetAlphaArg2(0, kAlphaArgDiffuse);
    // The object's position is added to the vertices themselves, so this rotation turns that
    // position about the world origin as well as the quad.
    const Matrix16 world = Multiply(Multiply(RotationX(m_rotateX), RotationY(m_rotateY)), RotationZ(m_rotateZ));
    device->SetWorldMatrix(world.data());
    device->SetTexture(0, m_texture);

    float s = std::fabs(std::sin(tau));
    // A lifetime other than -1 makes the pulse ten times larger, in both size and the value fed to
    // the alpha.
    if (m_lifeTime != -1.0f) s *= 10.0f;
    // The wave shows in the first and third quarter of each turn only.
    float phase = std::fmod(tau, kTwoPi);
    // In these two quarters the sine's magnitude climbs from 0 to 1, so the wave is seen growing
    // but not shrinking. At tau 1 it shows, at 2 it is hidden, at 4 it shows again.
    bool shown = (phase > 0.0f && phase < kHalfPi) || (phase > kPi && phase < kPi + kHalfPi);
    if (shown) {
        const Vector3 position = m_object->GetPosition(SceneFrameAt(tau));
        // Works on a copy, so the scaling does not build up from frame to frame.
        Quad quad = m_quad;
        for (RenderVertex& vertex : quad) {
            vertex.x = vertex.x * (s + m_xScale) + position.x;
            vertex.y = vertex.y * (s + m_yScale) + position.y;
            vertex.z += position.z;
            vertex.diffuse = WithAlpha(vertex.diffuse, AlphaByte(s * 255.0f));
        }
        device->Draw(kTriangleStrip, quad.data(), 4);
    }
    // Reached in the hidden quarters too, so the stage alpha and blending are switched off either
    // way.
    device->SetAlphaOp(0, kAlphaOpDisable);
    device->EnableLighting(false);
    device->EnableAlphaBlend(false);
}

void COndesRadio::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
}
