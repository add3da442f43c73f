/*
 * Owns the GL objects every viewport shares (the picture plane textures, the logo texture, the
 * picture program and the optional source map programs) and the kMaxViewports ISS_OglRenderer
 * instances that draw with them. init checks the options, makes the textures and programs, reads
 * the attribute and uniform locations, picks the picture draw and then creates and initialises
 * each renderer. The renderers keep a pointer to shared_, so its locations must be filled before
 * init_renderers runs. Each frame, upload_frame refreshes the plane textures. draw_all then either
 * draws every enabled mesh into the window, or draws the meshes into the source map only where a
 * view changed and the window in one pass from the map. The view-block calls (apply_pending,
 * on_mouse_motion, on_mouse_wheel) turn host requests into renderer rectangle, mode, zoom and
 * angle changes.
 */
#include "ogl_rendererMgr/ogl_rendererMgr.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "ogl_rendererMgr/shaders.h"
#include "platform/trace.h"

namespace domeview {
namespace {

constexpr char kManagerSourceName[] = "ogl_rendererMgr";
constexpr char kRendererSourceName[] = "iss_oglPlayer\\ogl_rendererMgr\\ogl_renderer\\ogl_renderer";
constexpr int kUploadErrorLine = 188;
// Viewports are drawn 0, 1, 3, 2. The map's per-slot descriptions are indexed by position in this
// order, not by viewport index, so slot 2 describes viewport 3.
constexpr int kDrawOrder[kMaxViewports] = {0, 1, 3, 2};
constexpr int kSourceMapUnit = 4;  // texture unit of the source map; 0..3 hold the picture and the logo

// The buffer holds at least one byte, so a zero log length still leaves room for GL's terminating
// null. Returning through c_str trims the string at that null and drops the unused padding.
std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
  return log.c_str();
}

// Same as ShaderLog, for a program's link log.
std::string ProgramLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
  return log.c_str();
}

// Hands GL one null-terminated source (no length array) and reports only whether it compiled; the
// caller reads the log on failure.
bool CompileShader(GLuint shader, const char* source) {
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  return status == GL_TRUE;
}

// Two-channel (red, green) textures: GL 3.0, or the extension before it.
bool ContextHasRgTextures() { return GLEW_VERSION_3_0 || GLEW_ARB_texture_rg; }

struct TextureFormat {
  GLint internal_format;
  GLenum format;
};

// Any chroma value other than kRg and kLuminanceAlpha gets a one-channel luminance texture.
TextureFormat ChromaFormat(ChromaTexture chroma) {
  switch (chroma) {
    case ChromaTexture::kRg:
      return {GL_RG8, GL_RG};
    case ChromaTexture::kLuminanceAlpha:
      return {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA};
    default:
      return {GL_LUMINANCE, GL_LUMINANCE};
  }
}

}  // namespace

ISS_OglRendererMgr::ISS_OglRendererMgr() : texture_target_(GL_TEXTURE_2D) {}

ISS_OglRendererMgr::~ISS_OglRendererMgr() { delete_gl_objects(); }

// Renderers go first: each deletes its vertex buffers in its destructor, which needs this context
// still current. Texture names are deleted only when the first slot is nonzero, and every slot is
// then zeroed, so a second call deletes nothing.
void ISS_OglRendererMgr::delete_gl_objects() {
  for (auto& renderer : renderers_) renderer.reset();
  if (textures_[0] != 0) glDeleteTextures(kTextureCount, textures_);
  std::fill(std::begin(textures_), std::end(textures_), 0u);
  if (shared_.program != 0) glDeleteProgram(shared_.program);
  shared_.program = 0;
  delete_source_map_programs();
}

// Both names return to zero so a later call skips them; map_program_ also loses its uniform
// location.
void ISS_OglRendererMgr::delete_source_map_programs() {
  if (map_program_.program != 0) glDeleteProgram(map_program_.program);
  if (window_program_ != 0) glDeleteProgram(window_program_);
  map_program_ = {};
  window_program_ = 0;
}

// Keeps the formatted text in error_text_, truncated to its size; each call replaces the previous
// message.
void ISS_OglRendererMgr::set_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(error_text_, sizeof(error_text_), format, args);
  va_end(args);
}

// glGetError hands back one recorded error per call. The first one is stored with the caller's
// number, and true tells the caller to give up.
bool ISS_OglRendererMgr::gl_failed(int line) {
  const GLenum code = glGetError();
  if (code == GL_NO_ERROR) return false;
  set_error("error in oglMgr(line %d): code %d\n", line, static_cast<int>(code));
  return true;
}

