// Packing a picture's U and V planes into one two-channel texture.

#include "ogl_rendererMgr/chroma_texture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace domeview;

namespace {

// Rows padded past the width, with different strides for U and V, the way
// a decoder may hand them over: only the pictures' own bytes are packed.
TEST(ChromaTexture, InterleavesRowsOfAnyStrideIntoTightPairs) {
  const int width = 3, height = 2, uStride = 5, vStride = 4;
  const std::vector<uint8_t> u = {1, 2, 3, 99, 99, 4, 5, 6, 99, 99};
  const std::vector<uint8_t> v = {11, 12, 13, 77, 14, 15, 16, 77};
  std::vector<uint8_t> packed(width * height * 2 + 1, 0xEE);  // one guard byte past the end
  InterleaveChroma(u.data(), uStride, v.data(), vStride, width, height, packed.data());
  const std::vector<uint8_t> expected = {1, 11, 2, 12, 3, 13, 4, 14, 5, 15, 6, 16, 0xEE};
  EXPECT_EQ(packed, expected);
}

TEST(ChromaTexture, LayoutFollowsTheRequestAndWhatTheContextOffers) {
  const struct {
    ChromaTexture requested;
    bool rg_supported;
    bool ok;
    ChromaTexture used;
  } cases[] = {
      {ChromaTexture::kAuto, true, true, ChromaTexture::kRg},
      {ChromaTexture::kAuto, false, true, ChromaTexture::kLuminanceAlpha},
      {ChromaTexture::kRg, true, true, ChromaTexture::kRg},
      {ChromaTexture::kRg, false, false, ChromaTexture::kPlanes},  // left alone
      {ChromaTexture::kLuminanceAlpha, true, true, ChromaTexture::kLuminanceAlpha},
      {ChromaTexture::kPlanes, false, true, ChromaTexture::kPlanes},
  };
  for (const auto& c : cases) {
    ChromaTexture used = ChromaTexture::kPlanes;
    EXPECT_EQ(ResolveChromaTexture(c.requested, c.rg_supported, &used), c.ok);
    EXPECT_EQ(used, c.used) << static_cast<int>(c.requested) << " rg " << c.rg_supported;
  }
}

}  // namespace
