#include "source_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "mesh/vertex_factory.h"
#include "ogl_rendererMgr/ogl_renderer/view_transform.h"

namespace domeconvert {
namespace {

using domeview::Mat4;
using domeview::VertexFactory;
using domeview::ViewTransform;

// The renderer draws the viewports in this order; with the shared depth
// buffer the order decides overlapping pixels.
constexpr int kDrawOrder[kMaxViews] = {0, 1, 3, 2};
// Texture indices the shader draws the picture for (anything else is black).
constexpr float kPictureIndexLow = 0.9f, kPictureIndexHigh = 1.1f;
constexpr int kMaxClipVertices = 12;  // a triangle clipped by six planes

struct ClipVertex {
  double c[4];  // clip coordinates x, y, z, w
  double s, t;  // mesh texture coordinate
};

// One pixel after perspective division and the viewport transform.
struct ScreenVertex {
  double x, y, z;    // window pixels (lower-left origin), depth 0..1
  double inv_w;      // 1 / w for perspective-correct interpolation
  double s_w, t_w;   // texture coordinate divided by w
};

// The picture being drawn: GL's window with its depth buffer, rows from the
// bottom, written into the map (rows from the top).
struct Canvas {
  int width, height;
  std::vector<float> depth;
  SourceMap* map;
  int view_index = 0;
  domeview::ViewRect rect;
};

ClipVertex Transform(const Mat4& m, const float* position, const float* texcoord) {
  ClipVertex out;
  for (int i = 0; i < 4; ++i)
    out.c[i] = double(m[i]) * position[0] + double(m[4 + i]) * position[1] + double(m[8 + i]) * position[2] +
               double(m[12 + i]);
  out.s = texcoord[0];
  out.t = texcoord[1];
  return out;
}

// Signed distance to plane k of the view volume: -w <= x, y, z <= w.
double PlaneDistance(const ClipVertex& v, int plane) {
  const int axis = plane / 2;
  return plane % 2 == 0 ? v.c[3] + v.c[axis] : v.c[3] - v.c[axis];
}

// Bit k set: outside plane k.
int Outcode(const ClipVertex& v) {
  int code = 0;
  for (int plane = 0; plane < 6; ++plane)
    if (PlaneDistance(v, plane) < 0) code |= 1 << plane;
  return code;
}

ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, double f) {
  ClipVertex out;
  for (int i = 0; i < 4; ++i) out.c[i] = a.c[i] + (b.c[i] - a.c[i]) * f;
  out.s = a.s + (b.s - a.s) * f;
  out.t = a.t + (b.t - a.t) * f;
  return out;
}

// Sutherland-Hodgman against the six planes of the view volume, as GL clips
// primitives before rasterising. Returns the vertex count (0: all outside).
int ClipPolygon(ClipVertex* polygon, int count) {
  ClipVertex scratch[kMaxClipVertices];
  for (int plane = 0; plane < 6 && count > 0; ++plane) {
    int out = 0;
    for (int i = 0; i < count; ++i) {
      const ClipVertex& a = polygon[i];
      const ClipVertex& b = polygon[(i + 1) % count];
      const double da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
      if (da >= 0) scratch[out++] = a;
      if ((da >= 0) != (db >= 0) && out < kMaxClipVertices) scratch[out++] = Lerp(a, b, da / (da - db));
    }
    count = out;
    std::copy(scratch, scratch + count, polygon);
  }
  return count;
}

ScreenVertex ToScreen(const ClipVertex& v, const domeview::ViewRect& rect) {
  const double inv_w = 1.0 / v.c[3];
  ScreenVertex out;
  out.x = (v.c[0] * inv_w + 1.0) * 0.5 * rect.width + rect.x;
  out.y = (v.c[1] * inv_w + 1.0) * 0.5 * rect.height + rect.y;
  out.z = (v.c[2] * inv_w + 1.0) * 0.5;
  out.inv_w = inv_w;
  out.s_w = v.s * inv_w;
  out.t_w = v.t * inv_w;
  return out;
}

// Edge function of (a, b) at p: positive on the left of a -> b.
double Edge(const ScreenVertex& a, const ScreenVertex& b, double px, double py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// A pixel centre exactly on an edge shared by two triangles belongs to one
// of them only: the one that runs along the edge downwards, or rightwards
// when it is level (the two run along a shared edge in opposite directions).
bool OwnsEdge(const ScreenVertex& a, const ScreenVertex& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return dy < 0 || (dy == 0 && dx > 0);
}

void Plot(Canvas& canvas, int px, int py, double z, double s, double t, bool picture) {
  const size_t depth_index = size_t(py) * canvas.width + px;
  if (!(z < canvas.depth[depth_index])) return;
  canvas.depth[depth_index] = static_cast<float>(z);
  const size_t i = size_t(canvas.height - 1 - py) * canvas.width + px;
  SourceMap& map = *canvas.map;
  map.view[i] = static_cast<int8_t>(canvas.view_index);
  // The shader maps (s, t) to (s, 1 - t) and draws the picture only inside
  // [0, 1]; elsewhere the fragment gets no colour, which shows as black.
  const double u = s, v = 1.0 - t;
  const bool inside = picture && u >= 0 && u <= 1 && v >= 0 && v <= 1;
  map.u[i] = inside ? static_cast<float>(u) : -1.0f;
  map.v[i] = inside ? static_cast<float>(v) : -1.0f;
}

void RasteriseTriangle(Canvas& canvas, ScreenVertex a, ScreenVertex b, ScreenVertex c, bool picture) {
  double area = Edge(a, b, c.x, c.y);
  if (area == 0 || !std::isfinite(area)) return;
  if (area < 0) {
    std::swap(b, c);
    area = -area;
  }
  const domeview::ViewRect& r = canvas.rect;
  const int x0 = std::max({0, r.x, static_cast<int>(std::floor(std::min({a.x, b.x, c.x})))});
  const int x1 = std::min({canvas.width - 1, r.x + r.width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x})))});
  const int y0 = std::max({0, r.y, static_cast<int>(std::floor(std::min({a.y, b.y, c.y})))});
  const int y1 =
      std::min({canvas.height - 1, r.y + r.height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y})))});
  const bool own_bc = OwnsEdge(b, c), own_ca = OwnsEdge(c, a), own_ab = OwnsEdge(a, b);
  for (int py = y0; py <= y1; ++py) {
    const double cy = py + 0.5;
    for (int px = x0; px <= x1; ++px) {
      const double cx = px + 0.5;
      const double wa = Edge(b, c, cx, cy), wb = Edge(c, a, cx, cy), wc = Edge(a, b, cx, cy);
      if (wa < 0 || wb < 0 || wc < 0) continue;
      if ((wa == 0 && !own_bc) || (wb == 0 && !own_ca) || (wc == 0 && !own_ab)) continue;
      const double ba = wa / area, bb = wb / area, bc = wc / area;
      const double z = ba * a.z + bb * b.z + bc * c.z;
      const double inv_w = ba * a.inv_w + bb * b.inv_w + bc * c.inv_w;
      const double s = (ba * a.s_w + bb * b.s_w + bc * c.s_w) / inv_w;
      const double t = (ba * a.t_w + bb * b.t_w + bc * c.t_w) / inv_w;
      Plot(canvas, px, py, z, s, t, picture);
    }
  }
}

