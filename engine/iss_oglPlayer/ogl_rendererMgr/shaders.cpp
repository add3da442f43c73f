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
namespace {

constexpr char kFragmentShaderBody[] =
    "uniform sampler2D sTextureY;\n"
    "uniform sampler2D sTextureChroma;\n"
    "#ifdef CHROMA_PLANES\n"
    "uniform sampler2D sTextureV;\n"
    "#endif\n"
    "uniform sampler2D logoTexture;\n"
    "uniform mat3 uColorConversion;\n"
    "varying vec2 fragTextureCoord;\n"
    "varying float index;\n"
    "void main(){\n"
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

std::string FragmentShaderSource(bool withLogo, ChromaTexture chroma) {
  std::string source = "#version 130\n";
  if (withLogo) source += "#define WITH_LOGO\n";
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
