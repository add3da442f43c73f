/*
 * Turns skin attribute text into values: case-insensitive ASCII name matching, integers, lengths,
 * colours, rectangles, sizes and name="value" lists. Every number passes through Numbers, which
 * saturates instead of overflowing. Lengths are then held within plus or minus kMaxSkinLength, so
 * a damaged skin gives large but bounded values rather than wrapped ones.
 */
#include "attributes.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace dui::attr {
namespace {

// Past every int, so a saturated number still clamps to INT_MIN or INT_MAX.
constexpr int64_t kIntLimit = int64_t{INT_MAX} + 2;

int ClampLength(int value) { return std::clamp(value, -kMaxSkinLength, kMaxSkinLength); }

// Only A to Z fold, so letters outside ASCII compare exactly as they are.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }

// Reads up to `count` comma-separated integers; a number beyond the range
// of int is taken as the nearest int.
std::vector<int> Numbers(const char16_t* value, size_t count) {
  // Fields the text lacks stay 0, and the result always has exactly count entries, so callers
  // index it without checking its size.
  std::vector<int> numbers(count, 0);
  if (!value) return numbers;
  size_t index = 0;
  const char16_t* p = value;
  while (*p && index < count) {
    while (*p == u' ') ++p;
    bool negative = false;
    if (*p == u'-') {
      negative = true;
      ++p;
    }
    int64_t number = 0;
    while (*p >= u'0' && *p <= u'9') {
      // The value stops growing at the limit: "99999999999" saturates at kIntLimit and is then
      // clamped to INT_MAX, and with a leading minus it goes to INT_MIN.
      number = std::min<int64_t>(number * 10 + (*p++ - u'0'), kIntLimit);
    }
    // A field with no digits, such as "abc", still uses a slot and stores 0.
    numbers[index++] = static_cast<int>(std::clamp<int64_t>(negative ? -number : number, INT_MIN, INT_MAX));
    while (*p && *p != u',') ++p;
    if (*p == u',') ++p;
  }
  return numbers;
}

}  // namespace

std::u16string ToLower(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = Lower(c);
  return lower;
}

// Both strings must end at the same point, so "text" does not match "textcolor"; a null on either
// side never matches.
bool Is(const char16_t* name, const char16_t* expected) {
  if (!name || !expected) return false;
  while (*name && *expected && Lower(*name) == Lower(*expected)) {
    ++name;
    ++expected;
  }
  return *name == 0 && *expected == 0;
}

bool ParseBool(const char16_t* value) { return Is(value, u"true") || Is(value, u"1"); }

int ParseInt(const char16_t* value) { return Numbers(value, 1)[0]; }

int ParseLength(const char16_t* value) { return ClampLength(ParseInt(value)); }

DWORD ParseColor(const char16_t* value) {
  if (!value) return 0;
  while (*value == u' ') ++value;
  size_t skip = 0;
  if (value[0] == u'#') skip = 1;
  else if (value[0] == u'0' && (value[1] == u'x' || value[1] == u'X')) skip = 2;
  else return 0;
  DWORD color = 0;
  size_t digits = 0;
  for (const char16_t* p = value + skip; *p; ++p, ++digits) {
    const char16_t c = Lower(*p);
    int v = -1;
    if (c >= u'0' && c <= u'9') v = c - u'0';
    if (c >= u'a' && c <= u'f') v = c - u'a' + 10;
    if (v < 0) break;
    color = (color << 4) | static_cast<DWORD>(v);
  }
  // Six digits get an opaque alpha, so "#336699" gives 0xFF336699. Digits stop at the first
  // non-hex character, and any other count, such as five or nine, gives 0.
  if (digits == 6) color |= 0xFF000000;
  return (digits == 6 || digits == 8) ? color : 0;
}

RECT ParseRect(const char16_t* value) {
  const std::vector<int> n = Numbers(value, 4);
  return {ClampLength(n[0]), ClampLength(n[1]), ClampLength(n[2]), ClampLength(n[3])};
}

SIZE ParseSize(const char16_t* value) {
  const std::vector<int> n = Numbers(value, 2);
  return {ClampLength(n[0]), ClampLength(n[1])};
}

std::vector<std::pair<std::u16string, std::u16string>> ParseAttributeList(const char16_t* list) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  if (!list) return pairs;
  const std::u16string_view text(list);
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r')) ++i;
    const size_t nameStart = i;
    while (i < text.size() && text[i] != u'=' && text[i] != u' ') ++i;
    const std::u16string name(text.substr(nameStart, i - nameStart));
    while (i < text.size() && text[i] == u' ') ++i;
    // A name with no "=" after it, or an unquoted value, stops parsing; the pairs read so far are
    // returned.
    if (i >= text.size() || text[i] != u'=') break;
    ++i;
    while (i < text.size() && text[i] == u' ') ++i;
    if (i >= text.size() || (text[i] != u'"' && text[i] != u'\'')) break;
    const char16_t quote = text[i++];
    const size_t valueStart = i;
    while (i < text.size() && text[i] != quote) ++i;
    pairs.emplace_back(name, std::u16string(text.substr(valueStart, i - valueStart)));
    ++i;
  }
  return pairs;
}

}  // namespace dui::attr
