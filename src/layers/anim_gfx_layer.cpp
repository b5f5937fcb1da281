// The flip-book layer ("AnimGFXLayer"): a list of pictures shown in turn on one quad.
#include "layers/anim_gfx_layer.h"

#include <algorithm>
#include <cstdio>

#include "base/error.h"
#include "base/log.h"
#include "base/random.h"
#include "engine/split_list.h"
#include "render/texture.h"

// Plays a list of pictures on one quad, stepping after a set delay. Init turns two parallel name
// lists into textures and resets the animation state. The phase draws enter DrawAnim, which sets
// the device states and calls the chosen effect through m_draw; the effect steps with AdvanceImage
// and draws through DrawImage. m_current, m_lastChange and m_history carry the animation from
// frame to frame, timed by m_localTime.
CAnimGfxLayer::CAnimGfxLayer(CRenderDevice* device) : CEnvelopeLayer(device) {
    SetDefaultName("Anim Gfx Layer");
    AddAccessorParam(0, [this] { return std::to_string(m_effect); },
                     [this](const std::string& value) { return SetEffect(value); }, "Effect");
    BindInt("AlphaType", &m_alphaType);
    BindString("AlphaTexture", &m_alphaTexture);
    BindString("Texture", &m_textureFile);
    m_placement.Bind(this);
    BindFloat("SpeedAnim", &m_speedAnim);
    BindFloat("Scintille", &m_scintille);
    BindFloat("Vibration", &m_vibration);
    BindInt("AnimDuringFade", &m_animDuringFade);
    BindInt("FadeOutOff", &m_fadeOutOff);
}

bool CAnimGfxLayer::SetEffect(const std::string& value) {
    // The position in this table is the Effect number: 0 cycles, 1 adds ghosts, 2 picks at random.
    static constexpr EffectFunction kEffects[] = {&CAnimGfxLayer::EffectCycle, &CAnimGfxLayer::EffectGhosts,
                                                  &CAnimGfxLayer::EffectRandom};
    return SelectEffectOrKeep(*this, value, kEffects, &m_effect, &m_draw);
}

void CAnimGfxLayer::Init() {
    CEnvelopeLayer::Init();
    std::vector<std::string> images = SplitList(m_textureFile);
    std::vector<std::string> alphas = SplitList(m_alphaTexture);
    // Pictures and alpha maps pair up by position. SplitList drops empty items, so "a.png,,c.png"
    // counts as two and cannot leave a gap for a picture without an alpha map.
    if (images.size() != alphas.size()) {
        ThrowUserError("Must have the same number of maps and alphamaps in [%s] (%d front and %d alpha)",
                       m_name.c_str(), static_cast<int>(images.size()), static_cast<int>(alphas.size()));
    }
    if (images.empty()) LogPrint("Warning : %s has no Texture, it draws nothing", Describe().c_str());
    for (size_t j = 0; j < images.size(); ++j) m_textures.push_back(MakeLayerTexture(m_device, images[j], alphas[j]));
    m_quad = UnitQuad();
    ScaleQuad(m_quad, m_placement.xScale, m_placement.yScale, m_placement.xOffset, m_placement.yOffset);
    m_textureFile.clear();
    m_alphaTexture.clear();
    m_current = 0;
    m_lastChange = 0.0f;
    // A time of -1 marks an unused entry, which EffectGhosts skips.
    m_history.fill({-1.0f, 0});
}

void CAnimGfxLayer::Release() {
    for (CTexture* texture : m_textures) m_device->ReleaseTextureDeferred(texture);
    m_textures.clear();
}

void CAnimGfxLayer::DrawAnim(bool falling) {
    // The effects rely on this: with no pictures AdvanceImage would divide by zero in its modulo,
    // and the last index would be -1.
    if (m_textures.empty()) return;
    CRenderDevice* device = m_device;
    device->PushMatrices();
    device->SetOrtho(1, 1, 1, -1);
    SetStageColorTextureDiffuse(device);
    ApplyAlphaTypeStates(device, m_alphaType);
    if (m_vibration != 0.0f) device->SetWorldMatrix(VibrationWorld(m_vibration).data());
    (this->*m_draw)(falling);
    StandardRestore(device);
}

