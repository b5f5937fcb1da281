// The Particles modifier: emitters set up at Init, per-frame forces, lifetimes, rebirths and drawing.
#include "modifiers/particles.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/error.h"
#include "base/log.h"
#include "base/math/constants.h"
#include "base/random.h"
#include "render/device.h"
#include "render/effect_drawing.h"
#include "render/texture.h"
#include "scene/scene.h"

namespace {

float Centered() { return CRandom::Unit() - 0.5f; }

Vector3 CenteredSpread(const float (&amplitude)[3]) {
    const float x = Centered() * amplitude[0];
    const float y = Centered() * amplitude[1];
    const float z = Centered() * amplitude[2];
    return {x, y, z};
}

Vector3 ToVector(const Vector4& v) { return {v.x, v.y, v.z}; }
Vector4 ToPoint(const Vector3& v) { return {v.x, v.y, v.z, 0.0f}; }

// Float to integer without undefined behaviour for levels a script can push out of range.
int WholeLevel(float level) {
    if (!std::isfinite(level)) return 0;
    return static_cast<int>(std::clamp(level, -1.0e9f, 1.0e9f));
}

bool UsesBounces(int effect) { return effect == 3 || effect == 5 || effect == 6; }

}  // namespace

CParticles::CParticles(CRenderDevice* device, CScene* scene) : CMDLModifier(device, scene) {
    BindInt("Effect", &m_effect, [this] { SelectEffect(); });
    BindInt("AlphaType", &m_alphaType);
    BindInt("RenderType", &m_renderType);
    BindInt("NBParticle", &m_nbParticle);
    BindString("ObjetName", &m_objectName);
    BindString("TargetObjectName", &m_targetName);
    BindString("Texture", &m_textureFile);
    BindString("AlphaTexture", &m_alphaTexture);
    BindFloat("AmplitudeX", &m_amplitude[0]);
    BindFloat("AmplitudeY", &m_amplitude[1]);
    BindFloat("AmplitudeZ", &m_amplitude[2]);
    BindFloat("SensX", &m_sens[0]);
    BindFloat("SensY", &m_sens[1]);
    BindFloat("SensZ", &m_sens[2]);
    BindFloat("MaxIntensity", &m_maxIntensity);
    BindFloat("LifeTimeParticules", &m_lifeTimeParticules);
    BindFloat("Gravity", &m_gravity);
    BindFloat("XScale", &m_xScale);
    BindFloat("YScale", &m_yScale);
    BindFloat("Velocity", &m_velocity);
    BindFloat("Radius", &m_radius);
    BindBool("ForceVisible", &m_forceVisible);
    m_draw = &CParticles::EffectCloud;
}

void CParticles::SelectEffect() {
    static constexpr EffectFunction kEffects[] = {
        &CParticles::EffectCloud,         &CParticles::EffectSpray,    &CParticles::EffectSparkle,
        &CParticles::EffectFountain,      &CParticles::EffectParabola, &CParticles::EffectFountainPlain,
        &CParticles::EffectFountainPlain, &CParticles::EffectShell,    &CParticles::EffectPoints};
    if (m_effect < 0 || m_effect >= static_cast<int32_t>(std::size(kEffects))) {
        LogPrint("Warning : %s has no Effect %d, it keeps Effect %d", Describe().c_str(), m_effect, m_effectInForce);
        m_effect = m_effectInForce;
        return;
    }
    m_effectInForce = m_effect;
    m_draw = kEffects[m_effect];
    // The bounce records are made only by an Init that ran with a fountain.
    if (m_initialised && UsesBounces(m_effect) && m_bounces.Empty() && !m_particles.Empty()) {
        LogPrint("Warning : %s was set up without bouncing particles, Effect %d draws nothing", Describe().c_str(),
                 m_effect);
    }
}

BounceLaunch CParticles::Launch(bool withSens) const {
    BounceLaunch launch;
    launch.amplitudeX = m_amplitude[0];
    launch.amplitudeZ = m_amplitude[2];
    launch.velocity = m_velocity;
    if (withSens) launch.bias = {m_sens[0], 0.0f, m_sens[2]};
    launch.lifetime = m_lifeTimeParticules;
    return launch;
}

