#include "mesh/indexed_mesh.h"

#include <algorithm>
#include <cstring>

#include "mesh/vertex_factory.h"

namespace domeview {
namespace {

constexpr int kPositionFloats = 3;
constexpr int kTexcoordFloats = 4;

// The nine attribute floats of one plain vertex.
struct VertexView {
  const float* position;
  const float* texcoord;
  const float* weight;
  const float* tex_index;
};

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
  const size_t count = positions.size() / kPositionFloats;
  if (count == 0 || texcoords.size() != count * kTexcoordFloats || weights.size() != count ||
      indices.size() != count) {
    return;
  }
  size_t capacity = 64;
  while (capacity < count * 2) capacity *= 2;
  slots_.assign(capacity, 0);
  const size_t mask = capacity - 1;
  elements_.reserve(count);
  for (size_t j = 0; j < count; ++j) {
    const VertexView v{&positions[j * kPositionFloats], &texcoords[j * kTexcoordFloats], &weights[j], &indices[j]};
    size_t slot = HashOf(v) & mask;
    uint32_t found = 0;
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
    if (found == 0) {
      found = static_cast<uint32_t>(source_.size()) + 1;
      slots_[slot] = found;
      source_.push_back(static_cast<uint32_t>(j));
      positions_.insert(positions_.end(), v.position, v.position + kPositionFloats);
      texcoords_.insert(texcoords_.end(), v.texcoord, v.texcoord + kTexcoordFloats);
      weights_.push_back(*v.weight);
      tex_indices_.push_back(*v.tex_index);
    }
    elements_.push_back(found - 1);
  }
}

void IndexedMesh::update_texcoords(const std::vector<float>& plain_texcoords) {
  if (source_.empty() || plain_texcoords.size() < size_t(source_.back() + 1) * kTexcoordFloats) return;
  float* out = texcoords_.data();
  for (uint32_t plain : source_) {
    std::copy_n(&plain_texcoords[size_t(plain) * kTexcoordFloats], kTexcoordFloats, out);
    out += kTexcoordFloats;
  }
}

}  // namespace domeview
