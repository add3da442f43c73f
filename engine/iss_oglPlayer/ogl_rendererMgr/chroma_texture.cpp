#include "ogl_rendererMgr/chroma_texture.h"

#include <cstddef>

namespace domeview {

bool ResolveChromaTexture(ChromaTexture requested, bool rg_supported, ChromaTexture* used) {
  if (requested == ChromaTexture::kRg && !rg_supported) return false;
  if (requested == ChromaTexture::kAuto)
    *used = rg_supported ? ChromaTexture::kRg : ChromaTexture::kLuminanceAlpha;
  else
    *used = requested;
  return true;
}

void InterleaveChroma(const uint8_t* u, int u_stride, const uint8_t* v, int v_stride, int width, int height,
                      uint8_t* packed) {
  for (int row = 0; row < height; ++row) {
    const uint8_t* __restrict__ u_row = u + static_cast<ptrdiff_t>(row) * u_stride;
    const uint8_t* __restrict__ v_row = v + static_cast<ptrdiff_t>(row) * v_stride;
    uint8_t* __restrict__ out = packed + static_cast<ptrdiff_t>(row) * 2 * width;
    for (int x = 0; x < width; ++x) {
      out[2 * x] = u_row[x];
      out[2 * x + 1] = v_row[x];
    }
  }
}

}  // namespace domeview
