// A fresh file system in an empty temporary working folder, with the log's lines captured.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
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

    // Runs `action` with a named pipe at `path`. True when it finished by itself; false when it waited on the
    // pipe, which is then opened for writing (after a second) so that the action can end and the test report it.
    static bool FinishesWithoutWaitingOnPipe(const std::string& path, const std::function<void()>& action) {
        std::filesystem::path full(path);
        if (full.has_parent_path()) std::filesystem::create_directories(full.parent_path());
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
        std::atomic<bool> done{false};
        std::atomic<bool> waited{false};
        std::thread watchdog([&] {
            auto start = std::chrono::steady_clock::now();
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) continue;
                // fails while nobody has the pipe open for reading
                int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    waited = true;
                    close(fd);
                }
            }
        });
        action();
        done = true;
        watchdog.join();
        std::filesystem::remove(path);
        return !waited;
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
