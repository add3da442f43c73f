// The record a host builds from its preview: quality items, the scaled and
// clamped rectangles, the lower pitch of even layouts.

#include <gtest/gtest.h>

#include <string>

#include "convert_request.h"

using namespace domeconvert;

namespace {

// Every test starts from these inputs and changes only what it checks. With quality item 1 and a
// 650 x 325 preview, each preview coordinate is scaled by 800 / 650 across and 480 / 325 down.
ConvertInputs FourViews() {
  ConvertInputs in;
  in.source_path = "/rec/A001.MP4";
  in.calibration_path = "/rec/lens.inf";
  in.output_path = "/rec/A001_out.mp4";
  in.quality_item = 1;
  in.face = 1;
  in.draw_mode = 2;
  in.preview_width = 650;
  in.preview_height = 325;
  in.engine_playing = true;
  // The four-view layout of a 650 x 325 preview.
  in.views = {{25, -160, 0, 1.5f, 0, 0, 325, 162},
              {25, -45, 0, 1.5f, 325, 0, 325, 162},
              {25, 90, 0, 1.5f, 0, 162, 325, 162},
              {25, -90, 0, 1.5f, 325, 162, 325, 162}};
  return in;
}

TEST(ConvertRequest, FourViewPreviewScalesToTheQualityItem) {
  std::string error;
  auto request = ConvertRequest::Build(FourViews(), &error);
  ASSERT_TRUE(request) << error;
  const ConvertParams& p = request->record();
  EXPECT_STREQ(p.source_path, "/rec/A001.MP4");
  EXPECT_STREQ(p.calibration_path, "/rec/lens.inf");
  EXPECT_STREQ(p.output_path, "/rec/A001_out.mp4");
  EXPECT_EQ(p.output_width, 800);
  EXPECT_EQ(p.output_height, 480);
  EXPECT_EQ(p.bit_rate, 10240);
  EXPECT_EQ(p.face, 1);
  EXPECT_EQ(p.viewport_count, 4);
  // Viewport 1 at (325, 0, 325, 162): x 400, y 0, 400 wide, 162 * 480 / 325 = 239.26 high.
  EXPECT_EQ(p.x[1], 400);
  EXPECT_EQ(p.y[1], 0);
  EXPECT_EQ(p.width[1], 400);
  EXPECT_EQ(p.height[1], 239);
  // Viewport 3 starts at preview y 162, which scales to the same 239 as viewport 1's height, so
  // the lower row begins where the upper one ends.
  EXPECT_EQ(p.y[3], 239);
  for (int i = 0; i < 4; ++i) {
    // Four is an even count, so each pitch of 25 arrives 18 degrees lower; the next test shows a
    // single view keeping its pitch.
    EXPECT_FLOAT_EQ(p.pitch[i], 25.0f - 18.0f) << i;
    EXPECT_EQ(p.draw_mode[i], 2);
    EXPECT_FLOAT_EQ(p.zoom[i], 1.5f);
  }
  EXPECT_FLOAT_EQ(p.yaw[0], -160.0f);
  EXPECT_FLOAT_EQ(p.yaw[3], -90.0f);
}

TEST(ConvertRequest, OddViewportCountsKeepTheirPitchAndUnusedFieldsStayZero) {
  ConvertInputs in = FourViews();
  in.draw_mode = 6;  // cylinder: one viewport
  in.views = {{33, 12, 0, 1.0f, 0, 58, 650, 207}};
  std::string error;
  auto request = ConvertRequest::Build(in, &error);
  ASSERT_TRUE(request) << error;
  const ConvertParams& p = request->record();
  EXPECT_FLOAT_EQ(p.pitch[0], 33.0f);
  EXPECT_EQ(p.viewport_count, 1);
  EXPECT_EQ(p.draw_mode[0], 6);
  // Slots 1 to 3 must read zero, not the values left by the four-view base.
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(p.draw_mode[i], 0);
    EXPECT_EQ(p.width[i], 0);
    EXPECT_FLOAT_EQ(p.pitch[i], 0.0f);
  }
}