// Order matters. Texture names exist before create_textures. The picture program is linked before
// bind_attributes_and_uniforms reads its locations. Those locations are in shared_ before
// init_picture_draw binds them into the map program and before the renderers receive &shared_.
// Returns 0, 1 with error_text_ set, or a renderer's calibration code.
int ISS_OglRendererMgr::init(const ManagerOptions& options) {
  // Clears the last message. picture_textures_ready_ stays false until the plane textures are
  // made, so a frame uploaded after a failed init is refused.
  error_text_[0] = '\0';
  picture_textures_ready_ = false;
  if (options.video_width <= 0 || options.video_height <= 0) {
    set_error("error: invalid video size %d x %d;\n", options.video_width, options.video_height);
    return 1;
  }
  // The logo picture and its size are read only when the logo is asked for.
  if (options.need_logo && (!options.logo_bgr || options.logo_width <= 0 || options.logo_height <= 0)) {
    set_error("error: the logo is asked for but no logo picture was given;\n");
    return 1;
  }
  // On false, the requested chroma layout cannot be met with this context's textures.
  if (!ResolveChromaTexture(options.chroma, ContextHasRgTextures(), &chroma_)) {
    set_error("error: this GL has no two-channel textures for the chroma;\n");
    return 1;
  }
  // Only an explicit kSourceMap request fails here; kAuto drops back to the direct draw in
  // init_picture_draw.
  if (options.draw == PictureDraw::kSourceMap && !SourceMap::Supported()) {
    set_error("error: this GL has no framebuffer objects or float textures for the source map;\n");
    return 1;
  }
  // This copy is what both the picture program and the map program receive as uSTMatrix.
  std::copy(std::begin(kSTMatrix), std::end(kSTMatrix), st_matrix_);
  // Existing names are replaced first, so init can run again on the same manager.
  if (regenerate_textures() != 0) return 1;
  // The sizes are stored before create_textures, which sizes the planes from them: Y at W x H and
  // chroma at W/2 x H/2, so a 1920 x 1080 video gets 960 x 540 chroma planes.
  video_width_ = options.video_width;
  video_height_ = options.video_height;
  if (create_textures(options) != 0 || generate_stitching_program(options.need_logo != 0) != 0 ||
      bind_attributes_and_uniforms() != 0)
    return 1;
  if (init_picture_draw(options) != 0) return 1;
  // Depth testing stays on for the meshes; draw_through_source_map changes only the comparison,
  // and only for its one pass.
  glEnable(GL_DEPTH_TEST);
  return init_renderers(options);
}

// The source map where it can be had; kAuto falls back to drawing the
// meshes directly, with a note, when its programs do not build.
int ISS_OglRendererMgr::init_picture_draw(const ManagerOptions& options) {
  // Starts from no map: old programs and map released, flags cleared and kDirect set, so every
  // early return leaves the direct draw in effect.
  delete_source_map_programs();
  source_map_.Release();
  map_complete_ = map_unavailable_ = false;
  map_precision_ = options.source_map_precision;
  map_top_down_ = SourceMap::TopDownSupported();
  // draw_chosen_ records that the choice is left to the manager; map_pays_off then keeps flat
  // pictures on the direct draw.
  draw_chosen_ = options.draw == PictureDraw::kAuto;
  draw_ = PictureDraw::kDirect;
  // kDirect, or a context without map support, ends here with the direct draw; kSourceMap without
  // support was already refused in init.
  if (options.draw == PictureDraw::kDirect || !SourceMap::Supported()) return 0;
  if (create_source_map_programs(options.need_logo != 0) != 0) {
    delete_source_map_programs();
    if (options.draw == PictureDraw::kSourceMap) return 1;
    // The link message is printed with the caution and then cleared, so a successful init does not
    // report it.
    std::printf("caution: drawing every mesh for every picture, the source map cannot be made: %s", error_text_);
    error_text_[0] = '\0';
    return 0;
  }
  // The map's depth test must decide as the window's does.
  GLint bits = 0;
  // First the depth size of the current framebuffer's depth attachment is asked for. Where that
  // query fails or gives nothing, GL_DEPTH_BITS is asked instead, and 16 is used when both give
  // nothing.
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
  if (glGetError() != GL_NO_ERROR || bits <= 0) glGetIntegerv(GL_DEPTH_BITS, &bits);
  window_depth_bits_ = bits > 0 ? bits : 16;
  draw_ = PictureDraw::kSourceMap;
  return 0;
}

// Negative sizes become 0, which picture_draw and source_map_usable treat as no window, meaning
// the direct draw.
void ISS_OglRendererMgr::set_window_size(int width, int height) {
  window_width_ = std::max(width, 0);
  window_height_ = std::max(height, 0);
}

PictureDraw ISS_OglRendererMgr::picture_draw() const {
  // The map is reported only while there is a window to size it to and the last attempt to make it
  // did not fail.
  const bool map = draw_ == PictureDraw::kSourceMap && window_width_ > 0 && window_height_ > 0 && !map_unavailable_;
  return map ? PictureDraw::kSourceMap : PictureDraw::kDirect;
}

