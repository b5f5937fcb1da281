// DynaLight: the light takes the high or the low colour at each change, a coin toss apart.
#include "modifiers/dyna_light.h"

#include "base/random.h"
#include "modifiers/mesh_modifier_helpers.h"
#include "scene/scene.h"

CDynaLight::CDynaLight(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindString("Light", &m_lightName);
    BindInt("Effect", &m_effect);
    BindFloat("Delay", &m_delay);
    BindFloat("DelayDelta", &m_delayDelta);
    BindVector("LowColor", m_lowColor);
    BindVector("HighColor", m_highColor);
}

float CDynaLight::DrawInterval() const {
    int n = CRandom::Short() % 1000;
    return m_delay + m_delayDelta * static_cast<float>(n - 500) * 0.001f;
}

void CDynaLight::Init() {
    InitBase();
    // A light the scene does not have leaves nothing to flicker.
    m_light = m_scene->FindLight(m_lightName);
    m_lastChange = 0.0f;
    m_interval = DrawInterval();
}

void CDynaLight::PreRender(const FrameContext& frame) {
    if (!m_light) return;
    float t = m_localTime;
    if (t - m_lastChange < m_interval) return;
    m_lastChange = t;
    m_interval = DrawInterval();
    const float* color = CRandom::Short() % 32 > 15 ? m_highColor : m_lowColor;
    m_light->color = Vector3(color[0], color[1], color[2]);
}
