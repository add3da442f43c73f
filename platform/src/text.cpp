/*
 * Converts between UTF-8 and UTF-16 so that bytes which are not UTF-8 come back unchanged.
 * Utf8ToUtf16 turns each such byte into a unit from U+DC80 to U+DCFF, and Utf16ToUtf8 turns that
 * unit back into the byte, while the display forms show U+FFFD instead. The rest is ASCII-only
 * case folding, comparison and blank trimming; the profile code matches names with these.
 */
#include "platform/text.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// A byte b that is not UTF-8 travels as kEscapedByte + b (b >= 0x80).
constexpr char32_t kEscapedByte = 0xDC00;
constexpr char32_t kInvalid = 0xFFFFFFFF;

bool IsEscapedByte(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }

// Decodes one code point starting at text[pos] and advances pos past it;
// kInvalid (pos unchanged) when the bytes there are not valid UTF-8.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const size_t start = pos;
  const uint8_t lead = byte(pos++);
  // A byte below 0x80 is returned at once, so only multi-byte sequences reach the checks below.
  if (lead < 0x80) return lead;
  const auto invalid = [&] {
    pos = start;
    return kInvalid;
  };

  int trailing = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence and is
  // invalid.
  if ((lead & 0xE0) == 0xC0) {
    trailing = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    trailing = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    trailing = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return invalid();
  }
  for (int i = 0; i < trailing; ++i) {
    // A sequence cut off by the end of the text, or broken by a byte that is not a continuation,
    // is invalid.
    if (pos >= text.size() || (byte(pos) & 0xC0) != 0x80) return invalid();
    cp = (cp << 6) | (byte(pos++) & 0x3F);
  }
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80. F4 90 80 80 gives
  // 0x110000 and is rejected as out of range.
  if (cp < minimum || cp > 0x10FFFF || surrogate) return invalid();
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Both UTF-16 to UTF-8 forms: `escapedByte` turns a U+DC80..U+DCFF unit
// into what it stands for.
template <typename EscapedByte>
std::string FromUtf16(std::u16string_view utf16, EscapedByte escapedByte) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    char32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // Any unit from DC00 to DFFF counts as the pair, the escaped-byte range included.
      const bool paired = i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF;
      cp = paired ? 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (utf16[++i] - 0xDC00) : kReplacement;
    } else if (IsEscapedByte(unit)) {
      // Subtracting 0xDC00 gives the original byte, 0x80 to 0xFF.
      escapedByte(out, static_cast<char>(unit - kEscapedByte));
      continue;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // A low surrogate outside the escaped range with no high surrogate before it becomes U+FFFD,
      // as does an unpaired high surrogate.
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t cp = DecodeUtf8(utf8, pos);
    if (cp == kInvalid) {
      // Only the lead byte is escaped and consumed, and decoding restarts at the next byte.
      // Example: E9 becomes 0xDCE9, and a cut "E2 82" becomes two escaped units.
      out += static_cast<char16_t>(kEscapedByte + static_cast<uint8_t>(utf8[pos++]));
    } else if (cp >= 0x10000) {
      // Example: U+1F600 gives v = 0xF600, written as D83D then DE00.
      const char32_t v = cp - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  return FromUtf16(utf16, [](std::string& out, char byte) { out += byte; });
}

std::string Utf16ToDisplayUtf8(std::u16string_view utf16) {
  return FromUtf16(utf16, [](std::string& out, char) { AppendUtf8(out, kReplacement); });
}

// Valid UTF-8 passes through unchanged, and each byte that is not UTF-8 becomes its own U+FFFD.
std::string DisplayUtf8(std::string_view bytes) { return Utf16ToDisplayUtf8(Utf8ToUtf16(bytes)); }

// Only A to Z are folded, so bytes of multi-byte characters such as "É" keep their case.
char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Lengths are compared in bytes first; case folding never changes a length, so the two strings
  // must match in size.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  // An empty suffix always matches.
  return text.size() >= suffix.size() && EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace platform
