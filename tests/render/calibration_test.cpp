// Reading the lens calibration into the mesh builder's values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "calib/calibration_file.h"
#include "mesh/lens_calibration.h"
#include "mesh/vertex_factory.h"
#include "platform/paths.h"
#include "render_fixture.h"

using namespace domeview;

namespace {

// Writes a 200-degree lens centred at 960,540 with radius 700 in a 1920x1080 picture. The file is
// read twice: once with tracing off, where nothing may be printed, and once with it on to capture
// the dump.
TEST(LensCalibrationTest, RoundTripOfA200DegreeLens) {
  const std::string path = render_test::TestFile("round_trip_1080.inf");
  ASSERT_EQ(calib::WriteCalibrationFile(path, 200, 960, 540, 700, 1920, 1080), 0);

  // Quiet unless the trace is asked for; with it, the file's dump.
  LensCalibration lens;
  // Cleared first so a KESTRA_TRACE set in the shell running the tests cannot make the first read
  // print.
  unsetenv("KESTRA_TRACE");
  testing::internal::CaptureStdout();
  ASSERT_EQ(ReadLensCalibration(path.c_str(), &lens), kCalibrationOk);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  setenv("KESTRA_TRACE", "1", 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(ReadLensCalibration(path.c_str(), &lens), kCalibrationOk);
  const std::string dump = testing::internal::GetCapturedStdout();
  unsetenv("KESTRA_TRACE");

  // 1.745329 is 100 degrees in radians, half the 200-degree field.
  EXPECT_NEAR(lens.max_angle, 1.745329, 1e-6);
  EXPECT_NEAR(lens.lens[0].k1, 0.572958, 1e-6);
  // The lens polynomial evaluated at max_angle gives back the radius written to the file, even
  // though the stored radius below is clamped.
  EXPECT_NEAR(LensRadius(lens.lens[0].k1, lens.lens[0].k2, lens.lens[0].k3, lens.max_angle), 700.0, 1e-3);
  // The circle is cut by the 1080-pixel height: 1080 / 2 - 1.
  EXPECT_FLOAT_EQ(lens.radius, 539.0f);
  EXPECT_EQ(lens.camera_count, 1);
  EXPECT_EQ(lens.image_width, 1920);
  EXPECT_EQ(lens.image_height, 1080);

  // The dump: the count, 95 values (the last one max_angle), three blank lines.
  EXPECT_EQ(dump.rfind("load_size=95;\n", 0), 0u) << dump.substr(0, 40);
  EXPECT_NE(dump.find("load_data[0]=1.000000;\n"), std::string::npos);
  EXPECT_NE(dump.find("load_data[94]=1.745329;\n\n\n\n"), std::string::npos);
  // The dump stops at index 94, with no 96th value.
  EXPECT_EQ(dump.find("load_data[95]"), std::string::npos);
}

// In every case the result is the smallest of the radius, half the width and half the height,
// minus one. For example, 1000x3000 gives 500 - 1 = 499, and 4000x4000 with radius 700 gives 699.
TEST(LensCalibrationTest, RadiusIsClampedToThePictureAroundItsMiddle) {
  const struct {
    int width, height;
    float radius, expected;
  } cases[] = {
      {4000, 4000, 700, 699},   // fits: only the rim pixel comes off
      {1920, 1080, 700, 539},   // cut by the height
      {1000, 3000, 700, 499},   // cut by the width
      {2880, 2880, 1400, 1399},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(ClampRadius(c.radius, c.width, c.height), c.expected) << c.width << "x" << c.height;
}

// The file's centre is 100,50, far from the picture middle. Only lens[0] is moved to 960,540;
// lens[1] and lens[7] keep the file's values.
TEST(LensCalibrationTest, MapsAroundThePictureMiddleWhateverCentreTheFileHolds) {
  const std::string path = render_test::TestFile("off_centre.inf");
  ASSERT_EQ(calib::WriteCalibrationFile(path, 200, 100, 50, 400, 1920, 1080), 0);
  LensCalibration lens;
  testing::internal::CaptureStdout();
  ASSERT_EQ(ReadLensCalibration(path.c_str(), &lens), kCalibrationOk);
  // The captured output is discarded; the capture only keeps the read quiet.
  testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(lens.lens[0].centre[0], 960.0f);
  EXPECT_FLOAT_EQ(lens.lens[0].centre[1], 540.0f);
  EXPECT_FLOAT_EQ(lens.lens[1].centre[0], 100.0f);
  EXPECT_FLOAT_EQ(lens.lens[7].centre[1], 50.0f);
}

// Counts 0 and 3 are both refused with kCalibrationBadCameraCount and exactly one error line on
// stdout.
TEST(LensCalibrationTest, RefusesACameraCountOtherThanOneOrTwo) {
  for (int count : {0, 3}) {
    calib::CalibrationValues values = calib::MakeCalibration(200, 960, 540, 640, 1920, 1080);
    values.camera_count = count;
    const std::string path = render_test::TestFile("cameras_" + std::to_string(count) + ".inf");
    ASSERT_EQ(calib::WriteCalibrationValues(path, values), 0);
    LensCalibration lens;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadLensCalibration(path.c_str(), &lens), kCalibrationBadCameraCount);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "error: invalid camera number!\n") << "count " << count;
  }
}

// Three ways to fail reading: a null path, a missing file and a file one byte shorter than
// kCalibrationFileSize.
TEST(LensCalibrationTest, UnreadableFilesFailWithAMessage) {
  const std::string shortPath = render_test::TestFile("short.inf");
  {
    const auto bytes = calib::EncodeCalibration(calib::MakeCalibration(200, 960, 540, 640, 1920, 1080));
    std::ofstream file(shortPath, std::ios::binary | std::ios::trunc);
    // Writes every byte of a full encoding except the last.
    file.write(reinterpret_cast<const char*>(bytes.data()), calib::kCalibrationFileSize - 1);
  }
  const std::string missing = render_test::TestFile("no_such_lens.inf");
  const struct {
    const char* path;
    std::string message;
  } cases[] = {
      {nullptr, "error: null calibration file!\n"},
      {missing.c_str(), "error: can not open calibration file " + missing + "!\n"},
      {shortPath.c_str(), "too short"},
  };
  // Tracing is on so the test can show that a failed read dumps nothing even when a dump is asked
  // for.
  setenv("KESTRA_TRACE", "1", 1);
  for (const auto& c : cases) {
    LensCalibration lens;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadLensCalibration(c.path, &lens), kCalibrationUnreadable);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // Nothing is dumped from a file that was not read whole, even when asked.
    EXPECT_EQ(out.find("load_size"), std::string::npos);
  }
  unsetenv("KESTRA_TRACE");
}

