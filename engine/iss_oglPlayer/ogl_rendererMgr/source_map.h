#pragma once
// The window's source map: for every window pixel, the texture coordinate,
// texture index and depth that the viewports' meshes give it, kept in a
// float texture the size of the window.
//
// On a software GL most of a frame went into the meshes: vertex work and
// rasterising hundreds of thousands of tiny triangles, all to find the
// same coordinates again for every picture, though a view changes only when
// the user turns, zooms or rearranges it. The meshes are therefore drawn
// into this map once per change of the view (with the picture program's
// vertex shader, so each fragment gets exactly the coordinate it would
// have drawn with), and each picture is drawn by one window-sized pass
// that reads the map and samples the picture as the mesh's fragments
// would have. The pixels come out the same, bit for bit, provided the map
// keeps every bit of the coordinate: 32-bit floats. Half floats keep 11
// bits, which on a 2880-pixel picture is less than a pixel.
//
// MapKey, what a map was drawn for, is GL-free; SourceMap owns the GL
// objects and must be used on the thread whose context made them.

#include <array>
#include <cstdint>
#include <vector>

#include "ogl_rendererMgr/ogl_renderer/view_transform.h"
#include "ogl_rendererMgr/view_control.h"

namespace domeview {

enum class SourceMapPrecision {
  kFloat32,  // every bit of the coordinate: the map's pixels equal the meshes'
  kFloat16,  // half floats: loses pixels; only for showing that it does
};

// What one viewport puts into a source map: its mesh, mode and matrix
// (angles and zoom), and the ring's turn.
class MapKey {
 public:
  void clear() { values_.clear(); }
  void add(int value) { values_.push_back(static_cast<uint32_t>(value)); }
  // Floats are compared bit for bit: a matrix that moved by one rounding
  // step draws different coordinates.
  void add(float value);
  void add(const ViewRect& rect);
  void add(const Mat4& matrix);
  bool operator==(const MapKey& other) const { return values_ == other.values_; }
  bool operator!=(const MapKey& other) const { return !(*this == other); }

 private:
  std::vector<uint32_t> values_;
};

// One viewport as a frame draws it into the map.
struct MapViewport {
  bool drawn = false;  // enabled, with a renderer
  ViewRect rect;
  MapKey key;
};
using MapViewports = std::array<MapViewport, kMaxViewports>;  // in drawing order

enum class MapRedraw { kNone, kSome, kAll };
// What of a map that holds `held` must be drawn again for a frame that
// shows `wanted`: all of it when a viewport was switched on or off or
// given another rectangle, or when one that changed overlaps another drawn
// viewport (where they overlap, the depth test decides between them);
// otherwise the viewports that changed, marked in `redraw`, each within
// its own rectangle.
MapRedraw PlanMapRedraw(const MapViewports& held, const MapViewports& wanted, bool redraw[kMaxViewports]);

class SourceMap {
 public:
  SourceMap() = default;
  ~SourceMap();  // deletes the texture, depth buffer and framebuffer
  SourceMap(const SourceMap&) = delete;
  SourceMap& operator=(const SourceMap&) = delete;

  // Framebuffer objects and float textures, which the map needs.
  static bool Supported();
  // Maps stored with their top row first. Mesa stores a window so, and
  // works out a pixel's coordinate from its row in storage: a map stored
  // the other way round gets some coordinates one rounding step off, which
  // now and then changes a pixel's colour by one.
  static bool TopDownSupported();

  // A map for a window of width x height whose depth buffer has
  // `depth_bits` bits (the map's depth test must decide as the window's
  // would), stored `top_down` or not. Keeps the map when it already has
  // this shape. False, with nothing left allocated, when the context
  // cannot make it.
  bool Reshape(int width, int height, int depth_bits, SourceMapPrecision precision, bool top_down);

  // Draws go into the map from here until EndDrawing gives the window back.
  void BeginDrawing();
  void EndDrawing();
  // Every pixel uncovered (negative depth) again, or those of `rect`.
  void Clear();
  void Clear(const ViewRect& rect);

  // Lets the map go (the next Reshape makes a new one).
  void Release();

  bool ready() const { return framebuffer_ != 0; }
  // Changes whenever a new map is made (its pixels are then unknown).
  unsigned generation() const { return generation_; }
  unsigned texture() const { return texture_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  unsigned generation_ = 0;
  unsigned framebuffer_ = 0, texture_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0, depth_bits_ = 0;
  SourceMapPrecision precision_ = SourceMapPrecision::kFloat32;
  bool top_down_ = false;

  static void SetTopDown();
};

}  // namespace domeview
