// The modifier table: every registered name creates its class, and a misspelt name lists them all.
#include <gtest/gtest.h>

#include <map>

#include "modifier_fixture.h"

TEST_F(ModifierTest, EveryRegisteredNameCreatesItsClass) {
    // Written out by hand, because the class does not follow from the script name: MaterialAnim is
    // CAnimGfx and Rays is CObjectRays. A newly registered modifier needs a row here.
    const std::map<std::string, std::string> classes = {
        {"Flies", "CFlies"},           {"GlowEffect", "CGlowEffect"},       {"Particles", "CParticles"},
        {"MaterialAnim", "CAnimGfx"},  {"OndesRadio", "COndesRadio"},       {"Volumetric", "CVolumetric"},
        {"3DSound", "C3DSound"},       {"LensDeform", "CLensDeform"},       {"SceneBlur", "CSceneBlur"},
        {"Eclosion", "CEclosion"},     {"Mercure", "CMercure"},             {"Glow2", "CGlow2"},
        {"Rays", "CObjectRays"},       {"Fog", "CFogModifier"},             {"CameraFade", "CCameraFade"},
        {"WaterPlane", "CWaterPlane"}, {"FocalDepth", "CFocalDepth"},       {"DynaLight", "CDynaLight"},
        {"DepthEffect", "CDepthEffect"}, {"StencilShadow", "CStencilShadow"}, {"MeshContour", "CMeshContour"},
        {"MeshHunz", "CMeshHunz"},     {"MeshModifier", "CMeshModifier"},   {"RainBox", "CRainBox"},
        {"FireWorks", "CFireWorks"},
    };
    std::vector<std::string> names = CModifierFactory::Get().Names();
    // With the sizes equal, looking up each registered name below is enough to catch a name
    // missing on either side.
    ASSERT_EQ(names.size(), classes.size());
    for (const std::string& name : names) {
        // No scene is passed and Init is not called, so every constructor has to cope with a null
        // scene.
        std::unique_ptr<CMDLModifier> modifier(CModifierFactory::Get().Create(&m_device, nullptr, name));
        ASSERT_NE(modifier, nullptr) << name;
        EXPECT_EQ(modifier->GetScriptName(), name);
        auto found = classes.find(name);
        ASSERT_NE(found, classes.end()) << name;
        EXPECT_EQ(modifier->GetClassName(), found->second) << name;
    }

    // Stays empty if Create does not throw, which makes the checks below fail.
    std::string message;
    try {
        CModifierFactory::Get().Create(&m_device, nullptr, "Flys");
    } catch (const std::exception& error) {
        message = error.what();
    }
    // rfind from position 0 answers 0 only when the message begins with this text. The list
    // follows it, one name per line; matching the dash and the line end keeps a name from being
    // found inside a longer one.
    EXPECT_EQ(message.rfind("Could not find MDLModifier [Flys].", 0), 0u) << message;
    for (const auto& [name, className] : classes) EXPECT_NE(message.find(" - " + name + "\r\n"), std::string::npos) << name;
}
