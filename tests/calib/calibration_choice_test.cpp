// Which calibration a recording gets: files that describe no lens are
// passed over with a caution, and among those beside a recording the one
// for its picture size wins.

#include "calib/calibration_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"

using namespace calib;

namespace {

// Gives each test its own scratch folder under the program folder, emptied on creation and removed
// on destruction, so leftovers from an aborted run cannot change results.
class Folder {
 public:
  explicit Folder(const std::string& name) : path_(platform::ProgramFolder() + "choice_" + name + "/") {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next call reads it.
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  // Stores a calibration in its encoded form, as a real calibration file holds it.
  void WriteLens(const std::string& name, const CalibrationValues& values) const {
    const auto bytes = EncodeCalibration(values);
    Write(name, std::string(bytes.begin(), bytes.end()));
  }

 private:
  std::string path_;
};

CalibrationValues Lens(int width, int height) {
  // A plausible lens for the picture size: centre in the middle, circle radius half the shorter
  // side, e.g. 1920x1080 gives (960, 540) with radius 540.
  return MakeCalibration(200, width / 2.0, height / 2.0, std::min(width, height) / 2.0, width, height);
}

// Each case changes one value of a good lens and expects either no reason or one containing the
// given words; two cameras still describe a lens, while 0 and 3 do not.
TEST(CalibrationChoiceTest, ValuesThatDescribeNoLensAreNamed) {
  const struct {
    const char* what;
    void (*change)(CalibrationValues&);
    const char* problem;  // part of the reason; empty: a lens
  } cases[] = {
      {"a lens", [](CalibrationValues&) {}, ""},
      {"two cameras", [](CalibrationValues& v) { v.camera_count = 2; }, ""},
      {"no camera", [](CalibrationValues& v) { v.camera_count = 0; }, "camera count is 0"},
      {"three cameras", [](CalibrationValues& v) { v.camera_count = 3; }, "camera count is 3"},
      {"sees nothing", [](CalibrationValues& v) { v.max_angle = 0; }, "half field of view"},
      {"sees backwards", [](CalibrationValues& v) { v.max_angle = -1; }, "half field of view"},
      {"sees more than all", [](CalibrationValues& v) { v.max_angle = 3.2f; }, "half field of view"},
      {"not a number", [](CalibrationValues& v) { v.k2 = std::nanf(""); }, "not numbers"},
      {"no width", [](CalibrationValues& v) { v.width = 0; }, "picture size"},
      {"huge height", [](CalibrationValues& v) { v.height = 20000; }, "picture size"},
      {"a point lens", [](CalibrationValues& v) { v.k1 = v.k2 = v.k3 = 0; }, "circle has no size"},
  };
  for (const auto& c : cases) {
    CalibrationValues values = Lens(1920, 1080);
    c.change(values);
    const std::string problem = CalibrationProblem(values);
    // An empty expected text means the values must pass with an empty reason.
    if (*c.problem == '\0') EXPECT_EQ(problem, "") << c.what;
    else EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
  }
}

// Besides wrong contents, a correct file with one byte added, a missing file and a folder with a
// calibration name must each give a reason.
TEST(CalibrationChoiceTest, FilesThatAreNoCalibrationAreNamed) {
  Folder folder("files");
  const auto bytes = EncodeCalibration(Lens(1920, 1080));
  const std::string lens(bytes.begin(), bytes.end());
  folder.Write("good.inf", lens);
  folder.Write("empty.inf", "");
  folder.Write("autorun.inf", "[autorun]\nopen=setup.exe\nicon=setup.exe,0\n");
  folder.Write("long.inf", lens + "x");
  EXPECT_EQ(CalibrationFileProblem(folder.File("good.inf")), "");
  for (const char* name : {"empty.inf", "autorun.inf", "long.inf", "missing.inf"}) {
    EXPECT_NE(CalibrationFileProblem(folder.File(name)), "") << name;
  }
  std::filesystem::create_directories(folder.File("folder.inf"));
  EXPECT_NE(CalibrationFileProblem(folder.File("folder.inf")), "");
}

// An SD card's autorun.inf, an empty file and a lens that sees nothing sort
// before the real calibrations: they are passed over, each with a caution.
TEST(CalibrationChoiceTest, BesideTheRecordingTheUsableFileForItsSizeWins) {
  Folder folder("beside");
  const std::string clip = folder.File("clip.mp4");
  std::vector<std::string> cautions;
  // With nothing beside the recording, no file is chosen; the count of three cautions below also
  // shows this call added none.
  EXPECT_EQ(ChooseCalibrationBeside(clip, 1920, 1080, &cautions), "");
  folder.Write("autorun.inf", "[autorun]\nopen=setup.exe\n");
  folder.Write("empty.inf", "");
  CalibrationValues blind = Lens(2880, 2880);
  blind.max_angle = 0;
  folder.WriteLens("blind.inf", blind);
  // Each of the three unusable files adds one caution naming a path in this folder, and the empty
  // result leaves the choice to a later rule.
  EXPECT_EQ(ChooseCalibrationBeside(clip, 2880, 2880, &cautions), "") << "no usable file: the next rule decides";
  EXPECT_EQ(cautions.size(), 3u);
  for (const std::string& caution : cautions) EXPECT_NE(caution.find("skipping " + folder.File("")), std::string::npos);

  // Once usable files exist, the one for the picture size wins; for any other size, including 0x0,
  // the first usable one, lens_1920x1080.inf, is taken.
  folder.WriteLens("lens_1920x1080.inf", Lens(1920, 1080));
  folder.WriteLens("lens_2880x2880.inf", Lens(2880, 2880));
  const struct {
    int width, height;
    const char* chosen;
  } cases[] = {{2880, 2880, "lens_2880x2880.inf"},
               {1920, 1080, "lens_1920x1080.inf"},
               {640, 480, "lens_1920x1080.inf"},  // none for the size: the first usable
               {0, 0, "lens_1920x1080.inf"}};     // size not known yet
  for (const auto& c : cases) {
    // Passing no cautions list is allowed; unusable files are still passed over.
    EXPECT_EQ(ChooseCalibrationBeside(clip, c.width, c.height, nullptr), folder.File(c.chosen))
        << c.width << "x" << c.height;
  }
  // A bare name with no folder part gives an empty choice here.
  EXPECT_EQ(ChooseCalibrationBeside("a.ts", 1920, 1080, nullptr), "");
}

// The program folder's file is named after the picture width, 1920.inf for width 1920, and must
// decode to a lens; width 0 picks no file.
TEST(CalibrationChoiceTest, WidthFileOfTheProgramFolderMustDescribeALens) {
  Folder folder("width");
  std::vector<std::string> cautions;
  EXPECT_EQ(WidthCalibrationFile(folder.File(""), 1920, &cautions), "");
  EXPECT_TRUE(cautions.empty()) << "no file, nothing to say";
  folder.Write("1920.inf", "");
  EXPECT_EQ(WidthCalibrationFile(folder.File(""), 1920, &cautions), "");
  ASSERT_EQ(cautions.size(), 1u);
  // The caution names the full path of the rejected file.
  EXPECT_NE(cautions[0].find(folder.File("1920.inf")), std::string::npos) << cautions[0];
  folder.WriteLens("1920.inf", Lens(1920, 1080));
  EXPECT_EQ(WidthCalibrationFile(folder.File(""), 1920, nullptr), folder.File("1920.inf"));
  EXPECT_EQ(WidthCalibrationFile(folder.File(""), 0, nullptr), "");
}

}  // namespace
