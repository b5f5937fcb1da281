// Fog: the device fog set before the scene is drawn, thickening with the envelope or near an object.
#include "modifiers/fog_modifier.h"

#include <algorithm>

#include "render/device.h"
#include "scene/scene.h"

namespace {

// Sets the device's fog colour and range ahead of the scene. The three phase hooks all lead to
// SetFog, which moves the colour fade on and then picks exponential fog for Effect 0 or linear fog
// for other values. If Init found an object, the camera's nearness to it sets the amount;
// otherwise the envelope's phase and intensity do.
constexpr float kStableShare = 0.005f;

Vector3 ColorOf(const float (&color)[4]) { return {color[0], color[1], color[2]}; }

}  // namespace

CFogModifier::CFogModifier(CRenderDevice* device, CScene* scene) : CEnvelopeModifier(device, scene) {
    BindFloat("StartDensity", &m_startDensity);
    BindFloat("EndDensity", &m_endDensity);
    BindVector("Color", m_color);
    BindString("Object", &m_objectName);
    BindFloat("Radius", &m_radius);
    BindFloat("NearPlane", &m_nearPlane);
    BindFloat("FarPlane", &m_farPlane);
    BindInt("Effect", &m_effect);
    // The callback only raises a flag; the fade starts at the tau of the next FadeColor call.
    BindFloat("ColorFadeTime", &m_colorFadeTime, [this] { m_fadeArmed = true; });
    BindVector("NewColor", m_newColor);
}

void CFogModifier::Init() {
    CEnvelopeModifier::Init();
    // An object that is not in the scene leaves the fog to the envelope alone.
    m_object = m_objectName.empty() || !m_scene ? nullptr : m_scene->FindObject(m_objectName);
    m_current = ColorOf(m_color);
}

Vector3 CFogModifier::FadeColor(float tau) {
    if (m_fadeArmed) {
        m_fadeArmed = false;
        m_fading = true;
        m_fadeStart = tau;
    }
    if (!m_fading) return ColorOf(m_color);
    // With a start of 2 and a fade time of 4, tau 3 gives d = 0.25: three quarters Color, one
    // quarter NewColor.
    if (tau <= m_fadeStart + m_colorFadeTime) {
        // A zero fade time shows Color on its one frame, then NewColor.
        float d = m_colorFadeTime > 0.0f ? (tau - m_fadeStart) / m_colorFadeTime : 0.0f;
        return ColorOf(m_color) * (1.0f - d) + ColorOf(m_newColor) * d;
    }
    // NewColor becomes the base colour, so a later fade starts from it.
    std::copy(std::begin(m_newColor), std::end(m_newColor), std::begin(m_color));
    m_fading = false;
    return ColorOf(m_color);
}

float CFogModifier::Nearness(float tau) const {
    // Keeps a zero, negative or NaN radius out of the division below. The caller must have checked
    // m_object.
    if (!(m_radius > 0.0f)) return 0.0f;
    const Vector3 p = m_object->GetPosition(SceneFrameAt(tau - m_startTime));
    const Vector3 camera = Vector3::FromArray(m_device->GetCameraPosition());
    // With Radius 10, a camera 4 units away gives 0.6.
    return std::max(0.0f, m_radius - Distance(camera, p)) / m_radius;
}

void CFogModifier::SetFog(Envelope::Phase phase) {
    CRenderDevice* device = m_device;
    const float tau = m_localTime;
    m_current = FadeColor(tau);
    device->SetFogColor(m_current.x / 255.0f, m_current.y / 255.0f, m_current.z / 255.0f);

    const bool stable = phase == Envelope::Phase::Stable;
    const float i = GetIntensity();
    if (m_effect == 0) {
        float density;
        if (m_object) {
            const float f = Nearness(tau);
            density = stable ? kStableShare * f : f;
        } else {
            density = stable ? m_endDensity : m_startDensity + i * (m_endDensity - m_startDensity);
        }
        device->SetFog(kFogExp, device->GetNearPlane(), device->GetFarPlane(), density);
    } else {
        float end;
        if (m_object) {
            const float f = Nearness(tau);
            if (stable) end = kStableShare * f;
            else if (phase == Envelope::Phase::Rising) end = m_nearPlane + f;
            else end = f;
        } else {
            // Outside Stable, NearPlane 1, FarPlane 100 and intensity 0.5 end the fog at 2 + 50 =
            // 52.
            end = stable ? m_farPlane : 2.0f * m_nearPlane + m_farPlane * i;
        }
        device->SetFog(kFogLinear, m_nearPlane, end, 1.0f);
    }
    device->EnableFog(true);
}
