// Which part of the source map a frame draws again, without GL.

#include <gtest/gtest.h>

#include <string>

#include "ogl_rendererMgr/source_map.h"

using namespace domeview;

namespace {

// Two viewports side by side and two below them, none drawn yet.
MapViewports Quarters() {
  MapViewports viewports;
  for (int i = 0; i < kMaxViewports; ++i) {
    viewports[i].drawn = true;
    viewports[i].rect = {i % 2 * 400, i / 2 * 300, 400, 300};
    viewports[i].key.add(i);
  }
  return viewports;
}

TEST(SourceMapTest, OnlyTheViewportsThatChangedAreDrawnAgainUnlessTheyOverlapOrMoved) {
  const MapViewports held = Quarters();
  const struct {
    const char* what;
    void (*change)(MapViewports&);
    MapRedraw plan;
    const char* redrawn;  // with kSome: one flag per viewport
  } cases[] = {
      {"nothing", [](MapViewports&) {}, MapRedraw::kNone, ""},
      {"one turned", [](MapViewports& v) { v[2].key.add(1.5f); }, MapRedraw::kSome, "0010"},
      {"two turned", [](MapViewports& v) { v[0].key.add(0.25f), v[3].key.add(7); }, MapRedraw::kSome, "1001"},
      {"a matrix one rounding step off",
       [](MapViewports& v) {
         v[1].key.clear();
         v[1].key.add(1.0f);
       },
       MapRedraw::kSome, "0100"},
      {"one switched off", [](MapViewports& v) { v[1].drawn = false; }, MapRedraw::kAll, ""},
      {"one moved", [](MapViewports& v) { v[3].rect.x += 1; }, MapRedraw::kAll, ""},
      {"one turned over another",
       [](MapViewports& v) {
         v[1].rect = v[0].rect = {0, 0, 500, 300};
       },
       MapRedraw::kAll, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MapViewports wanted = held;
    c.change(wanted);
    bool redraw[kMaxViewports] = {};
    EXPECT_EQ(PlanMapRedraw(held, wanted, redraw), c.plan);
    if (c.plan != MapRedraw::kSome) continue;
    std::string flags;
    for (bool r : redraw) flags += r ? '1' : '0';
    EXPECT_EQ(flags, c.redrawn);
  }
  // A turned viewport that overlaps an undrawn one, or one only touching
  // its neighbour's edge, is still drawn alone.
  MapViewports touching = held;
  touching[1].drawn = false;
  touching[0].rect = {0, 0, 500, 300};
  MapViewports turned = touching;
  turned[0].key.add(2);
  bool redraw[kMaxViewports] = {};
  EXPECT_EQ(PlanMapRedraw(touching, turned, redraw), MapRedraw::kSome);
}

TEST(SourceMapTest, KeysCompareFloatsBitForBit) {
  MapKey a, b;
  a.add(0.0f), b.add(-0.0f);
  EXPECT_NE(a, b);
  a.clear(), b.clear();
  a.add(1.0f), b.add(1.0f + 1e-7f);
  EXPECT_NE(a, b);
  b.clear(), b.add(1.0f);
  EXPECT_EQ(a, b);
}

}  // namespace
