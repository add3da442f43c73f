/*
 * Parses the update manifest text line by line into a version and a list of files, checking each
 * field, and compares dotted versions. ParseManifest splits each line into blank-separated words
 * and skips empty lines and lines starting with '#'. It sends version and file lines through
 * IsVersion, IsSafeRelativePath, ParseSize and ParseDigest, and the first bad line stops parsing
 * with a reason that carries the line number. A set of the paths seen so far rejects duplicates.
 * CompareVersions walks both strings with VersionNumber, one dotted number at a time.
 */
#include "manifest.h"

#include <algorithm>
#include <set>

namespace renovo {
namespace {

// '\r' counts as blank, so a CRLF line ends without an extra word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsNameCharacter(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' || c == '-';
}

// The line's words, split at blanks.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

bool IsVersion(std::string_view text) {
  // The first and last characters must be digits, so a dot never sits at i = 0 and text[i - 1]
  // stays in range. For example, 1.10 passes, while 1..2, .1 and 1. fail.
  if (text.empty() || text.size() > kMaxVersionLength || !IsDigit(text.front()) || !IsDigit(text.back())) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.' && text[i - 1] == '.') return false;
    if (text[i] != '.' && !IsDigit(text[i])) return false;
  }
  return true;
}

std::optional<uint64_t> ParseSize(std::string_view text) {
  // At most 12 digits keeps the value below 10^12, far from uint64 overflow, until the limit
  // check. For example, 5000000000 passes the digit count but is over the 4 GiB limit.
  if (text.empty() || text.size() > 12) return std::nullopt;  // 12 digits exceed the largest size allowed
  uint64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > kMaxManifestFileSize) return std::nullopt;
  return value;
}

std::optional<std::string> ParseDigest(std::string_view text) {
  if (text.size() != 64 || !std::all_of(text.begin(), text.end(), IsHexDigit)) return std::nullopt;
  std::string digest(text);
  // Upper-case hex is folded to lower case so the digest compares equal to the lower-case string
  // that GLib produces.
  for (char& c : digest) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  return digest;
}

// One number of a version, leading zeros dropped, so that numbers of any
// length compare as the numbers they are.
std::string_view VersionNumber(std::string_view version, size_t* at) {
  const size_t start = *at;
  while (*at < version.size() && version[*at] != '.') ++*at;
  // *at ends up past the dot, or at the end once the version runs out. A version that has run out
  // gives an empty number and so "0", which makes 1.0 equal to 1.
  std::string_view number = version.substr(start, *at - start);
  if (*at < version.size()) ++*at;  // the dot
  while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
  return number.empty() ? "0" : number;
}

}  // namespace

// Splits at every '/', including a trailing one, so "a/" and "a//b" produce an empty name and
// fail. start may reach size() so that the last name is also checked; for example,
// "maps/track.html" checks "maps" and then "track.html".
bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    if (name.empty() || name == "." || name == ".." || !std::all_of(name.begin(), name.end(), IsNameCharacter)) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

int CompareVersions(std::string_view a, std::string_view b) {
  size_t atA = 0, atB = 0;
  while (atA < a.size() || atB < b.size()) {
    const std::string_view x = VersionNumber(a, &atA), y = VersionNumber(b, &atB);
    // With leading zeros gone, the longer number is the larger one, so 10 beats 9 without any
    // conversion and numbers of any length compare. Numbers of equal length compare digit by digit
    // as text.
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    if (const int order = x.compare(y); order != 0) return order < 0 ? -1 : 1;
  }
  return 0;
}

std::optional<Manifest> ParseManifest(std::string_view text, std::string* error) {
  // The size is checked before any splitting, so an oversized text costs no parsing.
  if (text.size() > kMaxManifestBytes) {
    *error = "the manifest is larger than " + std::to_string(kMaxManifestBytes) + " bytes";
    return std::nullopt;
  }
  Manifest manifest;
  std::set<std::string, std::less<>> paths;
  size_t start = 0;
  int lineNumber = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // start moves past the newline at once, so a last line without LF is still read, and the loop
    // ends once start passes the size.
    start = end + 1;
    ++lineNumber;
    const std::vector<std::string_view> words = Words(line);
    // Words never yields an empty view, so front() always has a character.
    if (words.empty() || words[0].front() == '#') continue;
    const auto invalid = [&](const std::string& why) {
      *error = "invalid manifest line " + std::to_string(lineNumber) + ": " + why;
      return std::nullopt;
    };
    if (words[0] == "version") {
      if (words.size() != 2 || !IsVersion(words[1])) return invalid("a version is numbers separated by dots");
      if (!manifest.version.empty()) return invalid("a second version");
      manifest.version = words[1];
    } else if (words[0] == "file") {
      if (words.size() != 4) return invalid("a file line is \"file PATH SIZE SHA256\"");
      if (!IsSafeRelativePath(words[1])) return invalid("the path leaves the program folder or holds odd characters");
      const auto size = ParseSize(words[2]);
      if (!size) return invalid("the size is not a number of bytes");
      auto digest = ParseDigest(words[3]);
      if (!digest) return invalid("the SHA-256 is not 64 hexadecimal digits");
      // A path is recorded only after its other fields pass, and the duplicate check comes before
      // the count limit.
      if (!paths.emplace(words[1]).second) return invalid("the file is listed twice");
      if (manifest.files.size() == kMaxManifestFiles) return invalid("too many files");
      manifest.files.push_back({std::string(words[1]), *size, std::move(*digest)});
    } else {
      return invalid("unknown keyword");
    }
  }
  // A text of only comments and blanks, or one lacking either keyword, is refused as a whole.
  if (manifest.version.empty() || manifest.files.empty()) {
    *error = "the manifest names no version or no files";
    return std::nullopt;
  }
  return manifest;
}

}  // namespace renovo
