// DefaultConfig.xml keys and defaults, the command-line switches and kyrel.config.
#include "app/configuration.h"

#include "base/error.h"
#include "file_system_fixture.h"
#include "support/pak_builder.h"

using ConfigurationTest = FileSystemTest;

// Writes configuration files into the fixture's temporary working folder, loads them and compares
// every field with what the XML should give. The same folder serves archives, search paths and
// kyrel.config, so relative names resolve there. DefaultConfig.xml is strict, and a missing or
// malformed file throws, while kyrel.config falls back to defaults. Command-line switches are
// applied to a Configuration separately, and some of them depend on its debugEnable field.
TEST_F(ConfigurationTest, EveryKeyAndItsDefault) {
    // Defaults apply when the elements are absent. The root may have any name, here Demo and
    // further down Anything.
    WriteFile("DefaultConfig.xml", "<Demo/>");
    Configuration defaults = LoadConfiguration();
    EXPECT_EQ(defaults.windowClass, "Kyrel");
    EXPECT_EQ(defaults.windowName, "");
    EXPECT_EQ(defaults.width, 640);
    EXPECT_EQ(defaults.height, 480);
    EXPECT_TRUE(defaults.searchPaths.empty());
    EXPECT_FALSE(defaults.winampHide);
    EXPECT_EQ(defaults.startupId, 0);
    EXPECT_FALSE(defaults.debugEnable);
    EXPECT_EQ(defaults.scriptName, "");
    EXPECT_EQ(defaults.defaultFont, "");
    EXPECT_EQ(defaults.renderer, "gl");

    WriteFile("DefaultConfig.xml",
              "<?xml version=\"1.0\"?>\n<Anything>\n"
              "  <Window Class=\"ShowClass\" Name=\"The Show\" Width=\"800\" Height=\"600\"/>\n"
              "  <FileSystem><Search Path=\"media\"/><Other Path=\"no\"/><Search Path=\"music\"/></FileSystem>\n"
              "  <Winamp Hide=\"True\"/><Startup ID=\"1\"/><Debug Enable=\"True\"/>\n"
              "  <Script Name=\"demo.txt\"/><DefaultFont Name=\"font.png\"/><Renderer Module=\"gles\"/>\n"
              "  <Window Class=\"Second\"/>\n</Anything>\n");
    // The first Window element wins over the later one. Search paths keep their file order, and
    // the Other element between them is skipped.
    Configuration configuration = LoadConfiguration();
    EXPECT_EQ(configuration.windowClass, "ShowClass");
    EXPECT_EQ(configuration.windowName, "The Show");
    EXPECT_EQ(configuration.width, 800);
    EXPECT_EQ(configuration.height, 600);
    EXPECT_EQ(configuration.searchPaths, (std::vector<std::string>{"media", "music"}));
    EXPECT_TRUE(configuration.winampHide);
    EXPECT_EQ(configuration.startupId, 1);
    EXPECT_TRUE(configuration.debugEnable);
    EXPECT_EQ(configuration.scriptName, "demo.txt");
    EXPECT_EQ(configuration.renderer, "gles");
    EXPECT_EQ(configuration.defaultFont, "font.png");
    ASSERT_TRUE(configuration.document);
    // The parsed document stays with the configuration, so further elements can be read from it
    // after loading.
    EXPECT_FALSE(configuration.document->GetRoot().FindChild("Startup").IsNull());
}

TEST_F(ConfigurationTest, PartlyGivenKeys) {
    // Once an element is present, a missing attribute reads as empty or 0 instead of the default:
    // the class is not Kyrel and the width is not 640. A height that is no number also reads as 0,
    // and only the exact spelling True switches a flag on.
    WriteFile("DefaultConfig.xml", "<c><Window Name=\"x\" Height=\"tall\"/><Debug Enable=\"true\"/><Winamp Hide=\"TRUE\"/></c>");
    Configuration configuration = LoadConfiguration();
    EXPECT_EQ(configuration.windowClass, "");
    EXPECT_EQ(configuration.width, 0);
    EXPECT_EQ(configuration.height, 0);
    EXPECT_FALSE(configuration.debugEnable);
    EXPECT_FALSE(configuration.winampHide);
}

TEST_F(ConfigurationTest, ComesFromAnArchiveToo) {
    // The archive entry is in lower case while the loader asks for DefaultConfig.xml, so the
    // lookup ignores case.
    PakBuilder().Add("defaultconfig.xml", "<c><Window Name=\"packed\"/></c>").WriteTo("data.pak");
    EXPECT_EQ(LoadConfiguration().windowName, "packed");
}

TEST_F(ConfigurationTest, MissingOrMalformedFileStops) {
    try {
        LoadConfiguration();
        FAIL();
    } catch (const CPlainError& error) {
        EXPECT_STREQ(error.what(), "Unable to open [DefaultConfig.xml]");
    }
    WriteFile("DefaultConfig.xml", "<c>\n  <Window Name=\"x\">\n</c>");
    try {
        LoadConfiguration();
        FAIL();
    } catch (const CPlainError& error) {
        EXPECT_STREQ(error.what(), "Syntax error at line(3), column(3)");
    }
}