void CParticles::Init() {
    InitBase();
    m_object = FoundOrReport(m_scene->FindObject(m_objectName), "Cannot find object", m_objectName);
    m_meshe = dynamic_cast<CMeshe*>(m_object);
    const Vector3 origin = m_object->GetPosition(SceneFrameAt(Time()));

    m_target = m_targetName.empty() ? nullptr : m_scene->FindObject(m_targetName);
    if (m_target) {
        const Vector3 targetPosition = m_target->GetPosition(SceneFrameAt(Time()));
        const Vector3 sens = (targetPosition - origin) * 0.1f;
        m_sens[0] = sens.x;
        m_sens[1] = sens.y;
        m_sens[2] = sens.z;
        m_radius += targetPosition.y;
    } else {
        LogPrint("Warning : Mesh %s not found, ignoring", m_targetName.c_str());
    }

    m_texture = MakeLayerTexture(m_device, m_textureFile, m_alphaTexture);
    m_template = DoubleQuad();
    ScaleQuad(m_template, m_xScale, m_yScale, 0.0f, 0.0f);

    if (m_nbParticle > kMaxParticles) {
        ThrowUserError("%s\r\nNBParticle %d is more than Particles can hold (at most %d)", Describe().c_str(), m_nbParticle,
                       kMaxParticles);
    }
    const size_t count = static_cast<size_t>(std::max(m_nbParticle, 0));
    m_particles.Reserve(count);
    m_points.assign(count, RenderVertex{});
    if (UsesBounces(m_effect)) {
        m_bounces.Reserve(count);
    } else {
        m_bounces.Free();
    }
    for (size_t i = 0; i < count; ++i) SetUp(*m_particles.Add(), origin);
    m_initialised = true;
}

void CParticles::SetUp(ParticleRecord& particle, const Vector3& origin) {
    const float lifetime = m_lifeTimeParticules;
    Vector3 position = origin;
    // Cloud, spray and sparkle ages start spread out, so the emitter is already running.
    auto spreadLife = [&](float life) {
        particle.lifetime = life;
        particle.alpha = 0.8f + 0.2f * CRandom::Unit();
        const float share = CRandom::Unit();
        particle.birth = share * particle.lifetime - CRandom::Unit();
    };
    switch (m_effect) {
        case 0: {
            const float sx = std::sin(kTwoPi * CRandom::Unit());
            const float sy = std::sin(kTwoPi * CRandom::Unit());
            const float sz = std::sin(kTwoPi * CRandom::Unit());
            position += Vector3(m_amplitude[0] * sx, m_amplitude[1] * sy, m_amplitude[2] * sz);
            particle.velocity = GetSens();
            spreadLife(lifetime * (1.0f - CRandom::Unit() / 2.0f));
            break;
        }
        case 1:
            particle.velocity = CenteredSpread(m_amplitude);
            spreadLife(lifetime * (1.0f - CRandom::Unit() / 2.0f));
            break;
        case 2:
            position += CenteredSpread(m_amplitude);
            particle.velocity = GetSens();
            spreadLife(lifetime);
            break;
        case 3:
        case 5:
        case 6:
            if (BounceRecord* bounce = m_bounces.Add()) {
                LaunchBounce(*bounce, origin, Launch(m_effect == 3), GetStartTime());
            }
            break;
        case 4: {
            const float x = Centered() * 0.1f;
            const float y = Centered() * 0.1f;
            const float z = Centered() * 0.1f;
            position += Vector3(x, y, z);
            particle.lifetime = lifetime * (1.0f - CRandom::Unit() / 2.0f);
            particle.alpha = 1.0f;
            particle.birth = GetStartTime();
            break;
        }
        default: {  // 7 and 8: a shell between Radius and the amplitudes
            float offset[3];
            for (int axis = 0; axis < 3; ++axis) {
                const float reach = m_radius + CRandom::Unit() * (1.0f - m_radius);
                offset[axis] = reach * m_amplitude[axis] * std::sin(kTwoPi * CRandom::Unit());
            }
            position += Vector3(offset[0], offset[1], offset[2]);
            particle.velocity = Vector3();
            spreadLife(lifetime * (1.0f - CRandom::Unit() / 2.0f));
            break;
        }
    }
    particle.position = ToPoint(position);
    particle.size = 1.0f + CRandom::Unit();
    particle.spin = CRandom::Unit() - 0.5f;
}

