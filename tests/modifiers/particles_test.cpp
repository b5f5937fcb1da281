// The Particles modifier: set-up per Effect, state sets, draw counts, lifetimes and forces at known
// times, the bouncing fountain, Effect changes by UPDATE and the bounded pool.
#include <gtest/gtest.h>

#include <cmath>

#include "modifier_fixture.h"
#include "modifiers/particles.h"

using namespace mdl4;

namespace {

// The objects cover the cases the modifier tells apart: an emitter at the origin, where offsets
// equal positions, a target straight above it, a mesh far out of view, and a helper that is not a
// mesh.
class ParticlesTest : public ModifierTest {
protected:
    void SetUp() override {
        ModifierTest::SetUp();
        Mdl4Chunk root = Root(300);
        root.Add(CubeMeshe("Emitter"));
        root.Add(CubeMeshe("Above", {0, 20, 0}));
        root.Add(CubeMeshe("Far", {5000, 0, 0}));
        root.Add(Dummy("Helper"));
        LoadScene(root);
    }

    // Puts the usual object and texture in front of the caller's parameters. Tests that need
    // another object call MakeAs directly and do not pass ObjetName twice.
    OwnedModifier<CParticles> MakeParticles(ParamList params) {
        params.insert(params.begin(), {{"ObjetName", "Emitter"}, {"Texture", "pic.png"}});
        return MakeAs<CParticles>("Particles", params);
    }

