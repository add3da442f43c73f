#pragma once
// The picture program's sources and constant uniforms, kept in one place.
// The vertex shader passes each vertex's texture index through; the
// fragment shader draws, by index: >= 3.1 the logo (in the program built
// with the logo), 0.9..1.1 the picture at xy, anything else black. The
// picture arrives as a Y texture and its chroma (see ChromaTexture) and is
// converted with the limited-range BT.601 matrix. The same fragment
// program can instead take each pixel's coordinate and index from a source
// map that the meshes were drawn into once (see SourceMap).

#include <string>

#include "ogl_rendererMgr/chroma_texture.h"

namespace domeview {

extern const char kVertexShaderSource[];
// `chroma` is the layout the program samples (kAuto is taken as kRg).
// Where a fragment's texture coordinate and index come from.
enum class PictureSource {
  kMeshes,            // the mesh's vertices, interpolated
  kSourceMap,         // the window's source map (with kWindowVertexShaderSource)
  kTopDownSourceMap,  // the same, stored with the window's top row first
};
std::string FragmentShaderSource(bool withLogo, ChromaTexture chroma, PictureSource from = PictureSource::kMeshes);

// The program that draws the meshes into the source map: kVertexShaderSource
// with this fragment shader.
extern const char kSourceMapFragmentShaderSource[];
// The vertex shader of the one triangle that covers the window.
extern const char kWindowVertexShaderSource[];

// uColorConversion, column-major (not transposed): R = 1.164 Y' + 1.596 V',
// G = 1.164 Y' - 0.392 U' - 0.813 V', B = 1.164 Y' + 2.017 U' with
// Y' = Y - 16/255, U' = U - 0.5, V' = V - 0.5.
extern const float kColorConversion[9];

// uSTMatrix, column-major: (s, t) -> (s, 1 - t), so that texture coordinate
// t = 1 - py / H samples picture row py (textures hold the first row at t = 0).
extern const float kSTMatrix[16];

}  // namespace domeview