// Each slot's old name, if any, is deleted and a new one generated; the textures get their storage
// later, in create_textures.
int ISS_OglRendererMgr::regenerate_textures() {
  for (unsigned& texture : textures_) {
    if (texture != 0) glDeleteTextures(1, &texture);
    glGenTextures(1, &texture);
    if (gl_failed(205)) return 1;
  }
  return 0;
}

// Bilinear, clamped to the edge: every picture and logo texture samples so.
bool ISS_OglRendererMgr::set_sampling_parameters(unsigned target, bool check) {
  const GLenum names[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T};
  const GLint values[4] = {GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
  const int lines[4] = {265, 268, 271, 274};
  // With check false the parameters are set without reading glGetError, and the result is true.
  for (int i = 0; i < 4; ++i) {
    glTexParameteri(target, names[i], values[i]);
    if (check && gl_failed(lines[i])) return false;
  }
  return true;
}

int ISS_OglRendererMgr::create_textures(const ManagerOptions& options) {
  // An error left by earlier calls counts as a failure here, before any texture is made.
  if (gl_failed(256)) return 1;
  // Rows of any length upload as they are: the plane and logo rows need
  // not be multiples of four bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (create_picture_textures() != 0) return 1;
  if (options.need_logo) {
    glBindTexture(GL_TEXTURE_2D, textures_[kTextureLogo]);
    set_sampling_parameters(GL_TEXTURE_2D, false);
    // The logo arrives as rows of blue, green, red bytes and is kept as RGB. With alignment 1 its
    // rows are read tightly packed, width x 3 bytes each.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, options.logo_width, options.logo_height, 0, GL_BGR, GL_UNSIGNED_BYTE,
                 options.logo_bgr);
    if (gl_failed(293)) return 1;
  }
  return 0;
}

int ISS_OglRendererMgr::create_picture_textures() {
  const TextureFormat luma{GL_LUMINANCE, GL_LUMINANCE};
  const struct {
    Texture texture;
    TextureFormat format;
    int width, height;
  } planes[3] = {{kTextureY, luma, video_width_, video_height_},
                 {kTextureChroma, ChromaFormat(chroma_), video_width_ / 2, video_height_ / 2},
                 {kTextureV, luma, video_width_ / 2, video_height_ / 2}};
  // With packed chroma the second plane carries both chroma channels, and the kTextureV entry is
  // never given storage.
  const int count = IsPackedChroma(chroma_) ? 2 : 3;
  for (int i = 0; i < count; ++i) {
    glBindTexture(texture_target_, textures_[planes[i].texture]);
    if (gl_failed(261) || !set_sampling_parameters(texture_target_, true)) return 1;
    // Storage only, with null data; frame uploads fill it through glTexSubImage2D. Odd sizes round
    // down, so a 1281 x 721 video gets 640 x 360 chroma planes.
    glTexImage2D(texture_target_, 0, planes[i].format.internal_format, planes[i].width, planes[i].height, 0,
                 planes[i].format.format, GL_UNSIGNED_BYTE, nullptr);
    if (gl_failed(278)) return 1;
  }
  packed_chroma_.clear();
  // The interleaving buffer holds two bytes per chroma texel (for 1920 x 1080: 960 x 540 x 2 =
  // 1,036,800 bytes). It stays empty when chroma is not packed.
  if (IsPackedChroma(chroma_)) packed_chroma_.resize(size_t(video_width_ / 2) * (video_height_ / 2) * 2);
  picture_textures_ready_ = true;
  return 0;
}

// A new program invalidates the locations read from the old one, so bind_attributes_and_uniforms
// must run after this.
int ISS_OglRendererMgr::generate_stitching_program(bool with_logo) {
  if (shared_.program != 0) glDeleteProgram(shared_.program);
  shared_.program = 0;
  return link_program(kVertexShaderSource, FragmentShaderSource(with_logo, chroma_), false, &shared_.program);
}

// Compiles both stages and links them. On every failure the log is printed and kept in
// error_text_, the shader and program objects are deleted, and *linked_program is left unchanged.
// picture_attributes binds the picture program's attribute locations before the link, the only
// point at which such bindings take effect.
int ISS_OglRendererMgr::link_program(const char* vertex_source, const std::string& fragment_source,
                                     bool picture_attributes, unsigned* linked_program) {
  const GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
  const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
  if (!CompileShader(vertex, vertex_source)) {
    const std::string log = ShaderLog(vertex);
    std::printf("Could not compile vertex shader:\n%s\n", log.c_str());
    set_error("Could not compile vertex shader:\n%s\n", log.c_str());
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return 1;
  }
  if (!CompileShader(fragment, fragment_source.c_str())) {
    const std::string log = ShaderLog(fragment);
    std::printf("Could not compile fragment shader:\n%s\n", log.c_str());
    set_error("Could not compile fragment shader:\n%s\n", log.c_str());
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return 1;
  }
  const GLuint program = glCreateProgram();
  if (program == 0) {
    std::printf("error: fail to create glProgram;\n");
    set_error("error: fail to create glProgram;\n");
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return 1;
  }
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  if (picture_attributes) bind_picture_attribute_locations(program);
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // Shader objects are flagged for deletion; they go with the program.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  if (linked == GL_TRUE) {
    *linked_program = program;
    return 0;
  }
  const std::string log = ProgramLog(program);
  std::printf("error: Could not link program:\n%s\n;", log.c_str());
  set_error("error: Could not link program:\n%s\n;", log.c_str());
  glDeleteProgram(program);
  return 1;
}

