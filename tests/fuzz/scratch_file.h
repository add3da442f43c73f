#pragma once
// Readers that take a path get the fuzzer's bytes through one file per
// process, in memory-backed /dev/shm when there is one, removed at exit.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

class ScratchFile {
 public:
  explicit ScratchFile(const std::string& suffix) {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path_ = std::string(folder) + "/kestra-fuzz-" + std::to_string(getpid()) + suffix;
  }
  ~ScratchFile() { unlink(path_.c_str()); }

  // Replaces the file's contents; the path stays the same.
  const std::string& Write(const uint8_t* data, size_t size) const {
    FILE* file = std::fopen(path_.c_str(), "wb");
    if (!file) std::abort();  // the fuzzer cannot work without its file
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path_;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace fuzz