TEST_F(ConfigurationTest, AnUnknownRenderModuleStops) {
    // Module names are case-sensitive: gles is accepted, GLES is not. The error comes from
    // loading, before any module is looked up.
    WriteFile("DefaultConfig.xml", "<c><Renderer Module=\"GLES\"/></c>");
    try {
        LoadConfiguration();
        FAIL() << "an unknown module was taken";
    } catch (const CPlainError& error) {
        EXPECT_STREQ(error.what(), "Unknown render module [GLES] in DefaultConfig.xml (gl or gles)");
    }
}

TEST_F(ConfigurationTest, SwitchesAreSubstrings) {
    Configuration configuration;
    // NoSoundX still switches sound off because it contains NoSound. LogFile, tg, us and LogWindow
    // count only while debugging is enabled, which it is not in a new Configuration.
    ReadCommandLineSwitches(configuration, "NoSoundX VideoOutput LQ gfl LogFile tg us LogWindow");
    EXPECT_TRUE(configuration.noSound);
    EXPECT_TRUE(configuration.videoOut);
    EXPECT_TRUE(configuration.lowQuality);
    EXPECT_TRUE(configuration.writeFileList);
    EXPECT_FALSE(configuration.classicDialog);
    EXPECT_FALSE(configuration.noVSync);
    EXPECT_FALSE(configuration.logFile);  // debugging is off
    EXPECT_FALSE(configuration.timeGraph);

    configuration.debugEnable = true;
    // The same object is used again, and noSound comes back false. Each call sets the switches
    // anew from its own text and does not add to the earlier ones.
    ReadCommandLineSwitches(configuration, "ClassicDlg NoVSync DXTC NoVMFilter TraceEx LogFile tg us LogWindow");
    EXPECT_TRUE(configuration.classicDialog && configuration.noVSync && configuration.textureCompression &&
                configuration.noVideoModeFilter && configuration.traceExceptions);
    EXPECT_TRUE(configuration.logFile && configuration.timeGraph && configuration.usageStats && configuration.logWindow);
    EXPECT_FALSE(configuration.noSound);
    ReadCommandLineSwitches(configuration, "nosound");
    EXPECT_FALSE(configuration.noSound);  // case-sensitive
}

TEST_F(ConfigurationTest, SearchPathsReachTheFileSystem) {
    WriteFile("DefaultConfig.xml", "<c><FileSystem><Search Path=\"a\"/><Search Path=\"b\"/></FileSystem></c>");
    // The file exists only under the second path and folder a is never created, so the search must
    // move on past a path that yields nothing.
    WriteFile("b/x.txt", "from b");
    AddConfiguredSearchPaths(LoadConfiguration());
    EXPECT_EQ(ReadWhole("x.txt"), "from b");
}

TEST_F(ConfigurationTest, VideoConfigRoundTripAndDefaults) {
    // With no file the indices are 0 and full screen is on.
    VideoConfig missing = ReadVideoConfig();
    EXPECT_EQ(missing.resolution, 0);
    EXPECT_EQ(missing.pixelDepth, 0);
    EXPECT_EQ(missing.fullScreen, 1);

    ASSERT_TRUE(WriteVideoConfig({2, 1, 0}));
    std::ifstream in("kyrel.config");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compared as raw text, so the declaration, the tabs and the attribute order are all part of
    // the format being checked.
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<Kyrel>\n\t<VideoConfig Resolution=\"2\" "
              "PixelDepth=\"1\" FullScreen=\"0\"/>\n</Kyrel>\n");
    VideoConfig read = ReadVideoConfig();
    EXPECT_EQ(read.resolution, 2);
    EXPECT_EQ(read.pixelDepth, 1);
    EXPECT_EQ(read.fullScreen, 0);

    // The element is read under another root name as well. Resolution 7 falls back to 640x480, and
    // pixel depth 0 means 16 bits. Full screen is 0 here, not the 1 used without a file, which
    // shows that the element was found.
    WriteFile("kyrel.config", "<Other><VideoConfig Resolution=\"7\"/></Other>");
    read = ReadVideoConfig();
    int width = 0, height = 0;
    VideoConfigSize(read.resolution, width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(read.fullScreen, 0);  // missing attributes read as 0
    EXPECT_EQ(VideoConfigBits(read.pixelDepth), 16);

    // Cut-off XML does not throw here. It gives the same full-screen default as a missing file.
    WriteFile("kyrel.config", "<Kyrel><VideoConfig Resolution=\"1\"");
    EXPECT_EQ(ReadVideoConfig().fullScreen, 1);
}

TEST_F(ConfigurationTest, ConfigOptionEntersTheShowFolder) {
    WriteFile("show/other.xml", "<c><Window Name=\"elsewhere\"/></c>");
    // Entering the folder makes it the working folder and returns the bare file name, which the
    // next load then finds. The paths start from the absolute m_folder, so the second call still
    // works after the move, and TearDown restores the old folder.
    std::string name = EnterConfigurationFolder(m_folder + "/show/other.xml");
    EXPECT_EQ(name, "other.xml");
    EXPECT_EQ(LoadConfiguration(name).windowName, "elsewhere");
    // A folder that does not exist is an error in its own right, raised before any configuration
    // is loaded.
    EXPECT_THROW(EnterConfigurationFolder(m_folder + "/none/x.xml"), CPlainError);
}
