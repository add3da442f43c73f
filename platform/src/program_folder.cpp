/*
 * Finds the running executable through /proc/self/exe and caches its path and folder on first use.
 * An installation counts as packaged when that folder lies under /usr/ or IsFolderWritable rejects
 * it. ProgramFolderFile appends a name to that folder.
 */
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/paths.h"

namespace platform {
namespace {

std::string ReadSelfExe() {
  char buffer[PATH_MAX];
  // readlink writes no terminator, so the returned length bounds the string. On failure the path
  // is empty, and so is ProgramFolder.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

const std::string& ProgramFilePath() {
  static const std::string path = ReadSelfExe();
  return path;
}

const std::string& ProgramFolder() {
  static const std::string folder = FolderOf(ProgramFilePath());
  return folder;
}

bool IsPackagedFolder(const std::string& folder) {
  return folder.rfind("/usr/", 0) == 0 || !IsFolderWritable(folder);
}

bool IsPackagedInstallation() { return IsPackagedFolder(ProgramFolder()); }

std::string ProgramFolderFile(std::string_view name) { return ProgramFolder() + std::string(name); }

}  // namespace platform
