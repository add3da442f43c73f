#pragma once
// Text helpers: UTF-8 is the system code page of the suite; the player and
// the calibration tool keep their strings in UTF-16 and convert at the edges.
//
// File names on Linux are bytes, not always UTF-8 (an old FAT card may hold
// "caf\xe9.mp4"). The conversion is lossless for them: each byte that is not
// part of valid UTF-8 travels in UTF-16 as the lone surrogate U+DC80..U+DCFF
// of its value and comes back as that byte, so a path read from the disk
// opens the same file after the round trip. Text for the screen goes
// through the display forms, which are always valid UTF-8.

#include <string>
#include <string_view>

namespace platform {

// Bytes that are not valid UTF-8 become U+DC80 + their value.
std::u16string Utf8ToUtf16(std::string_view utf8);
// U+DC80..U+DCFF alone become the byte they stand for; other lone
// surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
// Valid UTF-8 for showing: what stands for a byte that was not UTF-8 (and
// any other lone surrogate) shows as U+FFFD.
std::string Utf16ToDisplayUtf8(std::u16string_view utf16);
std::string DisplayUtf8(std::string_view bytes);

// ASCII-only case folding, the rule used for profile, archive and file names.
char ToLowerAscii(char c);
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix);

// Leading and trailing blanks (space, tab, CR, LF, VT, FF) removed.
std::string_view TrimBlanks(std::string_view text);

}  // namespace platform
