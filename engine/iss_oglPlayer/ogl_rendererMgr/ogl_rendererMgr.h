#pragma once
// ISS_OglRendererMgr owns what the four viewports share — the picture
// program, the Y, chroma and logo textures — and the four ISS_OglRenderer
// objects. The render thread creates it after its GL context is current,
// calls init once, then per frame: apply_pending, upload_frame when a new
// picture is due, the mouse handlers from its event pump, and draw_all.
// It is destroyed on the same thread with the context still current.
//
// Every call here runs on the render thread; the ISS_ViewBlock arguments
// must be held under the render lock while the call runs.

#include <cstdint>
#include <memory>
#include <vector>

#include "ogl_rendererMgr/chroma_texture.h"
#include "ogl_rendererMgr/ogl_renderer/ogl_renderer.h"
#include "ogl_rendererMgr/source_map.h"
#include "ogl_rendererMgr/view_control.h"

namespace domeview {

// How a frame reaches the window.
enum class PictureDraw {
  kAuto,       // kSourceMap where the context can hold one and it pays off, else kDirect
  kSourceMap,  // the meshes drawn into a source map once per view, the map once per frame (source_map.h)
  kDirect,     // every mesh drawn for every frame: where a map cannot be made, and as the reference
};

struct ManagerOptions {
  const char* calibration_path = nullptr;
  int need_logo = 0;
  int logo_fov = -1;      // degrees; negative derives it from the lens
  int raw_picture = 0;    // non-zero: show the picture without calibration
  int video_width = 0;    // decoded picture, pixels
  int video_height = 0;
  const uint8_t* logo_bgr = nullptr;  // packed BGR24 rows, only read by init
  int logo_width = 0, logo_height = 0;
  int mounting = 0;       // 0, 1 or 2
  bool indexed_meshes = true;  // false: draw the plain arrays (see ISS_OglRenderer::Options)
  ChromaTexture chroma = ChromaTexture::kAuto;
  PictureDraw draw = PictureDraw::kAuto;
  SourceMapPrecision source_map_precision = SourceMapPrecision::kFloat32;
};

// Three 8-bit planes of a 4:2:0 picture (Y full size, U and V half size),
// each row `linesize` bytes apart: the shape of a decoded frame.
struct PicturePlanes {
  const uint8_t* data[3] = {nullptr, nullptr, nullptr};
  int linesize[3] = {0, 0, 0};
};

class ISS_OglRendererMgr {
 public:
  static constexpr int kErrorTextSize = 1024;
  static constexpr int kRenderFailure = 20;  // render thread code after a GL failure

  ISS_OglRendererMgr();
  ~ISS_OglRendererMgr();  // deletes textures, buffers and program
  ISS_OglRendererMgr(const ISS_OglRendererMgr&) = delete;
  ISS_OglRendererMgr& operator=(const ISS_OglRendererMgr&) = delete;

  // Textures, program, depth test and the four renderers. 0, or non-zero
  // with error_text() set (also when options.chroma or options.draw asks
  // for what the context lacks).
  int init(const ManagerOptions& options);

  // The size of the window drawn into, pixels; the source map covers it.
  // Until it is known frames are drawn directly.
  void set_window_size(int width, int height);

  // Replaces the picture textures with a new W x H picture, at most the
  // size given to init (a larger one is refused with a message).
  void upload_frame(const PicturePlanes& planes, int width, int height);
  void upload_frame(const uint8_t* const data[3], const int linesize[3], int width, int height);

  // Clears the window and draws the enabled viewports in the order 0, 1,
  // 3, 2. Stops at a viewport without a mesh or after a GL error, leaving
  // the later ones undrawn; returns 0 when every enabled viewport was drawn.
  // Through the source map the meshes are drawn only when the view has
  // changed since the last frame; the pixels are the same either way.
  int draw_all(const int32_t viewport_enabled[kMaxViewports]);

  // Per viewport (0..3; other indexes print a message and do nothing).
  void set_rect(int vp, const ViewRect& rect);
  int set_draw_mode(int vp, int mode);  // 0, 7 (invalid mode, kept the old one) or 1
  void apply_zoom(int vp, float* zoom);
  void apply_angles(int vp, const float angle[3], float ring_rotation);
  const ISS_OglRenderer* renderer(int vp) const;
  // The zoom the viewport's current draw mode starts with (0 before init).
  float zoom_min(int vp) const;

  // Start-up: every enabled viewport gets its rectangle, draw mode, default
  // zoom and clamped angles, in index order.
  void apply_initial_views(ISS_ViewBlock& view);
  // One frame-loop step: a pending draw-mode change (default zoom, angles
  // reset to 0) and a pending rectangle change, each cleared once applied.
  // 0, or kRenderFailure after a GL error (error_text() names it).
  int apply_pending(ISS_ViewBlock& view);

  // Mouse events from the event pump. Drag steers the viewport under the
  // pointer and applies its angles; the wheel zooms the viewport under the
  // last pointer position. Both return the viewport changed, or -1.
  int on_mouse_motion(ISS_ViewBlock& view, int window_height, const PointerMotion& motion);
  int on_mouse_wheel(ISS_ViewBlock& view, int window_height, int last_x, int last_y, int wheel_y);

