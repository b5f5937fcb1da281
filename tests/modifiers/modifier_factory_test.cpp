// The modifier table: every registered name creates its class.
#include <gtest/gtest.h>

#include "modifier_fixture.h"

TEST_F(ModifierTest, EveryRegisteredNameCreatesAModifierThatAnswersIt) {
    for (const std::string& name : CModifierFactory::Get().Names()) {
        std::unique_ptr<CMDLModifier> modifier(CModifierFactory::Get().Create(&m_device, nullptr, name));
        ASSERT_NE(modifier, nullptr) << name;
        EXPECT_EQ(modifier->GetScriptName(), name);
    }
}
