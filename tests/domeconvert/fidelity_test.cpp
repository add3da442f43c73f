// What the converter writes against what the engine's renderer draws for
// the same views, in a real GL window under Xvfb: a decoded picture of the
// recording is uploaded to the renderer manager, drawn and read back, and
// compared with the same picture of the converted file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "convert_test_support.h"
#include "expected_view.h"
#include "gl_fixture.h"
#include "ogl_rendererMgr/ogl_rendererMgr.h"
#include "playback/view_layout.h"

using namespace converttest;

namespace {

constexpr int kWidth = 800, kHeight = 480;  // quality item 1
constexpr int kPictureIndex = 12;            // a picture between key frames
constexpr float kRingRotation = 1.5707963f;
constexpr double kMinimumPsnr = 35.0;  // dB

struct View {
  int mode;
  float angles[3];
  float zoom;  // 0: the mode's own
  domeview::ViewRect rect;
};

struct FidelityCase {
  const char* name;
  std::vector<View> views;
  int face = playback::kFaceUp;  // the player's face, which sets the lens mounting
};

// The player's layouts on the output picture, with its default angles
// (lowered by 18 degrees for two and four views, as the dialog passes them).
const FidelityCase kCases[] = {
    {"single", {{2, {70, 0, 0}, 0, {0, 0, kWidth, kHeight}}}},
    {"single_zoomed_wide", {{5, {55, 40, 10}, 1.4f, {0, 0, kWidth, kHeight}}}},
    {"two", {{2, {24, 174, 0}, 0, {200, 0, 400, 240}}, {2, {24, 0, 0}, 0, {200, 240, 400, 240}}}},
    {"four",
     {{2, {7, -160, 0}, 0, {0, 0, 400, 240}},
      {2, {7, -45, 0}, 0, {400, 0, 400, 240}},
      {2, {7, 90, 0}, 0, {0, 240, 400, 240}},
      {2, {7, -90, 0}, 0, {400, 240, 400, 240}}}},
    {"cylinder", {{6, {0, 0, 0}, 0, {0, 112, 800, 254}}}},
    // The other draw modes, each in one view: the whole picture, the
    // panorama, the sphere from its surface and the bowl (where the depth
    // test chooses between the sphere's near and far sides).
    {"flat_picture", {{0, {0, 0, 0}, 0, {0, 0, kWidth, kHeight}}}},
    {"panorama", {{1, {0, 0, 0}, 0, {0, 0, kWidth, kHeight}}}},
    {"sphere_outside", {{3, {30, 20, 0}, 0, {0, 0, kWidth, kHeight}}}},
    {"bowl", {{4, {20, -30, 0}, 0, {0, 0, kWidth, kHeight}}}},
    // Lenses looking at the ground and out of the side turn the mesh.
    {"four_face_down",
     {{2, {-31, -90, 0}, 0, {0, 0, 400, 240}},
      {2, {-31, 180, 0}, 0, {400, 0, 400, 240}},
      {2, {-31, 90, 0}, 0, {0, 240, 400, 240}},
      {2, {-31, 0, 0}, 0, {400, 240, 400, 240}}},
     playback::kFaceDown},
    {"single_face_left", {{2, {0, -91, 0}, 0, {0, 0, kWidth, kHeight}}}, playback::kFaceLeft},
    {"single_face_right", {{5, {10, -70, 0}, 0, {0, 0, kWidth, kHeight}}}, playback::kFaceRight},
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> planes[3];
  int linesize[3] = {0, 0, 0};
};

Picture SourcePicture(const std::string& path, int wanted) {
  Picture picture;
  ForEachPicture(path, [&](int index, double, const AVFrame* f) {
    if (index < wanted) return true;
    picture.width = f->width;
    picture.height = f->height;
    for (int i = 0; i < 3; ++i) {
      const int rows = i == 0 ? f->height : f->height / 2;
      picture.linesize[i] = f->linesize[i];
      picture.planes[i].assign(f->data[i], f->data[i] + size_t(rows) * f->linesize[i]);
    }
    return false;
  });
  return picture;
}

class Fidelity : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    window_ = new render_test::GlWindow;
    opened_ = window_->Open(kWidth, kHeight, &error_);
  }
  static void TearDownTestSuite() { delete window_; }
  void SetUp() override {
    ASSERT_TRUE(opened_) << error_;
    source_ = Recording("fidelity.mp4", 1280, 960, 1.0, false);
    ASSERT_FALSE(source_.empty());
    lens_ = LensFile(1280, 960);
  }

  // The renderer's picture of the views, RGB rows from the top.
  std::vector<uint8_t> Rendered(const std::vector<View>& views, int face, const Picture& picture) {
    domeview::ManagerOptions options;
    options.calibration_path = lens_.c_str();
    options.mounting = playback::EngineMounting(face);
    options.video_width = picture.width;
    options.video_height = picture.height;
    domeview::ISS_OglRendererMgr manager;
    testing::internal::CaptureStdout();  // the calibration dump
    const int code = manager.init(options);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << manager.error_text();
    const uint8_t* data[3] = {picture.planes[0].data(), picture.planes[1].data(), picture.planes[2].data()};
    manager.upload_frame(data, picture.linesize, picture.width, picture.height);
    int32_t enabled[domeview::kMaxViewports] = {};
    testing::internal::CaptureStdout();
    for (size_t vp = 0; vp < views.size(); ++vp) {
      const View& v = views[vp];
      manager.set_rect(int(vp), v.rect);
      EXPECT_EQ(manager.set_draw_mode(int(vp), v.mode), 0);
      float zoom = v.zoom > 0 ? v.zoom : manager.zoom_min(int(vp));
      manager.apply_zoom(int(vp), &zoom);
      manager.apply_angles(int(vp), v.angles, kRingRotation);
      enabled[vp] = 1;
    }
    EXPECT_EQ(manager.draw_all(enabled), 0);
    testing::internal::GetCapturedStdout();
    std::vector<uint8_t> bottom_up = window_->ReadRgb({0, 0, kWidth, kHeight});
    std::vector<uint8_t> top_down(bottom_up.size());
    const size_t row = size_t(kWidth) * 3;
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(&top_down[y * row], &bottom_up[(kHeight - 1 - y) * row], row);
    return top_down;
  }

  std::vector<uint8_t> Converted(const FidelityCase& c) {
    const std::string output = ScratchPath(std::string("fidelity_") + c.name + ".mp4");
    Params params(source_, lens_, output, kWidth, kHeight);
    params->face = c.face;
    for (const View& v : c.views)
      params.AddView(v.mode, v.angles[0], v.angles[1], v.angles[2], v.rect.x, v.rect.y, v.rect.width,
                     v.rect.height, v.zoom);
    EXPECT_EQ(ConvertAll(params), "");
    int width = 0, height = 0;
    std::vector<uint8_t> rgb = PictureRgb(output, kPictureIndex, &width, &height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    return rgb;
  }

  static render_test::GlWindow* window_;
  static bool opened_;
  static std::string error_;
  std::string source_, lens_;
};

render_test::GlWindow* Fidelity::window_ = nullptr;
bool Fidelity::opened_ = false;
std::string Fidelity::error_;

TEST_F(Fidelity, ConvertedViewsMatchWhatTheEngineDraws) {
  const Picture picture = SourcePicture(source_, kPictureIndex);
  ASSERT_GT(picture.width, 0);
  for (const FidelityCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> converted = Converted(c);
    ASSERT_EQ(converted.size(), size_t(kWidth) * kHeight * 3);
    const std::vector<uint8_t> rendered = Rendered(c.views, c.face, picture);
    const double psnr = render_test::Psnr(converted, rendered);
    EXPECT_GE(psnr, kMinimumPsnr);
    std::printf("%-20s PSNR %.1f dB\n", c.name, psnr);
    // The comparison notices a view turned by a few degrees (where angles
    // turn the view at all).
    std::vector<View> turned = c.views;
    for (View& v : turned) v.angles[1] += 4, v.angles[0] += 2;
    const int mode = c.views[0].mode;
    if (mode >= 2 && mode <= 5) {
      EXPECT_LT(render_test::Psnr(converted, Rendered(turned, c.face, picture)), kMinimumPsnr);
    }
  }
}

}  // namespace
