/*
 * Turns the factory's plain vertex arrays, where every triangle corner is stored in full, into a
 * shared-vertex form. build keeps one copy of each corner whose nine attribute floats match bit
 * for bit, plus an element list that indexes those copies, then build_runs groups the elements
 * into fixed runs with bounding spheres. visible_ranges culls the runs against a view matrix and
 * returns merged element ranges. update_texcoords later refreshes the kept texture coordinates
 * from a new plain array through source_, so build must come before the other calls.
 */
#include "mesh/indexed_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mesh/vertex_factory.h"

namespace domeview {
namespace {

constexpr int kPositionFloats = 3;
// Elements per run of triangles tested against the view: 18 grid cells.
constexpr int kRunElements = 108;
constexpr int kTexcoordFloats = 4;

// The nine attribute floats of one plain vertex.
struct VertexView {
  const float* position;
  const float* texcoord;
  const float* weight;
  const float* tex_index;
};

// Raw bit pattern of a float, so hashing agrees with the byte comparison in SameFloats.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Bit patterns, not float equality: -0 and +0 stay apart, which only costs
// a shared vertex, and nothing that differs in any bit is ever merged.
uint64_t HashOf(const VertexView& v) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  const auto mix = [&h](float value) {
    h ^= Bits(value);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  };
  for (int i = 0; i < kPositionFloats; ++i) mix(v.position[i]);
  for (int i = 0; i < kTexcoordFloats; ++i) mix(v.texcoord[i]);
  mix(*v.weight);
  mix(*v.tex_index);
  return h;
}

bool SameFloats(const float* a, const float* b, int count) {
  return std::memcmp(a, b, sizeof(float) * static_cast<size_t>(count)) == 0;
}

}  // namespace

void IndexedMesh::build(const VertexFactory& factory) {
  const std::vector<float>& positions = factory.positions();
  const std::vector<float>& texcoords = factory.texcoords();
  const std::vector<float>& weights = factory.weights();
  const std::vector<float>& indices = factory.indices();
  positions_.clear(), texcoords_.clear(), weights_.clear(), tex_indices_.clear();
  elements_.clear(), source_.clear();
  // One plain vertex per three position floats, with any remainder ignored. The other arrays must
  // hold exactly one vertex's worth per plain vertex; otherwise the build stops and the kept
  // arrays, elements_ and source_ stay empty.
  const size_t count = positions.size() / kPositionFloats;
  if (count == 0 || texcoords.size() != count * kTexcoordFloats || weights.size() != count ||
      indices.size() != count) {
    return;
  }
  // A power-of-two table at least twice the vertex count lets the mask replace a modulo and leaves
  // at least half the slots free, which ends every probe. For 100 plain vertices, 64 becomes 128,
  // which is still under 200, then 256, giving mask 255.
  size_t capacity = 64;
  while (capacity < count * 2) capacity *= 2;
  // A slot holds a kept vertex number plus one; 0 marks a free slot.
  slots_.assign(capacity, 0);
  const size_t mask = capacity - 1;
  elements_.reserve(count);
  for (size_t j = 0; j < count; ++j) {
    const VertexView v{&positions[j * kPositionFloats], &texcoords[j * kTexcoordFloats], &weights[j], &indices[j]};
    size_t slot = HashOf(v) & mask;
    uint32_t found = 0;
    // Linear probing: a slot whose kept vertex differs in any bit moves on to the next slot,
    // wrapping through the mask.
    while (slots_[slot] != 0) {
      const uint32_t u = slots_[slot] - 1;
      if (SameFloats(&positions_[u * kPositionFloats], v.position, kPositionFloats) &&
          SameFloats(&texcoords_[u * kTexcoordFloats], v.texcoord, kTexcoordFloats) &&
          Bits(weights_[u]) == Bits(*v.weight) && Bits(tex_indices_[u]) == Bits(*v.tex_index)) {
        found = slots_[slot];
        break;
      }
      slot = (slot + 1) & mask;
    }
    // With no match, the vertex is kept, its slot is claimed, and source_ notes plain vertex j for
    // update_texcoords. Kept vertices thus appear in order of first use, and source_ ascends.
    if (found == 0) {
      found = static_cast<uint32_t>(source_.size()) + 1;
      slots_[slot] = found;
      source_.push_back(static_cast<uint32_t>(j));
      positions_.insert(positions_.end(), v.position, v.position + kPositionFloats);
      texcoords_.insert(texcoords_.end(), v.texcoord, v.texcoord + kTexcoordFloats);
      weights_.push_back(*v.weight);
      tex_indices_.push_back(*v.tex_index);
    }
    // One element per plain vertex, so elements_ keeps the plain draw order.
    elements_.push_back(found - 1);
  }
  build_runs();
}