void DrawMesh(Canvas& canvas, const VertexFactory& mesh, const Mat4& mvp) {
  const float* positions = mesh.positions().data();
  const float* texcoords = mesh.texcoords().data();
  const std::vector<float>& indices = mesh.indices();
  const size_t vertices = mesh.positions().size() / 3;
  for (size_t v = 0; v + 2 < vertices; v += 3) {
    const float index = indices[v];
    const bool picture = index > kPictureIndexLow && index < kPictureIndexHigh;
    ClipVertex polygon[kMaxClipVertices];
    for (int k = 0; k < 3; ++k) polygon[k] = Transform(mvp, positions + (v + k) * 3, texcoords + (v + k) * 4);
    // Most of a sphere lies outside a view: whole triangles beyond one
    // plane are dropped, those wholly inside need no clipping.
    const int a = Outcode(polygon[0]), b = Outcode(polygon[1]), c = Outcode(polygon[2]);
    if (a & b & c) continue;
    const int count = (a | b | c) ? ClipPolygon(polygon, 3) : 3;
    if (count < 3) continue;
    ScreenVertex screen[kMaxClipVertices];
    for (int k = 0; k < count; ++k) screen[k] = ToScreen(polygon[k], canvas.rect);
    for (int k = 1; k + 1 < count; ++k) RasteriseTriangle(canvas, screen[0], screen[k], screen[k + 1], picture);
  }
}

// The mesh of a draw mode, as the renderer builds it when a viewport
// takes the mode. It depends on the mode alone, so views share it.
bool BuildMesh(const ProjectionSetup& setup, int mode, VertexFactory& mesh, std::string* error) {
  if (mode == 0) mesh.set_picture_size(setup.picture_width, setup.picture_height);
  if (!mesh.build(mode, 0, -1) || mesh.texcoords().empty() || mesh.indices().empty()) {
    *error = "the lens calibration gives no picture for draw mode " + std::to_string(mode);
    return false;
  }
  return true;
}