// The renderers point the attributes at their buffers by the picture
// program's locations; a program drawing the same meshes takes the same.
void ISS_OglRendererMgr::bind_picture_attribute_locations(unsigned program) const {
  const struct {
    const char* name;
    int location;
  } attributes[4] = {{"aPosition", shared_.a_position},
                     {"aTextureCoord", shared_.a_texture_coord},
                     {"aLeftWeights", shared_.a_left_weights},
                     {"aTexIndex", shared_.a_tex_index}};
  // Locations of -1 (inputs the picture program dropped) are not bound and the linker chooses
  // them; the renderers skip those attributes when they draw.
  for (const auto& a : attributes) {
    if (a.location >= 0) glBindAttribLocation(program, static_cast<GLuint>(a.location), a.name);
  }
}

// The program that draws the meshes into the map, and the one that draws
// the window from the map; after the picture program and its locations.
int ISS_OglRendererMgr::create_source_map_programs(bool with_logo) {
  // The window program's fragment source depends on whether SourceMap::TopDownSupported held at
  // init.
  const PictureSource source = map_top_down_ ? PictureSource::kTopDownSourceMap : PictureSource::kSourceMap;
  // If the first link succeeds and the second fails, map_program_.program stays set;
  // init_picture_draw deletes both programs in that case.
  if (link_program(kVertexShaderSource, kSourceMapFragmentShaderSource, true, &map_program_.program) != 0 ||
      link_program(kWindowVertexShaderSource, FragmentShaderSource(with_logo, chroma_, source), false,
                   &window_program_) != 0) {
    return 1;
  }
  // Uniforms go to the program in use, so each program is made current before its glUniform calls,
  // and the picture program is made current again at the end.
  glUseProgram(map_program_.program);
  map_program_.u_mvp_matrix = glGetUniformLocation(map_program_.program, "uMVPMatrix");
  glUniformMatrix4fv(glGetUniformLocation(map_program_.program, "uSTMatrix"), 1, GL_FALSE, st_matrix_);
  const GLuint w = window_program_;
  glUseProgram(w);
  glUniformMatrix3fv(glGetUniformLocation(w, "uColorConversion"), 1, GL_FALSE, kColorConversion);
  const struct {
    const char* name;
    int unit;
  } samplers[5] = {{"sTextureY", 0}, {"sTextureChroma", 1}, {"sTextureV", 2}, {"logoTexture", 3},
                   {"sSourceMap", kSourceMapUnit}};
  // Units 0..3 match the picture program's samplers. The map sits on kSourceMapUnit and is bound
  // there each frame in draw_through_source_map.
  for (const auto& sampler : samplers) glUniform1i(glGetUniformLocation(w, sampler.name), sampler.unit);
  // -1 when the shader has no such uniform, in which case the window pass skips setting it.
  u_source_map_last_row_ = glGetUniformLocation(w, "uSourceMapLastRow");
  glUseProgram(shared_.program);
  // A GL error from any call above counts, since none was checked in between.
  return gl_failed(__LINE__) ? 1 : 0;
}

// Reads the picture program's attribute and uniform locations into shared_ and the members. It
// then sets the uniforms that stay fixed: a zero MVP until a renderer draws, the
// texture-coordinate and colour conversion matrices, and sampler units 0..3. Each step checks
// glGetError under its own number.
int ISS_OglRendererMgr::bind_attributes_and_uniforms() {
  glUseProgram(shared_.program);
  const struct {
    const char* name;
    int components;
    int* location;
    int line;
  } attributes[4] = {{"aPosition", 3, &shared_.a_position, 395},
                     {"aTextureCoord", 4, &shared_.a_texture_coord, 401},
                     {"aLeftWeights", 1, &shared_.a_left_weights, 407},
                     {"aTexIndex", 1, &shared_.a_tex_index, 412}};
  for (const auto& a : attributes) {
    *a.location = glGetAttribLocation(shared_.program, a.name);
    // An input the shaders do not read is optimised away: nothing to bind.
    if (*a.location < 0) continue;
    // The pointer set here refers to whatever buffer is bound at the time; each renderer points
    // these locations at its own buffers before it draws.
    glEnableVertexAttribArray(static_cast<GLuint>(*a.location));
    glVertexAttribPointer(static_cast<GLuint>(*a.location), a.components, GL_FLOAT, GL_FALSE, 0, nullptr);
    if (gl_failed(a.line)) return 1;
  }
  const GLuint p = shared_.program;
  const float zeros[16] = {};
  shared_.u_mvp_matrix = glGetUniformLocation(p, "uMVPMatrix");
  // A zero matrix collapses every vertex to the origin until a renderer uploads its own.
  glUniformMatrix4fv(shared_.u_mvp_matrix, 1, GL_FALSE, zeros);
  if (gl_failed(417)) return 1;
  u_st_matrix_ = glGetUniformLocation(p, "uSTMatrix");
  glUniformMatrix4fv(u_st_matrix_, 1, GL_FALSE, st_matrix_);
  if (gl_failed(421)) return 1;
  u_color_conversion_ = glGetUniformLocation(p, "uColorConversion");
  glUniformMatrix3fv(u_color_conversion_, 1, GL_FALSE, kColorConversion);
  if (gl_failed(425)) return 1;
  const struct {
    const char* name;
    int* location;
    int unit, line;
  } samplers[4] = {{"sTextureY", &u_texture_y_, 0, 429},
                   {"sTextureChroma", &u_texture_chroma_, 1, 433},
                   {"sTextureV", &u_texture_v_, 2, 437},
                   {"logoTexture", &u_logo_texture_, 3, 441}};
  for (const auto& s : samplers) {
    *s.location = glGetUniformLocation(p, s.name);
    // GL ignores glUniform1i at location -1, so a sampler the shader lacks passes without error.
    glUniform1i(*s.location, s.unit);
    if (gl_failed(s.line)) return 1;
  }
  return 0;
}

