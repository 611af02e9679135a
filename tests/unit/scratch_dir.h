// A fresh directory of its own for each unit test that makes files, removed after it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace skerrow {

class ScratchDir : public testing::Test {
 protected:
  void SetUp() override {
    std::mt19937_64 names{std::random_device{}()};
    do dir_ = std::filesystem::temp_directory_path() / ("skerrow-unit-" + std::to_string(names()));
    while (!std::filesystem::create_directory(dir_));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The directory itself, or a name in it.
  std::string path(const char* name = nullptr) const { return (name ? dir_ / name : dir_).string(); }

  std::filesystem::path dir_;
};

}  // namespace skerrow
