#pragma once
// For tests: a fresh temporary folder with helpers to make the kinds of files grants meet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vlx::bridge::testing_files {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/vlx-test-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string path(const std::string& name) const { return path_ + "/" + name; }

  std::string file(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
    return path(name);
  }

  // A file of that size that takes no disk space.
  std::string sparse(const std::string& name, off_t size) const {
    const int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      [[maybe_unused]] const int r = ::ftruncate(fd, size);
      ::close(fd);
    }
    return path(name);
  }

 private:
  std::string path_;
};

}  // namespace vlx::bridge::testing_files
