// The particle layer ("ParticlesLayer"): textured sprites in six emission patterns, from streams to bouncing sparks.
#pragma once

#include <string>
#include <vector>

#include "base/math/vector.h"
#include "layers/envelope_layer.h"
#include "layers/layer_common.h"

class CTexture;

class CParticlesLayer : public CEnvelopeLayer {
public:
    explicit CParticlesLayer(CRenderDevice* device);

    void Init() override;
    void Release() override;
    void DrawRising() override { DrawParticles(); }
    void DrawFalling() override { DrawParticles(); }
    void DrawStable() override { DrawParticles(); }

    struct Particle {
        Vector3 start;
        Vector3 velocity;
        float spin = 0.0f;
        float size = 1.0f;
        float birth = 0.0f;   // the start time of the current flight
        float life = 1.0f;
        float launch = 0.0f;  // bouncing sparks: when the spark left the source
        int bounces = 0;
    };
    const std::vector<Particle>& Particles() const { return m_particles; }

private:
    using EffectFunction = void (CParticlesLayer::*)(float tau, float intensity);
    void SelectEffect();
    void DrawParticles();
    void Launch(Particle& particle, float birth);
    void LaunchSpark(Particle& particle, float time);
    float Brightness(const Particle& particle, float age) const;
    // A sprite of the stored quad: scaled, turned about the view axis, facing the camera at `position`.
    void DrawSprite(const Vector3& position, float turn, float size, uint32_t color);
    // AlphaType 0: the level in all four bytes; AlphaType 1: a grey material of the level / 255.
    uint32_t AgeColor(float level);
    uint32_t FadeColor(float level);

    void EffectStream(float tau, float intensity);
    void EffectRing(float tau, float intensity);
    void EffectBox(float tau, float intensity);
    void EffectFountain(float tau, float intensity);
    void EffectSparks(float tau, float intensity);

    int32_t m_effect = 0;
    int32_t m_alphaType = 0;
    int32_t m_nbParticle = 1;
    std::string m_alphaTexture;
    std::string m_textureFile;
    float m_amplitude[3] = {0.0f, 0.0f, 0.0f};
    float m_maxIntensity = 255.0f;
    float m_sens[3] = {0.0f, 0.0f, 0.0f};
    float m_lifeTimeParticules = 1.0f;
    float m_gravity = 1.0f;
    float m_xScale = 1.0f, m_yScale = 1.0f;
    float m_velocity = 10.0f;
    float m_radius = 0.03f;
    float m_source[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // a vector parameter: x, y, z (and an unused w)

    EffectFunction m_draw = nullptr;
    CTexture* m_texture = nullptr;
    Quad m_quad{};
    Matrix16 m_facing{};
    std::vector<Particle> m_particles;
};
