// The Particles modifier ("Particles"): textured, camera-facing particles sprayed from a scene mesh
// in nine patterns, drawn after the scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/mdl_modifier.h"
#include "modifiers/particle_record.h"
#include "render/effect_drawing.h"

class C3DObjectAnim;
class CMeshe;
class CTexture;

class CParticles : public CMDLModifier {
public:
    // More particles than this stop the show at Init rather than allocating without bound.
    static constexpr int kMaxParticles = 262144;

    CParticles(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void Render(const FrameContext& frame) override;

    int GetEffect() const { return m_effect; }
    const ParticlePool<ParticleRecord>& GetParticles() const { return m_particles; }
    const ParticlePool<BounceRecord>& GetBounces() const { return m_bounces; }
    Vector3 GetSens() const { return {m_sens[0], m_sens[1], m_sens[2]}; }
    float GetRadius() const { return m_radius; }

private:
    using EffectFunction = void (CParticles::*)(const Vector3& origin);

    void SelectEffect();
    void SetUp(ParticleRecord& particle, const Vector3& origin);
    void SetRenderStates();
    void FollowTarget(const Vector3& origin);
    BounceLaunch Launch(bool withSens) const;

    void EffectCloud(const Vector3& origin);
    void EffectSpray(const Vector3& origin);
    void EffectSparkle(const Vector3& origin);
    void EffectFountain(const Vector3& origin);
    void EffectFountainPlain(const Vector3& origin);
    void EffectParabola(const Vector3& origin);
    void EffectShell(const Vector3& origin);
    void EffectPoints(const Vector3& origin);
    void Fountain(const Vector3& origin, bool withSens);

    // Colours the quad (or sets the grey material) for the particle's alpha; level is what
    // AlphaType 1 lights the quad with.
    void Colour(Quad& quad, float alpha, float level);
    // Template corners spun, sized, turned to the camera and moved to the position.
    void DrawSpun(const Quad& corners, float angle, float size, const Vector3& position, float alpha, float level);
    void DrawPlain(const Vector3& position, float alpha);
    float Time() const { return m_localTime; }

    int32_t m_effect = 0;
    int32_t m_effectInForce = 0;
    int32_t m_alphaType = 0;
    int32_t m_renderType = 0;
    int32_t m_nbParticle = 1;
    std::string m_objectName;
    std::string m_targetName;
    std::string m_textureFile;
    std::string m_alphaTexture;
    float m_amplitude[3] = {0.0f, 0.0f, 0.0f};
    float m_sens[3] = {0.0f, 0.0f, 0.0f};
    float m_maxIntensity = 255.0f;
    float m_lifeTimeParticules = 1.0f;
    float m_gravity = 1.0f;
    float m_xScale = 1.0f;
    float m_yScale = 1.0f;
    float m_velocity = 10.0f;
    float m_radius = 0.03f;
    bool m_forceVisible = false;

    EffectFunction m_draw = nullptr;
    bool m_initialised = false;
    Quad m_template{};
    ParticlePool<ParticleRecord> m_particles;
    ParticlePool<BounceRecord> m_bounces;
    std::vector<RenderVertex> m_points;
    C3DObjectAnim* m_object = nullptr;
    CMeshe* m_meshe = nullptr;  // the object when it is a mesh: its box decides visibility
    C3DObjectAnim* m_target = nullptr;
    CTexture* m_texture = nullptr;
    Matrix16 m_facing = Identity();
};
