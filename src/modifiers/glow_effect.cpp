// GlowEffect: a mesh drawn again additively with a glow texture, then as a flickering red wire shell.
#include "modifiers/glow_effect.h"

#include <cmath>

#include "base/random.h"
#include "modifiers/meshe_geometry.h"
#include "render/device.h"
#include "render/effect_drawing.h"
#include "scene/material.h"
#include "scene/object_flags.h"
#include "scene/scene.h"

// Draws a mesh twice more with additive blending: once with the glow texture in its material's
// first slot, then as a wire shell whose red level and size flicker with local time. Render
// borrows the scene's own mesh for this, changing its texture, wire flag and vertices, and puts
// them back before it returns. What it restores was saved by Init, which therefore has to run
// first.
CGlowEffect::CGlowEffect(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("ObjetName", &m_objectName);
    BindString("Texture", &m_textureFile);
    BindString("AlphaTexture", &m_alphaTexture);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindFloat("ZScale", &m_zScale);
    BindFloat("TimeRatio", &m_timeRatio);
    BindFloat("Intensity", &m_intensity);
}

void CGlowEffect::Init() {
    InitBase();
    // Without its mesh the modifier has nothing to light up and stays idle.
    m_meshe = m_scene ? m_scene->FindMeshe(m_objectName) : nullptr;
    if (!m_meshe) return;
    m_meshe->AddFlags(kFlagUserModif);
    if (CMaterial* material = m_meshe->material) {
        // An existing slot holding null differs from no slot at all, so both facts are kept;
        // Render empties the list again in the second case.
        m_materialHadTexture = !material->textures.empty();
        m_materialTexture = m_materialHadTexture ? material->textures[0] : nullptr;
    }
    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_rest = ReadMesheVertices(m_meshe);
    // Gives the shell its full size and the fields Render does not compute.
    m_shell = m_rest;
}

// Two waves of up to 49 swing around 149, so the result fits one colour byte. At tau 0 it is 49 +
// 41.2 + 149, cut to 239.
int CGlowEffect::ShellLevel(float tau) {
    return static_cast<int>(49.0f * std::cos(10.0f * tau - std::sin(tau)) + 49.0f * std::sin(std::cos(tau) + 10.0f * tau) +
                            149.0f);
}

void CGlowEffect::SetMaterialTexture(CTexture* texture) {
    CMaterial* material = m_meshe->material;
    if (!material) return;
    if (material->textures.empty()) material->textures.push_back(texture);
    else material->textures[0] = texture;
}

void CGlowEffect::Render(const FrameContext& frame) {
    if (!m_meshe) return;
    CRenderDevice* device = m_device;
    const float tau = m_localTime;

    SetMaterialTexture(m_texture);
    auto glowStates = [device] {
        device->EnableLighting(false);
        device->EnableAlphaBlend(true);
        SetBlend(device, BlendPreset::Additive);
        // Without the depth test the glow also covers nearer things already drawn.
        device->EnableZBuffer(false);
        device->SetAlphaOp(0, kAlphaOpSelectArg1);
        device->SetAlphaArg1(0, kAlphaArgTexture);
    };
    glowStates();
    DrawMesheWithStates(m_scene, m_meshe, glowStates);

    // The wire shell: the mesh's state block follows its flags, so it is rebuilt around the pass.
    const bool wasWire = m_meshe->HasFlags(kFlagWire);
    m_meshe->AddFlags(kFlagWire);
    if (!wasWire) m_scene->BuildMesheStateBlock(m_meshe);
    const int level = ShellLevel(tau);
    const float scale[3] = {m_xScale, m_yScale, m_zScale};
    for (size_t n = 0; n < m_rest.size(); ++n) {
        const RenderVertex& rest = m_rest[n];
        RenderVertex& vertex = m_shell[n];
        vertex = rest;
        // Moves the level into the red byte: 239 becomes 0x00EF0000.
        vertex.diffuse = static_cast<uint32_t>(level) * 65536u;
        // With Intensity 0.1 and level 239, g stays within about 0.048 either way, so a scale of 1
        // varies from 0.952 to 1.048.
        float g = std::sin(CRandom::Unit() * 0.2f + rest.x + rest.y + 100.0f * tau) * m_intensity * 0.002f *
                  static_cast<float>(level);
        // Scaled from the rest position each frame, so the flicker never builds up.
        vertex.x = rest.x * (scale[0] + g);
        vertex.y = rest.y * (scale[1] + g);
        vertex.z = rest.z * (scale[2] + g);
    }
    WriteMesheVertices(m_meshe, m_shell);
    DrawMesheWithStates(m_scene, m_meshe, glowStates);

    // The scene's mesh must not keep the swollen shape for its next ordinary draw.
    WriteMesheVertices(m_meshe, m_rest);
    if (m_meshe->material) {
        if (m_materialHadTexture) m_meshe->material->textures[0] = m_materialTexture;
        else m_meshe->material->textures.clear();
    }
    // A mesh that was already wire before the pass keeps its flag and state block.
    if (!wasWire) {
        m_meshe->ClearFlags(kFlagWire);
        m_scene->BuildMesheStateBlock(m_meshe);
    }
    device->EnableAlphaBlend(false);
    // The shell's wireframe fill would otherwise carry over to what is drawn after the scene.
    device->SetFillMode(kFillSolid);
}

void CGlowEffect::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
}
