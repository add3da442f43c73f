/*
 * Splits and joins '/'-separated paths by plain string search, tests files and folders with stat,
 * creates nested folders, and picks the per-user config and cache folders from the XDG variables,
 * then HOME, then /tmp. FolderOf and both user folders end in the separator, so a file name can be
 * appended directly. Of the two user folders, only UserCacheFolder creates its folder.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

std::string FolderOf(std::string_view path) {
  // The result keeps the final separator: "/a/b.ini" gives "/a/", and a bare name with no
  // separator gives an empty string.
  const size_t slash = path.rfind(kPathSeparator);
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string FileNameOf(std::string_view path) {
  const size_t slash = path.rfind(kPathSeparator);
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtensionOf(std::string_view path) {
  const std::string name = FileNameOf(path);
  // The dot is searched in the file name only, so a dot in a folder name never counts: "a.tar.gz"
  // gives "gz", "/x.d/noext" gives "".
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  // A separator is added only between a non-empty folder and the name, so an empty folder returns
  // the name unchanged and "a/" plus "b" gives "a/b".
  if (!joined.empty() && joined.back() != kPathSeparator) joined += kPathSeparator;
  joined += name;
  return joined;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder whose mode grants nobody writing was made read-only on purpose
// (an installation); root is held to that too, though access() lets it pass.
bool IsFolderWritable(const std::string& folder) {
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 0222) != 0 &&
         access(folder.c_str(), W_OK | X_OK) == 0;
}

bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  // The search starts at index 1 so that the leading '/' of an absolute path never yields an empty
  // prefix. Each parent is made in turn, and EEXIST is accepted because most of them already
  // exist.
  for (size_t slash = folder.find(kPathSeparator, 1); slash != std::string::npos;
       slash = folder.find(kPathSeparator, slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also returned when a plain file has this name, so the final FolderExists decides.
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return FolderExists(folder);
}

std::string UserConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME is used; an empty or relative value falls back to HOME.
  if (xdg && *xdg == '/') return JoinPath(xdg, "kestrago/");
  const char* home = std::getenv("HOME");
  // With HOME unset or empty this gives "/tmp/.config/kestrago/".
  return JoinPath(home && *home ? home : "/tmp", ".config/kestrago/");
}

std::string UserCacheFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = JoinPath(home, ".cache");
  } else {
    base = "/tmp";
  }
  std::string folder = JoinPath(base, "kestrago/");
  // The trailing separator is dropped before MakeFolders. The path is returned whether or not the
  // folder could be made.
  MakeFolders(folder.substr(0, folder.size() - 1));
  return folder;
}

}  // namespace platform