void CParticles::Release() {
    if (m_texture) m_device->ReleaseTextureDeferred(m_texture);
    m_texture = nullptr;
    m_particles.Free();
    m_bounces.Free();
    m_points.clear();
    m_points.shrink_to_fit();
}

void CParticles::SetRenderStates() {
    const Matrix16 identity = Identity();
    m_device->SetWorldMatrix(identity.data());
    SetStageColorTextureDiffuse(m_device);
    if (m_alphaType == 0) {
        m_device->EnableLighting(false);
        m_device->EnableAlphaBlend(true);
        m_device->EnableZBuffer(true);
        m_device->SetAlphaOp(0, kAlphaOpModulate);
        m_device->SetAlphaArg1(0, kAlphaArgTexture);
        m_device->SetAlphaArg2(0, kAlphaArgDiffuse);
        SetBlend(m_device, BlendPreset::Alpha);
    } else if (m_alphaType == 1) {
        m_device->EnableLighting(true);
        m_device->EnableAlphaBlend(true);
        m_device->EnableZBuffer(true);
        m_device->SetAlphaOp(0, kAlphaOpModulate);
        m_device->SetAlphaArg1(0, kAlphaArgTexture);
        m_device->SetAlphaArg2(0, kAlphaArgDiffuse);
        m_device->SetAlphaOp(1, kAlphaOpDisable);
        SetBlend(m_device, BlendPreset::Additive);
    }
    if (m_renderType == 1) {
        SetBlend(m_device, BlendPreset::Premultiplied);
    }
}

void CParticles::Render(const FrameContext& frame) {
    if (!m_forceVisible && m_meshe && !m_scene->IsBoxInView(m_meshe)) return;
    SetRenderStates();
    m_device->EnableZWrite(false);
    m_device->EnableFog(false);
    m_facing = CameraFacing(m_device);
    const Vector3 origin = m_object->GetPosition(SceneFrameAt(Time()));
    FollowTarget(origin);
    if (m_effect != 8) m_device->SetTexture(0, m_texture);
    (this->*m_draw)(origin);
    m_device->EnableZWrite(true);
    m_device->SetAlphaOp(0, kAlphaOpDisable);
    m_device->EnableLighting(false);
    m_device->EnableAlphaBlend(false);
}

void CParticles::FollowTarget(const Vector3& origin) {
    if (!m_target || m_effect >= 7) return;
    const Vector3 toTarget = m_target->GetPosition(SceneFrameAt(Time())) - origin;
    Vector3 sens;
    if (m_effect == 0 || m_effect == 6) {
        sens = toTarget * 0.1f;
    } else {
        const float length = Length(toTarget);
        if (length > 0.0f) sens = toTarget / length;
    }
    m_sens[0] = sens.x;
    m_sens[1] = sens.y;
    m_sens[2] = sens.z;
}

void CParticles::Colour(Quad& quad, float alpha, float level) {
    if (m_alphaType == 1) {
        SetGreyMaterial(m_device, level);
        for (RenderVertex& vertex : quad) vertex.diffuse = 0x00FFFFFF;
        return;
    }
    const uint32_t color = WithAlpha(0x00FFFFFF, AlphaByte(m_maxIntensity * alpha));
    for (RenderVertex& vertex : quad) vertex.diffuse = color;
}

void CParticles::DrawSpun(const Quad& corners, float angle, float size, const Vector3& position, float alpha,
                          float level) {
    Quad quad = corners;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (RenderVertex& vertex : quad) {
        const float x = vertex.x * c - vertex.y * s;
        const float y = vertex.x * s + vertex.y * c;
        vertex.x = x * m_xScale * size;
        vertex.y = y * m_yScale * size;
    }
    FaceCamera(quad, m_facing, position);
    Colour(quad, alpha, level);
    m_device->Draw(kTriangleStrip, quad.data(), 4);
}

