#pragma once
// How the two half-size chroma planes of a 4:2:0 picture become textures.
// A software GL pays for every texture lookup of every fragment, and the
// picture's fragments are most of a frame's work: U and V packed side by
// side into one two-channel texture cost one bilinear lookup instead of
// two, and give the same values (both channels are filtered from the same
// four texels with the same weights). GL-free, so it is tested without a
// context.

#include <cstdint>

namespace domeview {

enum class ChromaTexture {
  kAuto,            // kRg where the context has two-channel textures, else kLuminanceAlpha
  kRg,              // one GL_RG8 texture: U in red, V in green
  kLuminanceAlpha,  // one GL_LUMINANCE_ALPHA texture: U in luminance, V in alpha
  // Two GL_LUMINANCE textures: the same pixels for one lookup more per
  // fragment; kept so that the packed draw can be checked against it.
  kPlanes,
};

// The layout used when `requested` is asked for: kAuto resolves by what
// the context offers. Returns false (leaving *used alone) when kRg is
// asked for and the context has no two-channel textures.
bool ResolveChromaTexture(ChromaTexture requested, bool rg_supported, ChromaTexture* used);

inline bool IsPackedChroma(ChromaTexture chroma) { return chroma != ChromaTexture::kPlanes; }

// Writes `width` x `height` pairs (U, V) to `packed`, rows tightly packed
// (2 * width bytes each), from planes whose rows are `u_stride` and
// `v_stride` bytes apart.
void InterleaveChroma(const uint8_t* u, int u_stride, const uint8_t* v, int v_stride, int width, int height,
                      uint8_t* packed);

}  // namespace domeview