    // The mean of the vertices, which for a quad is the particle's position. The draw must have at
    // least one vertex, as the sum is divided by their number.
    static Vector3 Centre(const RecordedDraw& draw) {
        Vector3 sum;
        for (const RenderVertex& v : draw.vertices) sum += Vector3(v.x, v.y, v.z);
        return sum / static_cast<float>(draw.vertices.size());
    }
};

// Effects 0 to 7 spend one four-cornered strip on each particle, while Effect 8 puts its particles
// into a single point list, so 7 particles mean 7 draws or 1 draw of 7 vertices. With no particles
// even Effect 8 issues no draw, and the inner loop has nothing to check.
TEST_F(ParticlesTest, EachEffectDrawsOneQuadPerParticleOrOnePointList) {
    struct Case {
        int effect;
        int count;
        PrimitiveType type;
        int draws;
        int vertices;
    };
    const Case cases[] = {{0, 7, kTriangleStrip, 7, 4}, {1, 7, kTriangleStrip, 7, 4}, {2, 7, kTriangleStrip, 7, 4},
                          {3, 7, kTriangleStrip, 7, 4}, {4, 7, kTriangleStrip, 7, 4}, {5, 7, kTriangleStrip, 7, 4},
                          {6, 7, kTriangleStrip, 7, 4}, {7, 7, kTriangleStrip, 7, 4}, {8, 7, kPointList, 1, 7},
                          {0, 0, kTriangleStrip, 0, 4}, {8, 0, kPointList, 0, 0},  {3, 0, kTriangleStrip, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Effect " << c.effect << ", " << c.count << " particles");
        auto particles = MakeParticles({{"Effect", std::to_string(c.effect)}, {"NBParticle", std::to_string(c.count)}});
        const std::vector<RecordedDraw> draws = Frame(*particles, 0.05f);
        ASSERT_EQ(static_cast<int>(draws.size()), c.draws);
        for (const RecordedDraw& draw : draws) {
            EXPECT_EQ(draw.type, c.type);
            EXPECT_EQ(static_cast<int>(draw.vertices.size()), c.vertices);
        }
    }
}

TEST_F(ParticlesTest, AlphaTypeAndRenderTypeSetTheBlendingAndLeaveTheDeviceClean) {
    struct Case {
        int alphaType;
        int renderType;
        bool lighting;
        BlendFactor src;
        BlendFactor dest;
    };
    // AlphaType alone decides the lighting. RenderType 1 overrides the blend factors AlphaType
    // would choose, so the last two rows share their blending and differ only in lighting.
    const Case cases[] = {{0, 0, false, kBlendSrcAlpha, kBlendInvSrcAlpha},
                          {1, 0, true, kBlendOne, kBlendOne},
                          {0, 1, false, kBlendOne, kBlendInvSrcAlpha},
                          {1, 1, true, kBlendOne, kBlendInvSrcAlpha}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "AlphaType " << c.alphaType << " RenderType " << c.renderType);
        // Switched on for each row, so that finding it off in the recorded draw proves that the
        // modifier did it.
        m_device.EnableFog(true);
        auto particles = MakeParticles({{"AlphaType", std::to_string(c.alphaType)},
                                        {"RenderType", std::to_string(c.renderType)}, {"NBParticle", "2"}});
        const std::vector<RecordedDraw> draws = Frame(*particles, 0.1f);
        ASSERT_EQ(draws.size(), 2u);
        const RecordedState& state = draws[0].state;
        EXPECT_EQ(state.lighting, c.lighting);
        EXPECT_TRUE(state.alphaBlend);
        EXPECT_TRUE(state.zBuffer);
        EXPECT_FALSE(state.zWrite);
        EXPECT_FALSE(state.fog);
        EXPECT_EQ(state.srcBlend, c.src);
        EXPECT_EQ(state.destBlend, c.dest);
        EXPECT_EQ(state.stages[0].alphaOp, kAlphaOpModulate);
        EXPECT_EQ(state.stages[0].colorOp, kColorOpModulate);
        EXPECT_NE(state.stages[0].texture, nullptr);
        // With an identity world matrix the recorded vertices are world positions, which the
        // movement tests below depend on.
        EXPECT_EQ(state.world, Identity());
        // The recorded state shows the device during the draw; this one shows what the modifier
        // leaves behind for whatever is drawn next.
        const DeviceState& after = m_device.GetState();
        EXPECT_TRUE(after.zWrite);
        EXPECT_FALSE(after.lighting);
        EXPECT_FALSE(after.alphaBlend);
        EXPECT_EQ(after.stages[0].alphaOp, kAlphaOpDisable);
    }
}

// The emitter is required and its absence stops the show. The target is optional: without a usable
// one the modifier logs a warning and keeps the direction from SensX, SensY and SensZ.
TEST_F(ParticlesTest, MissingObjectStopsAndMissingTargetIsLoggedAndIgnored) {
    EXPECT_EQ(InitError("Particles", {{"ObjetName", "Nope"}, {"Texture", "pic.png"}}), "Cannot find object [Nope]");

    auto plain = MakeParticles({{"SensX", "1.5"}, {"SensY", "2"}, {"SensZ", "-3"}});
    EXPECT_TRUE(Logged("Warning : Mesh  not found, ignoring"));
    EXPECT_EQ(plain->GetSens(), Vector3(1.5f, 2.0f, -3.0f));
    EXPECT_FLOAT_EQ(plain->GetRadius(), 0.03f);

    // Emptied so that the next check cannot be met by a line from the modifier before.
    m_log.clear();
    auto missing = MakeParticles({{"TargetObjectName", "Ghost"}, {"SensY", "2"}});
    EXPECT_TRUE(Logged("Warning : Mesh Ghost not found, ignoring"));
    EXPECT_EQ(missing->GetSens(), Vector3(0.0f, 2.0f, 0.0f));

    // A target that exists replaces the given direction, so SensX 9 leaves no trace. Its distance
    // of 20 is added to the radius: 20 + 0.03 = 20.03.
    auto aimed = MakeParticles({{"TargetObjectName", "Above"}, {"SensX", "9"}});
    EXPECT_NEAR(aimed->GetSens().x, 0.0f, 1e-6f);
    EXPECT_NEAR(aimed->GetSens().y, 2.0f, 1e-5f);
    EXPECT_NEAR(aimed->GetRadius(), 20.03f, 1e-4f);
}

TEST_F(ParticlesTest, CloudAlphaAndVertexAlphaFollowTheParticleAge) {
    auto particles = MakeParticles({{"NBParticle", "1"}, {"LifeTimeParticules", "2"}});
    // A copy, because the frame below updates the record in the pool.
    const ParticleRecord start = particles->GetParticles()[0];
    ASSERT_GT(start.lifetime, 0.99f);
    // Halfway through its life the particle's alpha is 0.5: vertex alpha 255 * 0.5 truncated.
    const float half = start.birth + start.lifetime / 2.0f;
    // Particles may be born before time 0, so the middle of a life could fall before the first
    // frame; the test needs it at 0 or later.
    ASSERT_GE(half, 0.0f);
    // The time is rounded to hundredths, which moves it by at most 0.005 s and the alpha by at
    // most 0.005 / lifetime. The tolerance of 0.01 / lifetime below leaves room for that.
    const std::vector<RecordedDraw> draws = Frame(*particles, std::round(half * 100.0f) / 100.0f);
    ASSERT_EQ(draws.size(), 1u);
    const float alpha = particles->GetParticles()[0].alpha;
    EXPECT_NEAR(alpha, 0.5f, 0.01f / start.lifetime);
    for (const RenderVertex& v : draws[0].vertices) {
        // Only the alpha byte fades; the colour stays white. The expected value uses the alpha the
        // particle really has, so the rounding of the time does not matter here.
        EXPECT_EQ(AlphaOf(v), static_cast<int>(255.0f * alpha));
        EXPECT_EQ(v.diffuse & 0xFFFFFFu, 0xFFFFFFu);
    }
}

// Position is computed from the age and not added up frame by frame: start + velocity * 4 * age. A
// particle born at 0 with velocity 1 along x is 4 * 0.5 = 2 further on at 0.5 s. The lifetime
// parameter of 100 keeps it from being reborn before the check.
TEST_F(ParticlesTest, SprayMovesFourTimesItsVelocityPerSecondOfAgeAndIsRebornAtTheObject) {
    auto particles = MakeParticles({{"Effect", "1"}, {"NBParticle", "1"}, {"AmplitudeX", "2"}, {"AmplitudeY", "2"},
                                    {"AmplitudeZ", "2"}, {"LifeTimeParticules", "100"}});
    const ParticleRecord particle = particles->GetParticles()[0];
    const float t = 0.5f;
    const std::vector<RecordedDraw> draws = Frame(*particles, t);
    ASSERT_EQ(draws.size(), 1u);
    const Vector3 expected =
        Vector3(particle.position.x, particle.position.y, particle.position.z) + particle.velocity * (4.0f * (t - particle.birth));
    const Vector3 centre = Centre(draws[0]);
    EXPECT_NEAR(centre.x, expected.x, 1e-3f);
    EXPECT_NEAR(centre.y, expected.y, 1e-3f);
    EXPECT_NEAR(centre.z, expected.z, 1e-3f);

    // A short life ends at once: the particle is reborn at the object with birth now.
    auto brief = MakeParticles({{"Effect", "1"}, {"NBParticle", "3"}, {"LifeTimeParticules", "0.01"}});
    // At 2.0 s a life of 0.01 is long over, so the three particles restart in this frame, at the
    // emitter's origin and with a new size from 1 up to but not including 2.
    Frame(*brief, 2.0f);
    for (const ParticleRecord& reborn : brief->GetParticles()) {
        EXPECT_FLOAT_EQ(reborn.birth, 2.0f);
        EXPECT_EQ(reborn.position, (Vector4{0, 0, 0, 0}));
        EXPECT_GE(reborn.size, 1.0f);
        EXPECT_LT(reborn.size, 2.0f);
    }
}

// Gravity is added with its sign, so the default of 1 pushes upwards. The particles never come
// down, and with no landing there is no bounce and no relaunch.
TEST_F(ParticlesTest, FountainRisesForeverUnderPositiveGravity) {
    auto particles = MakeParticles({{"Effect", "3"}, {"NBParticle", "8"}, {"Velocity", "10"}});
    ASSERT_EQ(particles->GetBounces().Size(), 8u);
    // Starts below the emitter, so that the first height already counts as a rise.
    std::vector<float> lastY(8, -1.0f);
    // For a throw of 3 upwards, the height at 2 s is 3 * 2 + 4 / 2 = 8 and at 4 s it is 3 * 4 + 16
    // / 2 = 20.
    for (float t : {0.5f, 1.0f, 2.0f, 4.0f}) {
        Frame(*particles, t);
        for (size_t i = 0; i < 8; ++i) {
            const BounceRecord& record = particles->GetBounces()[i];
            EXPECT_EQ(record.bounced, 0);
            EXPECT_FLOAT_EQ(record.birth, 0.0f) << "never relaunched";
            EXPECT_GT(record.position.y, lastY[i]);
            // y = vy t + t^2 g / 2 with g = 1.
            EXPECT_NEAR(record.position.y, record.startVelocity.y * t + t * t / 2.0f, 1e-3f);
            lastY[i] = record.position.y;
        }
    }
}

TEST_F(ParticlesTest, FountainUnderNegativeGravityBouncesWithLessSpeedAndRelaunchesOnceSpent) {
    auto particles = MakeParticles({{"Effect", "5"}, {"NBParticle", "20"}, {"Gravity", "-9.8"}, {"Velocity", "10"},
                                    {"LifeTimeParticules", "2"}});
    bool sawBounce = false;
    bool sawSecondBounce = false;
    bool sawRelaunch = false;
    // The state before each step is kept beside the pool, so that a change can be told from the
    // difference between two frames. Records are matched by index and must keep their slots.
    std::vector<BounceRecord> before(particles->GetBounces().begin(), particles->GetBounces().end());
    // Six seconds in steps of 0.01, three times the LifeTimeParticules of 2, which leaves time for
    // bounces and relaunches.
    for (int step = 1; step <= 600; ++step) {
        const float t = static_cast<float>(step) / 100.0f;
        Frame(*particles, t);
        for (size_t i = 0; i < before.size(); ++i) {
            const BounceRecord& now = particles->GetBounces()[i];
            const BounceRecord& was = before[i];
            // Both events set birth to the current time, but only a relaunch also restarts
            // lifeStart. The exact comparison works because the record stores the same float the
            // frame was given.
            if (now.birth == t && now.lifeStart == t) {
                sawRelaunch = true;
                EXPECT_EQ(now.bounced, 0);
                EXPECT_TRUE(was.bounced);
                // A relaunch needs two things: the particle has bounced already, and its remaining
                // life, 1 - age / lifetime, has reached zero.
                EXPECT_LE(1.0f - (t - was.lifeStart) / was.lifetime, 0.0f);
            } else if (now.birth == t) {
                // A bounce: thrown again from where it landed, with 0.9 (then 0.8) of the
                // vertical throw scaled by the fading alpha.
                const float limit = (was.bounced ? 0.8f : 0.9f) * now.alpha * 10.0f;
                // With an alpha of 0.5 and Velocity 10, the first bounce goes up with at most 0.9
                // * 0.5 * 10 = 4.5 and a later one with at most 0.8 * 0.5 * 10 = 4.
                EXPECT_LE(now.startVelocity.y, limit + 1e-4f);
                EXPECT_EQ(now.bounced, 1);
                // A bounce does not renew the life, or a particle could keep bouncing and never be
                // spent.
                EXPECT_FLOAT_EQ(now.lifeStart, was.lifeStart);
                (was.bounced ? sawSecondBounce : sawBounce) = true;
            }
        }
        before.assign(particles->GetBounces().begin(), particles->GetBounces().end());
    }
    // Without these flags the test would pass even if no particle ever landed, as the checks above
    // sit inside conditions.
    EXPECT_TRUE(sawBounce);
    EXPECT_TRUE(sawSecondBounce);
    EXPECT_TRUE(sawRelaunch);
}

// The points use neither texture nor movement; only their brightness changes with age.
TEST_F(ParticlesTest, PointsNeverMoveAndShineAtMaxIntensityTimesAlpha) {
    auto particles = MakeParticles({{"Effect", "8"}, {"NBParticle", "5"}, {"MaxIntensity", "200"},
                                    {"AmplitudeX", "3"}, {"AmplitudeY", "3"}, {"AmplitudeZ", "3"}});
    const std::vector<RecordedDraw> first = Frame(*particles, 0.1f);
    const std::vector<RecordedDraw> later = Frame(*particles, 3.0f);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].state.stages[0].texture, nullptr);
    EXPECT_EQ(later[0].state.srcBlend, kBlendOne);
    EXPECT_EQ(later[0].state.destBlend, kBlendOne);
    for (size_t i = 0; i < 5; ++i) {
        const ParticleRecord& particle = particles->GetParticles()[i];
        const RenderVertex& point = later[0].vertices[i];
        EXPECT_EQ(point.x, first[0].vertices[i].x);
        EXPECT_EQ(point.y, particle.position.y);
        // The multiplication copies the grey into the three colour bytes and leaves the top byte
        // zero: alpha 0.5 gives 100 = 0x64 and so 0x646464. The grey must stay below 256, or it
        // would carry into the next byte.
        const uint32_t grey = static_cast<uint32_t>(200.0f * particle.alpha);
        EXPECT_EQ(point.diffuse, grey * 0x010101u);
    }
}