// Damaged files whose values are no lens: refused before a mesh is built
// from them (a max_angle of -1e8, found by fuzzing, took the sphere's
// arithmetic past every int).
TEST(LensCalibrationTest, ValuesThatAreNoLensAreRefused) {
  // Each case starts from a fresh good calibration and damages a single value, so any refusal
  // comes from that value alone.
  const auto good = [] { return calib::MakeCalibration(200, 960, 540, 640, 1920, 1080); };
  const struct {
    const char* name;
    void (*damage)(calib::CalibrationValues&);
  } cases[] = {
      {"nan_k1", [](calib::CalibrationValues& v) { v.k1 = std::nanf(""); }},
      {"infinite_rotation", [](calib::CalibrationValues& v) { v.rotations[0][4] = INFINITY; }},
      {"nan_centre", [](calib::CalibrationValues& v) { v.centres[3][1] = std::nanf(""); }},
      {"negative_angle", [](calib::CalibrationValues& v) { v.max_angle = -1.0e8f; }},
      {"angle_past_pi", [](calib::CalibrationValues& v) { v.max_angle = 4.0f; }},
      {"zero_angle", [](calib::CalibrationValues& v) { v.max_angle = 0; }},  // an all-black picture
      {"zero_lens", [](calib::CalibrationValues& v) { v.k1 = v.k2 = v.k3 = 0; }},
      {"huge_width", [](calib::CalibrationValues& v) { v.width = 1 << 20; }},
  };
  for (const auto& c : cases) {
    calib::CalibrationValues values = good();
    c.damage(values);
    const std::string path = render_test::TestFile(std::string(c.name) + ".inf");
    ASSERT_EQ(calib::WriteCalibrationValues(path, values), 0);
    VertexFactory factory;
    testing::internal::CaptureStdout();
    // A refused init must also leave build returning null, so no mesh is made from the damaged
    // values.
    EXPECT_EQ(factory.init(false, 0, path.c_str()), kCalibrationUnreadable) << c.name;
    EXPECT_EQ(factory.build(2, 0, 0), nullptr) << c.name;
    testing::internal::GetCapturedStdout();
  }
  VertexFactory factory;
  testing::internal::CaptureStdout();
  // The fuzz regression input is read straight from the source tree.
  EXPECT_EQ(factory.init(false, 0, KESTRA_SOURCE_DIR "/tests/fuzz/regressions/calibration_huge_max_angle.inf"),
            kCalibrationUnreadable);
  testing::internal::GetCapturedStdout();
}

// A lens of finite but absurd strength maps every point far outside the
// picture: the mesh is built, all black, without converting those points.
TEST(LensCalibrationTest, AbsurdLensStrengthGivesAnUnmappedSphere) {
  calib::CalibrationValues values = calib::MakeCalibration(200, 960, 540, 640, 1920, 1080);
  // Finite, so it passes the checks above, but large enough to send every point outside the
  // picture.
  values.k1 = 1.0e30f;
  const std::string path = render_test::TestFile("absurd_k1.inf");
  ASSERT_EQ(calib::WriteCalibrationValues(path, values), 0);
  VertexFactory factory;
  testing::internal::CaptureStdout();
  ASSERT_EQ(factory.init(false, 0, path.c_str()), kCalibrationOk);
  EXPECT_NE(factory.build(2, 0, 0), nullptr);
  testing::internal::GetCapturedStdout();
  // A lens end row of 0 means no sphere row is filled from the picture.
  EXPECT_EQ(factory.lens_end_row(), 0);
}

}  // namespace
