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

// Rows long enough to be packed in blocks, with a remainder after the
// last block, and rows shorter than a block.
TEST(ChromaTexture, InterleavesLongRowsBlockAndRemainderAlike) {
  for (const int width : {1, 15, 16, 17, 37, 64}) {
    const int height = 3, stride = width + 5;
    std::vector<uint8_t> u(size_t(stride) * height), v(u.size());
    for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(i * 7 + 1), v[i] = uint8_t(255 - i * 3);
    std::vector<uint8_t> packed(size_t(width) * height * 2);
    InterleaveChroma(u.data(), stride, v.data(), stride, width, height, packed.data());
    size_t wrong = 0;
    for (int row = 0; row < height; ++row)
      for (int x = 0; x < width; ++x) {
        const size_t out = (size_t(row) * width + x) * 2, in = size_t(row) * stride + x;
        wrong += packed[out] != u[in] || packed[out + 1] != v[in];
      }
    EXPECT_EQ(wrong, 0u) << "width " << width;
  }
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
