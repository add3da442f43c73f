#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "profile_document.h"

namespace platform {
namespace {

using detail::ProfileDocument;

// Text of the leading number, the way the profile functions read integers:
// blanks, an optional sign, then decimal digits or a 0x/0o/0b prefixed run.
// Parsing stops at the first character that does not belong; overflow wraps.
int ParseLeadingInteger(std::string_view text) {
  // Any byte up to ' ', control characters included, counts as a blank. Example: "  -0x1F;x" skips
  // two blanks, reads the sign, switches to base 16, reads 1 and F, stops at ';', and returns -31.
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  unsigned base = 10;
  // A prefix needs two characters, so a lone "0" stays decimal, and "08" also stays decimal and
  // gives 8.
  if (i + 1 < text.size() && text[i] == '0') {
    const char prefix = ToLowerAscii(text[i + 1]);
    if (prefix == 'x') base = 16;
    if (prefix == 'o') base = 8;
    if (prefix == 'b') base = 2;
    if (base != 10) i += 2;
  }
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = ToLowerAscii(text[i]);
    unsigned digit = 0;
    // Letters a to f are read in every base and then rejected by the base check, so "12abc" gives
    // 12 and "0b12" gives 1.
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else break;
    if (digit >= base) break;
    // Unsigned arithmetic wraps modulo 2^32, and the cast at the end reads the bits as signed:
    // "4294967295" gives -1.
    value = value * base + digit;
  }
  // The negation wraps as well, so "-2147483648" becomes 0x80000000, which is INT_MIN.
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

// A value enclosed in one pair of matching quotes loses them.
std::string_view Unquote(std::string_view value) {
  // The two quotes must be the same character: "'a'" gives a, while "'a\"" and a lone quote are
  // returned as they are.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Copies one string; cut strings report size - 1.
template <typename Char>
uint32_t CopyString(std::basic_string_view<Char> text, Char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  // Example: "hello" into size 4 copies "hel" plus a NUL and returns 3. Into size 6 it fits whole
  // and returns 5.
  const uint32_t count = text.size() < size ? static_cast<uint32_t>(text.size()) : size - 1;
  text.copy(buffer, count);
  buffer[count] = 0;
  return count;
}

// Copies a list of NUL-terminated strings ended by a second NUL; cut lists
// report size - 2 and still end with two NULs.
template <typename Char>
uint32_t CopyList(const std::vector<std::basic_string<Char>>& items, Char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  // A buffer of one element holds only a terminator, so it gets an empty string.
  if (size == 1) {
    buffer[0] = 0;
    return 0;
  }
  uint32_t used = 0;
  for (const auto& item : items) {
    for (Char c : item) {
      // Each check keeps room for the item's own NUL and the closing NUL. Example: {"ab","c"} into
      // size 5 writes "ab\0", then finds no room for 'c', writes NULs at 3 and 4, and returns 3.
      if (used + 2 >= size) {
        buffer[size - 2] = 0;
        buffer[size - 1] = 0;
        return size - 2;
      }
      buffer[used++] = c;
    }
    if (used + 2 >= size) {
      buffer[size - 2] = 0;
      buffer[size - 1] = 0;
      return size - 2;
    }
    buffer[used++] = 0;
  }
  // The closing NUL is not counted. An empty list writes a single NUL and returns 0.
  buffer[used] = 0;
  return used;
}

std::vector<std::u16string> ToUtf16(const std::vector<std::string>& items) {
  std::vector<std::u16string> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(Utf8ToUtf16(item));
  return out;
}

// A null pointer gives an empty string, so the wide forms can pass null defaults and keys through
// it.
std::string Narrow(const char16_t* text) { return text ? Utf16ToUtf8(text) : std::string(); }

// The value GetPrivateProfileString returns for one key, before it is cut
// to the caller's buffer.
std::string LookupString(const ProfileDocument& doc, const char* section, const char* key, const char* defaultValue) {
  // The default is used only when the key is absent. A key with an empty value returns empty here,
  // whereas GetPrivateProfileIntA falls back to its default in that case.
  if (const detail::ProfileLine* entry = doc.FindEntry(section, key)) return std::string(Unquote(entry->value));
  // The default loses its trailing blanks, as the callers have always seen it.
  std::string_view fallback = defaultValue ? defaultValue : "";
  while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) fallback.remove_suffix(1);
  return std::string(fallback);
}

std::vector<std::string> LookupList(const ProfileDocument& doc, const char* section) {
  // A null section lists every section name, duplicates included. Otherwise it lists the key names
  // of the first matching section, and none when that section is absent.
  return section ? doc.KeyNames(section) : doc.SectionNames();
}

std::mutex& WriteMutex() {
  // A function-local static is built on first use. It orders writers within this process only, and
  // reads never take it.
  static std::mutex mutex;
  return mutex;
}

}  // namespace

int GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* path) {
  if (!section || !key || !path) return defaultValue;
  const ProfileDocument doc = ProfileDocument::Load(path);
  const detail::ProfileLine* entry = doc.FindEntry(section, key);
  if (!entry) return defaultValue;
  const std::string_view value = Unquote(entry->value);
  // An empty value gives the default, but text that is not a number, such as "abc", gives 0.
  return value.empty() ? defaultValue : ParseLeadingInteger(value);
}

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                                  uint32_t size, const char* path) {
  // Without a path the document is empty, so the call still copies the default or an empty list.
  const ProfileDocument doc = path ? ProfileDocument::Load(path) : ProfileDocument();
  // List mode starts when either name is null: with a section it lists that section's keys, and
  // without one it lists the sections, even when a key is given.
  if (!section || !key) return CopyList(LookupList(doc, section), buffer, size);
  return CopyString(std::string_view(LookupString(doc, section, key, defaultValue)), buffer, size);
}