// Each viewport gets a fresh renderer that shares &shared_ and the same calibration and mesh
// options. On the first failure its code is returned, and the slots after it are left as they
// were.
int ISS_OglRendererMgr::init_renderers(const ManagerOptions& options) {
  ISS_OglRenderer::Options renderer_options;
  renderer_options.calibration_path = options.calibration_path;
  renderer_options.need_logo = options.need_logo;
  renderer_options.logo_fov = options.logo_fov;
  renderer_options.raw_picture = options.raw_picture != 0;
  renderer_options.mounting = options.mounting;
  renderer_options.indexed = options.indexed_meshes;
  for (int vp = 0; vp < kMaxViewports; ++vp) {
    renderers_[vp] = std::make_unique<ISS_OglRenderer>();
    const int code = renderers_[vp]->init(&shared_, vp, renderer_options);
    if (code != 0) {
      set_error("error: can not load calibration file %s: code %d;\n",
               options.calibration_path ? options.calibration_path : "(none)", code);
      return code;
    }
  }
  return 0;
}

// Adapts three parallel data and line-size arrays to PicturePlanes.
void ISS_OglRendererMgr::upload_frame(const uint8_t* const data[3], const int linesize[3], int width, int height) {
  PicturePlanes planes;
  for (int i = 0; i < 3; ++i) {
    planes.data[i] = data[i];
    planes.linesize[i] = linesize[i];
  }
  upload_frame(planes, width, height);
}

void ISS_OglRendererMgr::upload_frame(const PicturePlanes& planes, int width, int height) {
  // Frames smaller than the textures are accepted and fill only the region from texel (0, 0).
  // Larger frames, and any frame before the textures exist, are refused with a message.
  if (!picture_textures_ready_ || width <= 0 || height <= 0 || width > video_width_ || height > video_height_) {
    std::printf("error: a %d x %d picture does not fit the %d x %d picture textures;\n", width, height,
                video_width_, video_height_);
    return;
  }
  // Chroma planes are half size each way, so a 1280 x 720 frame needs chroma line sizes of at
  // least 640, checked per plane.
  const int sizes[3][2] = {{width, height}, {width / 2, height / 2}, {width / 2, height / 2}};
  for (int i = 0; i < 3; ++i) {
    if (!planes.data[i] || planes.linesize[i] < sizes[i][0]) {
      std::printf("error: invalid picture plane %d: line size %d for width %d;\n", i, planes.linesize[i],
                  sizes[i][0]);
      return;
    }
  }
  // Rows are read `linesize` bytes apart and need not be 4-byte aligned.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // A failed Y upload skips both chroma uploads for this frame.
  if (!upload_plane(kTextureY, planes.data[0], planes.linesize[0], width, height, GL_LUMINANCE)) return;
  const int chroma_width = sizes[1][0], chroma_height = sizes[1][1];
  if (IsPackedChroma(chroma_)) {
    // The two chroma planes are interleaved into packed_chroma_ at chroma_width pairs per row, so
    // its row length is chroma_width texels.
    InterleaveChroma(planes.data[1], planes.linesize[1], planes.data[2], planes.linesize[2], chroma_width,
                     chroma_height, packed_chroma_.data());
    upload_plane(kTextureChroma, packed_chroma_.data(), chroma_width, chroma_width, chroma_height,
                 ChromaFormat(chroma_).format);
  } else if (upload_plane(kTextureChroma, planes.data[1], planes.linesize[1], chroma_width, chroma_height,
                          GL_LUMINANCE)) {
    upload_plane(kTextureV, planes.data[2], planes.linesize[2], chroma_width, chroma_height, GL_LUMINANCE);
  }
}