bool CAnimGfxLayer::AdvanceImage(bool randomly) {
    float tau = m_localTime;
    // At most one step per call, and the next delay counts from this frame, so late frames are not
    // caught up. With SpeedAnim 0.5 and a change at 1.0, a frame at 1.6 steps once and the next
    // step comes after 2.1.
    if (tau - m_lastChange <= m_speedAnim) return false;
    int count = static_cast<int>(m_textures.size());
    int left = m_current;
    // A remainder of 750 with 4 pictures gives 0.75 * 4 = 3. The random choice may land on the
    // picture already shown, which still counts as a change.
    m_current = randomly ? static_cast<int>(static_cast<float>(CRandom::Short() % 1000) / 1000.0f * static_cast<float>(count))
                         : (m_current + 1) % count;
    m_current = std::clamp(m_current, 0, count - 1);
    m_lastChange = tau;
    // The picture just left fades out behind the new one (effect 1 while falling).
    std::move_backward(m_history.begin(), m_history.end() - 1, m_history.end());
    m_history[0] = {tau, left};
    return true;
}

void CAnimGfxLayer::DrawImage(int image, int alpha, bool falling) {
    Quad work;
    m_placement.Place(m_quad, work, GetIntensity(), falling, m_placement.xScale, m_placement.yScale,
                      m_placement.xOffset, m_placement.yOffset);
    for (RenderVertex& vertex : work) vertex.diffuse = WithAlpha(vertex.diffuse, alpha);
    m_device->SetTexture(0, m_textures[image]);
    m_device->Draw(kTriangleStrip, work.data(), 4);
}

void CAnimGfxLayer::EffectCycle(bool falling) {
    int last = static_cast<int>(m_textures.size()) - 1;
    int image;
    if (!falling || m_animDuringFade != 0) {
        AdvanceImage(false);
        image = m_current;
    } else {
        // Without AnimDuringFade the fall shows the last picture of the list, whichever one was
        // current.
        image = last;
    }
    int alpha = FlickerAlpha(m_device, m_alphaType, GetIntensity(), m_scintille, 1.0f);
    if (falling && m_fadeOutOff != 0) alpha = 255;
    DrawImage(image, alpha, falling);
}

void CAnimGfxLayer::EffectGhosts(bool falling) {
    float i = GetIntensity();
    // Outside the fall each change wipes the history just recorded, so only pictures left during
    // the fall become ghosts.
    if (AdvanceImage(false) && !falling) m_history.fill({-1.0f, m_current});
    int alpha = 0;
    // Alpha type 1 fades through the grey of the material, so the vertex alpha stays 0.
    if (m_alphaType == 1) {
        SetGreyMaterial(m_device, i);
    } else {
        alpha = AlphaByte(i * 255.0f);
    }
    DrawImage(m_current, alpha, falling);
    if (!falling) return;
    for (const Change& change : m_history) {
        if (change.time < 0.0f) continue;
        // A ghost fades over one SpeedAnim: with 0.5 and a change at 2.0, time 2.25 gives fade 0.5
        // and 0.5 * 255 * 0.8 = 102 for AlphaByte.
        float fade = 1.0f - (m_localTime - change.time) / m_speedAnim;
        int ghostAlpha = 0;
        if (m_alphaType == 1) {
            SetGreyMaterial(m_device, i * fade * 0.8f);
        } else {
            ghostAlpha = AlphaByte(fade * 255.0f * 0.8f);
        }
        DrawImage(change.image, ghostAlpha, falling);
    }
}

void CAnimGfxLayer::EffectRandom(bool falling) {
    if (falling) {
        float i = GetIntensity();
        if (m_alphaType == 1) SetGreyMaterial(m_device, i);
        DrawImage(static_cast<int>(m_textures.size()) - 1, m_alphaType == 1 ? 0 : AlphaByte(i * 255.0f), falling);
        return;
    }
    AdvanceImage(true);
    DrawImage(m_current, FlickerAlpha(m_device, m_alphaType, GetIntensity(), m_scintille, 1.0f), falling);
}