  const char* error_text() const { return error_text_; }
  int video_width() const { return video_width_; }
  int video_height() const { return video_height_; }
  // The chroma layout in use after init (never kAuto then).
  ChromaTexture chroma_texture() const { return chroma_; }
  // After init: kSourceMap when frames go through the source map, kDirect
  // when they are drawn directly (asked for, a context without the map, the
  // window size unknown, or no map could be made for it). Left to choose
  // (kAuto), a frame showing draw mode 0 alone is drawn directly all the same.
  PictureDraw picture_draw() const;
  // Times meshes were drawn into the source map (all, or those that changed).
  int64_t source_map_draws() const { return source_map_draws_; }

 private:
  // kTextureChroma holds U, or U and V packed; kTextureV is used only
  // with separate chroma planes.
  enum Texture { kTextureY = 0, kTextureChroma, kTextureV, kTextureLogo, kTextureSpare, kTextureCount };

  bool valid_viewport(int vp) const;
  int regenerate_textures();
  int create_textures(const ManagerOptions& options);
  int create_picture_textures();
  bool set_sampling_parameters(unsigned target, bool check);  // check: stop at a GL error
  // One plane's rows into its texture; false (message printed) on a GL error.
  bool upload_plane(Texture texture, const uint8_t* rows, int row_length, int width, int height, unsigned format);
  int generate_stitching_program(bool with_logo);
  // Compiles and links `vertex` with `fragment` into *program, with the
  // given attributes bound to the picture program's locations first. 0, or
  // 1 with the compiler's or linker's log printed and in error_text().
  int link_program(const char* vertex, const std::string& fragment, bool picture_attributes, unsigned* program);
  int bind_attributes_and_uniforms();
  void bind_picture_attribute_locations(unsigned program) const;
  int init_picture_draw(const ManagerOptions& options);
  int create_source_map_programs(bool with_logo);
  void delete_source_map_programs();
  void bind_picture_textures();
  int draw_viewports(const int32_t viewport_enabled[kMaxViewports], const MeshProgram& program);
  bool map_pays_off(const int32_t viewport_enabled[kMaxViewports]) const;
  bool source_map_usable();
  int draw_through_source_map(const int32_t viewport_enabled[kMaxViewports]);
  void describe_map_viewports(const int32_t viewport_enabled[kMaxViewports], MapViewports* viewports) const;
  int update_source_map(const int32_t viewport_enabled[kMaxViewports]);
  int init_renderers(const ManagerOptions& options);
  bool gl_failed(int line);  // records "error in oglMgr" for a pending GL error
  // The text render thread reports as the reason of a failure.
  void set_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void apply_mode(ISS_ViewBlock& view, int vp);
  // The stored mode with its default zoom, and the clamped angles.
  void apply_initial_view(ISS_ViewBlock& view, int vp);
  void delete_gl_objects();

  std::unique_ptr<ISS_OglRenderer> renderers_[kMaxViewports];
  unsigned textures_[kTextureCount] = {0, 0, 0, 0, 0};
  SharedProgram shared_;
  int u_st_matrix_ = -1, u_color_conversion_ = -1;
  int u_texture_y_ = -1, u_texture_chroma_ = -1, u_texture_v_ = -1, u_logo_texture_ = -1;
  unsigned texture_target_;
  char error_text_[kErrorTextSize] = {};
  float st_matrix_[16] = {};
  int video_width_ = 0, video_height_ = 0;
  ChromaTexture chroma_ = ChromaTexture::kAuto;
  // U and V of the picture being uploaded, interleaved; sized by init for
  // the largest picture, so that uploads allocate nothing.
  std::vector<uint8_t> packed_chroma_;
  // The picture textures and packed_chroma_ match video_width_ x
  // video_height_: set by a successful texture set-up, cleared by init.
  bool picture_textures_ready_ = false;

  // -- the source map: its programs, the map itself and what it shows
  PictureDraw draw_ = PictureDraw::kDirect;
  bool draw_chosen_ = false;  // kAuto: the manager picks per frame what costs less
  SourceMapPrecision map_precision_ = SourceMapPrecision::kFloat32;
  bool map_top_down_ = false;  // the map is stored top down (SourceMap::TopDownSupported)
  int u_source_map_last_row_ = -1;
  MeshProgram map_program_;               // meshes into the map
  unsigned window_program_ = 0;           // the map and the picture into the window
  SourceMap source_map_;
  int window_width_ = 0, window_height_ = 0;
  int window_depth_bits_ = 16;
  MapViewports map_held_, map_wanted_;  // what the map shows; what this frame needs
  unsigned map_generation_ = 0;          // of the map that map_held_ describes
  bool map_complete_ = false;            // every viewport of map_held_ reached the map
  bool map_unavailable_ = false;  // no map could be made for this window size (said once)
  int64_t source_map_draws_ = 0;
};

}  // namespace domeview
