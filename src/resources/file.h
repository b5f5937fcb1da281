// Read-only media files found by name on disk, in the executable's embedded files or in pak archives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

class CPakArchive;

enum class FileSource { None, Disk, Resource, Archive };

enum SeekOrigin { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// How the caller goes through a file's bytes. A big disk file is mapped, and each part of a mapping is
// made ready when it is first touched, one fault at a time; a caller that reads every byte anyway has the
// whole mapping made ready as the file opens, which costs far less.
enum class FileReading { InParts, Whole };

class CFile {
public:
    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // False for an empty name, a name found nowhere, an archive entry that fails to inflate (logged),
    // or when this object is already open on a disk file.
    bool Open(std::string_view name, FileReading reading = FileReading::InParts);
    void Close();

    bool IsOpen() const { return m_source != FileSource::None; }
    const std::string& GetName() const { return m_name; }
    FileSource GetSource() const { return m_source; }

    // The whole content, valid until Close; null for an empty file.
    const unsigned char* Data() const { return m_data; }
    size_t Size() const { return m_size; }

    // Copies at most the bytes left after the position; 0 at the end.
    size_t Read(void* buffer, size_t count);
    // New position; 0 for an unknown origin and -1 for a position before the start, both leaving it unchanged.
    int64_t Seek(int64_t distance, int origin);
    int64_t Tell() const { return m_position; }

private:
    std::string m_name;
    FileSource m_source = FileSource::None;
    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
    int64_t m_position = 0;
    void* m_mapping = nullptr;  // large disk files: the mmap'd view
    size_t m_mappingSize = 0;
    std::unique_ptr<unsigned char[]> m_buffer;  // small disk files: their bytes
    CPakArchive* m_archive = nullptr;
};

// A file descriptor on the regular file at path, opened without waiting; -1 for anything else (a named
// pipe, a device, a folder) or when it cannot be opened.
int OpenRegularFile(const std::string& path);
// The whole content of the regular file at path; false for anything OpenRegularFile refuses or a read error.
bool ReadRegularFile(const std::string& path, std::string& bytes);

// Search directories are tried in the order added, before the name as given.
void AddSearchPath(std::string_view directory);
void SetPakFirst(bool pakFirst);
bool IsPakFirst();

// Builds the archive list: embedded "*.pak" files, or else every *.pak of the working folder,
// newest first. Runs by itself on the first Open; calling it again does nothing.
void LoadArchives();

// Marks the archive list as built and empty, so that only disk and embedded files are read (a tool given a
// file by its path has no use for the archives of the working folder).
void LoadNoArchives();

// For each archive LoadArchives left out, " Pak archive [name] was left out: reason."; else empty. Messages
// about a file that cannot be found end with it: the file may well be inside that archive.
const std::string& LeftOutArchivesNote();

// Big disk files are mapped by default. A mapped file cut short by another program while it is open ends the
// process on the next read of the lost bytes; when files are edited as the show plays (--watch), every file is
// read into memory instead.
void SetMappingAllowed(bool allowed);

// The disk path Open would read `name` from (the search paths first, then the name as given, letter case
// ignored as Open ignores it); empty when no regular file on disk has that name.
std::string DiskPathOf(std::string_view name);

// Every name opened from disk or from an archive, sorted.
const std::set<std::string>& OpenedFiles();
// One name per line; false when the file cannot be written.
bool WriteFileList(const char* fileName);

// Forgets search paths, archives, the pak-first flag and the opened-file set (tests and tools).
void ResetFileSystem();
