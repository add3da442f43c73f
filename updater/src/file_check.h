#pragma once
// Checking a downloaded file against what the manifest says of it.

#include <cstdint>
#include <string>

namespace renovo {

// SHA-256 of the file as 64 lower-case hexadecimal digits; empty when it
// cannot be read.
std::string Sha256OfFile(const std::string& path);

// True when `path` is a regular file of exactly `size` bytes whose SHA-256
// is `sha256` (lower case); otherwise false with the reason in `error`.
bool FileMatches(const std::string& path, uint64_t size, const std::string& sha256, std::string* error);

}  // namespace renovo