TEST_F(ParticlesTest, AnOffScreenObjectDrawsNothingUnlessForcedButAgesKeepRunning) {
    auto hidden = MakeAs<CParticles>("Particles", {{"ObjetName", "Far"}, {"Texture", "pic.png"}, {"NBParticle", "3"},
                                                   {"Effect", "1"}});
    EXPECT_TRUE(Frame(*hidden, 0.5f).empty());
    // Shown again later, each particle stands where its age puts it, not where it stopped.
    hidden->SetParam("ForceVisible", "1");
    // Copied after the hidden frame, so it holds whatever that frame did to the particle.
    const ParticleRecord first = hidden->GetParticles()[0];
    const std::vector<RecordedDraw> shown = Frame(*hidden, 0.7f);
    ASSERT_EQ(shown.size(), 3u);
    const float age = 0.7f - first.birth;
    // A particle past its lifetime is reborn in the frame and has a new position, so only a living
    // one can be compared.
    if (age < first.lifetime) {
        EXPECT_NEAR(Centre(shown[0]).x, first.position.x + first.velocity.x * 4.0f * age, 1e-3f);
    }
    auto forced = MakeAs<CParticles>("Particles", {{"ObjetName", "Far"}, {"Texture", "pic.png"}, {"NBParticle", "3"},
                                                   {"ForceVisible", "1"}});
    EXPECT_EQ(Frame(*forced, 0.5f).size(), 3u);
    // An object that is not a mesh has no box to test: it always emits.
    auto helper = MakeAs<CParticles>("Particles", {{"ObjetName", "Helper"}, {"Texture", "pic.png"}, {"NBParticle", "2"}});
    EXPECT_EQ(Frame(*helper, 0.5f).size(), 2u);
}