void CParticles::DrawPlain(const Vector3& position, float alpha) {
    Quad quad = m_template;
    for (RenderVertex& vertex : quad) {
        vertex.x *= m_xScale;
        vertex.y *= m_yScale;
    }
    FaceCamera(quad, m_facing, position);
    Colour(quad, alpha, m_maxIntensity * alpha);
    m_device->Draw(kTriangleStrip, quad.data(), 4);
}

void CParticles::EffectCloud(const Vector3& origin) {
    m_device->SetTexture(1, nullptr);
    const float time = Time();
    const Vector3 sens = GetSens();
    for (size_t i = 0; i < m_particles.Size(); ++i) {
        ParticleRecord& particle = m_particles[i];
        const float age = time - particle.birth;
        particle.alpha = particle.birth + particle.lifetime > time ? FadeAlpha(particle.lifetime, age) : 0.0f;
        const float k = 0.5f * age + 1.0f;
        const float index = static_cast<float>(i);
        Vector3 position = ToVector(particle.position) + sens * (4.0f * age);
        position.x += k * std::cos(2.0f * time + 0.15f * index) * m_amplitude[0];
        position.y += k * std::sin(2.2f * time + 0.2f * index) * m_amplitude[1];
        position.z += k * std::cos(2.2f * time + 0.2f * index) * m_amplitude[2];
        DrawSpun(m_template, particle.spin * time * 10.0f, particle.size, position, particle.alpha,
                 m_maxIntensity * particle.alpha);
        if (age >= particle.lifetime) {
            const float x = Centered() * m_amplitude[0];
            const float z = Centered() * m_amplitude[1];
            particle.position = ToPoint(Vector3(origin.x + x, origin.y, origin.z + z));
            particle.velocity = sens;
            particle.size = 1.0f + CRandom::Unit();
            particle.lifetime = m_lifeTimeParticules * (1.0f - CRandom::Unit() / 2.0f);
            particle.alpha = 0.9f;
            particle.birth = time;
            particle.spin = CRandom::Unit() - 0.5f;
        }
    }
}

void CParticles::EffectSpray(const Vector3& origin) {
    const float time = Time();
    for (ParticleRecord& particle : m_particles) {
        const float age = time - particle.birth;
        particle.alpha = particle.birth + particle.lifetime > time ? FadeAlpha(particle.lifetime, age) : 0.0f;
        const Vector3 position = ToVector(particle.position) + particle.velocity * (4.0f * age);
        DrawSpun(m_template, particle.spin * time * 10.0f, particle.size, position, particle.alpha, m_maxIntensity);
        if (age >= particle.lifetime) {
            particle.position = ToPoint(origin);
            particle.velocity = CenteredSpread(m_amplitude);
            particle.size = 1.0f + CRandom::Unit();
            particle.lifetime = m_lifeTimeParticules * (1.0f - CRandom::Unit() / 2.0f);
            particle.alpha = 0.8f + 0.2f * CRandom::Unit();
            particle.birth = time;
            particle.spin = CRandom::Unit() - 0.5f;
        }
    }
}

