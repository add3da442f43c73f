#pragma once
// The update server's manifest, "<updateUrl>/manifest.txt": the version it
// offers and every file of that version with its size and SHA-256, so that
// a damaged or substituted download is refused before anything is
// installed.
//
//     # KestraGo 1.1.0
//     version 1.1.0
//     file kestrago 183224 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
//     file maps/track.html 2048 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855
//
//  - Blank lines and lines starting with '#' are ignored; lines end in LF
//    or CRLF.
//  - "version V": numbers separated by dots, compared number by number
//    (1.10 is newer than 1.9). Exactly one.
//  - "file P SIZE SHA256": P relative to the program folder with '/'
//    between folders; every name in it of letters, digits, '.', '_' and
//    '-', and neither "." nor ".."; SIZE in bytes (decimal); SHA256 as 64
//    hexadecimal digits. At least one, each path once.
//  - Any other line makes the whole manifest invalid: an invalid manifest
//    offers no update.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace renovo {

// Limits that keep a hostile manifest from exhausting the updater.
constexpr size_t kMaxManifestBytes = 1 << 20;
constexpr size_t kMaxManifestFiles = 10000;
constexpr uint64_t kMaxManifestFileSize = uint64_t{4} << 30;  // bytes
constexpr size_t kMaxVersionLength = 64;

struct ManifestFile {
  std::string path;    // relative, '/' between folders
  uint64_t size = 0;   // bytes
  std::string sha256;  // 64 lower-case hexadecimal digits
};

struct Manifest {
  std::string version;
  std::vector<ManifestFile> files;
};

// The manifest, or nothing with the reason in `error`.
std::optional<Manifest> ParseManifest(std::string_view text, std::string* error);

// -1, 0 or 1 as version `a` is older than, equal to or newer than `b`.
// Numbers too long to hold compare by their digits.
int CompareVersions(std::string_view a, std::string_view b);

bool IsSafeRelativePath(std::string_view path);

}  // namespace renovo