// What the renderer does when a viewport starts: the mode's extents, the
// mode's default zoom, then the requested zoom and the clamped angles.
void PrepareTransform(const ProjectionSetup& setup, const ViewSetup& view, const VertexFactory& mesh,
                      ViewTransform& transform) {
  transform.set_rect({view.x, view.y, view.width, view.height});
  transform.configure_mode(view.draw_mode, setup.picture_width, setup.picture_height);
  transform.update_view();
  transform.set_base_roll(mesh.base_roll());
  float zoom = view.zoom > 0 ? view.zoom : transform.zoom_min();
  transform.apply_zoom(&zoom);
  float angles[3] = {view.angles[0], view.angles[1], view.angles[2]};
  const float low[3] = {-180, -180, -180}, high[3] = {180, 180, 180};
  domeview::ClampViewAngles(angles, low, high);
  transform.apply_angles(angles[0], angles[1], angles[2], setup.ring_rotation);
}

// A flat picture (a rear camera's) has no lens to unwarp: each view shows
// the whole picture scaled to its rectangle.
void CopyFlat(const ProjectionSetup& setup, SourceMap* map) {
  for (int vp = 0; vp < static_cast<int>(setup.views.size()); ++vp) {
    const ViewSetup& view = setup.views[vp];
    const int x0 = std::max(0, view.x), x1 = std::min(setup.output_width, view.x + view.width);
    const int y0 = std::max(0, view.y), y1 = std::min(setup.output_height, view.y + view.height);
    for (int yb = y0; yb < y1; ++yb) {  // window rows, from the bottom
      const int row = setup.output_height - 1 - yb;
      const float v = (static_cast<float>(view.y + view.height - 1 - yb) + 0.5f) / static_cast<float>(view.height);
      for (int x = x0; x < x1; ++x) {
        const size_t i = size_t(row) * setup.output_width + x;
        map->u[i] = (static_cast<float>(x - view.x) + 0.5f) / static_cast<float>(view.width);
        map->v[i] = v;
        map->view[i] = static_cast<int8_t>(vp);
      }
    }
  }
}

bool AllFlat(const ProjectionSetup& setup) {
  return std::all_of(setup.views.begin(), setup.views.end(), [](const ViewSetup& v) { return v.draw_mode == 0; });
}

}  // namespace

bool BuildSourceMap(const ProjectionSetup& setup, SourceMap* map, std::string* error) {
  if (setup.views.empty() || setup.views.size() > size_t(kMaxViews)) {
    *error = "a conversion needs one to four views";
    return false;
  }
  if (setup.output_width <= 0 || setup.output_height <= 0 || setup.picture_width <= 0 || setup.picture_height <= 0) {
    *error = "the picture sizes must be positive";
    return false;
  }
  const size_t pixels = size_t(setup.output_width) * setup.output_height;
  map->width = setup.output_width;
  map->height = setup.output_height;
  map->u.assign(pixels, -1.0f);
  map->v.assign(pixels, -1.0f);
  map->view.assign(pixels, -1);
  if (setup.calibration_path.empty() && AllFlat(setup)) return CopyFlat(setup, map), true;
  if (setup.calibration_path.empty()) {
    *error = "no calibration file given";
    return false;
  }
  // The calibration is read once; every view gets a copy of the loaded builder.
  VertexFactory loaded;
  if (loaded.init(false, setup.mounting, setup.calibration_path.c_str()) != 0) {
    *error = "cannot read the lens calibration \"" + setup.calibration_path + "\"";
    return false;
  }
  Canvas canvas{setup.output_width, setup.output_height, std::vector<float>(pixels, 1.0f), map};
  std::map<int, VertexFactory> meshes;  // by draw mode
  for (int vp : kDrawOrder) {
    if (vp >= static_cast<int>(setup.views.size())) continue;
    const ViewSetup& view = setup.views[vp];
    if (view.draw_mode < 0 || view.draw_mode >= domeview::kDrawModeCount) {
      *error = "draw mode " + std::to_string(view.draw_mode) + " is not one of 0 to 6";
      return false;
    }
    auto mesh = meshes.find(view.draw_mode);
    if (mesh == meshes.end()) {
      mesh = meshes.emplace(view.draw_mode, loaded).first;
      if (!BuildMesh(setup, view.draw_mode, mesh->second, error)) return false;
    }
    ViewTransform transform;
    PrepareTransform(setup, view, mesh->second, transform);
    if (view.draw_mode == domeview::kDrawModeRing) mesh->second.update_ring_texcoords(transform.ring_rotation());
    canvas.view_index = vp;
    canvas.rect = transform.rect();
    DrawMesh(canvas, mesh->second, transform.mvp());
  }
  return true;
}

}  // namespace domeconvert
