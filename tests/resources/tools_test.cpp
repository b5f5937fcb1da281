// kyrel-pak and kyrel-inspect, run as a show maker runs them.
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "file_system_fixture.h"
#include "resources/pak_archive.h"
#include "support/command_run.h"
#include "support/image_builder.h"
#include "support/pak_builder.h"

namespace {


// Reads in binary mode, so the bytes are unchanged. A file that cannot be opened gives an empty
// string, so comparing with "" does not prove that the file exists.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

using ToolsTest = FileSystemTest;

TEST_F(ToolsTest, PakRoundTripIsExactAndRepeatable) {
    WriteFile("show/media/Sky.png", std::string(5000, 's'));
    WriteFile("show/music/theme.ogg", "ogg bytes");
    WriteFile("show/script.txt", "SCRIPT");
    ASSERT_EQ(RunTool("kyrel-pak create one.pak -C show --store ogg media music script.txt").status, 0);
    // The same files in another order, and the extension given with a dot and in capitals. Equal
    // archives mean that neither the order of the arguments nor the spelling of the option reaches
    // the output.
    ASSERT_EQ(RunTool("kyrel-pak create two.pak -C show --store .OGG script.txt music media").status, 0);
    EXPECT_EQ(Slurp("one.pak"), Slurp("two.pak"));

    ToolRun list = RunTool("kyrel-pak list one.pak");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("compressed media/Sky.png"), std::string::npos) << list.out;
    // Both columns say 9, the length of "ogg bytes": a stored entry takes as much room as its
    // content.
    EXPECT_NE(list.out.find("        9          9 stored     music/theme.ogg"), std::string::npos) << list.out;
    EXPECT_EQ(RunTool("kyrel-pak verify one.pak").status, 0);

    // the player reads what the tool wrote
    std::filesystem::rename("one.pak", "data.pak");
    // The loose copies lie under show/, which is no search path, so these names can only be
    // answered by an archive. Capitals do not matter, but the slash must be the one the tool
    // stored.
    EXPECT_EQ(ReadWhole("MEDIA/sky.PNG"), std::string(5000, 's'));
    EXPECT_EQ(ReadWhole("music/theme.ogg"), "ogg bytes");

    // Extraction must give back the original spelling, Sky.png, and create the folders below out.
    ASSERT_EQ(RunTool("kyrel-pak extract data.pak -C out").status, 0);
    EXPECT_EQ(Slurp("out/media/Sky.png"), std::string(5000, 's'));
    EXPECT_EQ(Slurp("out/script.txt"), "SCRIPT");
}

TEST_F(ToolsTest, PacksWhatTheShowOpened) {
    // The list holds names as the show opened them, so the tool needs the search path from this
    // file to find a.png in media.
    WriteFile("DefaultConfig.xml", "<c><FileSystem><Search Path=\"media\"/></FileSystem></c>");
    WriteFile("media/a.png", "A");
    WriteFile("Textures/Sky.jpg", "SKY");
    // The lines end in CR LF, and the second name differs from the disk file in both case and
    // separator. Neither may keep the file from being found.
    WriteFile("FileList.txt", "a.png\r\ntextures\\sky.jpg\r\n");
    ToolRun run = RunTool("kyrel-pak create show.pak --from-list FileList.txt");
    ASSERT_EQ(run.status, 0) << run.out;
    CPakArchive archive;
    ASSERT_TRUE(archive.Load("show.pak"));
    // The entry has the name from the list and not the path media/a.png, as the show will ask for
    // it in the same way again. The backslash below is kept for the same reason, since archive
    // look-ups do not convert separators.
    EXPECT_EQ(archive.Find("a.png"), 1);
    EXPECT_EQ(archive.Find("textures\\sky.jpg"), 3);

    // A listed file that no longer exists makes the run fail and is named, instead of being left
    // out of the archive silently.
    WriteFile("FileList.txt", "gone.png\n");
    run = RunTool("kyrel-pak create show.pak --from-list FileList.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("[gone.png]"), std::string::npos);
}

TEST_F(ToolsTest, ExtractRefusesNamesOutsideTheFolder) {
    // The names leave the folder by a parent step, an absolute path, more steps up than down, and
    // the same with backslashes or a drive letter, which are no separators or roots on this
    // platform but must be refused too.
    for (const char* name : {"../evil.txt", "/tmp/evil.txt", "a/../../evil.txt", "..\\evil.txt", "C:\\evil.txt", "\\evil"}) {
        SCOPED_TRACE(name);
        PakBuilder().Add("fine.txt", "ok").Add(name, "evil").WriteTo("bad.pak");
        ToolRun run = RunTool("kyrel-pak extract bad.pak -C out");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find("refusing entry"), std::string::npos) << run.out;
        // fine.txt is harmless and comes first, yet it is not written: one bad name stops the
        // extraction before any file is created.
        EXPECT_FALSE(std::filesystem::exists("out/fine.txt"));
    }
    EXPECT_FALSE(std::filesystem::exists("evil.txt"));
    // The temporary folder is shared, so a file of that name may belong to something else; only
    // one with this content counts as a failure.
    EXPECT_FALSE(std::filesystem::exists("/tmp/evil.txt") && Slurp("/tmp/evil.txt") == "evil");
}