TEST(ConvertRequest, AnglesStayZeroWhileThePreviewDoesNotPlay) {
  ConvertInputs in = FourViews();
  in.engine_playing = false;
  std::string error;
  auto request = ConvertRequest::Build(in, &error);
  ASSERT_TRUE(request) << error;
  EXPECT_FLOAT_EQ(request->record().pitch[0], -18.0f);  // still lowered
  // With the preview stopped, the angles and zoom are zeroed before the lowering, so pitch becomes
  // 0 - 18 and yaw and zoom lose the base's -160 and 1.5.
  EXPECT_FLOAT_EQ(request->record().yaw[0], 0.0f);
  EXPECT_FLOAT_EQ(request->record().zoom[0], 0.0f);
}

TEST(ConvertRequest, RectanglesAreClampedToTheOutput) {
  struct Case {
    int quality;
    PreviewView view;
    int x, y, width, height;
  } cases[] = {
      {0, {0, 0, 0, 0, -20, -5, 100, 50}, 0, 0, 98, 59},           // below zero
      {2, {0, 0, 0, 0, 650, 325, 650, 325}, 1279, 767, 1280, 768},  // beyond the window
      {1, {0, 0, 0, 0, 0, 0, 2000, 1000}, 0, 0, 800, 480},          // larger than the window
  };
  // Each case builds one view at its quality item. The expected rectangles show x and y held at or
  // above zero and inside the output, and width and height capped at the output size.
  for (const Case& c : cases) {
    ConvertInputs in = FourViews();
    in.quality_item = c.quality;
    in.views = {c.view};
    std::string error;
    auto request = ConvertRequest::Build(in, &error);
    ASSERT_TRUE(request) << error;
    const ConvertParams& p = request->record();
    EXPECT_EQ(p.x[0], c.x) << c.quality;
    EXPECT_EQ(p.y[0], c.y) << c.quality;
    EXPECT_EQ(p.width[0], c.width) << c.quality;
    EXPECT_EQ(p.height[0], c.height) << c.quality;
  }
}

TEST(ConvertRequest, RefusesInputsTheRecordCannotHold) {
  // A case counts as refused only when Build returns null and also fills in an error, so a silent
  // refusal fails the test.
  const auto refuse = [](void (*change)(ConvertInputs&)) {
    ConvertInputs in = FourViews();
    change(in);
    std::string error;
    const bool refused = ConvertRequest::Build(in, &error) == nullptr;
    return refused && !error.empty();
  };
  EXPECT_TRUE(refuse([](ConvertInputs& in) { in.output_path.clear(); }));
  EXPECT_TRUE(refuse([](ConvertInputs& in) { in.source_path = std::string(260, 'a'); }));  // would be cut
  EXPECT_TRUE(refuse([](ConvertInputs& in) { in.output_path = std::string(1024, 'a'); }));
  // The clamp cases use items 0 to 2, so 3 is past the accepted range.
  EXPECT_TRUE(refuse([](ConvertInputs& in) { in.quality_item = 3; }));
  EXPECT_TRUE(refuse([](ConvertInputs& in) { in.views.clear(); }));
  // The record holds four viewports, as the arrays checked above show.
  EXPECT_TRUE(refuse([](ConvertInputs& in) { in.views.resize(5); }));
  // Preview width is the divisor of the horizontal scale, so zero is refused.
  EXPECT_TRUE(refuse([](ConvertInputs& in) { in.preview_width = 0; }));
  // The longest paths that fit are kept whole.
  ConvertInputs in = FourViews();
  // One slash plus 258 letters gives 259 characters, one fewer than the 260 refused above.
  in.source_path = "/" + std::string(258, 'a');
  std::string error;
  auto request = ConvertRequest::Build(in, &error);
  ASSERT_TRUE(request) << error;
  EXPECT_EQ(std::string(request->record().source_path), in.source_path);
}

TEST(ConvertRequest, OutputNameFollowsTheSource) {
  EXPECT_EQ(OutputPathForSource("/rec/A001.MP4"), "/rec/A001_out.mp4");
  // Only the text after the last dot of the file name is replaced.
  EXPECT_EQ(OutputPathForSource("/rec/a.b.mp4"), "/rec/a.b_out.mp4");
  // A dot in a folder name is no extension: the output stays beside the source.
  EXPECT_EQ(OutputPathForSource("/rec.d/clip"), "/rec.d/clip_out.mp4");
  // A name that begins with a dot has no extension, so it is kept whole.
  EXPECT_EQ(OutputPathForSource("/rec/.hidden"), "/rec/.hidden_out.mp4");
  // An empty source gives an empty output, which Build refuses, as the clear() case above shows.
  EXPECT_EQ(OutputPathForSource(""), "");
}

