// CFile look-up orders, name rules, reading, the file list and damaged archives.
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include "file_system_fixture.h"
#include "resources/embedded_resources.h"
#include "resources/pak_archive.h"
#include "support/pak_builder.h"

namespace {

// Sets access and modification time alike, to whole seconds. AT_FDCWD makes a relative path count
// from the current directory, where the tests write their archives. Archives written one right
// after the other would differ too little in age for a test to rely on.
void SetModificationTime(const std::string& path, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

TEST_F(FileSystemTest, DiskWinsOverArchiveUnlessPakFirst) {
    WriteFile("media/a.png", "disk");
    PakBuilder().Add("a.png", "archive").WriteTo("data.pak");
    AddSearchPath("media");

    CFile file;
    ASSERT_TRUE(file.Open("a.png"));
    EXPECT_EQ(file.GetSource(), FileSource::Disk);
    EXPECT_EQ(ReadWhole("a.png"), "disk");

    // The two files stay as they are; just the order of look-up changes, and it holds for the next
    // open.
    SetPakFirst(true);
    EXPECT_EQ(ReadWhole("a.png"), "archive");
}

TEST_F(FileSystemTest, NewestArchiveWins) {
    PakBuilder().Add("a.png", "old").WriteTo("first.pak");
    PakBuilder().Add("a.png", "new").WriteTo("second.pak");
    // second.pak is written last but gets the earlier time (2001 against 2033), so the winner is
    // chosen by modification time and not by the order of writing.
    SetModificationTime("first.pak", 2000000000);
    SetModificationTime("second.pak", 1000000000);
    EXPECT_EQ(ReadWhole("a.png"), "old");
}

TEST_F(FileSystemTest, EmbeddedArchiveHidesFolderArchives) {
    // The registration below is given just a pointer and a size, so this vector is kept alive
    // until the resource is removed again.
    std::vector<unsigned char> embedded = PakBuilder().Add("only-embedded.txt", "e").Build();
    RegisterEmbeddedResource("data.pak", embedded.data(), embedded.size());
    PakBuilder().Add("only-folder.txt", "f").WriteTo("folder.pak");
    EXPECT_EQ(ReadWhole("only-embedded.txt"), "e");
    // folder.pak is intact, yet its entry is missing: an embedded data.pak takes the place of the
    // archives in the folder instead of joining them.
    EXPECT_EQ(ReadWhole("only-folder.txt"), "<missing>");
    // The bytes end with this test, so the registration must not outlast them. The checks above
    // are EXPECT and not ASSERT, so a failed one still reaches this line.
    RemoveEmbeddedResource("data.pak");
}

TEST_F(FileSystemTest, SearchPathsInOrderThenTheNameItself) {
    WriteFile("one/x.txt", "one");
    WriteFile("two/x.txt", "two");
    WriteFile("two/y.txt", "two-y");
    WriteFile("z.txt", "plain");
    AddSearchPath("one");
    AddSearchPath("two");
    // x.txt is in both folders and the path added first wins. y.txt is found by going on to the
    // second path, and z.txt is in neither, so the bare name is tried last.
    EXPECT_EQ(ReadWhole("x.txt"), "one");
    EXPECT_EQ(ReadWhole("y.txt"), "two-y");
    EXPECT_EQ(ReadWhole("z.txt"), "plain");
}

TEST_F(FileSystemTest, ArchiveNamesIgnoreCaseButKeepSeparators) {
    PakBuilder().Add("Textures\\Sky.JPG", "sky").WriteTo("data.pak");
    EXPECT_EQ(ReadWhole("textures\\sky.jpg"), "sky");
    EXPECT_EQ(ReadWhole("TEXTURES\\SKY.JPG"), "sky");
    // An archive look-up folds case but does not turn a slash into a backslash, so this is a
    // different name from the entry's. Disk look-ups do accept either separator.
    EXPECT_EQ(ReadWhole("textures/sky.jpg"), "<missing>");
}

TEST_F(FileSystemTest, DiskNamesTakeBackslashesAndAnyCase) {
    WriteFile("Media/Textures/Sky.jpg", "sky");
    EXPECT_EQ(ReadWhole("Media\\Textures\\Sky.jpg"), "sky");
    EXPECT_EQ(ReadWhole("media\\textures\\SKY.JPG"), "sky");
    // The folder is called Media, so the search path itself is also matched without regard to
    // case. The .png look-up below shows that the rest of the name must still agree.
    AddSearchPath("MEDIA");
    EXPECT_EQ(ReadWhole("textures/sky.jpg"), "sky");
    EXPECT_EQ(ReadWhole("textures/sky.png"), "<missing>");
}

TEST_F(FileSystemTest, EmbeddedFilesComeAfterDiskBeforeArchives) {
    static const unsigned char kBytes[] = {'r', 'e', 's'};
    RegisterEmbeddedResource("shader.vso", kBytes, sizeof(kBytes));
    PakBuilder().Add("shader.vso", "archive").WriteTo("data.pak");
    // The places are filled from the weakest up: with nothing on disk yet, the embedded bytes beat
    // the archive entry.
    EXPECT_EQ(ReadWhole("shader.vso"), "res");
    // Written after the name was already served from the embedded bytes: the next open looks at
    // the disk again and does not reuse the earlier answer.
    WriteFile("shader.vso", "disk");
    EXPECT_EQ(ReadWhole("shader.vso"), "disk");
    RemoveEmbeddedResource("shader.vso");
}

TEST_F(FileSystemTest, ReadAndSeekStopAtTheEnd) {
    std::string content(200, 'x');
    // The false stores the first entry without compression. With the disk file this gives three
    // ways to hold the same 200 bytes, and the loop asks the same results of each.
    PakBuilder().Add("stored.bin", content, false).Add("packed.bin", content).WriteTo("data.pak");
    WriteFile("disk.bin", content);
    for (const char* name : {"stored.bin", "packed.bin", "disk.bin"}) {
        SCOPED_TRACE(name);
        CFile file;
        ASSERT_TRUE(file.Open(name));
        char buffer[100];
        // Seek returns the new position: 200 - 10 = 190. Only bytes 190 to 199 remain, so a read
        // of 100 gives 10 and the next gives 0.
        EXPECT_EQ(file.Seek(-10, kSeekEnd), 190);
        EXPECT_EQ(file.Read(buffer, 100), 10u);
        EXPECT_EQ(file.Read(buffer, 100), 0u);
        // With an origin of 7 the call returns 0 and does not move: Tell still says 200. The 0 is
        // therefore not a position here.
        EXPECT_EQ(file.Seek(5, 7), 0);
        EXPECT_EQ(file.Tell(), 200);
        // 200 - 300 would lie before the start, which gives -1. Going past the end is allowed, 200
        // + 50 = 250, and a read from there must give 0; an unsigned 200 - 250 would wrap to a
        // huge count.
        EXPECT_EQ(file.Seek(-300, kSeekCurrent), -1);
        EXPECT_EQ(file.Seek(50, kSeekEnd), 250);
        EXPECT_EQ(file.Read(buffer, 100), 0u);
    }
}

TEST_F(FileSystemTest, EmptyDiskFileOpensWithoutData) {
    WriteFile("empty.txt", "");
    CFile file;
    ASSERT_TRUE(file.Open("empty.txt"));
    // An empty file cannot be mapped, as mmap refuses a length of zero. The open still succeeds,
    // so a null Data() means no bytes here and not a failed open.
    EXPECT_EQ(file.Data(), nullptr);
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_FALSE(file.Open("empty.txt"));  // already open on a disk file
    // A fresh object is used, so the refusal comes from the empty name and not from a file that is
    // already open.
    EXPECT_FALSE(CFile().Open(""));
}

TEST_F(FileSystemTest, EmptyArchiveEntriesOpenAsEmptyFiles) {
    // zlib gives some bytes even for empty input, while a stored empty entry has none. after.txt
    // comes behind both to show that the entries following them are still found at the right
    // place.
    PakBuilder().Add("packed.txt", "").Add("stored.txt", "", false).Add("after.txt", "after").WriteTo("data.pak");
    for (const char* name : {"packed.txt", "stored.txt"}) {
        SCOPED_TRACE(name);
        CFile file;
        ASSERT_TRUE(file.Open(name));
        EXPECT_EQ(file.GetSource(), FileSource::Archive);
        EXPECT_EQ(file.Size(), 0u);
        char byte;
        EXPECT_EQ(file.Read(&byte, 1), 0u);
    }
    EXPECT_EQ(ReadWhole("after.txt"), "after");

    // The same case one level down, without CFile: ReadPakEntry must return true and leave an
    // empty vector, so callers cannot take emptiness for failure.
    std::vector<unsigned char> pak = PakBuilder().Add("packed.txt", "").Build();
    std::vector<PakDirectoryEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadPakDirectory(pak.data(), pak.size(), entries, error)) << error;
    std::vector<unsigned char> content;
    EXPECT_TRUE(ReadPakEntry(pak.data(), entries.at(0), content));
    EXPECT_TRUE(content.empty());
}

TEST_F(FileSystemTest, FileListHoldsEachOpenedNameOnce) {
    WriteFile("b.txt", "b");
    PakBuilder().Add("a.txt", "a").WriteTo("data.pak");
    static const unsigned char kBytes[] = {'r'};
    RegisterEmbeddedResource("r.txt", kBytes, 1);
    ReadWhole("b.txt");
    ReadWhole("a.txt");
    ReadWhole("b.txt");
    ReadWhole("r.txt");
    ReadWhole("missing.txt");
    // Removed before the ASSERT below, which would leave the test early and keep the registration.
    RemoveEmbeddedResource("r.txt");
    ASSERT_TRUE(WriteFileList("FileList.txt"));
    std::ifstream in("FileList.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // b.txt was opened first and twice, yet the list is sorted and names it once. The embedded
    // r.txt and the name that was not found do not appear.
    EXPECT_EQ(text, "a.txt\nb.txt\n");
}

TEST_F(FileSystemTest, LaterDuplicateInOneArchiveWins) {
    // The two names differ only in case, so they are one name to the look-up, and the entry that
    // comes later in the directory takes it.
    PakBuilder().Add("A.txt", "first").Add("a.TXT", "second").WriteTo("data.pak");
    EXPECT_EQ(ReadWhole("a.txt"), "second");
}

TEST_F(FileSystemTest, DamagedArchivesAreLeftOutWithAWarning) {
    using Damage = std::function<void(std::vector<unsigned char>&)>;
    // Each case spoils one thing in a sound archive of two entries. The magic is followed by the
    // version at byte 3, low byte first (0xff, 0x03 is 1023 where 1024 is wanted), and by the
    // entry count at byte 5, so a cut to 7 bytes ends inside the count.
    const struct {
        const char* what;
        Damage damage;
    } kCases[] = {
        {"truncated header", [](auto& pak) { pak.resize(7); }},
        {"truncated directory", [](auto& pak) { pak.resize(FindPakEntryFields(pak, 1).packedName + 2); }},
        {"wrong magic", [](auto& pak) { pak[0] = 'Z'; }},
        {"version 1023", [](auto& pak) { pak[3] = 0xff, pak[4] = 0x03; }},
        {"huge entry count", [](auto& pak) { PutU32At(pak, 5, 0xffffffff); }},
        {"data offset outside", [](auto& pak) { PutU32At(pak, FindPakEntryFields(pak, 1).offset, uint32_t(pak.size())); }},
        {"stored size outside", [](auto& pak) { PutU32At(pak, FindPakEntryFields(pak, 0).storedSize, 0x7fffffff); }},
        {"name length wrong", [](auto& pak) { PutU32At(pak, FindPakEntryFields(pak, 0).nameLength, 3); }},
        {"packed name longer than file", [](auto& pak) { PutU32At(pak, FindPakEntryFields(pak, 0).packedLength, 0xfffffff0); }},
        {"name not zlib", [](auto& pak) { pak[FindPakEntryFields(pak, 0).packedName] ^= 0x55; }},
    };
    for (const auto& testCase : kCases) {
        SCOPED_TRACE(testCase.what);
        ResetFileSystem();
        // Without this the warning of the case before would satisfy the check at the end of the
        // loop.
        m_log.clear();
        std::vector<unsigned char> pak = PakBuilder().Add("one.txt", "one").Add("two.txt", "two").Build();
        testCase.damage(pak);
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // disk before the look-up. Truncating keeps a short case from inheriting the tail of a
        // longer one.
        std::ofstream("bad.pak", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(pak.data()), std::streamsize(pak.size()));
        // one.txt is missing even when the damage is in the second entry: a bad directory rules
        // out the whole archive.
        EXPECT_EQ(ReadWhole("one.txt"), "<missing>");
        EXPECT_TRUE(LogContains("Warning : Pak archive [bad.pak]"));
    }
}

TEST_F(FileSystemTest, EntryThatDoesNotInflateFailsAlone) {
    std::vector<unsigned char> pak = PakBuilder().Add("bad.txt", std::string(1000, 'a')).Add("good.txt", "good").Build();
    // The directory stays well formed, with 999 where the content inflates to 1000, so the archive
    // loads and the mismatch shows up when this entry is read.
    PutU32At(pak, FindPakEntryFields(pak, 0).size, 999);
    std::ofstream("data.pak", std::ios::binary).write(reinterpret_cast<const char*>(pak.data()), std::streamsize(pak.size()));
    EXPECT_EQ(ReadWhole("bad.txt"), "<missing>");
    EXPECT_TRUE(LogContains("entry [bad.txt] does not inflate to 999 bytes"));
    EXPECT_EQ(ReadWhole("good.txt"), "good");
}

TEST_F(FileSystemTest, FilesEmbeddedAtBuildTimeAreFoundByName) {
    bool listed = false;
    for (const EmbeddedResource& resource : EmbeddedResources()) listed = listed || resource.name == "Media/Hello.txt";
    EXPECT_TRUE(listed);
    CFile file;
    // The list keeps the name as Media/Hello.txt; the look-up finds it in lower case, so embedded
    // names ignore case too.
    ASSERT_TRUE(file.Open("media/hello.txt"));
    EXPECT_EQ(file.GetSource(), FileSource::Resource);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), file.Size()), "embedded at build time\n");
    EXPECT_TRUE(OpenedFiles().empty());  // embedded files are not listed
}

