#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

bool ReadFileBytes(const std::string& path, std::string* bytes, size_t maxBytes) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer that
  // may never come; it is refused below like any other file that is not
  // a regular one. For a regular file the flag changes nothing.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  bytes->clear();
  if (ok) bytes->reserve(std::min<size_t>(static_cast<size_t>(info.st_size), maxBytes));
  char chunk[64 * 1024];
  while (ok && bytes->size() < maxBytes) {
    const ssize_t n = read(fd, chunk, std::min(sizeof(chunk), maxBytes - bytes->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes->append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes) {
  std::string target = path;
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    target = resolved;
    free(resolved);
  }
  mode_t mode = 0644;
  struct stat info {};
  if (stat(target.c_str(), &info) == 0) mode = info.st_mode & 07777;

  std::string temp = target + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool ok = written == bytes.size() && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  close(fd);
  if (!ok || rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
