// The layer and modifier tables: every row makes its class, the made object answers the row's script name
// and a class name that spells the class it is, and a misspelt name lists them all.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/layer_factory.h"
#include "modifier_fixture.h"

namespace {

// The class name of the object as the compiler spells its type.
std::string TypeName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : type.name();
    std::free(name);
    return text;
}

}  // namespace

TEST_F(ModifierTest, EveryModifierRowNamesTheClassItMakes) {
    const std::vector<std::string> names = CModifierFactory::Get().Names();
    ASSERT_EQ(names.size(), 25u);
    for (const std::string& name : names) {
        std::unique_ptr<CMDLModifier> modifier(CModifierFactory::Get().Create(&m_device, nullptr, name));
        ASSERT_NE(modifier, nullptr) << name;
        EXPECT_EQ(modifier->GetScriptName(), name);
        EXPECT_EQ(modifier->GetClassName(), TypeName(typeid(*modifier))) << name;
        modifier->SetLocation("show.txt(3)");
        EXPECT_EQ(modifier->Describe(), "Near show.txt(3) - " + TypeName(typeid(*modifier)) + " - ") << name;
    }

    std::string message;
    try {
        CModifierFactory::Get().Create(&m_device, nullptr, "Flys");
    } catch (const std::exception& error) {
        message = error.what();
    }
    EXPECT_EQ(message.rfind("Could not find MDLModifier [Flys].", 0), 0u) << message;
    for (const std::string& name : names) EXPECT_NE(message.find(" - " + name + "\r\n"), std::string::npos) << name;
}

TEST_F(ModifierTest, EveryLayerRowNamesTheClassItMakes) {
    const std::vector<std::string> names = CLayerFactory::Get().Names();
    ASSERT_EQ(names.size(), 23u);
    for (const std::string& name : names) {
        OwnedLayer<CLayer> layer(CLayerFactory::Get().Create(&m_device, name));
        ASSERT_NE(layer, nullptr) << name;
        EXPECT_EQ(layer->ScriptNameFromTable(), name);
        EXPECT_EQ(layer->GetClassName(), TypeName(typeid(*layer))) << name;
    }
}

// A modifier without NAME takes the script name of its row, whatever class makes it.
TEST_F(ModifierTest, AnUnnamedModifierIsCalledAfterItsRow) {
    LoadScene(mdl4::Root(100));
    OwnedModifier<> modifier = Make("Fog", {});
    EXPECT_EQ(modifier->GetName().rfind("Fog [", 0), 0u) << modifier->GetName();
    EXPECT_TRUE(modifier->IsAutoDelete());
}
