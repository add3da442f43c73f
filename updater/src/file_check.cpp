/*
 * Checks a downloaded file against a manifest entry. FileMatches first tests the file's kind and
 * size from lstat, and only then hashes the whole file with Sha256OfFile, so a file of the wrong
 * size is refused without being read.
 */
#include "file_check.h"

#include <glib.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace renovo {
namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
struct ChecksumFree {
  void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};

}  // namespace

std::string Sha256OfFile(const std::string& path) {
  // The unique_ptr deleters release both the FILE and the GLib checksum on every return.
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return {};
  std::unique_ptr<GChecksum, ChecksumFree> checksum(g_checksum_new(G_CHECKSUM_SHA256));
  unsigned char buffer[64 * 1024];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0) {
    g_checksum_update(checksum.get(), buffer, static_cast<gssize>(read));
  }
  // fread returns 0 both at end of file and on error. ferror tells the two apart, so a read
  // failure gives an empty string rather than the digest of part of the file.
  if (std::ferror(file.get())) return {};
  return g_checksum_get_string(checksum.get());
}

bool FileMatches(const std::string& path, uint64_t size, const std::string& sha256, std::string* error) {
  struct stat info {};
  // lstat does not follow a final symbolic link, so a link, even one pointing to a good file, is
  // reported as not downloaded.
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = "not downloaded";
    return false;
  }
  if (static_cast<uint64_t>(info.st_size) != size) {
    *error = std::to_string(info.st_size) + " bytes where the manifest says " + std::to_string(size);
    return false;
  }
  const std::string actual = Sha256OfFile(path);
  if (actual.empty()) {
    *error = "cannot be read";
    return false;
  }
  if (actual != sha256) {
    *error = "SHA-256 " + actual + " where the manifest says " + sha256;
    return false;
  }
  return true;
}

}  // namespace renovo