// Switching the Effect changes how records are drawn, not which exist. Clouds and points share the
// particle records, so the four particles show up as four quads or as one point list.
TEST_F(ParticlesTest, EffectSetByUpdateSwitchesTheDrawingButKeepsTheRecords) {
    auto particles = MakeParticles({{"NBParticle", "4"}});
    ASSERT_EQ(Frame(*particles, 0.1f).size(), 4u);

    particles->SetParam("Effect", "8");
    std::vector<RecordedDraw> draws = Frame(*particles, 0.2f);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, kPointList);

    // No operation for 9: the effect in force stays.
    particles->SetParam("Effect", "9");
    EXPECT_TRUE(Logged("has no Effect 9, it keeps Effect 8"));
    EXPECT_EQ(particles->GetEffect(), 8);
    EXPECT_EQ(Frame(*particles, 0.3f).size(), 1u);

    // The fountain needs bounce records, made only by an Init with a fountain.
    particles->SetParam("Effect", "6");
    EXPECT_TRUE(Logged("Effect 6 draws nothing"));
    EXPECT_TRUE(Frame(*particles, 0.4f).empty());
    particles->SetParam("Effect", "2");
    // The particle records outlast the idle fountain, so Effect 2 has its four quads at once.
    EXPECT_EQ(Frame(*particles, 0.5f).size(), 4u);

    // And the reverse: a fountain switched to the cloud draws its particle records.
    auto fountain = MakeParticles({{"Effect", "3"}, {"NBParticle", "4"}});
    fountain->SetParam("Effect", "0");
    EXPECT_EQ(Frame(*fountain, 0.5f).size(), 4u);
}