TEST_F(FileSystemTest, NamedPipesAreRefusedWithoutWaitingForAWriter) {
    // Opening a pipe for reading normally blocks until someone opens it for writing. The cases
    // reach the pipe by its plain name, through a search path and through the case-blind look-up.
    const struct {
        const char* pipe;
        const char* opened;
        const char* searchPath;
    } kCases[] = {
        {"pipe.png", "pipe.png", nullptr},
        {"media/pipe.png", "pipe.png", "media"},
        {"Media/Pipe.PNG", "media\\pipe.png", nullptr},  // found by the case-blind look-up
    };
    for (const auto& testCase : kCases) {
        SCOPED_TRACE(testCase.pipe);
        ResetFileSystem();
        if (testCase.searchPath) AddSearchPath(testCase.searchPath);
        // Starts as true, so the check below passes only if Open ran and returned false.
        bool opened = true;
        EXPECT_TRUE(FinishesWithoutWaitingOnPipe(testCase.pipe, [&] { opened = CFile().Open(testCase.opened); }));
        EXPECT_FALSE(opened);
    }

    bool loaded = true;
    EXPECT_TRUE(FinishesWithoutWaitingOnPipe("pipe.pak", [&] { loaded = CPakArchive().Load("pipe.pak"); }));
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(LogContains("Warning : Pak archive [pipe.pak] cannot be opened"));

    bool read = true;
    std::string bytes;
    EXPECT_TRUE(FinishesWithoutWaitingOnPipe("kyrel.config", [&] { read = ReadRegularFile("kyrel.config", bytes); }));
    EXPECT_FALSE(read);
}

