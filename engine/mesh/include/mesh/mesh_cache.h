#pragma once
// Building a mesh costs tens of milliseconds on the CPU (the sphere's lens
// mapping, then its indexing), and every viewport of every playback built
// its own, although the views of one layout and the next recording of the
// same camera draw the same mesh: four views of a sphere spent about 150 ms
// of each file change on it. The last few builds of the process are kept
// here, and a build with the same inputs is copied from them.
//
// Safe to call from the render threads of several engines at once.

#include "mesh/indexed_mesh.h"
#include "mesh/vertex_factory.h"

namespace domeview {

// Gives `factory` (its lens already loaded) the mesh of `model`, and
// `indexed`, when not null, its indexed form: copied from an earlier build
// with the same inputs, or built now and kept. False when the build fails
// (the factory has printed why).
bool BuildMeshOnce(VertexFactory* factory, IndexedMesh* indexed, int model, int need_logo, int logo_fov);

// Forgets every kept build (tests).
void ForgetBuiltMeshes();

}  // namespace domeview