// `row_length` is in texels: bytes for one-channel planes, pairs for packed chroma.
bool ISS_OglRendererMgr::upload_plane(Texture texture, const uint8_t* rows, int row_length, int width, int height,
                                      unsigned format) {
  // GL_UNPACK_ROW_LENGTH makes GL step row_length texels between rows and skip any padding past
  // width. For example, a 1920-wide Y plane with 2048-byte lines is read 2048 bytes apart. It goes
  // back to 0 so that later uploads read rows of exactly their width.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
  glBindTexture(GL_TEXTURE_2D, textures_[texture]);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, rows);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  const GLenum code = glGetError();
  if (code == GL_NO_ERROR) return true;
  std::printf("error in opengl %s(line %d): code %d\n", kManagerSourceName, kUploadErrorLine, static_cast<int>(code));
  return false;
}

// textures_[kTextureY + unit] relies on kTextureChroma and kTextureV following kTextureY in the
// enum, putting them on units 1 and 2. The logo goes on unit 3 whether or not it was made, and
// unit 0 is left active for later binds.
void ISS_OglRendererMgr::bind_picture_textures() {
  const int pictureUnits = IsPackedChroma(chroma_) ? 2 : 3;
  for (int unit = 0; unit < pictureUnits; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(texture_target_, textures_[kTextureY + unit]);
  }
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, textures_[kTextureLogo]);
  glActiveTexture(GL_TEXTURE0);
}

// Stops at the first enabled viewport that has no renderer or fails to draw, leaves the later ones
// undrawn for this pass, and returns 1.
int ISS_OglRendererMgr::draw_viewports(const int32_t viewport_enabled[kMaxViewports], const MeshProgram& program) {
  for (int vp : kDrawOrder) {
    if (!viewport_enabled[vp]) continue;
    if (!renderers_[vp]) return 1;  // init never succeeded
    if (renderers_[vp]->draw(program) != 0) return 1;
  }
  return 0;
}

int ISS_OglRendererMgr::draw_all(const int32_t viewport_enabled[kMaxViewports]) {
  // The map path is taken only when it pays off and a map of the window size exists; otherwise the
  // window is cleared and drawn directly with the picture program.
  if (map_pays_off(viewport_enabled) && source_map_usable()) return draw_through_source_map(viewport_enabled);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  bind_picture_textures();
  return draw_viewports(viewport_enabled, shared_.picture());
}

// Left to choose, the flat picture (draw mode 0) is drawn directly: its two
// triangles cost less than reading the map for every pixel of the window.
bool ISS_OglRendererMgr::map_pays_off(const int32_t viewport_enabled[kMaxViewports]) const {
  if (draw_ != PictureDraw::kSourceMap) return false;
  // A map requested explicitly is used even for flat pictures.
  if (!draw_chosen_) return true;
  for (int vp = 0; vp < kMaxViewports; ++vp) {
    // With the choice left open, one enabled viewport in another mode is enough to draw all of
    // them through the map.
    if (viewport_enabled[vp] && renderers_[vp] && renderers_[vp]->transform().draw_mode() != 0) return true;
  }
  return false;
}

// A map the size of the window; a window it cannot be made for (too large
// for the memory left, say) is drawn directly, and said so once.
bool ISS_OglRendererMgr::source_map_usable() {
  if (draw_ != PictureDraw::kSourceMap || window_width_ <= 0 || window_height_ <= 0) return false;
  // Reshape is asked on every map frame and its result decides. A later success clears
  // map_unavailable_, so the caution prints again after a new failure.
  if (source_map_.Reshape(window_width_, window_height_, window_depth_bits_, map_precision_, map_top_down_)) {
    map_unavailable_ = false;
    return true;
  }
  if (!map_unavailable_) {
    std::printf("caution: no source map for a %d x %d window; drawing every mesh for every picture;\n",
                window_width_, window_height_);
  }
  map_unavailable_ = true;
  return false;
}

// What each viewport puts into the map, in drawing order.
void ISS_OglRendererMgr::describe_map_viewports(const int32_t viewport_enabled[kMaxViewports],
                                                MapViewports* viewports) const {
  // The key gathers what changes a viewport's pixels in the map: whether a mesh exists, which mesh
  // (mesh_serial), the mode, the full MVP and, for the ring, its rotation. PlanMapRedraw compares
  // these keys. A disabled slot keeps drawn false and an empty key.
  for (int i = 0; i < kMaxViewports; ++i) {
    const int vp = kDrawOrder[i];
    const ISS_OglRenderer* r = renderers_[vp].get();
    MapViewport& v = (*viewports)[i];
    v.drawn = viewport_enabled[vp] && r;
    v.key.clear();
    if (!v.drawn) continue;
    const ViewTransform& view = r->transform();
    v.rect = view.rect();
    v.key.add(r->mesh_ready() ? 1 : 0);
    v.key.add(static_cast<int>(r->mesh_serial()));
    v.key.add(view.draw_mode());
    v.key.add(view.mvp());
    if (view.draw_mode() == kDrawModeRing) v.key.add(view.ring_rotation());
  }
}

