// Factories: lookup by exact name, the not-found listing and the usage report.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/user_exception.h"
#include "engine/factory_registry.h"
#include "engine/layer_factory.h"
#include "support/script_builder.h"

namespace {

// Carries one int, so a test can tell from the value which argument and which creation function
// made the object.
struct Thing {
    explicit Thing(int value) : value(value) {}
    int value;
};

using Registry = CFactoryRegistry<Thing, int>;

// The names go in unsorted and mix a digit, capitals and small letters. In byte order they come
// out as 3DSound, GFXLayer, a, b, which a case-blind sort would not give.
Registry MakeRegistry(const char* reportFile = "Stats.txt") {
    Registry registry("Thing", reportFile, "things");
    const Registry::Registration table[] = {
        {"b", &CreateInstance<Thing, Thing, int>},
        {"GFXLayer", &CreateInstance<Thing, Thing, int>},
        {"a", &CreateInstance<Thing, Thing, int>},
        {"3DSound", &CreateInstance<Thing, Thing, int>},
    };
    registry.RegisterTable(table);
    return registry;
}

TEST(Factory, CreatesByExactNameAndCountsUses) {
    Registry registry = MakeRegistry();
    // Create hands over a raw pointer that the caller must free, hence the unique_ptr here and the
    // bare delete elsewhere.
    std::unique_ptr<Thing> made(registry.Create("GFXLayer", 7));
    EXPECT_EQ(made->value, 7);
    delete registry.Create("GFXLayer", 1);
    EXPECT_EQ(registry.GetUsage("GFXLayer"), 2u);
    try {
        registry.Create("GfxLayer", 1);
        FAIL();
    } catch (const CUserException& error) {
        EXPECT_EQ(error.GetMessage(),
                  "Could not find Thing [GfxLayer].\r\n Available are : \r\n - 3DSound\r\n - GFXLayer\r\n - a\r\n - b\r\n");
    }
    // A failed lookup counts no use, and asking for an unknown name gives 0 instead of throwing.
    EXPECT_EQ(registry.GetUsage("GfxLayer"), 0u);
}

TEST(Factory, UsageReportListsUsedThenUnusedInByteOrder) {
    Registry registry = MakeRegistry();
    delete registry.Create("b", 0);
    delete registry.Create("GFXLayer", 0);
    // The uses were made as b, then GFXLayer, so the report order comes from the names and not
    // from the calls.
    EXPECT_EQ(registry.UsageReport(), "Used things :\n - GFXLayer\n - b\n\nUnused things :\n - 3DSound\n - a\n");
    for (const char* name : {"3DSound", "a"}) delete registry.Create(name, 0);
    // With nothing left unused, the second heading and the blank line before it disappear too.
    EXPECT_EQ(registry.UsageReport(), "Used things :\n - 3DSound\n - GFXLayer\n - a\n - b\n");
}

TEST(Factory, ReportIsWrittenAtDestructionOnlyWhenEnabled) {
    ScriptFolder folder;
    {
        // The inner scope destroys the registry before the file is read, because the destructor
        // writes the report.
        Registry registry = MakeRegistry("Quiet.txt");
        delete registry.Create("a", 0);
    }
    EXPECT_EQ(folder.Read("Quiet.txt"), "");
    {
        Registry registry = MakeRegistry("Stats.txt");
        registry.SetWriteReport(true);
        delete registry.Create("a", 0);
    }
    // rfind with position 0 tries only the start of the text, so this is a "starts with" check.
    EXPECT_EQ(folder.Read("Stats.txt").rfind("Used things :\n - a\n\nUnused things :\n", 0), 0u);
    {
        Registry registry = MakeRegistry("no/such/folder/Stats.txt");
        registry.SetWriteReport(true);  // cannot be created: skipped silently
    }
}

TEST(Factory, LongListsAreCut) {
    Registry registry("Thing", nullptr, "things");
    // The names have eight characters, so a row such as " - Name1000\r\n" takes 13 and 200 rows
    // need 2600, well past the 1023 that are kept.
    for (int i = 0; i < 200; ++i) registry.Register("Name" + std::to_string(1000 + i), &CreateInstance<Thing, Thing, int>);
    EXPECT_EQ(registry.ListNames().size(), 1023u);
    EXPECT_THROW(registry.Create("x", 0), CUserException);
}

TEST(Factory, LaterRegistrationReplacesTheFirst) {
    Registry registry = MakeRegistry();
    // Doubling tells the two creation functions apart: 4 gives 8 here, while the first row would
    // give 4. The count stays at 4 because the name is reused.
    registry.Register("a", [](int value) { return new Thing(value * 2); });
    std::unique_ptr<Thing> made(registry.Create("a", 4));
    EXPECT_EQ(made->value, 8);
    EXPECT_EQ(registry.GetCount(), 4u);
}

}  // namespace

#include "engine/modifier_factory.h"
#include "engine_fixture.h"
#include "render/recording_device.h"

namespace {

TEST(Factory, ModifierRowsConstructFromDeviceAndScene) {
    CModifierFactory& factory = CModifierFactory::Get();
    factory.Register("LensDeform", CModifierFactory::Row<CTestModifier>());
    CRecordingDevice device;
    CScene* scene = nullptr;  // a player without a scene loaded yet
    std::unique_ptr<CMDLModifier> modifier(factory.Create(&device, scene, "LensDeform"));
    EXPECT_EQ(modifier->GetDevice(), &device);
    EXPECT_EQ(modifier->GetScene(), nullptr);
    EXPECT_EQ(factory.GetUsage("LensDeform"), 1u);
    try {
        factory.Create(&device, scene, "Lensdeform");
        FAIL();
    } catch (const CUserException& error) {
        // Only the start is compared, since the list that follows depends on what else has been
        // registered in this shared factory.
        EXPECT_EQ(error.GetMessage().rfind("Could not find MDLModifier [Lensdeform].\r\n Available are : \r\n", 0), 0u);
    }
}

}  // namespace
