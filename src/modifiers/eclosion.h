// Eclosion: a burst of textured particles hatching from a scene object, fading in and out.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/math/vector.h"
#include "modifiers/envelope_modifier.h"
#include "render/effect_drawing.h"

class CTexture;

class CEclosion : public CEnvelopeModifier {
public:
    static constexpr int kEmitterCount = 9;
    static constexpr int kParticleCount = 120;

    CEclosion(CRenderDevice* device, CScene* scene);

    void Init() override;
    void Release() override;
    void DrawRising() override;
    void DrawStable() override;
    void DrawFalling() override;

    // The eased intensities of the rising and falling phases at their own x (0 .. 1).
    static float RisingIntensity(float x) { return 1.2f * x * x - 0.2f * x; }
    static float FallingIntensity(float x) { return 1.2f * x * x - 2.2f * x + 1.0f; }

    int GetEffect() const { return m_effect; }
    const Vector3& GetOrigin() const { return m_origin; }

private:
    struct Emitter {
        Vector3 position;
        float value = 0.0f;
        float speed = 0.0f;
    };
    // A particle that flies, falls and bounces on the floor.
    struct Bounce {
        bool bounced = false;
        Vector3 position, velocity, origin, startVelocity;
        float birth = 0.0f, lifetime = 0.0f, lifeStart = 0.0f, alpha = 1.0f;
    };
    using DrawFunction = void (CEclosion::*)();

    bool SelectEffect();
    void Launch(Bounce& particle, const Vector3& origin);
    void DrawParticles();
    void DrawEmitters();
    // Adds a camera-facing quad as two triangles to the batch.
    void AddQuad(const Matrix16& facing, const Vector3& position, float size, uint32_t color);
    void FlushBatch();

    std::string m_objectName;
    std::string m_textureFile;
    std::string m_alphaTexture;
    int32_t m_effect = 0;
    int32_t m_alphaType = 0;
    float m_amplitudeX = 30.0f;
    float m_amplitudeY = 30.0f;
    float m_amplitudeZ = 30.0f;
    float m_maxIntensity = 0.0f;
    float m_sensX = 0.0f;
    float m_sensY = 1.0f;
    float m_sensZ = 0.0f;
    float m_velocity = 40.0f;

    DrawFunction m_draw = &CEclosion::DrawParticles;
    int m_drawnEffect = 0;
    Vector3 m_origin;
    float m_gravity = -30.0f;
    float m_floor = 0.0f;
    CTexture* m_texture = nullptr;
    std::array<Emitter, kEmitterCount> m_emitters{};
    std::vector<Bounce> m_particles;
    std::vector<RenderVertex> m_batch;  // sized at Init for the larger of the two drawings
};
