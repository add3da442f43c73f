#pragma once
// ISS_OglRenderer draws one viewport: it owns the viewport's mesh builder,
// its vertex buffers and its geometry (ViewTransform), and draws with the
// program and textures its manager shares among all viewports.
//
// Meshes are drawn indexed: each distinct vertex is uploaded and shaded
// once (IndexedMesh), and a mesh is built and uploaded only when the
// viewport needs a different one (the four sphere modes share theirs).
//
// Every call that touches GL must be made on the render thread with the
// manager's context current; the geometry calls (apply_zoom, apply_angles
// and the getters) do no GL work.

#include "mesh/indexed_mesh.h"
#include "mesh/vertex_factory.h"
#include "ogl_rendererMgr/ogl_renderer/view_transform.h"

namespace domeview {

// A program that draws meshes with the picture program's vertex shader.
struct MeshProgram {
  unsigned program = 0;
  int u_mvp_matrix = -1;
};

// Program and locations owned by the manager, shared by its renderers.
// The program that draws the source map (source_map.h) takes its
// attributes at the same locations.
struct SharedProgram {
  unsigned program = 0;
  int a_position = -1, a_texture_coord = -1, a_left_weights = -1, a_tex_index = -1;
  int u_mvp_matrix = -1;
  MeshProgram picture() const { return {program, u_mvp_matrix}; }
};

class ISS_OglRenderer {
 public:
  ISS_OglRenderer() = default;
  ~ISS_OglRenderer();  // deletes the vertex buffers
  ISS_OglRenderer(const ISS_OglRenderer&) = delete;
  ISS_OglRenderer& operator=(const ISS_OglRenderer&) = delete;

  struct Options {
    const char* calibration_path = nullptr;
    int need_logo = 0;
    int logo_fov = -1;  // degrees; negative derives it from the lens
    bool raw_picture = false;
    int mounting = 0;
    // False: draw the plain arrays, six vertices per cell, as built. The
    // same pixels, several times the vertex work; kept so that the indexed
    // draw can be checked against the arrays it was made from.
    bool indexed = true;
  };
  // Loads the calibration into the mesh builder; 0 or the reader's code.
  int init(const SharedProgram* shared, int viewport_index, const Options& options);

  // Stores the rectangle and sets the GL viewport to it.
  void set_rect(int x, int y, int width, int height);

  // Applies a draw mode for a W x H picture: extents, default zoom, and a
  // new mesh when the mode changed or none was built. 0; 7 for a mode
  // outside 0..6 (the old mode stays); 1 when the mesh cannot be built.
  int set_draw_mode(int mode, int picture_width, int picture_height);

  void apply_zoom(float* zoom) { view_.apply_zoom(zoom); }
  void apply_angles(float a0, float a1, float a2, float ring_rotation) {
    view_.apply_angles(a0, a1, a2, ring_rotation);
  }

  // Makes the current mode's mesh ready: built and uploaded into new
  // buffers unless the mesh already there is the one this mode draws.
  // 0, or 1 with a message on standard output.
  int alloc_buffer_object();

  // Draws the mesh into the viewport with the picture program, or with
  // `program` (the source map's). 0; kNotInited (message printed) when no
  // mesh was built; kGlError after a GL error (message printed).
  int draw() { return draw(shared_->picture()); }
  int draw(const MeshProgram& program);
  static constexpr int kNotInited = 1;
  static constexpr int kGlError = 2;

  bool mesh_ready() const { return mesh_ready_; }
  // Changes whenever the buffers take another mesh.
  unsigned mesh_serial() const { return mesh_serial_; }
  int viewport_index() const { return viewport_index_; }
  const ViewTransform& transform() const { return view_; }
  const VertexFactory& mesh_builder() const { return mesh_builder_; }

 private:
  int upload_mesh();
  void bind_attributes() const;
  void upload_ring_texcoords();
  void delete_buffers();

  const SharedProgram* shared_ = nullptr;
  int viewport_index_ = 0;
  VertexFactory mesh_builder_;
  IndexedMesh indexed_mesh_;
  ViewTransform view_;
  // positions, texcoords, weights, texture indices, triangle elements
  unsigned buffers_[5] = {0, 0, 0, 0, 0};
  int draw_count_ = 0;  // elements, or plain vertices when not indexed
  int mesh_kind_ = -1;  // which mesh the buffers hold, -1 none
  float ring_rotation_uploaded_ = 0;  // radians, of the ring texture coordinates in the buffer
  bool indexed_ = true;
  bool mesh_ready_ = false;
  unsigned mesh_serial_ = 0;
  int need_logo_ = 0;
  bool raw_picture_ = false;
  int logo_fov_ = -1;
};

}  // namespace domeview
