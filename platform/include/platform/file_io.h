#pragma once
// Whole-file reads and writes that never throw: a missing file, a folder or
// a device in place of a file, or a read or write error all give false.

#include <cstddef>
#include <string>

namespace platform {

// Reads at most `maxBytes` bytes of the regular file at `path`.
bool ReadFileBytes(const std::string& path, std::string* bytes, size_t maxBytes = std::string::npos);

// Writes the bytes to a temporary file beside the target and renames it
// over the target, so a reader never sees half a file and a failed write
// leaves the old file as it was. The target keeps its permissions; a link
// is followed to the file it names.
bool ReplaceFileContents(const std::string& path, const std::string& bytes);

}  // namespace platform
