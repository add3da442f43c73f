// The update manifest: what the server may offer, and the check of what was
// downloaded against it.

#include "manifest.h"

#include <gtest/gtest.h>

#include "file_check.h"
#include "test_support.h"

namespace renovo_test {
namespace {

// A well-formed 64-digit lowercase hexadecimal digest, used wherever a line needs a valid one.
const std::string kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(Manifest, ReadsVersionAndFilesWithSizesAndDigests) {
  std::string error;
  // Comment and blank lines, CRLF endings, leading spaces and a tab between fields are all
  // accepted, and the uppercase digest is stored in lowercase.
  const auto manifest = renovo::ParseManifest(
      "# KestraGo\r\n\r\nversion 1.10.0\r\nfile kestrago 12 " + std::string(64, 'A') + "\r\n  file maps/track.html\t0 " +
          kEmptySha,
      &error);
  ASSERT_TRUE(manifest.has_value()) << error;
  EXPECT_EQ(manifest->version, "1.10.0");
  ASSERT_EQ(manifest->files.size(), 2u);
  EXPECT_EQ(manifest->files[0].path, "kestrago");
  EXPECT_EQ(manifest->files[0].size, 12u);
  EXPECT_EQ(manifest->files[0].sha256, std::string(64, 'a'));
  EXPECT_EQ(manifest->files[1].path, "maps/track.html");
}

TEST(Manifest, RefusesEveryLineBreakingTheRules) {
  const std::string file = "file a 1 " + kEmptySha + "\n";
  // Each pattern breaks one rule: a path that climbs out, is absolute, has an empty or dot segment
  // or an odd character; a missing, short or extra field; a negative or oversized size; a repeated
  // file; a malformed or repeated version; no version; no files; a misspelled keyword; empty text.
  const char* const broken[] = {
      "version 1.0\nfile ../x 1 %s\n",         "version 1.0\nfile /etc/passwd 1 %s\n",
      "version 1.0\nfile a//b 1 %s\n",         "version 1.0\nfile a/./b 1 %s\n",
      "version 1.0\nfile a$b 1 %s\n",          "version 1.0\nfile a 1\n",
      "version 1.0\nfile a -1 %s\n",           "version 1.0\nfile a 99999999999999 %s\n",
      "version 1.0\nfile a 1 abc\n",           "version 1.0\nfile a 1 %s extra\n",
      "version 1.0\nfile a 1 %s\nfile a 1 %s\n", "version 1..0\nfile a 1 %s\n",
      "version 1.0.\nfile a 1 %s\n",           "version 1.0\nversion 2.0\nfile a 1 %s\n",
      "file a 1 %s\n",                         "version 1.0\n",
      "version 1.0\nfiles a 1 %s\n",           "",
  };
  for (const char* pattern : broken) {
    std::string text = pattern;
    // Replaces every %s with the digest; the search restarts from the front each time and ends
    // because the digest holds no %s.
    for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, kEmptySha);
    std::string error;
    EXPECT_FALSE(renovo::ParseManifest(text, &error).has_value()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  std::string error;
  // A manifest that is valid apart from comment characters padding it past kMaxManifestBytes is
  // refused for its size alone.
  EXPECT_FALSE(renovo::ParseManifest("version 1\n" + file + std::string(renovo::kMaxManifestBytes, '#'), &error));
}

TEST(Manifest, VersionsCompareNumberByNumber) {
  const struct {
    const char *a, *b;
    int order;
  } cases[] = {{"1.10", "1.9", 1}, {"1.0", "1", 0}, {"1.0.1", "1", 1}, {"007", "7", 0},
               {"99999999999999999999999", "99999999999999999999998", 1}, {"0", "0.0.0", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(renovo::CompareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // Swapping the arguments must negate the result.
    EXPECT_EQ(renovo::CompareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
}

TEST(Manifest, DownloadedFileMustMatchSizeAndDigest) {
  ScratchFolder scratch;
  WriteFile(scratch.Path("f"), "content");
  std::string error;
  EXPECT_TRUE(renovo::FileMatches(scratch.Path("f"), 7, Sha256("content"), &error)) << error;
  EXPECT_FALSE(renovo::FileMatches(scratch.Path("f"), 8, Sha256("content"), &error));
  // On a mismatch the error names the file's real size, 7 bytes, or the digest kind that failed.
  EXPECT_NE(error.find("7 bytes"), std::string::npos) << error;
  EXPECT_FALSE(renovo::FileMatches(scratch.Path("f"), 7, Sha256("CONTENT"), &error));
  EXPECT_NE(error.find("SHA-256"), std::string::npos) << error;
  EXPECT_FALSE(renovo::FileMatches(scratch.Path("missing"), 0, kEmptySha, &error));
  EXPECT_FALSE(renovo::FileMatches(scratch.Path(), 0, kEmptySha, &error)) << "a folder is no file";
}

}  // namespace
}  // namespace renovo_test
