// A test fixture with a scratch folder of its own, removed afterwards, and with stops and fatal
// errors turned into exceptions (textio::Ending) for the test's span; units left open are
// dropped at the end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "textio/textio.h"

namespace testsupport {

// A whole file as it is on disk; empty when it cannot be read.
inline std::string file_contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    folder_ = std::filesystem::temp_directory_path() /
              ("kolbix_test_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    previous_handler_ = textio::set_end_handler(textio::throw_ending);
  }
  void TearDown() override {
    textio::discard_all();
    textio::set_end_handler(previous_handler_);
    std::filesystem::remove_all(folder_);
  }

  // A file of the scratch folder.
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  static std::string contents(const std::string& file) { return file_contents(file); }
  // The file's lines without their line feeds.
  static std::vector<std::string> lines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
  static void put(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }

  std::filesystem::path folder_;
  textio::EndHandler previous_handler_ = nullptr;
};

}  // namespace testsupport
