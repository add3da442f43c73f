#pragma once
// Where each output pixel takes its colour from: the views of a conversion
// projected once, on the CPU, exactly as the engine's GL renderer draws them.
// Each viewport gets the mesh VertexFactory builds for its draw mode and the
// renderer's own ViewTransform for its angles and zoom; the triangles are
// then rasterised like GL does (clip space clipping, pixel centres,
// perspective-correct texture coordinates, a depth test shared by all
// viewports, viewports drawn in the order 0, 1, 3, 2). What is left per pixel
// is the point of the fisheye picture the shader would sample, or black.

#include <cstdint>
#include <string>
#include <vector>

namespace domeconvert {

constexpr int kMaxViews = 4;

struct ViewSetup {
  int draw_mode = 2;                 // 0..6, as the engine numbers them
  float angles[3] = {0, 0, 0};       // degrees: pitch, yaw, roll
  float zoom = 0;                    // near plane; 0 or less: the mode's default
  int x = 0, y = 0, width = 0, height = 0;  // output pixels, lower-left origin
};

struct ProjectionSetup {
  std::string calibration_path;  // empty: a flat copy (views of draw mode 0 only)
  int mounting = 0;  // the engine's mounting of the lens: 0 up, 1 down, 2 a side
  int picture_width = 0, picture_height = 0;  // decoded source picture
  int output_width = 0, output_height = 0;
  float ring_rotation = 1.5707963f;  // radians, draw mode 6 (the engine's start value)
  std::vector<ViewSetup> views;      // 1..4
};

// Per output pixel, rows from the top: the picture point in normalised
// texture coordinates (0..1 across the picture, v = 0 at its top row), or
// black. `view` says which viewport drew the pixel (-1 where none did).
struct SourceMap {
  int width = 0, height = 0;
  std::vector<float> u, v;
  std::vector<int8_t> view;
  bool black(size_t i) const { return u[i] < 0; }
};

// Projects every view. Without a calibration path, views that are all flat
// (draw mode 0) each show the whole picture scaled to their rectangle: a
// flat recording copied flat. False with `error` set when the calibration
// cannot be read (or is missing for a view that unwarps), a draw mode is
// outside 0..6 or a view's mesh cannot be built.
bool BuildSourceMap(const ProjectionSetup& setup, SourceMap* map, std::string* error);

}  // namespace domeconvert