// The meshes go into the map only where the view changed: all of them, or
// (a drag on one of several viewports) the one that changed. A map whose
// last drawing stopped short is drawn whole again, which prints its
// message again as a direct draw would.
int ISS_OglRendererMgr::update_source_map(const int32_t viewport_enabled[kMaxViewports]) {
  describe_map_viewports(viewport_enabled, &map_wanted_);
  bool redraw[kMaxViewports] = {};
  // A partial plan is asked for only when the last drawing finished and the map was not remade
  // since (generation unchanged); a reshape or a failed drawing forces kAll.
  const bool same_map = map_complete_ && map_generation_ == source_map_.generation();
  const MapRedraw plan = same_map ? PlanMapRedraw(map_held_, map_wanted_, redraw) : MapRedraw::kAll;
  if (plan == MapRedraw::kNone) return 0;
  // EndDrawing is reached even when a draw fails, since the loops only stop early.
  source_map_.BeginDrawing();
  int code = 0;
  if (plan == MapRedraw::kAll) {
    source_map_.Clear();
    code = draw_viewports(viewport_enabled, map_program_);
  } else {
    for (int i = 0; i < kMaxViewports && code == 0; ++i) {
      if (!redraw[i]) continue;
      // Only the changed viewport's rectangle is cleared before its mesh is drawn again; the other
      // regions keep their earlier contents.
      source_map_.Clear(map_wanted_[i].rect);
      code = renderers_[kDrawOrder[i]]->draw(map_program_) != 0 ? 1 : 0;
    }
  }
  source_map_.EndDrawing();
  if (platform::TraceRequested()) {
    platform::PrefixedTrace("domeview: ", "source map drawn %s", plan == MapRedraw::kAll ? "whole" : "in part");
  }
  // The wanted descriptions become the held ones even after a failure; map_complete_ false then
  // forces a whole redraw next time.
  std::swap(map_held_, map_wanted_);
  map_generation_ = source_map_.generation();
  map_complete_ = code == 0;
  ++source_map_draws_;
  return code;
}

// One window-wide pass draws the picture through the map.
int ISS_OglRendererMgr::draw_through_source_map(const int32_t viewport_enabled[kMaxViewports]) {
  // A failed map update is returned only after the window pass has drawn from whatever the map
  // holds.
  const int code = update_source_map(viewport_enabled);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  bind_picture_textures();
  glActiveTexture(GL_TEXTURE0 + kSourceMapUnit);
  glBindTexture(GL_TEXTURE_2D, source_map_.texture());
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(window_program_);
  // Passes the index of the last window row, for example 719 for a 720-row window.
  if (u_source_map_last_row_ >= 0) glUniform1i(u_source_map_last_row_, window_height_ - 1);
  glViewport(0, 0, window_width_, window_height_);
  glDepthFunc(GL_ALWAYS);  // the depth comes from the map, as the meshes left it
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // GL_LESS is set again for the mesh draws that follow.
  glDepthFunc(GL_LESS);
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return code;
  std::printf("error in opengl %s(line %d): code %d\n", kManagerSourceName, __LINE__, static_cast<int>(error));
  return 1;
}

// Prints for an index outside 0..kMaxViewports-1 or a viewport whose renderer was never made.
bool ISS_OglRendererMgr::valid_viewport(int vp) const {
  if (vp >= 0 && vp < kMaxViewports && renderers_[vp]) return true;
  std::printf("error: invalid viewport index %d;\n", vp);
  return false;
}

// Unlike valid_viewport, this prints nothing and gives null for a bad index.
const ISS_OglRenderer* ISS_OglRendererMgr::renderer(int vp) const {
  return vp >= 0 && vp < kMaxViewports ? renderers_[vp].get() : nullptr;
}

float ISS_OglRendererMgr::zoom_min(int vp) const {
  const ISS_OglRenderer* r = renderer(vp);
  // 0 when the viewport has no renderer.
  return r ? r->transform().zoom_min() : 0.0f;
}

void ISS_OglRendererMgr::set_rect(int vp, const ViewRect& rect) {
  if (valid_viewport(vp)) renderers_[vp]->set_rect(rect.x, rect.y, rect.width, rect.height);
}

int ISS_OglRendererMgr::set_draw_mode(int vp, int mode) {
  if (!valid_viewport(vp)) return 1;
  // The picture size is the video size given at init.
  return renderers_[vp]->set_draw_mode(mode, video_width_, video_height_);
}

void ISS_OglRendererMgr::apply_zoom(int vp, float* zoom) {
  if (valid_viewport(vp)) renderers_[vp]->apply_zoom(zoom);
}

