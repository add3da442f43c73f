#include "ogl_rendererMgr/shaders.h"

namespace domeview {

// GLSL 1.30 for both stages; one string literal per source line.
const char kVertexShaderSource[] =
    "#version 130\n"
    "uniform mat4 uMVPMatrix;\n"
    "uniform mat4 uSTMatrix;\n"
    "attribute vec4 aTextureCoord;\n"
    "attribute vec4 aPosition;\n"
    "attribute float aTexIndex;\n"
    "varying vec2 fragTextureCoord;\n"
    "varying float index;\n"
    "void main(){\n"
    "\tgl_Position = uMVPMatrix * aPosition;\n"
    "\tindex = aTexIndex;\n"
    "\tfragTextureCoord = (uSTMatrix * vec4(aTextureCoord.xy,1,1)).xy;\n"
    "}\n";

// The texture index picks what a fragment shows: 4 and up the logo, 1 the
// picture at xy (only inside the picture, else the fragment is left
// unwritten), anything else black. Meshes carry no other index: the second
// coordinate pair and the blend weight serve no picture we draw, so neither
// stage reads them. A software GL runs every branch of a block of fragments
// under a mask, so each texture lookup in the source costs every fragment:
// the picture is sampled once, before the choice, and the logo is sampled
// only by the program built for a logo. For the same reason U and V come
// from one two-channel texture (sTextureChroma), one lookup for both,
// unless the program is built for separate chroma planes (CHROMA_PLANES:
// U in sTextureChroma, V in sTextureV); CHROMA_CHANNELS names the two
// channels that hold U and V.
//
// Built FROM_SOURCE_MAP, the same program draws a whole window from its
// source map (see SourceMap): each pixel reads the coordinate, texture
// index and depth that the meshes gave it, and goes on exactly as a mesh
// fragment with those values would. Pixels no mesh covered keep what the
// window was cleared to. A map stored top down (SOURCE_MAP_TOP_DOWN) holds
// window row y in its row uSourceMapLastRow - y.
namespace {

constexpr char kFragmentShaderBody[] =
    "uniform sampler2D sTextureY;\n"
    "uniform sampler2D sTextureChroma;\n"
    "#ifdef CHROMA_PLANES\n"
    "uniform sampler2D sTextureV;\n"
    "#endif\n"
    "uniform sampler2D logoTexture;\n"
    "uniform mat3 uColorConversion;\n"
    "#ifdef FROM_SOURCE_MAP\n"
    "uniform sampler2D sSourceMap;\n"
    "uniform int uSourceMapLastRow;\n"
    "#else\n"
    "varying vec2 fragTextureCoord;\n"
    "varying float index;\n"
    "#endif\n"
    "void main(){\n"
    "#ifdef FROM_SOURCE_MAP\n"
    "#ifdef SOURCE_MAP_TOP_DOWN\n"
    "\tivec2 texel = ivec2(int(gl_FragCoord.x), uSourceMapLastRow - int(gl_FragCoord.y));\n"
    "#else\n"
    "\tivec2 texel = ivec2(gl_FragCoord.xy);\n"
    "#endif\n"
    "\tvec4 source = texelFetch(sSourceMap, texel, 0);\n"
    "\tif(source.w < 0.0) discard;\n"
    "\tgl_FragDepth = source.w;\n"
    "\tvec2 fragTextureCoord = source.xy;\n"
    "\tfloat index = source.z;\n"
    "#endif\n"
    "\tvec3 sampledYUV;\n"
    "\tsampledYUV.x = texture2D(sTextureY, fragTextureCoord.xy).r - 16.0/255.0;\n"
    "#ifdef CHROMA_PLANES\n"
    "\tsampledYUV.y = texture2D(sTextureChroma, fragTextureCoord.xy).g - 0.5;\n"
    "\tsampledYUV.z = texture2D(sTextureV, fragTextureCoord.xy).b - 0.5;\n"
    "#else\n"
    "\tsampledYUV.yz = texture2D(sTextureChroma, fragTextureCoord.xy).CHROMA_CHANNELS - vec2(0.5);\n"
    "#endif\n"
    "#ifdef WITH_LOGO\n"
    "\tif(index >= 3.1){\n"
    "\t\tgl_FragColor = texture2D(logoTexture, fragTextureCoord.xy);\n"
    "\t} else\n"
    "#endif\n"
    "\tif( (index > 0.9) && (index < 1.1)){\n"
    "\t\tif( (fragTextureCoord.x <= 1.0) && (fragTextureCoord.x >= 0.0)\n"
    "\t\t\t&& (fragTextureCoord.y <= 1.0) && (fragTextureCoord.y >= 0.0)){\n"
    "\t\t\tgl_FragColor = vec4(uColorConversion * sampledYUV, 1);\n"
    "\t\t}\n"
    "\t}\n"
    "\telse{\n"
    "\t\tgl_FragColor = vec4(0,0,0,1);\n"
    "\t}\n"
    "}\n";

}  // namespace

std::string FragmentShaderSource(bool withLogo, ChromaTexture chroma, PictureSource from) {
  std::string source = "#version 130\n";
  if (withLogo) source += "#define WITH_LOGO\n";
  if (from != PictureSource::kMeshes) source += "#define FROM_SOURCE_MAP\n";
  if (from == PictureSource::kTopDownSourceMap) source += "#define SOURCE_MAP_TOP_DOWN\n";
  switch (chroma) {
    case ChromaTexture::kPlanes:
      source += "#define CHROMA_PLANES\n";
      break;
    case ChromaTexture::kLuminanceAlpha:
      source += "#define CHROMA_CHANNELS ra\n";
      break;
    default:
      source += "#define CHROMA_CHANNELS rg\n";
      break;
  }
  return source + kFragmentShaderBody;
}

// The meshes again, drawn into the source map: each fragment keeps the
// interpolated texture coordinate, texture index and depth (the map is
// cleared to a negative depth where no mesh reaches).
const char kSourceMapFragmentShaderSource[] =
    "#version 130\n"
    "varying vec2 fragTextureCoord;\n"
    "varying float index;\n"
    "void main(){\n"
    "\tgl_FragColor = vec4(fragTextureCoord, index, gl_FragCoord.z);\n"
    "}\n";

// One triangle that covers the whole window (vertices 0, 1, 2 at (-1, -1),
// (3, -1) and (-1, 3)); it needs no vertex buffer.
const char kWindowVertexShaderSource[] =
    "#version 130\n"
    "void main(){\n"
    "\tvec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));\n"
    "\tgl_Position = vec4(corner, 0.0, 1.0);\n"
    "}\n";

const float kColorConversion[9] = {
    1.164f, 1.164f, 1.164f,   // Y column
    0.0f,   -0.392f, 2.017f,  // U column
    1.596f, -0.813f, 0.0f,    // V column
};

const float kSTMatrix[16] = {
    1, 0,  0, 0,  //
    0, -1, 0, 0,  //
    0, 0,  1, 0,  //
    0, 1,  0, 1,  //
};

}  // namespace domeview
