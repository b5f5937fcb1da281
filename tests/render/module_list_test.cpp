// Module discovery: one internal module, created by index, with the module's logs.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/log.h"
#include "render/module_list.h"
#include "render/recording_device.h"

namespace {

// Registers creation callbacks with a module list and checks what the list reports, finds and
// creates. CreateRecording is the callback in each registration, so creating a module yields a
// recording device behind the general CRenderDevice pointer, which the test then deletes itself.
CRenderDevice* CreateRecording() { return new CRecordingDevice(); }

TEST(ModuleList, InternalModuleIsListedAndCreated) {
    CModuleList modules;
    EXPECT_EQ(modules.GetModuleCount(), 0);
    modules.RegisterInternalModule(".\\drv", &CreateRecording);
    ASSERT_EQ(modules.GetModuleCount(), 1);
    EXPECT_STREQ(modules.GetModule(0).info.description, "OpenGL Module for KyrelNG Library");
    EXPECT_EQ(modules.GetModule(0).info.interfaceVersion, 8);
    EXPECT_EQ(modules.GetModule(0).fileName, "Internal Module");

    std::vector<std::string> lines;
    // The sink gets its target back as a bare pointer, so the lambda casts it to the vector. It is
    // removed right after creation because the vector is local and a later log line would write
    // into a dead object.
    SetLogSink([](void* sink, const char* text) { static_cast<std::vector<std::string>*>(sink)->push_back(text); }, &lines);
    CRenderDevice* device = modules.CreateModule(0);
    SetLogSink(nullptr, nullptr);
    ASSERT_NE(device, nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Found Module [Internal module](OpenGL Module for KyrelNG Library)");
    delete device;
    // With one module registered, index 1 is just past the end and -1 just before the start.
    EXPECT_THROW(modules.CreateModule(1), CPlainError);
    EXPECT_THROW(modules.CreateModule(-1), CPlainError);
}

TEST(ModuleList, BothInternalModulesAreFoundByDescription) {
    CModuleList modules;
    modules.RegisterInternalModule(".\\drv", &CreateRecording);
    modules.RegisterInternalModule(".\\drv", &CreateRecording, CModuleList::kGLESDescription);
    ASSERT_EQ(modules.GetModuleCount(), 2);
    EXPECT_STREQ(modules.GetModule(1).info.description, "OpenGL ES Module for KyrelNG Library");
    EXPECT_EQ(modules.GetModule(1).fileName, "Internal Module");
    EXPECT_EQ(modules.FindModule("OpenGL Module for KyrelNG Library"), 0);
    EXPECT_EQ(modules.FindModule("OpenGL ES Module for KyrelNG Library"), 1);
    // An unmatched description gives -1, an index that CreateModule refuses by throwing.
    EXPECT_EQ(modules.FindModule("Direct3D"), -1);
}

}  // namespace
