#include "calibration_steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include "calib/frame_capture.h"
#include "command_line.h"
#include "language.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "samplegen/geometry.h"
#include "test_pictures.h"
#include "waiting_pipe.h"

namespace kalibro {
namespace {

namespace fs = std::filesystem;

// The picture stays at the frame area's corner unless the lens reaches past
// it; then it moves so that the circle and its handles have room.
TEST(CircleArithmeticTest, ACroppedLensMovesThePictureToMakeRoomForItsCircle) {
  const platform::RECT area{0, 34, 800, 634};
  struct Case {
    const char* name;
    LensCircle circle;
    int width, height;
    float ratio;
    platform::POINT origin;
  };
  const Case cases[] = {
      {"inside the picture: the designed corner", {960, 540, 500}, 1920, 1080, 2.4f, {0, 34}},
      {"past the top and bottom: centred in the area's height", {960, 540, 640}, 1920, 1080, 2.4f, {0, 34 + 75}},
      {"the same at the chosen file's scale", {960, 540, 640}, 1920, 1080, 3.2f, {0, 34 + 131}},
      {"off centre: its centre as near the middle as the area allows", {1010, 580, 600}, 1920, 1080, 2.4f,
       {0, 34 + 58}},
      {"past the left of a narrow picture, and its top", {500, 540, 700}, 1440, 1080, 2.4f, {192, 34 + 75}},
      {"no room to spare: the corner", {1920, 1440, 1500}, 3840, 2880, 4.8f, {0, 34}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::POINT origin = PictureOrigin(c.circle, c.ratio, c.width, c.height, area);
    EXPECT_EQ(origin.x, c.origin.x);
    EXPECT_EQ(origin.y, c.origin.y);
  }
}

TEST(CircleArithmeticTest, RatiosBoxesAndReleaseFollowTheDisplayScale) {
  EXPECT_FLOAT_EQ(StartRatio(1920, 1080), 2.4f);
  EXPECT_FLOAT_EQ(ChosenFileRatio(1920, 1080), 3.2f);
  EXPECT_FLOAT_EQ(StartRatio(2880, 2880), 4.8f);
  EXPECT_FLOAT_EQ(ChosenFileRatio(640, 640), 640 / 600.0f);

  const LensCircle circle{960, 540, 640};
  const platform::RECT box = TrackerBoxFor(circle, 2.4f, {0, 34});
  EXPECT_EQ(box, (platform::RECT{133, -7, 666, 525}));  // below the 34-pixel title strip
  // The picture moved down by 75 pixels for the circle's sake: the box too.
  EXPECT_EQ(TrackerBoxFor(circle, 2.4f, {0, 109}), (platform::RECT{133, 67, 666, 600}));
  // Released unchanged, the box gives the circle back to within a pixel of
  // the display scale (the box is in whole screen pixels).
  for (const platform::POINT origin : {platform::POINT{0, 34}, platform::POINT{40, 109}}) {
    const LensCircle back = CircleFromBox(TrackerBoxFor(circle, 2.4f, origin), 2.4f, origin);
    EXPECT_NEAR(back.cx, 960, 2.4);
    EXPECT_NEAR(back.cy, 540, 2.4);
    EXPECT_NEAR(back.r, 640, 2.4);
  }
  // Integer halves as designed: (right - left) div 2, (right + left) div 2.
  const LensCircle exact = CircleFromBox({100, 134, 301, 335}, 2.0f, {0, 34});
  EXPECT_FLOAT_EQ(exact.r, 200);
  EXPECT_FLOAT_EQ(exact.cx, 400);
  EXPECT_FLOAT_EQ(exact.cy, 400);
}

TEST(InfoTextTest, FillsOnlyFormatsOfThreeFloats) {
  const LensCircle circle{960.25f, 540.5f, 640.75f};
  const std::u16string fallback = u"x=%.1f y=%.1f r=%.1f";
  EXPECT_EQ(FormatInfoText(u"Centre: (%.1f, %.1f)   Radius: %.1f", fallback, circle),
            u"Centre: (960.2, 540.5)   Radius: 640.8");
  EXPECT_EQ(FormatInfoText(u"圆心：(%.1f, %.1f) 半径：%.1f 100%%", fallback, circle),
            u"圆心：(960.2, 540.5) 半径：640.8 100%");
  // A language file is data: anything printf would read differently is
  // refused and the built-in format is used.
  for (const char16_t* unsafe : {u"%s %s %s", u"%.1f %.1f", u"%.1f %.1f %.1f %.1f", u"%.1f %.1f %n", u"%d %d %d",
                                 u"%*f %f %f", u"%.1f %.1f %.1Lf", u"%.1f %.1f %"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(unsafe));
    EXPECT_EQ(FormatInfoText(unsafe, fallback, circle), u"x=960.2 y=540.5 r=640.8");
  }
  EXPECT_TRUE(IsThreeFloatFormat("%lf %e %-8.3G"));
}

TEST(InfoTextTest, FieldOfViewMustBeALensAngle) {
  float fov = 0;
  EXPECT_TRUE(ParseFov(u"190", &fov));
  EXPECT_FLOAT_EQ(fov, 190);
  EXPECT_TRUE(ParseFov(u"185.5 ", &fov));
  EXPECT_FLOAT_EQ(fov, 185.5f);
  for (const char16_t* bad : {u"", u"abc", u"0", u"-200", u"361", u"200x", u"nan", u"inf"}) {
    EXPECT_FALSE(ParseFov(bad, &fov)) << platform::Utf16ToUtf8(bad);
  }
}

TEST(CommandLineTest, TheFirstFileOpensTheSecondIsKept) {
  const char* two[] = {"kalibro", "/media/a b.mp4", "/media/a b.inf"};
  CommandLine line = ParseCommandLine(3, two);
  EXPECT_TRUE(line.openAtStart);
  EXPECT_EQ(line.mediaPath, "/media/a b.mp4");
  EXPECT_EQ(line.secondArgument, "/media/a b.inf");

  const char* emptyFirst[] = {"kalibro", "", "/x/default.inf"};  // the player with nothing opened
  EXPECT_FALSE(ParseCommandLine(3, emptyFirst).openAtStart);
  // "Open with" passes one file, or all the chosen ones.
  const char* one[] = {"kalibro", "/media/ü a.mp4"};
  line = ParseCommandLine(2, one);
  EXPECT_TRUE(line.openAtStart);
  EXPECT_EQ(line.mediaPath, "/media/ü a.mp4");
  EXPECT_EQ(line.secondArgument, "");
  const char* three[] = {"kalibro", "a", "b", "c"};
  EXPECT_EQ(ParseCommandLine(4, three).mediaPath, "a");
  const char* none[] = {"kalibro"};
  EXPECT_FALSE(ParseCommandLine(1, none).openAtStart);
  const char* dashed[] = {"kalibro", "--", "-odd name.mp4"};
  EXPECT_EQ(ParseCommandLine(3, dashed).mediaPath, "-odd name.mp4");
  const char* unknown[] = {"kalibro", "--bogus", "a.mp4"};
  line = ParseCommandLine(3, unknown);
  EXPECT_EQ(line.action, CommandLine::Action::kError);
  EXPECT_EQ(line.error, "unknown option --bogus");
  const char* help[] = {"kalibro", "--help"};
  EXPECT_EQ(ParseCommandLine(2, help).action, CommandLine::Action::kHelp);
  const char* version[] = {"kalibro", "--version"};
  EXPECT_EQ(ParseCommandLine(2, version).action, CommandLine::Action::kVersion);
}

// The shipped "Kalibro.osd" through the shipped plug-in, in each language.
TEST(KalibroTextsTest, TextsComeFromTheLanguageFileInEachLanguage) {
  struct Case {
    const char* locale;
    const char16_t* title;
    const char16_t* info;
    const char16_t* close;
  };
  const Case cases[] = {
      {"en_GB.UTF-8", u"Kalibro - Lens Calibration", u"Centre: (1.0, 2.0)   Radius: 3.0", u"Close"},
      {"zh_CN.UTF-8", u"Kalibro 镜头标定", u"圆心：(1.0, 2.0)   半径：3.0", u"关闭"},
      {"zh_TW.UTF-8", u"Kalibro 鏡頭校正", u"圓心：(1.0, 2.0)   半徑：3.0", u"關閉"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    setenv("LANGUAGE", c.locale, 1);
    KalibroTexts texts;
    ASSERT_TRUE(texts.Load(KESTRA_BIN_DIR));
    EXPECT_EQ(texts.Text(kTextTitle, u"-"), c.title);
    EXPECT_EQ(FormatInfoText(texts.Text(kTextInfoFormat, u""), u"", {1, 2, 3}), c.info);
    EXPECT_EQ(texts.Text(kTextClose, u"-"), c.close);
    for (int number = 0; number <= kTextFileLabel; ++number) EXPECT_NE(texts.Text(number, u""), u"") << number;
    EXPECT_EQ(texts.Text(kTextFileLabel + 1, u"skin"), u"skin");
  }
  unsetenv("LANGUAGE");
}

TEST(KalibroTextsTest, WithoutThePluginTheSkinTextsStand) {
  KalibroTexts texts;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(texts.Load("/nonexistent/folder"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("the skin's texts are shown"), std::string::npos);
  EXPECT_EQ(texts.Text(kTextSave, u"保存标定"), u"保存标定");
}

// Opening files: pictures directly, recordings through the snapshot.
class LoadFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = calibtest::ScratchPath("load_frame/");
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    snapshot_ = folder_ + calib::kSnapshotFileName;
  }
  std::string folder_, snapshot_;
};

TEST_F(LoadFrameTest, APictureOpensWithoutWritingTheSnapshot) {
  const samplegen::FisheyeLens lens(640, 480, 400, 200);
  const std::string picture = folder_ + "Lens.JPG";  // the check ignores case
  ASSERT_TRUE(cv::imwrite(picture, calibtest::RenderFrame(lens, 1280, 960)));
  const cv::Mat frame = LoadFrame(picture, snapshot_);
  ASSERT_FALSE(frame.empty());
  EXPECT_EQ(frame.size(), cv::Size(1280, 960));
  EXPECT_FALSE(fs::exists(snapshot_));
  const LensCircle circle = DetectLensCircle(frame);
  EXPECT_NEAR(circle.cx, 640, 6.4);
  EXPECT_NEAR(circle.cy, 480, 6.4);
  EXPECT_NEAR(circle.r, 400, 6);
}

TEST_F(LoadFrameTest, ARecordingGivesItsFirstPictureThroughTheSnapshot) {
  const cv::Mat frame = LoadFrame(calibtest::SamplePath("front_1080p30_short.mp4"), snapshot_);
  ASSERT_FALSE(frame.empty());
  EXPECT_EQ(frame.size(), cv::Size(1920, 1080));
  EXPECT_TRUE(fs::exists(snapshot_));
  const LensCircle circle = DetectLensCircle(frame);
  const samplegen::FisheyeLens lens = samplegen::StandardLens(1920, 1080);
  EXPECT_NEAR(circle.cx, lens.cx(), 0.01 * 1920);
  EXPECT_NEAR(circle.r, lens.radius(), 0.015 * lens.radius());
}

TEST_F(LoadFrameTest, NoDecodablePictureGivesNoFrameNeverAnOldSnapshot) {
  // A snapshot left by an earlier file must not pass for this one's frame.
  ASSERT_TRUE(cv::imwrite(snapshot_, calibtest::RenderFrame(samplegen::StandardLens(640, 640), 640, 640)));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(LoadFrame(calibtest::UndecodableRecording(), snapshot_).empty());
  EXPECT_FALSE(fs::exists(snapshot_));
  const std::string garbage = folder_ + "garbage.mp4";
  std::ofstream(garbage) << std::string(4096, 'x');
  EXPECT_TRUE(LoadFrame(garbage, snapshot_).empty());
  EXPECT_TRUE(LoadFrame(folder_ + "missing.jpg", snapshot_).empty());
  const std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("av open input file failed!"), std::string::npos) << trace;
  // No circle in no frame: the preset radius stays.
  EXPECT_EQ(DetectLensCircle(cv::Mat()).r, 921.0f);
}

// A named pipe called like a picture or a recording is refused before it
// is read: reading it waited for a writer for good, the tool frozen at its
// start-up with the pipe on its command line.
TEST_F(LoadFrameTest, APipeIsRefusedWithoutWaitingForAWriter) {
  for (const char* name : {"pipe.mp4", "pipe.jpg"}) {
    SCOPED_TRACE(name);
    testsupport::WaitingPipe fifo(folder_ + name, std::chrono::seconds(5));
    ASSERT_TRUE(fifo.made());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(LoadFrame(fifo.path(), snapshot_).empty());
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fifo.SomethingWaited()) << "the reading waited for a writer of the pipe";
    EXPECT_NE(trace.find("is not a regular file but a named pipe"), std::string::npos) << trace;
  }
}

}  // namespace
}  // namespace kalibro