TEST_F(FileSystemTest, DiskPathsFollowTheSearchOrderAndTheNamesCase) {
    WriteFile("one/x.txt", "one");
    WriteFile("Two/Y.txt", "two-y");
    WriteFile("z.txt", "plain");
    AddSearchPath("one");
    AddSearchPath("two");
    EXPECT_EQ(DiskPathOf("x.txt"), "one/x.txt");
    // The result is spelled as on disk, both folder and file, although the search path says two
    // and the name says y.TXT.
    EXPECT_EQ(DiskPathOf("y.TXT"), "Two/Y.txt");
    EXPECT_EQ(DiskPathOf("z.txt"), "z.txt");
    // This name exists but is a folder, which gives the same empty string as a name that is not
    // found.
    EXPECT_EQ(DiskPathOf("one"), "");
    EXPECT_EQ(DiskPathOf("nowhere.txt"), "");
    EXPECT_EQ(DiskPathOf(""), "");
}

TEST_F(FileSystemTest, WithoutMappingABigFileCutShortWhileOpenKeepsItsBytes) {
    const std::string big(5 << 20, 'k');
    WriteFile("big.bin", big);
    SetMappingAllowed(false);
    CFile file;
    ASSERT_TRUE(file.Open("big.bin"));
    ASSERT_EQ(file.Size(), big.size());
    // Another program saves the file by cutting it first: a mapped view would fault on the lost pages.
    ASSERT_EQ(truncate("big.bin", 0), 0);
    // The last of the 5 MiB is read after the file was cut to nothing, so with mapping off Open
    // must already have copied the content into memory.
    EXPECT_EQ(file.Data()[big.size() - 1], 'k');
    file.Close();
    SetMappingAllowed(true);
}