TEST_F(ToolsTest, VerifyNamesTheFirstBadEntry) {
    std::vector<unsigned char> pak = PakBuilder().Add("good.txt", "fine").Add("bad.txt", std::string(300, 'b')).Build();
    // The entry really holds 300 bytes. Claiming 301 leaves the directory readable, so the error
    // comes from inflating the content, which verify must therefore do.
    PutU32At(pak, FindPakEntryFields(pak, 1).size, 301);
    WriteBytes("damaged.pak", pak);
    ToolRun run = RunTool("kyrel-pak verify damaged.pak");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("entry [bad.txt] does not inflate to 301 bytes"), std::string::npos) << run.out;
    // Twenty bytes keep the header but cut the directory, so this fails before any entry can be
    // checked.
    WriteBytes("short.pak", std::vector<unsigned char>(pak.begin(), pak.begin() + 20));
    EXPECT_EQ(RunTool("kyrel-pak verify short.pak").status, 1);
}

TEST_F(ToolsTest, InspectReportsWhatThePlayerWouldSee) {
    std::vector<unsigned char> expected;
    WriteBytes("grey.png", BuildPng(5, 3, {PNG_COLOR_TYPE_GRAY, 4}, &expected));
    ToolRun image = RunTool("kyrel-inspect grey.png --dump grey.ppm");
    EXPECT_EQ(image.status, 0);
    EXPECT_EQ(image.out, "5x3\n");
    // The dump is a binary PPM: a short text header, then 5 x 3 x 3 = 45 bytes in red, green, blue
    // order. The 4-bit grey values have been widened to three equal bytes per pixel.
    EXPECT_EQ(Slurp("grey.ppm"), "P6\n5 3\n255\n" + std::string(expected.begin(), expected.end()));

    WriteFile("bad.xml", "<a>\n<b></a>");
    ToolRun xml = RunTool("kyrel-inspect bad.xml");
    EXPECT_EQ(xml.status, 1);
    // The position is that of the wrong name: in the second line, <b></a>, the a is the sixth
    // character, counted from 1.
    EXPECT_EQ(xml.out, "Syntax error at line(2), column(6)\n");
    WriteFile("good.xml", "<a><b c='1'/></a>");
    // The document is printed from what was parsed and not copied: it gains a declaration, tabs
    // and double quotes.
    EXPECT_EQ(RunTool("kyrel-inspect good.xml").out,
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<a>\n\t<b c=\"1\"/>\n</a>\n");

    WriteFile("photo.jpg", "not a jpeg");
    ToolRun jpeg = RunTool("kyrel-inspect photo.jpg");
    EXPECT_EQ(jpeg.status, 1);
    EXPECT_EQ(jpeg.out, "File [photo.jpg] is not valid JPEG file.\n");

    PakBuilder().Add("x.txt", "x").WriteTo("data.pak");
    EXPECT_NE(RunTool("kyrel-inspect data.pak").out.find("compressed x.txt"), std::string::npos);
    // Only four bytes, so the header is incomplete. The tool must report it and return 1 instead
    // of listing nothing.
    WriteFile("broken.pak", "PAK?");
    ToolRun pak = RunTool("kyrel-inspect broken.pak");
    EXPECT_EQ(pak.status, 1);
    EXPECT_NE(pak.out.find("Warning : Pak archive [broken.pak] left out"), std::string::npos) << pak.out;
}

TEST_F(ToolsTest, InspectChecksAScriptAsThePlayerWouldLoadIt) {
    WriteFile("good.txt", "PART {\n TIME 0 {\n  CREATE Flash { NAME f; }\n }\n}\n");
    ToolRun good = RunTool("kyrel-inspect good.txt --dump log.html");
    EXPECT_EQ(good.status, 0) << good.out;
    EXPECT_NE(Slurp("log.html").find("Flash"), std::string::npos);

    // the player hands nested blocks to these layers, which ignore them
    WriteFile("nested.txt",
              "PART {\n TIME 0 {\n  CREATE GFXLayer {\n   NAME g;\n   CREATE Particles {\n   }\n  }\n"
              "  CREATE Flash {\n   CREATE Particles;\n  }\n }\n TIME 1 {\n  UPDATE g {\n   CREATE Particles {\n   }\n  }\n }\n}\n");
    ToolRun nested = RunTool("kyrel-inspect nested.txt");
    EXPECT_EQ(nested.status, 0) << nested.out;

    // The length of 51 is given because the string would otherwise end at the NUL, after 40
    // characters, and the parser would never see it.
    WriteFile("nul.txt", std::string("PART {\n TIME 0 {\n  CREATE Flash { NAME f\0g; }\n }\n}\n", 51));
    ToolRun nul = RunTool("kyrel-inspect nul.txt");
    EXPECT_EQ(nul.status, 1);
    EXPECT_EQ(nul.out, "ScriptParser : NUL byte in the script text at nul.txt(3)\n");

    WriteFile("bad.txt", "PART {\n TIME 0 {\n  CREATE Nope { NAME x; }\n }\n}\n");
    ToolRun bad = RunTool("kyrel-inspect bad.txt");
    EXPECT_EQ(bad.status, 1);
    // Nope stands in the third line, and the message must begin with that place. More text may
    // follow, so only the beginning is compared.
    EXPECT_EQ(bad.out.rfind("bad.txt(3): Could not find LayerEffect [Nope].", 0), 0u) << bad.out;
}

