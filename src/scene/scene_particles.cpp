// Particle streams between pairs of lights: particles thrown from the source towards the
// destination under gravity, reborn when their life ends, drawn as glowing quads facing the camera.
#include <cstdlib>

#include "base/random.h"
#include "render/device.h"
#include "render/effect_drawing.h"
#include "scene/scene.h"

namespace {

// Half of (0, -5, 0), the pull of the stream's gravity.
const Vector3 kHalfGravity{0.0f, -2.5f, 0.0f};
// Scales age before it enters the path formula, so it quickens the fall as well as the flight: at
// age 1 the scaled time is 4 and the drop is 2.5 * 16 = 40 units.
constexpr float kSpeed = 4.0f;
// Together with kQuadHalf this gives the size in the world: 0.1 * 75 = 7.5 units each side of the
// centre, a quad 15 units wide.
constexpr float kQuadScale = 75.0f;
constexpr float kQuadHalf = 0.1f;

// 0 to 9.9 in steps of 0.1.
float RandomTenth() { return float(CRandom::Int(100)) / 10.0f; }

}  // namespace

// Starts all particles of a stream at the source at the same moment, and sizes the points and
// visible buffers that DrawParticleStreams indexes by particle. The stream's count must not be
// negative, as it is cast to an unsigned size.
void CScene::SpawnParticles(ParticleStream& stream) {
    const float now = m_showTime;
    Vector3 toward = stream.destinationPosition - stream.sourcePosition;
    stream.particles.resize(size_t(stream.count));
    for (StreamParticle& particle : stream.particles) {
        // The direction keeps its full length, so apart from scatter and gravity a particle
        // reaches the destination at scaled time 1, an age of 0.25. The scatter is -5 to 4.9 on
        // each axis.
        particle.direction = toward + Vector3{RandomTenth() - 5.0f, RandomTenth() - 5.0f, RandomTenth() - 5.0f};
        particle.lifetime = 5.0f + float(CRandom::Int(50)) / 10.0f;
        particle.birth = now;
        particle.position = stream.sourcePosition;
    }
    stream.points.assign(size_t(stream.count) * 3, 0.0f);
    stream.visible.assign(size_t(stream.count), 0);
}

void CScene::DrawParticleStreams() {
    CRenderDevice* device = m_device;
    if (particleStreams.empty() || !device) return;
    device->EnableLighting(false);
    // The quads are still tested against the scene's depth but do not write their own, so
    // overlapping glows add up instead of cutting each other off.
    device->EnableZWrite(false);
    device->SetAlphaOp(0, kAlphaOpSelectArg1);
    device->SetAlphaArg1(0, kAlphaArgTexture);
    SetBlend(device, BlendPreset::Additive);
    device->SetCullMode(kCullNone);
    Matrix16 identity = Identity();
    device->SetWorldMatrix(identity.data());

    // With its translation removed, the inverse of the view matrix is the camera's orientation
    // alone, which turns flat quads towards the viewer.
    Matrix16 viewRotation = device->GetCachedView();
    SetTranslation(viewRotation, {});
    Matrix16 facing;
    if (!Inverse(viewRotation, &facing)) facing = Identity();
    const float now = m_showTime;
    for (ParticleStream& stream : particleStreams) {
        if (stream.particles.empty()) continue;
        for (size_t i = 0; i < stream.particles.size(); ++i) {
            StreamParticle& particle = stream.particles[i];
            float age = now - particle.birth;
            if (age > particle.lifetime) {
                // Whole tenths of a second: 5 to 9 seconds.
                particle.lifetime = 5.0f + float((CRandom::Int(50)) / 10);
                particle.direction += Vector3{RandomTenth() - 5.0f, RandomTenth() - 5.0f, RandomTenth() - 5.0f};
                particle.birth = now;
                age = 0.0f;
            }
            float e = age * kSpeed;
            // The position is worked out afresh from age rather than stepped, so it does not
            // depend on the frame rate. It starts from the stream's current source, so moving the
            // source carries live particles along.
            particle.position = stream.sourcePosition + particle.direction * e + kHalfGravity * (e * e);
            // Fades evenly over the life: age 2 of 8 gives 0.75. Age is no greater than the
            // lifetime here, so the result does not fall below zero.
            particle.alpha = 1.0f - age / particle.lifetime;
            particle.position.ToArray(&stream.points[i * 3]);
        }
        // A device that cannot tell leaves every flag clear, and nothing is drawn.
        std::fill(stream.visible.begin(), stream.visible.end(), uint8_t(0));
        // The whole stream is tested in one call, which is why all positions are worked out before
        // the drawing loop starts.
        device->ArePointsVisible(stream.points.data(), stream.visible.data(), int(stream.particles.size()));
        device->SetColorOp(0, kColorOpModulate);
        device->SetColorArg1(0, kColorArgTexture);
        device->SetColorArg2(0, kColorArgDiffuse);
        // Scale and facing are shared by the whole stream; the loop only replaces the translation
        // for each particle.
        Matrix16 place = Multiply(Scaling(kQuadScale, kQuadScale, kQuadScale), facing);
        for (size_t i = 0; i < stream.particles.size(); ++i) {
            if (!stream.visible[i]) continue;
            const StreamParticle& particle = stream.particles[i];
            SetTranslation(place, particle.position);
            // Under additive blending black adds nothing, so darkening the colour is what fades
            // the particle: an alpha of 0.75 gives 191, or 0xBFBFBF.
            uint32_t grey = static_cast<uint32_t>(particle.alpha * 255.0f) & 0xFF;
            uint32_t color = grey << 16 | grey << 8 | grey;
            RenderVertex quad[4];
            const float corners[4][4] = {{kQuadHalf, kQuadHalf, 1, 0}, {kQuadHalf, -kQuadHalf, 1, 1},
                                         {-kQuadHalf, kQuadHalf, 0, 0}, {-kQuadHalf, -kQuadHalf, 0, 1}};
            for (int k = 0; k < 4; ++k) {
                Vector3 corner = TransformPoint(place, {corners[k][0], corners[k][1], 0.0f});
                quad[k] = RenderVertex{corner.x, corner.y, corner.z, 0, 0, 0, color, corners[k][2], corners[k][3], 0, 0};
            }
            device->SetTexture(0, stream.texture);
            device->Draw(kTriangleStrip, quad, 4);
        }
    }
}