void CParticles::EffectSparkle(const Vector3& origin) {
    const float time = Time();
    for (ParticleRecord& particle : m_particles) {
        const float age = time - particle.birth;
        // A sparkle past its life is not drawn brighter: its alpha stops at 0 until its rebirth.
        particle.alpha = std::max(0.0f, FadeAlpha(particle.lifetime, age));
        const Vector3 jitter(Centered() * 0.3f, Centered() * 0.3f, Centered() * 0.3f);
        const Vector3 position = ToVector(particle.position) + jitter;
        particle.size = 1.0f + CRandom::Unit();
        const float aboutZ = m_sens[2] + Centered() * 0.3f;
        const float aboutX = m_sens[0] + Centered() * 0.3f;
        const float aboutY = m_sens[1] + Centered() * 0.3f;
        const Matrix16 turn = Multiply(Multiply(RotationZ(aboutZ), RotationX(aboutX)), RotationY(aboutY));
        Quad quad = m_template;
        for (RenderVertex& vertex : quad) {
            const Vector3 turned = TransformDirection(turn, Vector3(vertex.x, vertex.y, vertex.z));
            vertex.x = turned.x * m_xScale * particle.size;
            vertex.y = turned.y * m_yScale * particle.size;
            vertex.z = turned.z;
        }
        FaceCamera(quad, m_facing, position);
        Colour(quad, particle.alpha, m_maxIntensity);
        m_device->Draw(kTriangleStrip, quad.data(), 4);
        if (age >= particle.lifetime) {
            particle.position = ToPoint(origin + CenteredSpread(m_amplitude));
            particle.lifetime = m_lifeTimeParticules;
            particle.alpha = 1.0f;
            particle.birth = time;
            particle.spin = CRandom::Unit() - 0.5f;
        }
    }
}

void CParticles::EffectFountain(const Vector3& origin) { Fountain(origin, true); }

void CParticles::EffectFountainPlain(const Vector3& origin) { Fountain(origin, false); }

void CParticles::Fountain(const Vector3& origin, bool withSens) {
    const float time = Time();
    const BounceLaunch launch = Launch(withSens);
    for (BounceRecord& record : m_bounces) {
        FlyBounce(record, time, m_gravity);
        DrawPlain(ToVector(record.position), record.alpha);
        LandBounce(record, time, m_radius, origin, launch);
    }
}

void CParticles::EffectParabola(const Vector3& origin) {
    const float time = Time();
    for (ParticleRecord& particle : m_particles) {
        if (!(particle.alpha > 0.0f)) continue;
        const float age = time - particle.birth;
        particle.alpha = particle.birth + particle.lifetime > time ? FadeAlpha(particle.lifetime, age) : 0.0f;
        const float m = 4.0f * age;
        const Vector3 stored = ToVector(particle.position);
        const float rise = m * stored.y - stored.y;
        const Vector3 position(m * m_amplitude[0] * stored.x,
                               m * m_amplitude[1] * stored.y - m_amplitude[1] * rise * rise * m_gravity,
                               m * m_amplitude[2] * stored.z);
        DrawSpun(m_template, particle.spin * time * 10.0f, particle.size, position, particle.alpha, m_maxIntensity);
        if (age >= particle.lifetime) {
            const float x = Centered() * 0.1f;
            const float y = Centered() * 0.1f;
            const float z = Centered() * 0.1f;
            particle.position = ToPoint(origin + Vector3(x, y, z));
            particle.velocity = GetSens();
            particle.size = 1.0f + CRandom::Unit();
            particle.lifetime = m_lifeTimeParticules;
            particle.alpha = 1.0f;
            particle.birth = time;
            particle.spin = CRandom::Unit() - 0.5f;
        }
    }
}

void CParticles::EffectShell(const Vector3&) {
    for (const ParticleRecord& particle : m_particles) DrawPlain(ToVector(particle.position), particle.alpha);
}

void CParticles::EffectPoints(const Vector3&) {
    m_device->SetTexture(0, nullptr);
    m_device->EnableAlphaBlend(true);
    SetBlend(m_device, BlendPreset::Additive);
    for (size_t i = 0; i < m_particles.Size(); ++i) {
        const ParticleRecord& particle = m_particles[i];
        RenderVertex& point = m_points[i];
        point = RenderVertex{};
        point.x = particle.position.x;
        point.y = particle.position.y;
        point.z = particle.position.z;
        // A grey level past 255 would spill into the next channel.
        const int grey = std::clamp(WholeLevel(m_maxIntensity * particle.alpha), 0, 255);
        point.diffuse = static_cast<uint32_t>(grey) * 0x010101u;
    }
    if (!m_particles.Empty()) m_device->Draw(kPointList, m_points.data(), static_cast<int>(m_particles.Size()));
}
