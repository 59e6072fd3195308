// Test helper: a temporary directory that is removed with everything in it,
// and small files written into it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tessel_test {

class ScratchDir {
 public:
  ScratchDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "tessel-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) abort();
    path_ = templ;
  }
  ~ScratchDir() {
    std::error_code ec;
    // Tests may leave directories without write or search permission.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string path(const std::string& rel) const { return path_ + "/" + rel; }
  // Writes BYTES (binary safe; none makes an empty file) to REL, replacing
  // what it held, and returns its path.
  std::string write(const std::string& rel, const std::string& bytes = "") const {
    std::string file = path(rel);
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::string path_;
};

}  // namespace tessel_test
