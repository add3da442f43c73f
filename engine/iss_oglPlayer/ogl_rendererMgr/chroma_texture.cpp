#include "ogl_rendererMgr/chroma_texture.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace domeview {

bool ResolveChromaTexture(ChromaTexture requested, bool rg_supported, ChromaTexture* used) {
  if (requested == ChromaTexture::kRg && !rg_supported) return false;
  if (requested == ChromaTexture::kAuto)
    *used = rg_supported ? ChromaTexture::kRg : ChromaTexture::kLuminanceAlpha;
  else
    *used = requested;
  return true;
}

namespace {

// Pairs of the row from `x` on, one at a time.
void InterleaveRowTail(const uint8_t* u, const uint8_t* v, int x, int width, uint8_t* out) {
  for (; x < width; ++x) {
    out[2 * x] = u[x];
    out[2 * x + 1] = v[x];
  }
}

}  // namespace

// Runs on the render thread for every picture (two million pairs for a
// 2880 x 2880 picture), so 16 pairs go at a time where the CPU has SSE2:
// the byte-at-a-time loop took about twice as long.
void InterleaveChroma(const uint8_t* u, int u_stride, const uint8_t* v, int v_stride, int width, int height,
                      uint8_t* packed) {
  for (int row = 0; row < height; ++row) {
    const uint8_t* u_row = u + static_cast<ptrdiff_t>(row) * u_stride;
    const uint8_t* v_row = v + static_cast<ptrdiff_t>(row) * v_stride;
    uint8_t* out = packed + static_cast<ptrdiff_t>(row) * 2 * width;
    int x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= width; x += 16) {
      const __m128i us = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u_row + x));
      const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v_row + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi8(us, vs));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), _mm_unpackhi_epi8(us, vs));
    }
#endif
    InterleaveRowTail(u_row, v_row, x, width, out);
  }
}

}  // namespace domeview
