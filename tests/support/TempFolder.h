#pragma once
// A fresh folder under the system's temporary directory, removed with
// everything in it when the test is done.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace poromina::testing {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "poromina-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Empty when the folder could not be made.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace poromina::testing
