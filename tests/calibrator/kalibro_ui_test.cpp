// kalibro run as a user runs it: a copy of its program folder in a scratch
// folder, a generated recording, real pointer and keyboard input through
// xdotool, and the saved calibration file played by the engine.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "calib/calibration_file.h"
#include "calib/frame_capture.h"
#include "calibration_steps.h"
#include "kalibro_layout.h"
#include "platform/file_io.h"
#include "samplegen/geometry.h"
#include "test_pictures.h"

namespace kalibro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kScreenshots = std::string(KESTRA_BIN_DIR) + "/../screenshots/";
// The program and everything it loads from its folder.
constexpr const char* kProgramFiles[] = {"kalibro",          "libkestra_platform.so", "libkestra_platform_ui.so",
                                         "libkestra_dui.so", "liblingua.so",          "Kalibro.osd"};

std::string ReadText(const std::string& path) {
  std::string text;
  platform::ReadFileBytes(path, &text);
  return text;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

void Xdotool(const std::string& arguments) { std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()); }

// One run of kalibro from its own program folder.
class KalibroRun {
 public:
  explicit KalibroRun(const std::string& folder, bool withLanguagePlugin = true) : folder_(folder) {
    fs::remove_all(folder_);
    fs::create_directories(folder_ + "/program");
    for (const char* file : kProgramFiles) {
      if (!withLanguagePlugin && std::string(file) == "liblingua.so") continue;
      fs::copy_file(std::string(KESTRA_BIN_DIR) + "/" + file, Program(file));
    }
  }
  ~KalibroRun() {
    if (pid_ > 0 && !ExitStatus(0ms)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t Pid() const { return pid_; }
  std::string Program(const std::string& file) const { return folder_ + "/program/" + file; }
  std::string Path(const std::string& file) const { return folder_ + "/" + file; }

  // English texts whatever the machine's locale, unless told otherwise.
  void Start(const std::vector<std::string>& arguments, const char* language = "en",
             const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    pid_ = fork();
    if (pid_ != 0) return;
    setenv("LANGUAGE", language, 1);
    setenv("KESTRA_MESSAGEBOX", "stderr", 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    freopen(Path("stdout.txt").c_str(), "w", stdout);
    freopen(Path("stderr.txt").c_str(), "w", stderr);
    std::vector<std::string> argv = {Program("kalibro")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
  }

  std::string Errors() const { return ReadText(Path("stderr.txt")); }
  std::string Output() const { return ReadText(Path("stdout.txt")); }

  std::optional<int> ExitStatus(std::chrono::milliseconds limit) {
    std::optional<int> result;
    WaitUntil(
        [&] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) == pid_) result = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
          return result.has_value();
        },
        limit);
    if (result) pid_ = -1;
    return result;
  }

  // The dialog's window and its client origin on the screen.
  bool FindWindow() {
    const bool found = WaitUntil([&] {
      std::istringstream ids(
          Capture("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " --name '^Kalibro$' 2>/dev/null"));
      return static_cast<bool>(ids >> window_);
    });
    if (!found) return false;
    std::istringstream geometry(Capture("xdotool getwindowgeometry --shell " + window_));
    for (std::string line; std::getline(geometry, line);) {
      if (line.rfind("X=", 0) == 0) origin_.x = std::stoi(line.substr(2));
      if (line.rfind("Y=", 0) == 0) origin_.y = std::stoi(line.substr(2));
    }
    return true;
  }

  platform::POINT Origin() const { return origin_; }
  platform::POINT Screen(platform::POINT client) const { return {origin_.x + client.x, origin_.y + client.y}; }
  void MoveTo(platform::POINT client) {
    const platform::POINT p = Screen(client);
    Xdotool("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y));
    std::this_thread::sleep_for(100ms);
  }
  void Click(platform::POINT client) {
    MoveTo(client);
    Xdotool("click 1");
    std::this_thread::sleep_for(150ms);
  }
  // Presses at `from`, moves by (dx, dy) in steps and, unless told to hold,
  // releases there.
  void Drag(platform::POINT from, int dx, int dy, const std::function<void()>& whileHeld = {}) {
    MoveTo(from);
    Xdotool("mousedown 1");
    std::this_thread::sleep_for(100ms);
    for (int step = 1; step <= 4; ++step) MoveTo({from.x + dx * step / 4, from.y + dy * step / 4});
    std::this_thread::sleep_for(150ms);
    if (whileHeld) whileHeld();
    Xdotool("mouseup 1");
    std::this_thread::sleep_for(150ms);
  }
  bool Screenshot(const std::string& name) {
    fs::create_directories(kScreenshots);
    std::this_thread::sleep_for(300ms);
    return std::system(("import -window " + window_ + " '" + kScreenshots + name + "' 2>/dev/null").c_str()) == 0;
  }

  // The circle of the last info text ("Centre: (x, y)   Radius: r").
  std::optional<LensCircle> InfoCircle() const {
    const std::string errors = Errors();
    const size_t at = errors.rfind("DebugTrace: info: Centre: (");
    LensCircle c;
    if (at == std::string::npos ||
        std::sscanf(errors.c_str() + at, "DebugTrace: info: Centre: (%f, %f)   Radius: %f", &c.cx, &c.cy, &c.r) != 3) {
      return std::nullopt;
    }
    return c;
  }
  // The next info text that shows a circle: the no-frame text may be shown
  // again (a late first paint on a busy machine) before the circle comes.
  std::optional<LensCircle> NextInfoCircle(size_t* seen) {
    std::optional<LensCircle> circle;
    WaitUntil([&] { return InfoCount() > *seen && (circle = InfoCircle()).has_value(); }, 20s);
    *seen = InfoCount();
    return circle;
  }
  size_t InfoCount() const {
    size_t count = 0;
    const std::string errors = Errors();
    for (size_t at = errors.find("DebugTrace: info:"); at != std::string::npos;
         at = errors.find("DebugTrace: info:", at + 1))
      ++count;
    return count;
  }

 private:
  std::string folder_;
  pid_t pid_ = -1;
  std::string window_;
  platform::POINT origin_;
};

std::string CopyOfSample(const std::string& folder, const std::string& name) {
  fs::create_directories(folder);
  const std::string path = folder + "/" + name;
  fs::copy_file(calibtest::SamplePath(name), path, fs::copy_options::overwrite_existing);
  return path;
}

// Answers the open save dialog from the keyboard: Return takes the name
// and folder it proposes.
bool AnswerSaveDialog() {
  std::string dialog;
  const bool shown = WaitUntil([&] {
    std::istringstream ids(Capture("xdotool search --onlyvisible --name '^Save$' 2>/dev/null"));
    return static_cast<bool>(ids >> dialog);
  });
  if (!shown) return false;
  std::this_thread::sleep_for(500ms);
  Xdotool("windowfocus --sync " + dialog);
  Xdotool("key Return");
  return true;
}

// The whole job: open a recording, fit the circle, save, play.
TEST(KalibroUiTest, CalibratesARecordingWithTheMouseAndSavesAFileTheEngineUses) {
  KalibroRun run(calibtest::ScratchPath("ui_main"));
  const std::string recording = CopyOfSample(run.Path("media"), "front_1080p30_short.mp4");
  run.Start({recording, run.Path("media/given.inf")});
  ASSERT_TRUE(run.FindWindow()) << run.Errors();
  size_t seen = 0;
  ASSERT_TRUE(WaitUntil([&] { return run.InfoCircle().has_value(); })) << run.Errors();
  seen = run.InfoCount();

  // The circle where the generator drew the lens.
  const samplegen::FisheyeLens lens = samplegen::StandardLens(1920, 1080);
  const LensCircle found = *run.InfoCircle();
  EXPECT_NEAR(found.cx, lens.cx(), 0.01 * 1920);
  EXPECT_NEAR(found.cy, lens.cy(), 0.01 * 1920);
  EXPECT_NEAR(found.r, lens.radius(), 0.015 * lens.radius());
  EXPECT_TRUE(run.Screenshot("kalibro_frame.png"));

  // Opened at start: the display scale of a frame given on the command line;
  // the lens reaches past the top and bottom, so the picture sits lower.
  const float ratio = StartRatio(1920, 1080);
  const platform::POINT origin = PictureOrigin(found, ratio, 1920, 1080, kFrameArea);
  EXPECT_GT(origin.y, kTitleHeight);
  platform::RECT box = TrackerBoxFor(found, ratio, origin);
  const platform::POINT right{box.right, (box.top + box.bottom) / 2};
  run.Drag(right, 40, 0, [&] { EXPECT_TRUE(run.Screenshot("kalibro_dragging.png")); });
  std::optional<LensCircle> grown = run.NextInfoCircle(&seen);
  ASSERT_TRUE(grown.has_value()) << run.Errors();
  EXPECT_NEAR(grown->r - found.r, 40 * ratio, 1.5 * ratio);
  EXPECT_NEAR(grown->cx, found.cx, 1.5 * ratio);
  // The released box is traced; its right edge is where the pointer let go.
  EXPECT_NE(run.Errors().find(", " + std::to_string(box.right + 40) + ", "), std::string::npos) << run.Errors();

  // The centre follows the pointer; the radius stays.
  box = TrackerBoxFor(*grown, ratio, origin);
  run.Drag({(box.left + box.right) / 2, (box.top + box.bottom) / 2}, -30, 20);
  std::optional<LensCircle> moved = run.NextInfoCircle(&seen);
  ASSERT_TRUE(moved.has_value());
  EXPECT_NEAR(moved->cx - grown->cx, -30 * ratio, 1.5 * ratio);
  EXPECT_NEAR(moved->cy - grown->cy, 20 * ratio, 1.5 * ratio);
  EXPECT_NEAR(moved->r, grown->r, 1.5 * ratio);

  // btnAuto brings the detected circle back as it was detected.
  run.Click(PanelButtonCentre(kAutoButton));
  std::optional<LensCircle> restored = run.NextInfoCircle(&seen);
  ASSERT_TRUE(restored.has_value());
  EXPECT_NEAR(restored->cx, found.cx, 0.01);
  EXPECT_NEAR(restored->cy, found.cy, 0.01);
  EXPECT_NEAR(restored->r, found.r, 0.01);

  // An edited circle and a typed field of view, saved through the dialog
  // answered from the keyboard: it opens in the recording's folder with
  // the name "zentra.inf".
  box = TrackerBoxFor(*restored, ratio, origin);
  run.Drag({box.left, (box.top + box.bottom) / 2}, -12, 0);
  const std::optional<LensCircle> edited = run.NextInfoCircle(&seen);
  ASSERT_TRUE(edited.has_value());
  run.Click(FovEditCentre());
  Xdotool("key End BackSpace BackSpace BackSpace");
  Xdotool("type --delay 60 190");
  run.Click(PanelButtonCentre(kSaveButton));
  ASSERT_TRUE(AnswerSaveDialog());
  const std::string saved = run.Path("media/zentra.inf");
  ASSERT_TRUE(WaitUntil([&] { return run.Output().find("saved " + saved) != std::string::npos; }, 30s))
      << run.Output() << run.Errors();
  EXPECT_NE(run.Errors().find("MessageBox: Kalibro:  Save Sucess. "), std::string::npos);

  calib::CalibrationValues values;
  std::string error;
  ASSERT_TRUE(calib::ReadCalibrationValues(saved, &values, &error)) << error;
  EXPECT_FLOAT_EQ(values.centres[0][0], edited->cx);
  EXPECT_FLOAT_EQ(values.centres[0][1], edited->cy);
  EXPECT_NEAR(calib::kLensScale * values.k1 * values.max_angle, edited->r, 0.01);
  EXPECT_NEAR(values.max_angle, 95.0 * 3.141592653589793 / 180, 1e-6);
  EXPECT_EQ(values.width, 1920);
  EXPECT_EQ(values.height, 1080);

  // Saving again over the same file asks first; the answer replaces it.
  run.Click(FovEditCentre());
  Xdotool("key End BackSpace BackSpace BackSpace");
  Xdotool("type --delay 60 180");
  run.Click(PanelButtonCentre(kSaveButton));
  ASSERT_TRUE(AnswerSaveDialog());
  // The question is a window of its own, beside the dialog and the chooser.
  std::string prompt;
  ASSERT_TRUE(WaitUntil([&] {
    std::istringstream ids(Capture("xdotool search --onlyvisible --pid " + std::to_string(run.Pid()) + " 2>/dev/null"));
    for (std::string id; ids >> id;) {
      const std::string name = Capture("xdotool getwindowname " + id + " 2>/dev/null");
      if (!name.empty() && name != "Kalibro\n" && name != "Save\n") prompt = id;
    }
    return !prompt.empty();
  }, 20s)) << Capture("xdotool search --onlyvisible --name '' getwindowname %@ 2>&1");
  std::this_thread::sleep_for(500ms);
  Xdotool("windowfocus --sync " + prompt);
  Xdotool("key Return");
  ASSERT_TRUE(WaitUntil([&] { return run.Output().find("saved", run.Output().find("saved") + 1) != std::string::npos; },
                        20s))
      << run.Output() << run.Errors();
  ASSERT_TRUE(calib::ReadCalibrationValues(saved, &values, &error)) << error;
  EXPECT_NEAR(values.max_angle, 90.0 * 3.141592653589793 / 180, 1e-6);

  // The title window's close button ends the program.
  run.Click({kDialogWidth - 16, kTitleHeight / 2});
  EXPECT_EQ(run.ExitStatus(30s), std::optional<int>(0));

  // The engine plays the recording unwarped with the saved file.
  const std::string shot = kScreenshots + "kalibro_saved_lens_played.png";
  fs::remove(shot);
  // The longer recording of the same camera: the picture must still play
  // when the screenshot is taken on a busy machine.
  const std::string longer = calibtest::SamplePath("front_1080p30.mp4");
  const std::string command = "'" KESTRA_BIN_DIR "/domeview-play' --calibration '" + saved +
                              "' --arrangement four --after 3 --screenshot '" + shot + "' '" + longer +
                              "' >/dev/null 2>&1";
  const int played = std::system(command.c_str());
  EXPECT_EQ(played, 0);
  // Views of the scene, not a black window: the four views look level, and
  // a lens saved with a field of view of 180 degrees sees down to the
  // horizon, so the upper half of each view shows the scene.
  const cv::Mat views = cv::imread(shot, cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(views.empty());
  for (const cv::Rect quarter : {cv::Rect(0, 0, views.cols / 2, views.rows / 4),
                                 cv::Rect(views.cols / 2, 0, views.cols / 2, views.rows / 4),
                                 cv::Rect(0, views.rows / 2, views.cols / 2, views.rows / 4),
                                 cv::Rect(views.cols / 2, views.rows / 2, views.cols / 2, views.rows / 4)}) {
    EXPECT_GT(cv::countNonZero(views(quarter) > 40), quarter.area() * 9 / 10) << quarter;
  }
}

TEST(KalibroUiTest, APictureOpensWithoutASnapshotAndMissingTextsFallBackToTheSkin) {
  KalibroRun run(calibtest::ScratchPath("ui_picture"), /*withLanguagePlugin=*/false);
  const std::string picture = run.Path("lens.jpg");
  ASSERT_TRUE(cv::imwrite(picture, calibtest::RenderFrame(samplegen::FisheyeLens(640, 480, 400, 200), 1280, 960)));
  run.Start({picture, ""});
  ASSERT_TRUE(run.FindWindow()) << run.Errors();
  // No language plug-in: a window all the same, with the built-in info format.
  ASSERT_TRUE(WaitUntil([&] { return run.Errors().find("DebugTrace: info: x = ") != std::string::npos; }))
      << run.Errors();
  EXPECT_NE(run.Errors().find("the skin's texts are shown"), std::string::npos);
  EXPECT_FALSE(fs::exists(run.Program(calib::kSnapshotFileName)));
  EXPECT_TRUE(run.Screenshot("kalibro_without_language_plugin.png"));
  // The title strip is the caption: dragging it moves the dialog.
  const platform::POINT before = run.Origin();
  run.Drag({300, kTitleHeight / 2}, 60, 40);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(run.FindWindow());
  EXPECT_NEAR(run.Origin().x - before.x, 60, 6);
  EXPECT_NEAR(run.Origin().y - before.y, 40, 6);
  run.Click(PanelButtonCentre(kExitButton));
  EXPECT_EQ(run.ExitStatus(30s), std::optional<int>(0));
}

// A cropped lens made by FFmpeg, independently of our own generator: its
// v360 filter turns a test picture into a 200-degree fisheye circle, which
// is placed into the frame so that it reaches past the frame's edges.
struct CroppedLens {
  int width, height;
  int cx, cy, r;
};

bool MakeCroppedLensPicture(const CroppedLens& lens, const std::string& path) {
  const std::string diameter = std::to_string(2 * lens.r);
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=2048x1024 -f lavfi -i color=black:size=" +
      std::to_string(lens.width) + "x" + std::to_string(lens.height) +
      " -frames:v 1 -q:v 2 -filter_complex \"[0]v360=input=e:output=fisheye:h_fov=200:v_fov=200:w=" + diameter +
      ":h=" + diameter +
      ",format=yuva444p,geq=lum='p(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='255*lte(hypot(X+0.5-W/2,Y+0.5-H/2),W/2)'[lens];"
      "[1][lens]overlay=x=" + std::to_string(lens.cx - lens.r) + ":y=" + std::to_string(lens.cy - lens.r) +
      "\" '" + path + "' 2>&1";
  return std::system(command.c_str()) == 0 && fs::exists(path);
}

void ExpectOnTheLens(const LensCircle& circle, const CroppedLens& lens) {
  EXPECT_NEAR(circle.cx, lens.cx, 0.01 * lens.width);
  EXPECT_NEAR(circle.cy, lens.cy, 0.01 * lens.width);
  EXPECT_NEAR(circle.r, lens.r, 0.015 * lens.r);
}

// A lens taller than the frame keeps its circle as detected, whether the
// file comes from the command line or from btnSelFile: the handles lie
// outside the picture, are drawn there and can be dragged there, and Auto
// Detect brings the detected circle back unchanged.
TEST(KalibroUiTest, CroppedLensesKeepTheirCircleAndAutoDetectRestoresIt) {
  const struct {
    const char* name;
    CroppedLens lens;
    bool chosenWithTheButton;
  } cases[] = {
      {"centred_1080p", {1920, 1080, 960, 540, 640}, false},
      {"off_centre_1080p", {1920, 1080, 1000, 560, 600}, true},
      {"centred_720p", {1280, 720, 640, 360, 420}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KalibroRun run(calibtest::ScratchPath(std::string("ui_cropped_") + c.name));
    const std::string picture = run.Path(std::string(c.name) + ".jpg");
    ASSERT_TRUE(MakeCroppedLensPicture(c.lens, picture));
    size_t seen = 0;
    if (c.chosenWithTheButton) {
      run.Start({}, "en", {{"KESTRA_FILEDIALOG", picture}});
      ASSERT_TRUE(run.FindWindow()) << run.Errors();
      ASSERT_TRUE(WaitUntil([&] { return run.InfoCount() > 0; }));
      seen = run.InfoCount();
      run.Click(PanelButtonCentre(kSelectButton));
    } else {
      run.Start({picture, ""});
      ASSERT_TRUE(run.FindWindow()) << run.Errors();
    }
    const std::optional<LensCircle> found = run.NextInfoCircle(&seen);
    ASSERT_TRUE(found.has_value()) << run.Errors();
    ExpectOnTheLens(*found, c.lens);

    // The top handle lies above the picture, in the frame area: drawn there
    // and dragged from there, it makes the circle larger.
    const int width = c.lens.width, height = c.lens.height;
    const float ratio = c.chosenWithTheButton ? ChosenFileRatio(width, height) : StartRatio(width, height);
    const platform::POINT origin = PictureOrigin(*found, ratio, width, height, kFrameArea);
    const platform::RECT box = TrackerBoxFor(*found, ratio, origin);
    ASSERT_LT(box.top, origin.y) << "the handle lies outside the picture";
    ASSERT_GT(box.top, kTitleHeight + 10) << "and below the title strip";
    EXPECT_TRUE(run.Screenshot(std::string("kalibro_cropped_") + c.name + ".png"));
    run.Drag({(box.left + box.right) / 2, box.top}, 0, -15);
    const std::optional<LensCircle> grown = run.NextInfoCircle(&seen);
    ASSERT_TRUE(grown.has_value()) << run.Errors();
    EXPECT_NEAR(grown->r - found->r, 15 * ratio, 1.5 * ratio);

    run.Click(PanelButtonCentre(kAutoButton));
    const std::optional<LensCircle> restored = run.NextInfoCircle(&seen);
    ASSERT_TRUE(restored.has_value()) << run.Errors();
    EXPECT_NEAR(restored->cx, found->cx, 0.01);
    EXPECT_NEAR(restored->cy, found->cy, 0.01);
    EXPECT_NEAR(restored->r, found->r, 0.01);
    ExpectOnTheLens(*restored, c.lens);
    run.Click(PanelButtonCentre(kExitButton));
    EXPECT_EQ(run.ExitStatus(30s), std::optional<int>(0));
  }
}

TEST(KalibroUiTest, ChineseTextsComeFromTheLanguageFile) {
  KalibroRun run(calibtest::ScratchPath("ui_chinese"));
  const std::string picture = run.Path("lens.jpg");
  ASSERT_TRUE(cv::imwrite(picture, calibtest::RenderFrame(samplegen::StandardLens(1920, 1080), 1920, 1080)));
  for (const char* language : {"zh_CN", "zh_TW"}) {
    SCOPED_TRACE(language);
    run.Start({picture, ""}, language);
    ASSERT_TRUE(run.FindWindow()) << run.Errors();
    const std::string centre = std::string(language) == "zh_CN" ? "圆心：(" : "圓心：(";
    EXPECT_TRUE(WaitUntil([&] { return run.Errors().find("DebugTrace: info: " + centre) != std::string::npos; }))
        << run.Errors();
    EXPECT_TRUE(run.Screenshot(std::string("kalibro_") + language + ".png"));
    run.Click(PanelButtonCentre(kExitButton));
    EXPECT_EQ(run.ExitStatus(30s), std::optional<int>(0));
  }
}

TEST(KalibroUiTest, AFileWithoutAFrameShowsNoneAndSavingWithoutACircleWritesNothing) {
  KalibroRun run(calibtest::ScratchPath("ui_no_frame"));
  // A frame left over from an earlier file must not be calibrated instead.
  ASSERT_TRUE(cv::imwrite(run.Program(calib::kSnapshotFileName),
                          calibtest::RenderFrame(samplegen::StandardLens(640, 640), 640, 640)));
  const std::string broken = run.Path("broken.mp4");
  std::ofstream(broken) << std::string(8192, '\x47');
  run.Start({broken, run.Path("given.inf")});
  ASSERT_TRUE(run.FindWindow()) << run.Errors();
  ASSERT_TRUE(WaitUntil([&] {
    return run.Errors().find("av open input file failed!") != std::string::npos ||
           run.Errors().find("find video stream failed!") != std::string::npos;
  })) << run.Errors();
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(run.InfoCircle().has_value()) << run.Errors();
  EXPECT_TRUE(run.Screenshot("kalibro_no_frame.png"));

  run.Click(PanelButtonCentre(kSaveButton));
  ASSERT_TRUE(WaitUntil([&] {
    return run.Errors().find("MessageBox: Kalibro: No lens circle has been found yet.") != std::string::npos;
  })) << run.Errors();
  EXPECT_FALSE(fs::exists(run.Path("zentra.inf")));
  EXPECT_FALSE(fs::exists(run.Path("given.inf")));
  EXPECT_EQ(run.Output().find("saved"), std::string::npos);
  EXPECT_FALSE(run.ExitStatus(0ms).has_value());  // still running, no crash
}

}  // namespace
}  // namespace kalibro