// A lifetime of zero would turn age / lifetime into a division by zero, and the resulting infinity
// or NaN would reach the vertices. Each of the nine effects must therefore still give finite
// positions.
TEST_F(ParticlesTest, NoLifeOrTooManyParticlesAreMetSafely) {
    for (int effect = 0; effect <= 8; ++effect) {
        SCOPED_TRACE(effect);
        auto particles = MakeParticles({{"Effect", std::to_string(effect)}, {"NBParticle", "3"}, {"LifeTimeParticules", "0"}});
        for (const RecordedDraw& draw : Frame(*particles, 0.5f)) {
            for (const RenderVertex& v : draw.vertices) {
                EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
                // The static shell keeps the alpha it was given; everything that ages is spent.
                if (effect != 7 && effect != 8) EXPECT_EQ(AlphaOf(v), 0);
            }
        }
    }
    // A negative count is taken as no particles, while one beyond the limit stops with a message
    // before the pool is filled.
    EXPECT_TRUE(MakeParticles({{"NBParticle", "-5"}})->GetParticles().Empty());
    EXPECT_NE(InitError("Particles", {{"ObjetName", "Emitter"}, {"Texture", "pic.png"}, {"NBParticle", "2000000000"}})
                  .find("NBParticle 2000000000 is more than Particles can hold"),
              std::string::npos);
}