TEST(ConvertRequest, RecordLayoutHasFortyFourFieldsAfterThreePointers) {
  // Field n of the record sits at 3 pointers + (n - 3) four-byte fields.
  EXPECT_EQ(offsetof(ConvertParams, face), 3 * sizeof(void*) + 3 * 4);
  EXPECT_EQ(offsetof(ConvertParams, roll), 3 * sizeof(void*) + 16 * 4);
  EXPECT_EQ(offsetof(ConvertParams, x), 3 * sizeof(void*) + 25 * 4);
  // Height is four ints, so it ends 16 bytes past its start, at field 44, the end of the record.
  EXPECT_EQ(offsetof(ConvertParams, height) + 16, 3 * sizeof(void*) + 41 * 4);
  EXPECT_EQ(offsetof(ConvertProgress, percent), 8u);
}

}  // namespace

TEST(ConvertRequest, CarriesTheSpanAndRefusesOneThatEndsBeforeItStarts) {
  std::string error;
  ConvertInputs in = FourViews();
  // 61500 ms splits into 1 min, 1 s and 500 ms. 3723250 ms gives 62 min, 3 s and 250 ms, because
  // minutes are not carried into hours.
  in.from_ms = 61500;
  in.to_ms = 3723250;
  auto request = ConvertRequest::Build(in, &error);
  ASSERT_TRUE(request) << error;
  EXPECT_EQ(request->start().minutes, 1);
  EXPECT_EQ(request->start().seconds, 1);
  EXPECT_EQ(request->start().milliseconds, 500);
  EXPECT_EQ(request->end().minutes, 62);
  EXPECT_EQ(request->end().seconds, 3);
  EXPECT_EQ(request->end().milliseconds, 250);
  in.to_ms = 0;  // to the end
  ASSERT_TRUE(ConvertRequest::Build(in, &error));
  // An end equal to the start (61500) or before it (1000) is refused, so the end must lie strictly
  // after the start.
  for (const int64_t to : {int64_t(61500), int64_t(1000)}) {
    in.to_ms = to;
    EXPECT_FALSE(ConvertRequest::Build(in, &error)) << to;
    EXPECT_FALSE(error.empty());
  }
}

TEST(ClipTime, SecondsAndClockTimesBothWays) {
  const struct {
    const char* text;
    int64_t ms;  // -1: refused
  } cases[] = {
      {"75", 75000},          {"75.5", 75500},      {"1:02.5", 62500},    {"00:01.5", 1500},
      {"1:02:03.25", 3723250}, {"0:0:0", 0},         {"1:75", -1},         {"1:60:00", -1},
      {"-3", -1},             {"", -1},             {"1:", -1},           {":5", -1},
      {"a", -1},              {"1:2:3:4", -1},      {"1..5", -1},         {"1e3", -1},
  };
  // A field after a colon must stay below 60, so "1:75" and "1:60:00" fail, while a lone seconds
  // value such as 75 may exceed it.
  for (const auto& c : cases) {
    int64_t ms = -1;
    // The return value must match whether the case expects success; ms is compared only when it
    // does.
    EXPECT_EQ(ParseClipTime(c.text, &ms), c.ms >= 0) << c.text;
    if (c.ms >= 0) EXPECT_EQ(ms, c.ms) << c.text;
  }
  // Minutes are padded to two digits and milliseconds to three. An hour field appears only at an
  // hour or more, and it is left unpadded, as "1:02:03.250" shows.
  EXPECT_EQ(ClipTimeText(62500), "01:02.500");
  EXPECT_EQ(ClipTimeText(3723250), "1:02:03.250");
  int64_t back = 0;
  // The text ClipTimeText writes must parse back to the same millisecond count.
  ASSERT_TRUE(ParseClipTime(ClipTimeText(3723250), &back));
  EXPECT_EQ(back, 3723250);
}
