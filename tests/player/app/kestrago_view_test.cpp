// The views of the main window as a user works them, with the real pointer
// and keyboard under Xvfb: the picture keeps its proportions when the
// playlist panel or a resize changes the video area, a view dragged as far
// as it goes still shows the picture, Home and a middle double-click bring
// the layout's views back, and full screen keeps the angles the user set.

#include <cmath>

#include "iss_domeview_impl.h"
#include "kestrago_window_fixture.h"
#include "ogl_rendererMgr/ogl_rendererMgr.h"

namespace domeview {

// The player's view tests read what each viewport's renderer projects with,
// as the engine's own tests do.
struct EngineTestAccess {
  struct Shape {
    bool enabled = false;
    int mode = 0;
    ViewRect rect;
    double projectedAspect = 0;  // width : height of what the projection shows
  };
  static std::vector<Shape> Shapes(ISS_Domeview& engine) {
    std::vector<Shape> shapes;
    auto view = static_cast<ISS_DomeviewImpl&>(engine).state->view.Lock();
    for (int vp = 0; vp < kMaxViewports; ++vp) {
      Shape shape;
      shape.enabled = view->viewports.viewport_enabled[vp] != 0;
      const ISS_OglRenderer* renderer = view->renderer ? view->renderer->renderer(vp) : nullptr;
      if (renderer) {
        const ViewTransform& t = renderer->transform();
        shape.mode = t.draw_mode();
        shape.rect = t.rect();
        // Frustum and ortho alike: m[0] = 2n / (r - l), m[5] = 2n / (t - b).
        shape.projectedAspect = t.projection()[5] / t.projection()[0];
      }
      shapes.push_back(shape);
    }
    return shapes;
  }
};

}  // namespace domeview

