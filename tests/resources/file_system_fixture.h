// A fresh file system in an empty temporary working folder, with the log's lines captured.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "resources/file.h"

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        char pattern[] = "/tmp/kyrel-resources-XXXXXX";
        m_folder = mkdtemp(pattern);
        std::filesystem::current_path(m_folder);
        ResetFileSystem();
        SetLogSink(&FileSystemTest::Capture, this);
    }
    void TearDown() override {
        SetLogSink(nullptr, nullptr);
        ResetFileSystem();
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_folder);
    }

    static void Capture(void* self, const char* text) { static_cast<FileSystemTest*>(self)->m_log.push_back(text); }

    void WriteFile(const std::string& path, const std::string& content) {
        std::filesystem::path full(path);
        if (full.has_parent_path()) std::filesystem::create_directories(full.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    std::string ReadWhole(const std::string& name) {
        CFile file;
        if (!file.Open(name)) return "<missing>";
        return std::string(reinterpret_cast<const char*>(file.Data()), file.Size());
    }

    bool LogContains(const std::string& text) const {
        for (const std::string& line : m_log) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::filesystem::path m_previous;
    std::string m_folder;
    std::vector<std::string> m_log;
};
