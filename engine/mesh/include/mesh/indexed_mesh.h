#pragma once
// The triangles of a VertexFactory mesh with every distinct vertex stored
// once and the triangles given as an index list.
//
// VertexFactory emits six vertices per grid cell, so a shared corner goes
// through the GL vertex stage up to six times: on a software renderer that
// stage is most of a frame (the sphere has 388,800 plain vertices). Here a
// vertex is shared only where all of its attributes (position, texture
// coordinate, weight and texture index) are bit for bit the same, so the
// indexed draw rasterises exactly the triangles the plain arrays describe.
//
// The triangles are also grouped into short runs of the element list with a
// bounding sphere each, so that a draw can leave out the runs that lie wholly
// outside the view: those make no fragments, so the picture is the same, and
// a view of a sphere sees only a small part of it.
//
// No GL here either: the renderer uploads these arrays.

#include <cstdint>
#include <vector>

namespace domeview {

class VertexFactory;

// A run of the element list: `count` elements from `first`.
struct ElementRange {
  int first = 0, count = 0;
};

class IndexedMesh {
 public:
  // Replaces the mesh with the factory's current arrays. The factory's
  // arrays must hold 3, 4, 1 and 1 floats per vertex (a complete build).
  void build(const VertexFactory& factory);

  // Takes new texture coordinates for the plain vertices (4 floats each, as
  // VertexFactory::texcoords() after a ring rotation) into the unique ones.
  // Allocates nothing once built.
  void update_texcoords(const std::vector<float>& plain_texcoords);

  // The runs of elements that may be seen through the column-major
  // matrix `mvp` (object to clip space), in element order, neighbouring runs
  // joined. Allocates nothing once built. Conservative: a run is left out
  // only when its bounding sphere lies wholly outside a clip plane.
  const std::vector<ElementRange>& visible_ranges(const float mvp[16]);

  const std::vector<float>& positions() const { return positions_; }
  const std::vector<float>& texcoords() const { return texcoords_; }
  const std::vector<float>& weights() const { return weights_; }
  const std::vector<float>& tex_indices() const { return tex_indices_; }
  // Three per triangle, into the unique vertices, in the plain order.
  const std::vector<uint32_t>& elements() const { return elements_; }
  int vertex_count() const { return static_cast<int>(source_.size()); }
  int element_count() const { return static_cast<int>(elements_.size()); }
  bool empty() const { return elements_.empty(); }

 private:
  std::vector<float> positions_, texcoords_, weights_, tex_indices_;
  std::vector<uint32_t> elements_;
  std::vector<uint32_t> source_;  // plain vertex each unique vertex was taken from
  std::vector<uint32_t> slots_;   // open-addressing table: unique index + 1, 0 empty
  // Per run of kRunElements elements (the last may be shorter): centre and
  // radius of a sphere around its vertices, object space.
  std::vector<float> run_spheres_;  // x, y, z, radius
  std::vector<ElementRange> visible_;

  void build_runs();
};

}  // namespace domeview
