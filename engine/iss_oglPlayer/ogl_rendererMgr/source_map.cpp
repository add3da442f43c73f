/*
 * Owns the GL objects behind the window's source map and decides how much of the map a frame must
 * draw again. Reshape makes a float colour texture and a depth renderbuffer of the window's size
 * and attaches them to one framebuffer, keeping the old ones when the shape has not changed. Draws
 * between BeginDrawing and EndDrawing land in the map, and Clear marks pixels uncovered with a
 * negative depth. MapKey turns a viewport's inputs into 32-bit words so that keys compare exactly,
 * and PlanMapRedraw compares held keys and rectangles with wanted ones to choose none, some or
 * all.
 */
#include "ogl_rendererMgr/source_map.h"

#include <GL/glew.h>

#include <cstring>

namespace domeview {
namespace {

// The map's depth buffer holds what the window's holds, so that where two
// meshes overlap the same one wins.
GLenum DepthFormat(int bits) {
  // For example, 24 bits gives GL_DEPTH_COMPONENT24, and 0 or any negative count gives the 16-bit
  // format.
  if (bits <= 16) return GL_DEPTH_COMPONENT16;
  if (bits <= 24) return GL_DEPTH_COMPONENT24;
  return GL_DEPTH_COMPONENT32;
}

}  // namespace

void MapKey::add(float value) {
  uint32_t bits;
  // The key holds the float's bit pattern, so 0.0 and -0.0 make different keys.
  std::memcpy(&bits, &value, sizeof(bits));
  values_.push_back(bits);
}

void MapKey::add(const ViewRect& rect) {
  // Each int goes through add(int), in the order x, y, width, height.
  for (int value : {rect.x, rect.y, rect.width, rect.height}) add(value);
}

void MapKey::add(const Mat4& matrix) {
  // The elements are added in Mat4's own iteration order, so two matrices match only when every
  // element matches bit for bit.
  for (float value : matrix) add(value);
}

SourceMap::~SourceMap() { Release(); }

// GL 3.0 has all of it: framebuffer objects, float textures, clearing a
// float buffer to a negative value, and texelFetch in GLSL 1.30.
bool SourceMap::Supported() { return GLEW_VERSION_3_0 && glGenFramebuffers && glClearBufferfv; }

bool SourceMap::TopDownSupported() {
  return GLEW_MESA_framebuffer_flip_y && (glFramebufferParameteri || glFramebufferParameteriMESA);
}

// The bound framebuffer stores its rows from the top, as a Mesa window does.
void SourceMap::SetTopDown() {
  if (glFramebufferParameteri) {
    glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_FLIP_Y_MESA, GL_TRUE);
  } else {
    glFramebufferParameteriMESA(GL_FRAMEBUFFER, GL_FRAMEBUFFER_FLIP_Y_MESA, GL_TRUE);
  }
}

void SourceMap::Release() {
  if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
  if (depth_ != 0) glDeleteRenderbuffers(1, &depth_);
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  // Zeroing the handles makes ready() false, so the next Reshape cannot take the early return and
  // builds anew.
  framebuffer_ = depth_ = texture_ = 0;
  width_ = height_ = depth_bits_ = 0;
}

bool SourceMap::Reshape(int width, int height, int depth_bits, SourceMapPrecision precision, bool top_down) {
  if (ready() && width == width_ && height == height_ && depth_bits == depth_bits_ && precision == precision_ &&
      top_down == top_down_) {
    // The map is kept, and generation_ does not change, so the caller may keep the pixels it drew.
    return true;
  }
  // Releasing before the checks means a refused shape leaves nothing allocated.
  Release();
  if (width <= 0 || height <= 0 || !Supported() || (top_down && !TopDownSupported())) return false;
  // Errors of earlier calls were reported where they happened; what is
  // read below must be this set-up's own.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Read with texelFetch only: no filtering, no mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const GLint format = precision == SourceMapPrecision::kFloat32 ? GL_RGBA32F : GL_RGBA16F;
  // A null pointer only allocates storage; the pixels stay undefined until the first Clear.
  glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, DepthFormat(depth_bits), width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  // The flip is set while the new framebuffer is bound, before its status is checked.
  if (top_down) SetTopDown();
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Later draws go to the window again until BeginDrawing.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete || glGetError() != GL_NO_ERROR) {  // e.g. out of memory for a huge window
    Release();
    return false;
  }
  // The shape is recorded only after success, so a failed call can be retried with the same
  // arguments.
  width_ = width, height_ = height, depth_bits_ = depth_bits;
  precision_ = precision;
  top_down_ = top_down;
  // A new map's pixels are unknown, so a changed generation tells the caller to draw it all again.
  ++generation_;
  return true;
}

void SourceMap::BeginDrawing() { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_); }

void SourceMap::EndDrawing() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

// Clears whichever framebuffer is bound, so it belongs between BeginDrawing and EndDrawing.
void SourceMap::Clear() {
  // A w of -1 is what the picture shader's discard tests for; mesh fragments write gl_FragCoord.z
  // there, which is never negative.
  const GLfloat uncovered[4] = {0.0f, 0.0f, 0.0f, -1.0f};
  const GLfloat far_depth = 1.0f;
  glClearBufferfv(GL_COLOR, 0, uncovered);
  glClearBufferfv(GL_DEPTH, 0, &far_depth);
}

void SourceMap::Clear(const ViewRect& rect) {
  glEnable(GL_SCISSOR_TEST);
  // The scissor box limits the clear to `rect`; scissoring is switched off afterwards whatever its
  // state was before.
  glScissor(rect.x, rect.y, rect.width, rect.height);
  Clear();
  glDisable(GL_SCISSOR_TEST);
}

namespace {

bool Overlap(const ViewRect& a, const ViewRect& b) {
  // The intervals are half-open, so rectangles that only touch do not overlap: a.x = 0, width 100
  // and b.x = 100 give 100 < 100, false. An empty rectangle never overlaps.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height &&
         a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0;
}

bool SameRect(const ViewRect& a, const ViewRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

MapRedraw PlanMapRedraw(const MapViewports& held, const MapViewports& wanted, bool redraw[kMaxViewports]) {
  bool any = false;
  for (int i = 0; i < kMaxViewports; ++i) {
    const MapViewport& h = held[i];
    const MapViewport& w = wanted[i];
    // Any viewport switched on or off, or a drawn one moved or resized, sends the whole map back
    // to be drawn.
    if (h.drawn != w.drawn || (w.drawn && !SameRect(h.rect, w.rect))) return MapRedraw::kAll;
    // For example, if two side-by-side viewports are held and only viewport 1's key changed,
    // redraw[1] alone is set and the result is kSome.
    redraw[i] = w.drawn && h.key != w.key;
    any = any || redraw[i];
  }
  if (!any) return MapRedraw::kNone;
  for (int i = 0; i < kMaxViewports; ++i) {
    // The redraw[i] condition skips unchanged viewports. A changed viewport that overlaps any
    // other drawn one needs all of them, because the depth test decides between them.
    for (int j = 0; j < kMaxViewports && redraw[i]; ++j) {
      if (j != i && wanted[j].drawn && Overlap(wanted[i].rect, wanted[j].rect)) return MapRedraw::kAll;
    }
  }
  return MapRedraw::kSome;
}

}  // namespace domeview
