// A folder of its own for each test, under the tests' working folder, so that tests run side by side.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// startup_fixture/<suite>/<test>, emptied and created.
inline std::string FreshTestFolder() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path folder =
        std::filesystem::absolute(std::filesystem::path("startup_fixture") / info->test_suite_name() / info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}