void ISS_OglRendererMgr::apply_angles(int vp, const float angle[3], float ring_rotation) {
  if (valid_viewport(vp)) renderers_[vp]->apply_angles(angle[0], angle[1], angle[2], ring_rotation);
}

// A draw mode as the frame loop applies it: default zoom, angles back to 0.
// The view block keeps the mode actually shown, so an invalid request
// leaves the old mode everywhere.
void ISS_OglRendererMgr::apply_mode(ISS_ViewBlock& view, int vp) {
  set_draw_mode(vp, view.draw_mode[vp]);
  // Read back from the transform: after an invalid mode (the renderer returns 7) the old mode
  // stays, and the block is set to it.
  view.draw_mode[vp] = renderers_[vp]->transform().draw_mode();
  // The zoom starts at the mode's minimum; apply_zoom then limits it to [0.05, 3.0] and writes the
  // result back into the block.
  view.zoom[vp] = zoom_min(vp);
  apply_zoom(vp, &view.zoom[vp]);
}

void ISS_OglRendererMgr::apply_initial_views(ISS_ViewBlock& view) {
  for (int vp = 0; vp < kMaxViewports; ++vp) {
    // valid_viewport prints for an enabled viewport without a renderer, which is then skipped.
    if (!view.viewport_enabled[vp] || !valid_viewport(vp)) continue;
    set_rect(vp, view.viewport_rect[vp]);
    apply_initial_view(view, vp);
  }
}

void ISS_OglRendererMgr::apply_initial_view(ISS_ViewBlock& view, int vp) {
  apply_mode(view, vp);
  // Wrapped by whole turns and then limited to the block's range: a yaw of 370 becomes 10 before
  // the limits apply.
  ClampViewAngles(view.view_angle[vp], view.angle_min[vp], view.angle_max[vp]);
  apply_angles(vp, view.view_angle[vp], view.ring_rotation);
}

// Requests are stored 1-based, with 0 meaning none: pending_mode_change 3 asks for viewport 2. A
// mode request resets the angles to 0 before clamping, so a range that excludes 0 yields its
// nearer limit (for [10, 20], the angle becomes 10).
int ISS_OglRendererMgr::apply_pending(ISS_ViewBlock& view) {
  if (view.pending_mode_change != 0) {
    const int vp = view.pending_mode_change - 1;
    if (valid_viewport(vp)) {
      apply_mode(view, vp);
      std::fill(view.view_angle[vp], view.view_angle[vp] + 3, 0.0f);
      ClampViewAngles(view.view_angle[vp], view.angle_min[vp], view.angle_max[vp]);
      apply_angles(vp, view.view_angle[vp], view.ring_rotation);
    }
    view.pending_mode_change = 0;  // the host is polling for this
  }
  if (view.pending_viewport_change != 0) {
    const int vp = view.pending_viewport_change - 1;
    // Cleared before the index is checked, so a bad request is dropped rather than retried.
    view.pending_viewport_change = 0;
    if (!valid_viewport(vp)) return 0;
    set_rect(vp, view.viewport_rect[vp]);
    // Catches an error raised by set_rect's glViewport, such as GL_INVALID_VALUE for a negative
    // width or height.
    const GLenum code = glGetError();
    if (code != GL_NO_ERROR) {
      std::printf("error in opengl %s(line %d): code %d, vp: %d\n", kRendererSourceName, __LINE__,
                  static_cast<int>(code), vp);
      set_error("error in opengl %s(line %d): code %d, vp: %d\n", kRendererSourceName, __LINE__,
               static_cast<int>(code), vp);
      return kRenderFailure;
    }
    // A viewport shown for the first time starts as at start-up, with its
    // stored mode, default zoom and clamped angles: drawn enabled without
    // a mesh until its own mode request came, it printed "not inited" and
    // left the viewports after it undrawn for a frame.
    if (!renderers_[vp]->mesh_ready()) apply_initial_view(view, vp);
    view.viewport_enabled[vp] = 1;
  }
  return 0;
}

int ISS_OglRendererMgr::on_mouse_motion(ISS_ViewBlock& view, int window_height, const PointerMotion& motion) {
  // SteerByDrag returns the viewport it moved, or a negative value for none; the angles are
  // applied only for a viewport with a renderer.
  const int vp = SteerByDrag(view, window_height, motion);
  if (vp >= 0 && renderers_[vp]) apply_angles(vp, view.view_angle[vp], view.ring_rotation);
  return vp;
}

int ISS_OglRendererMgr::on_mouse_wheel(ISS_ViewBlock& view, int window_height, int last_x, int last_y,
                                       int wheel_y) {
  // ZoomByWheel picks the viewport and changes view.zoom; apply_zoom then limits the value and
  // writes it back into the block.
  const int vp = ZoomByWheel(view, window_height, last_x, last_y, wheel_y);
  if (renderers_[vp]) apply_zoom(vp, &view.zoom[vp]);
  return vp;
}

}  // namespace domeview