void IndexedMesh::build_runs() {
  run_spheres_.clear();
  // Runs take the elements in order, and the last run may be shorter. Each run stores four floats:
  // centre x, y, z, then radius.
  const size_t runs = (elements_.size() + kRunElements - 1) / kRunElements;
  run_spheres_.reserve(runs * 4);
  visible_.clear();
  visible_.reserve(runs);
  for (size_t first = 0; first < elements_.size(); first += kRunElements) {
    const size_t end = std::min(elements_.size(), first + kRunElements);
    // The centre is the middle of the run's bounding box, and the radius is the distance to the
    // farthest element from it. This sphere encloses every vertex of the run without being the
    // smallest such sphere.
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t e = first; e < end; ++e) {
      const float* p = &positions_[size_t(elements_[e]) * kPositionFloats];
      for (int i = 0; i < 3; ++i) low[i] = std::min(low[i], p[i]), high[i] = std::max(high[i], p[i]);
    }
    float centre[3], radius = 0;
    for (int i = 0; i < 3; ++i) centre[i] = 0.5f * (low[i] + high[i]);
    for (size_t e = first; e < end; ++e) {
      const float* p = &positions_[size_t(elements_[e]) * kPositionFloats];
      const float dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
      radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    run_spheres_.insert(run_spheres_.end(), {centre[0], centre[1], centre[2], radius});
  }
}

const std::vector<ElementRange>& IndexedMesh::visible_ranges(const float mvp[16]) {
  // Clip planes from the matrix rows (w +- x, w +- y, w +- z >= 0), each
  // scaled to a unit normal so that distances compare with radii.
  float planes[6][4];
  int planeCount = 0;
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {1.0f, -1.0f}) {
      float plane[4];
      // mvp is read column-major, so mvp[col * 4 + r] is row r. Each plane is row 3 plus or minus
      // row axis.
      for (int col = 0; col < 4; ++col) plane[col] = mvp[col * 4 + 3] + sign * mvp[col * 4 + axis];
      const double length = std::sqrt(double(plane[0]) * plane[0] + double(plane[1]) * plane[1] +
                                      double(plane[2]) * plane[2]);
      if (!(length > 1e-12)) continue;  // degenerate: no test from this plane
      for (int col = 0; col < 4; ++col) planes[planeCount][col] = static_cast<float>(plane[col] / length);
      ++planeCount;
    }
  }
  visible_.clear();
  const size_t runs = run_spheres_.size() / 4;
  for (size_t run = 0; run < runs; ++run) {
    const float* sphere = &run_spheres_[run * 4];
    // A margin for rounding: leaving out a run that shows would change the picture.
    const float reach = sphere[3] * 1.001f + 1e-4f;
    bool outside = false;
    for (int i = 0; i < planeCount && !outside; ++i) {
      const float* q = planes[i];
      // A run is outside only when its centre lies more than its reach behind one plane; a sphere
      // that crosses a plane is kept.
      outside = q[0] * sphere[0] + q[1] * sphere[1] + q[2] * sphere[2] + q[3] < -reach;
    }
    if (outside) continue;
    const int first = static_cast<int>(run * kRunElements);
    const int count = static_cast<int>(std::min(elements_.size(), run * kRunElements + kRunElements)) - first;
    // A run that directly follows the last range extends it. For example, visible runs 0, 1 and 3
    // give {0, 216} and {324, 108}. visible_ is reused, so the returned reference changes on the
    // next call.
    if (!visible_.empty() && visible_.back().first + visible_.back().count == first) {
      visible_.back().count += count;
    } else {
      visible_.push_back({first, count});
    }
  }
  return visible_;
}

void IndexedMesh::update_texcoords(const std::vector<float>& plain_texcoords) {
  // source_ ascends, so its last entry is the highest plain vertex read, and a shorter array
  // leaves texcoords_ unchanged. Each kept vertex takes the coordinates of the first plain vertex
  // merged into it.
  if (source_.empty() || plain_texcoords.size() < size_t(source_.back() + 1) * kTexcoordFloats) return;
  float* out = texcoords_.data();
  for (uint32_t plain : source_) {
    std::copy_n(&plain_texcoords[size_t(plain) * kTexcoordFloats], kTexcoordFloats, out);
    out += kTexcoordFloats;
  }
}

}  // namespace domeview
