/*
 * Keeps the two most recent mesh builds in a process-wide list, so that BuildMeshOnce can copy a
 * finished build instead of computing it again. A kept build matches when its projection arguments
 * and the factory's inputs (same_inputs) agree, and when it carries an indexed mesh whenever one
 * is requested. A build kept without one never serves an indexed request. Lookups and insertions
 * take the list's mutex, and the copying happens after the mutex is released.
 */
#include "mesh/mesh_cache.h"

#include <deque>
#include <memory>
#include <mutex>

namespace domeview {
namespace {

// A sphere with its indexed form holds about 20 MB: two builds cover a
// layout's mode and the one the user switches to and back.
constexpr size_t kKeptBuilds = 2;

struct Build {
  int model = 0, need_logo = 0, logo_fov = 0;
  bool indexed = false;
  VertexFactory factory;
  IndexedMesh indexed_mesh;

  bool Matches(const VertexFactory& inputs, bool wantIndexed, int m, int logo, int fov) const {
    return model == m && need_logo == logo && logo_fov == fov && (indexed || !wantIndexed) &&
           factory.same_inputs(inputs);
  }
};

struct Kept {
  std::mutex lock;
  std::deque<std::shared_ptr<const Build>> builds;  // newest first
};

Kept& KeptBuilds() {
  static Kept* kept = new Kept;  // never destroyed: render threads may outlive static teardown
  return *kept;
}

// Returns a shared owner, so the build outlives an eviction by another thread while the caller
// copies from it.
std::shared_ptr<const Build> FindBuild(const VertexFactory& inputs, bool indexed, int model, int needLogo,
                                       int logoFov) {
  Kept& kept = KeptBuilds();
  std::lock_guard<std::mutex> lock(kept.lock);
  for (const auto& build : kept.builds) {
    if (build->Matches(inputs, indexed, model, needLogo, logoFov)) return build;
  }
  return nullptr;
}

void Keep(std::shared_ptr<const Build> build) {
  Kept& kept = KeptBuilds();
  std::lock_guard<std::mutex> lock(kept.lock);
  kept.builds.push_front(std::move(build));
  // Newest first, so the oldest is the one dropped: a third build evicts the first.
  if (kept.builds.size() > kKeptBuilds) kept.builds.pop_back();
}

}  // namespace

bool BuildMeshOnce(VertexFactory* factory, IndexedMesh* indexed, int model, int need_logo, int logo_fov) {
  if (auto found = FindBuild(*factory, indexed != nullptr, model, need_logo, logo_fov)) {
    *factory = found->factory;  // the copy reuses the arrays' pages
    if (indexed) *indexed = found->indexed_mesh;
    return true;
  }
  // A failed or empty build returns false, and nothing is kept.
  if (!factory->build(model, need_logo, logo_fov) || factory->texcoord_count() == 0 ||
      factory->weight_count() == 0 || factory->index_count() == 0) {
    return false;
  }
  if (indexed) indexed->build(*factory);
  auto build = std::make_shared<Build>();
  build->model = model, build->need_logo = need_logo, build->logo_fov = logo_fov;
  build->indexed = indexed != nullptr;
  build->factory = *factory;
  if (indexed) build->indexed_mesh = *indexed;
  Keep(std::move(build));
  return true;
}

void ForgetBuiltMeshes() {
  Kept& kept = KeptBuilds();
  std::lock_guard<std::mutex> lock(kept.lock);
  kept.builds.clear();
}

}  // namespace domeview
