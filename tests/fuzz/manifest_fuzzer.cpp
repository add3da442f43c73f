// The updater's manifest parser over any text the update server might
// send, and the version comparison over what it accepts.

#include <cstddef>
#include <cstdint>
#include <string>

#include "manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto manifest = renovo::ParseManifest(text, &error);
  if (!manifest) {
    if (error.empty()) __builtin_trap();  // every refusal says why
    return 0;
  }
  const std::string& version = manifest->version;
  if (renovo::CompareVersions(version, version) != 0) __builtin_trap();
  if (renovo::CompareVersions(version, "0") < 0) __builtin_trap();  // no version is older than 0
  const int order = renovo::CompareVersions(version, "1.10.0");
  if (renovo::CompareVersions("1.10.0", version) != -order) __builtin_trap();
  for (const renovo::ManifestFile& file : manifest->files) {
    if (!renovo::IsSafeRelativePath(file.path) || file.sha256.size() != 64) __builtin_trap();
  }
  return 0;
}