uint32_t GetPrivateProfileSectionA(const char* section, char* buffer, uint32_t size, const char* path) {
  if (!section || !path) return CopyList(std::vector<std::string>(), buffer, size);
  // The lines are copied whole and trimmed, "key=value" as written, with neither side split out or
  // unquoted.
  return CopyList(ProfileDocument::Load(path).SectionLines(section), buffer, size);
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path) {
  if (!section || !path) return false;
  // The lock spans both load and replace, so two writers in this process cannot both edit the old
  // contents and lose one change.
  std::lock_guard<std::mutex> lock(WriteMutex());
  ProfileDocument doc = ProfileDocument::Load(path);
  if (!key) {
    doc.RemoveSection(section);
  } else if (!value) {
    doc.RemoveKey(section, key);
  } else {
    doc.SetValue(section, key, value);
  }
  // An existing file keeps its encoding and line end. A missing one is written as plain UTF-8 with
  // "\n".
  return ReplaceFileContents(path, doc.Serialize());
}

int GetPrivateProfileIntW(const char16_t* section, const char16_t* key, int defaultValue, const char16_t* path) {
  if (!section || !key || !path) return defaultValue;
  return GetPrivateProfileIntA(Narrow(section).c_str(), Narrow(key).c_str(), defaultValue, Narrow(path).c_str());
}

uint32_t GetPrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* defaultValue,
                                  char16_t* buffer, uint32_t size, const char16_t* path) {
  const ProfileDocument doc = path ? ProfileDocument::Load(Narrow(path)) : ProfileDocument();
  // Names are widened before CopyList, so truncation here counts UTF-16 units.
  if (!section || !key) return CopyList(ToUtf16(LookupList(doc, section ? Narrow(section).c_str() : nullptr)), buffer, size);
  const std::string fallback = Narrow(defaultValue);
  const std::u16string value =
      Utf8ToUtf16(LookupString(doc, Narrow(section).c_str(), Narrow(key).c_str(), fallback.c_str()));
  return CopyString(std::u16string_view(value), buffer, size);
}

uint32_t GetPrivateProfileSectionW(const char16_t* section, char16_t* buffer, uint32_t size, const char16_t* path) {
  if (!section || !path) return CopyList(std::vector<std::u16string>(), buffer, size);
  return CopyList(ToUtf16(ProfileDocument::Load(Narrow(path)).SectionLines(Narrow(section))), buffer, size);
}

bool WritePrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* value,
                                const char16_t* path) {
  if (!section || !path) return false;
  // Narrow turns null into "", so the original pointers decide what is passed on, which keeps the
  // remove-section and remove-key meanings of null.
  const std::string k = Narrow(key), v = Narrow(value);
  return WritePrivateProfileStringA(Narrow(section).c_str(), key ? k.c_str() : nullptr, value ? v.c_str() : nullptr,
                                    Narrow(path).c_str());
}

std::string ReadProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                              const std::string& path) {
  return LookupString(ProfileDocument::Load(path), section.c_str(), key.c_str(), defaultValue.c_str());
}

}  // namespace platform