// Reserve fixes the capacity and Add never grows it: a full pool answers with null, so callers
// must check the pointer before writing.
TEST(ParticlePoolTest, AFullPoolDropsNewRecordsAndNeverWritesPastItsEnd) {
    ParticlePool<ParticleRecord> pool;
    pool.Reserve(3);
    for (int i = 0; i < 3; ++i) {
        ParticleRecord* record = pool.Add();
        ASSERT_NE(record, nullptr);
        record->size = static_cast<float>(i + 1);
    }
    EXPECT_EQ(pool.Add(), nullptr);
    EXPECT_EQ(pool.Add(), nullptr);
    EXPECT_EQ(pool.Size(), 3u);
    EXPECT_EQ(pool.Capacity(), 3u);
    // 1 + 2 + 3 = 6 shows that the two refused calls left the stored records alone.
    float sum = 0.0f;
    for (const ParticleRecord& record : pool) sum += record.size;
    EXPECT_FLOAT_EQ(sum, 6.0f);
    // Clear empties the pool but keeps its capacity, so Add works again without a new Reserve.
    pool.Clear();
    EXPECT_NE(pool.Add(), nullptr);

    // A pool that was never reserved has no room at all and refuses its first record.
    ParticlePool<BounceRecord> none;
    EXPECT_EQ(none.Add(), nullptr);
}

}  // namespace
