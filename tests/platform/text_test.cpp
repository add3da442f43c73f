#include "platform/text.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(TextTest, ConvertsBetweenUtf8AndUtf16) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } const cases[] = {
      {"", u""},
      {"KestraGo 1.0", u"KestraGo 1.0"},
      {"\xE5\x85\xA8\xE6\x99\xAF", u"\u5168\u666F"},     // CJK, three bytes each
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},            // two-byte sequences
      {"\xF0\x9F\x9A\x97", u"\U0001F697"},                // outside the BMP: a surrogate pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

// Bytes that are not UTF-8 (a Latin-1 name from an old card, a cut or
// overlong sequence, an encoded surrogate) travel as U+DC80 + the byte and
// come back unchanged; on the screen they show as U+FFFD.
TEST(TextTest, BytesThatAreNotUtf8SurviveTheRoundTrip) {
  struct Case {
    std::string bytes;
    std::u16string utf16;
    std::string display;
  } const cases[] = {
      {"caf\xE9.mp4", u"caf\xDCE9.mp4", "caf\xEF\xBF\xBD.mp4"},
      {"a\xFF" "b", u"a\xDCFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE5\x85", u"\xDCE5\xDC85", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // cut sequence
      {"\xC0\xAF", u"\xDCC0\xDCAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // an overlong '/' is no slash
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
      {"\xE5\x85\xA8\x80\xF0\x9F\x9A\x97", u"\u5168\xDC80\U0001F697", "\xE5\x85\xA8\xEF\xBF\xBD\xF0\x9F\x9A\x97"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.bytes)), c.bytes);
    EXPECT_EQ(Utf16ToDisplayUtf8(c.utf16), c.display);
    EXPECT_EQ(DisplayUtf8(c.bytes), c.display);
  }
  // Every byte value, alone and after a lead byte, comes back as it was.
  for (int b = 0; b < 256; ++b) {
    for (const std::string bytes : {std::string(1, char(b)), "\xC3" + std::string(1, char(b))}) {
      EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(bytes)), bytes) << b;
    }
  }
  // Surrogates that stand for no byte are not text: U+FFFD either way.
  for (const char16_t lone : {u'\xD800', u'\xDC00', u'\xDC7F', u'\xDFFF'}) {
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, lone)), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToDisplayUtf8(std::u16string(1, lone)), "\xEF\xBF\xBD");
  }
}

TEST(TextTest, CaseAndBlankHelpers) {
  EXPECT_TRUE(EqualsIgnoreCase("Play_Param", "PLAY_param"));
  EXPECT_FALSE(EqualsIgnoreCase("Play", "Play_"));
  EXPECT_TRUE(EndsWithIgnoreCase("clip.TS", ".ts"));
  EXPECT_FALSE(EndsWithIgnoreCase("ts", ".ts"));
  EXPECT_EQ(ToUpperAscii("b_sos.Ts"), "B_SOS.TS");
  EXPECT_EQ(TrimBlanks(" \t key = v \r\n"), "key = v");
}