TEST_F(ToolsTest, NamedPipesAreRefusedWithoutWaitingForAWriter) {
    // Each kind of input has its own reader and its own message, so each is tried. The ./ in one
    // message is the default folder that create puts before its arguments.
    const struct {
        const char* pipe;
        const char* command;
        const char* message;
    } kCases[] = {
        {"pipe.pak", "kyrel-pak list pipe.pak", "kyrel-pak: cannot read [pipe.pak]"},
        {"pipe.pak", "kyrel-pak verify pipe.pak", "kyrel-pak: cannot read [pipe.pak]"},
        {"in/pipe.png", "kyrel-pak create out.pak in/pipe.png", "kyrel-pak: cannot read [./in/pipe.png]"},
        {"pipe.pak", "kyrel-inspect pipe.pak", "Warning : Pak archive [pipe.pak] cannot be opened"},
        {"pipe.png", "kyrel-inspect pipe.png", "PngLoad : Cannot open File [pipe.png]."},
        {"pipe.xml", "kyrel-inspect pipe.xml", "Unable to open [pipe.xml]"},
        {"pipe.txt", "kyrel-inspect pipe.txt", "ScriptParser : Unable to open file [pipe.txt]"},
    };
    for (const auto& testCase : kCases) {
        SCOPED_TRACE(testCase.command);
        ToolRun run;
        EXPECT_TRUE(FinishesWithoutWaitingOnPipe(testCase.pipe, [&] { run = RunTool(testCase.command); }));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find(testCase.message), std::string::npos) << run.out;
    }
}

TEST_F(ToolsTest, EmptyFilesRoundTrip) {
    const struct {
        const char* what;
        const char* arguments;
    } kCases[] = {
        {"only an empty file, deflated", "empty.txt"},
        {"only an empty file, stored", "--store txt empty.txt"},
        {"beside other files", "empty.txt full.txt"},
    };
    WriteFile("in/empty.txt", "");
    WriteFile("in/full.txt", "full");
    for (const auto& testCase : kCases) {
        SCOPED_TRACE(testCase.what);
        // Otherwise the empty file extracted by the case before would satisfy the checks below.
        std::filesystem::remove_all("out");
        ToolRun create = RunTool(std::string("kyrel-pak create show.pak -C in ") + testCase.arguments);
        ASSERT_EQ(create.status, 0) << create.out;
        ToolRun verify = RunTool("kyrel-pak verify show.pak");
        EXPECT_EQ(verify.status, 0) << verify.out;
        ToolRun extract = RunTool("kyrel-pak extract show.pak -C out");
        EXPECT_EQ(extract.status, 0) << extract.out;
        // Slurp gives an empty string for a missing file too, so this check is the one that proves
        // the file was written.
        EXPECT_TRUE(std::filesystem::is_regular_file("out/empty.txt"));
        EXPECT_EQ(Slurp("out/empty.txt"), "");
    }
}

// A picture or document given by its path is read from there: broken archives beside it are not its business.
TEST_F(ToolsTest, InspectOfAFileByPathLeavesTheFolderArchivesAlone) {
    WriteFile("broken.pak", "PAK?");
    WriteBytes("grey.png", BuildPng(5, 3, {PNG_COLOR_TYPE_GRAY, 4}));
    WriteBytes("photo.jpg", BuildJpeg(4, 2, TestPicture(4, 2)));
    WriteFile("good.xml", "<a/>");
    // The whole output is compared, so one stray warning about broken.pak would fail the first
    // three cases. In the last case the archive is named twice: once when the archives are read,
    // and once in the error for the picture.
    const struct {
        const char* command;
        const char* out;
    } kCases[] = {
        {"kyrel-inspect grey.png", "5x3\n"},
        {"kyrel-inspect photo.jpg", "4x2\n"},
        {"kyrel-inspect good.xml", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<a/>\n"},
        // not on disk: it may be in an archive, so they are read, and the one left out is named
        {"kyrel-inspect missing.png",
         "Warning : Pak archive [broken.pak] left out: file too short for a pak header\n"
         "PngLoad : Cannot open File [missing.png]. Pak archive [broken.pak] was left out: file too short for a pak header.\n"},
    };
    for (const auto& testCase : kCases) {
        SCOPED_TRACE(testCase.command);
        EXPECT_EQ(RunTool(testCase.command).out, testCase.out);
    }
}