namespace {

using namespace kestragotest;
using domeview::EngineTestAccess;

// The share of a rectangle of the video window (fractions from its top
// left) that shows picture rather than black.
double LitShareIn(platform::HWND window, double x0, double y0, double x1, double y1) {
  long lit = 0, all = 0;
  ForEachPixelIn(window, x0, y0, x1, y1, [&](int r, int g, int b) {
    ++all;
    if (r + g + b > 60) ++lit;
  });
  return all ? double(lit) / all : 0;
}

class KestragoViewTest : public KestragoWindowTest {
 protected:
  // Every enabled viewport but the unrolled ring (which fills its viewport
  // by design) projects with its rectangle's proportions.
  bool ShapesFollowRectangles(std::string* detail) {
    const auto engine = frame_->Player().CurrentEngine();
    if (!engine) return false;
    bool all = true;
    for (const EngineTestAccess::Shape& s : EngineTestAccess::Shapes(*engine)) {
      if (!s.enabled || s.mode == domeview::kDrawModeRing || s.rect.height <= 0) continue;
      const double aspect = double(s.rect.width) / s.rect.height;
      const bool follows = std::abs(s.projectedAspect - aspect) < 0.01 * aspect;
      all = all && follows;
      *detail += "mode " + std::to_string(s.mode) + " rect " + std::to_string(s.rect.width) + "x" +
                 std::to_string(s.rect.height) + " projects " + std::to_string(s.projectedAspect) + "; ";
    }
    return all;
  }
  void ExpectShapesFollow(const std::string& when) {
    std::string detail;
    EXPECT_TRUE(WaitFor(
        [&] {
          detail.clear();
          return ShapesFollowRectangles(&detail);
        },
        5000))
        << when << ": " << detail;
  }
  // The video window's width as the engine's viewports cover it.
  int CoveredWidth() {
    int right = 0;
    for (const playback::ViewportPlan& v : frame_->Player().LastLayout().viewports)
      right = std::max(right, v.x + v.width);
    return right;
  }
  // Presses the left button in the middle of a part of the video window
  // (fractions), moves by (dx, dy) pixels in steps and lets go.
  void DragIn(double fx, double fy, int dx, int dy) {
    const platform::RECT r = Find(u"wndMedia")->GetPos();
    const platform::POINT from = platform::ui::ClientToScreen(
        frame_->GetHWND(), {r.left + int((r.right - r.left) * fx), r.top + int((r.bottom - r.top) * fy)});
    uitest::MoveTo(from.x, from.y);
    Settle(100);
    Xdotool("mousedown 1");
    for (int step = 1; step <= 6; ++step) {
      uitest::MoveTo(from.x + dx * step / 6, from.y + dy * step / 6);
      Settle(60);
    }
    Xdotool("mouseup 1");
    Settle(400);
  }
  std::array<playback::Angles, 4> Angles() {
    std::array<playback::Angles, 4> angles{};
    const auto engine = frame_->Player().CurrentEngine();
    for (int vp = 0; vp < 4 && engine; ++vp) engine->GetViewAngles(vp, &angles[vp][0], &angles[vp][1], &angles[vp][2]);
    return angles;
  }
  bool AnglesAre(const std::array<playback::Angles, 4>& wanted) { return Angles() == wanted; }
};

// The playlist panel narrows the video area and a resize changes it: every
// viewport's projection follows its rectangle, in each layout.
TEST_F(KestragoViewTest, ThePictureKeepsItsProportionsWhenTheVideoAreaChanges) {
  PlayFacing(playback::kFaceUp, "front_1080p30.mp4", 0.5);
  Click(u"btnPause");
  for (const char16_t* layout : {u"split4btn", u"widebtn", u"split2btn", u"ballbtn"}) {
    const std::string name = platform::Utf16ToUtf8(layout);
    Click(layout);
    Settle(1500);
    const int wide = CoveredWidth();
    Click(u"btnPlaylistShow");
    ASSERT_TRUE(Find(u"ctnPlaylist")->IsVisible());
    EXPECT_TRUE(WaitFor([&] { return CoveredWidth() < wide; }, 5000))
        << name << ": the viewports do not follow the panel";
    ExpectShapesFollow(name + " with the panel open");
    if (name == "widebtn") {
      Settle(500);
      EXPECT_TRUE(SaveScreenshot("kestrago_panel_open_round.png"));
    }
    if (name == "ballbtn") {
      // The unrolled ring keeps its pi : 1 strip in the narrower area.
      const playback::ViewportPlan strip = frame_->Player().LastLayout().viewports.at(0);
      EXPECT_NEAR(double(strip.width) / strip.height, 3.1415925, 0.02) << strip.width << "x" << strip.height;
    }
    Click(u"btnPlaylistHide");
    EXPECT_TRUE(WaitFor([&] { return CoveredWidth() == wide; }, 5000)) << name;
    ExpectShapesFollow(name + " with the panel closed");
  }
  // A resize of the window, to another shape.
  Click(u"split4btn");
  const platform::RECT before = platform::ui::GetWindowRect(frame_->GetHWND());
  platform::ui::SetWindowPos(frame_->GetHWND(), nullptr, before.left, before.top, 1000, 760,
                             platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
  Settle(1500);
  ExpectShapesFollow("after the window was resized");
  SaveScreenshot("kestrago_resized_four.png");
}

// Each view of a lens looking up, down or to the side, dragged 60 pixels
// every way, still shows mostly picture; Home and a middle double-click
// give back the layout's own angles, and full screen keeps the user's.
TEST_F(KestragoViewTest, DraggedViewsStayOnThePictureAndComeBack) {
  const struct {
    playback::Face face;
    const char* sample;
  } lenses[] = {{playback::kFaceUp, "front_1080p30.mp4"},
                {playback::kFaceDown, "down_1080p30.mp4"},
                {playback::kFaceLeft, "left_1080p30.mp4"}};
  for (const auto& lens : lenses) {
    SCOPED_TRACE(lens.sample);
    ASSERT_NO_FATAL_FAILURE(PlayFacing(lens.face, lens.sample, 0.3));
    Click(u"btnPause");
    const auto start = Angles();
    // The top left quarter is viewport 2 (the engine counts rows from the bottom).
    for (const auto& [dx, dy] : {std::pair{0, 60}, std::pair{0, -60}, std::pair{0, -60}, std::pair{0, 60},
                                 std::pair{60, 0}, std::pair{-60, 0}, std::pair{-60, 0}}) {
      DragIn(0.25, 0.25, dx, dy);
      EXPECT_GT(LitShareIn(Video(), 0, 0, 0.5, 0.5), 0.5)
          << "dragged by " << dx << "," << dy << " to " << Angles()[2][0] << "," << Angles()[2][1];
    }
    EXPECT_NE(Angles(), start) << "the drags turned nothing";
    Xdotool("key Home");
    EXPECT_TRUE(WaitFor([&] { return AnglesAre(start); }, 5000)) << "Home does not restore the views";

    DragIn(0.75, 0.75, 40, -40);
    const platform::POINT middle = CentreOf(Find(u"wndMedia"));
    uitest::MoveTo(middle.x, middle.y);
    Xdotool("click --repeat 2 --delay 80 2");
    EXPECT_TRUE(WaitFor([&] { return AnglesAre(start); }, 5000)) << "a middle double-click does not restore the views";
    EXPECT_FALSE(frame_->IsFullScreen()) << "the middle button's double-click is not full screen";

    DragIn(0.25, 0.75, -30, 30);
    const auto turned = Angles();
    ASSERT_NE(turned, start);
    Xdotool("key f");
    ASSERT_TRUE(WaitFor([&] { return frame_->IsFullScreen(); }, 3000));
    Settle(1000);
    Xdotool("key Escape");
    ASSERT_TRUE(WaitFor([&] { return !frame_->IsFullScreen(); }, 3000));
    Settle(1000);
    EXPECT_EQ(Angles(), turned) << "full screen and back lost the angles";
    Close();
  }
}

}  // namespace
