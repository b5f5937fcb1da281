// The bundled show's script, played from start to end on the recording device in fixed steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "app/register_factories.h"
#include "base/clock.h"
#include "base/random.h"
#include "engine/layer.h"
#include "engine/mdl_modifier.h"
#include "engine/part.h"
#include "engine/timeline.h"
#include "layers/mdl_player.h"
#include "render/recording_device.h"

namespace {

constexpr float kFramesPerSecond = 25.0f;

class ShowScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(getcwd(m_previousFolder, sizeof m_previousFolder));
        ASSERT_EQ(chdir(KYREL_DEMO_DIR), 0) << KYREL_DEMO_DIR;
        RegisterFactories();
        CClock::SetFixedStep(true, kFramesPerSecond);
        CClock::SetFrame(0);
        CRandom::SetSeed(1);
        m_device.Open(nullptr, false, 640, 480, 32);
    }
    void TearDown() override {
        CClock::SetFixedStep(false, 0.0f);
        EXPECT_EQ(chdir(m_previousFolder), 0);
    }

    CRecordingDevice m_device;
    char m_previousFolder[4096] = {};
};

TEST_F(ShowScriptTest, PlaysEveryPartToItsEndWithEveryEffectOfTheGraphicLayerAndEverySceneModifier) {
    CTimeline timeline(&m_device);
    timeline.LoadScript("show.txt");
    ASSERT_EQ(timeline.GetParts().size(), 7u);

    std::set<std::string> classes, modifiers, effects, alphaTypes, starFieldEffects, textEffects, printed;
    int loadingScreens = 0;
    std::set<int> partsDrawn;
    std::map<int, int> framesPerPart;
    unsigned int frame = 0;
    timeline.Start();
    bool playing = true;
    while (playing && frame < 340 * 25) {
        CClock::SetFrame(++frame);
        m_device.ResetLog();
        m_device.BeginScene();
        playing = timeline.Advance();
        m_device.EndScene();
        if (!m_device.Draws().empty()) partsDrawn.insert(timeline.GetPartNumber());
        ++framesPerPart[timeline.GetPartNumber()];
        if (CPart* part = timeline.GetCurrentPart()) {
            for (const auto& layer : part->GetLayers()) {
                classes.insert(layer->GetClassName());
                // The dotted scene is a scene player too.
                if (auto* player = dynamic_cast<CMDLPlayer*>(layer.get()))
                    for (CMDLModifier* modifier : player->GetModifiers()) modifiers.insert(modifier->GetClassName());
                const std::string className = layer->GetClassName();
                if (className == "CStarField") starFieldEffects.insert(layer->GetParam("Effect"));
                if (className == "CTextLayer") textEffects.insert(layer->GetParam("Effect"));
                if (className != "CGfxLayer") continue;
                effects.insert(layer->GetParam("Effect"));
                alphaTypes.insert(layer->GetParam("AlphaType"));
            }
        }
        for (const RecordedCall& call : m_device.Calls()) {
            if (call.name == "Print") printed.insert(call.text);
            if (call.name == "SetTexture" && call.text == "loading.png") ++loadingScreens;
        }
    }
    // The show ends itself with END in its last part.
    EXPECT_FALSE(playing);
    EXPECT_EQ(partsDrawn, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
    // Part four plays the 3D hall.
    EXPECT_TRUE(classes.count("CMDLPlayer"));
    EXPECT_TRUE(classes.count("CGfxLayer"));
    EXPECT_TRUE(classes.count("CFlash"));
    // Part three shows every other layer class that needs no 3D scene.
    for (const char* name : {"CFocalGFX", "CLineLayer", "CRayLayer", "CParasitesLayer", "CInfiniteZoom", "CAnimGfxLayer",
                             "CDynaTexModifier", "CSplineLayer", "CGfxSlider", "CCerclesLayer", "CWaterTextLayer",
                             "CMetaballLayer", "COnduleGfxLayer", "CPlasmaUVLayer", "CStarField", "CParticlesLayer",
                             "CTextLayer"}) {
        EXPECT_TRUE(classes.count(name)) << name;
    }
    // Parts five and six: the scene modifiers in the studio, the layers that carry their own scene.
    for (const char* name : {"CFlies", "CGlowEffect", "CParticles", "CAnimGfx", "COndesRadio", "CVolumetric", "C3DSound",
                             "CLensDeform", "CSceneBlur", "CEclosion", "CMercure", "CGlow2", "CObjectRays",
                             "CFogModifier", "CCameraFade", "CWaterPlane", "CFocalDepth", "CDynaLight", "CDepthEffect",
                             "CStencilShadow", "CMeshContour", "CMeshHunz", "CMeshModifier", "CRainBox", "CFireWorks"}) {
        EXPECT_TRUE(modifiers.count(name)) << name;
    }
    EXPECT_EQ(modifiers.size(), 25u);
    for (const char* name : {"CFocalMDL", "CDotEffect", "CTrouDuVers"}) EXPECT_TRUE(classes.count(name)) << name;
    EXPECT_EQ(starFieldEffects, (std::set<std::string>{"0", "1", "2", "3"}));
    EXPECT_TRUE(textEffects.count("2")) << "typed text";
    EXPECT_EQ(effects, (std::set<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(alphaTypes, (std::set<std::string>{"0", "1", "2"}));
    EXPECT_TRUE(printed.count("Effect 8 - orbits")) << printed.size() << " texts printed";
    // Parts two to seven load behind the loading screen inside a frame of the show.
    EXPECT_GE(loadingScreens, 5);
    // Part two shows the nine effects one after the other, about fifty seconds.
    EXPECT_GT(framesPerPart[2], 45 * 25);
    // The modifiers part and the scene layers part keep each group on screen for its bars.
    EXPECT_GT(framesPerPart[5], 55 * 25);
    EXPECT_GT(framesPerPart[6], 36 * 25);
}

}  // namespace
