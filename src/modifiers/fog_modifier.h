// Fog: the device fog set before the scene is drawn, thickening with the envelope or near an object.
#pragma once

#include <string>

#include "base/math/vector.h"
#include "modifiers/envelope_modifier.h"

class C3DObjectAnim;

class CFogModifier : public CEnvelopeModifier {
public:
    CFogModifier(CRenderDevice* device, CScene* scene);

    void Init() override;
    void PreRising() override { SetFog(Envelope::Phase::Rising); }
    void PreStable() override { SetFog(Envelope::Phase::Stable); }
    void PreFalling() override { SetFog(Envelope::Phase::Falling); }

    // The colour (0 .. 255 per channel) the last phase call used.
    const Vector3& GetCurrentColor() const { return m_current; }

private:
    void SetFog(Envelope::Phase phase);
    Vector3 FadeColor(float tau);
    // How close the camera is to the object: 1 on it, 0 at Radius and beyond.
    float Nearness(float tau) const;

    float m_startDensity = 0.0f;
    float m_endDensity = 0.0f;
    float m_color[4] = {255.0f, 255.0f, 255.0f, 0.0f};
    std::string m_objectName;
    float m_radius = 10.0f;
    float m_nearPlane = 1.0f;
    float m_farPlane = 1.0f;
    int32_t m_effect = 0;
    float m_colorFadeTime = 0.0f;
    float m_newColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    C3DObjectAnim* m_object = nullptr;
    bool m_fadeArmed = false;
    bool m_fading = false;
    float m_fadeStart = 0.0f;
    Vector3 m_current;
};
