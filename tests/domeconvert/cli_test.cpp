// The command line: options, arrangements, output names, and a batch in
// which one input is broken.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "cli_options.h"
#include "convert_test_support.h"

using namespace domeconvert_cli;
namespace fs = std::filesystem;

namespace {

bool Parse(std::vector<std::string> args, Options* options, std::string* error) {
  args.insert(args.begin(), "domeconvert");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(CommandLine, ParsesEveryOption) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"--output", "/out/", "--size=640x384", "--arrangement", "four", "--mode", "5", "--face", "down",
                     "--angles", "1,2,3;4,5,6;7,8,9;10,11,12", "--zoom", "1.5", "--calibration", "l.inf", "--from",
                     "1:02.5", "--to", "75", "--bitrate", "4000", "--preset", "fast", "--jobs", "3", "--overwrite",
                     "a.mp4", "b.ts"},
                    &o, &error))
      << error;
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.mp4", "b.ts"}));
  EXPECT_EQ(o.output, "/out/");
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 384);
  EXPECT_EQ(o.arrangement, "four");
  EXPECT_EQ(o.mode, 5);
  EXPECT_EQ(o.face, "down");
  ASSERT_EQ(o.angles.size(), 4u);
  EXPECT_FLOAT_EQ(o.angles[3][2], 12);
  EXPECT_FLOAT_EQ(o.zoom, 1.5f);
  EXPECT_EQ(o.calibration, "l.inf");
  EXPECT_EQ(o.from.minutes, 1);
  EXPECT_EQ(o.from.seconds, 2);
  EXPECT_EQ(o.from.milliseconds, 500);
  EXPECT_EQ(o.to.minutes, 1);
  EXPECT_EQ(o.to.seconds, 15);
  EXPECT_EQ(o.bitrate, 4000);
  EXPECT_EQ(o.preset, "fast");
  EXPECT_EQ(o.jobs, 3);
  EXPECT_TRUE(o.overwrite);
}

TEST(CommandLine, RefusesBadOptions) {
  const std::vector<std::vector<std::string>> bad = {
      {},                                  // no input
      {"--size", "641x480", "a.mp4"},      // odd
      {"--size", "big", "a.mp4"},          //
      {"--arrangement", "six", "a.mp4"},   //
      {"--mode", "7", "a.mp4"},            //
      {"--angles", "1,2,3,4", "a.mp4"},    // four angles
      {"--from", "-3", "a.mp4"},           //
      {"--bitrate", "0", "a.mp4"},         //
      {"--colour", "red", "a.mp4"},        // unknown
      {"a.mp4", "--to"},                   // no value
  };
  for (const auto& args : bad) {
    Options o;
    std::string error;
    EXPECT_FALSE(Parse(args, &o, &error)) << testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
  // An unknown option is named as such, also as the last argument.
  Options o;
  std::string error;
  EXPECT_FALSE(Parse({"a.mp4", "--colour"}, &o, &error));
  EXPECT_EQ(error, "unknown option --colour");
  // --version needs no input.
  EXPECT_TRUE(Parse({"--version"}, &o, &error)) << error;
  EXPECT_TRUE(o.version);
}

TEST(CommandLine, ArrangementsAreThePlayersLayoutsOnTheOutput) {
  struct Case {
    const char* arrangement;
    int views;
    int mode;
    int last_rect[4];
    float first_pitch;
  } cases[] = {
      {"single", 1, 2, {0, 0, 1280, 768}, 70},
      {"two", 2, 2, {320, 384, 640, 384}, 42},
      {"four", 4, 2, {640, 384, 640, 384}, 25},
      {"cylinder", 1, 6, {0, 180, 1280, 407}, 0},  // pi : 1 inside 1280 x 768
      {"wide", 1, 5, {0, 0, 1280, 768}, 70},
  };
  for (const Case& c : cases) {
    Options o;
    o.arrangement = c.arrangement;
    std::vector<View> views;
    std::string error;
    ASSERT_TRUE(ArrangeViews(o, &views, &error)) << error;
    ASSERT_EQ(views.size(), size_t(c.views)) << c.arrangement;
    const View& last = views.back();
    EXPECT_EQ(last.mode, c.mode) << c.arrangement;
    EXPECT_EQ((std::vector<int>{last.x, last.y, last.width, last.height}),
              (std::vector<int>(c.last_rect, c.last_rect + 4)))
        << c.arrangement;
    EXPECT_FLOAT_EQ(views[0].angles[0], c.first_pitch) << c.arrangement;
  }
  // The cylinder of a sky-facing lens is rolled upright, as in the player.
  for (const auto& [face, roll] : {std::pair{"up", 180.0f}, std::pair{"down", 0.0f}}) {
    Options o;
    o.arrangement = "cylinder";
    o.face = face;
    std::vector<View> views;
    std::string error;
    ASSERT_TRUE(ArrangeViews(o, &views, &error)) << error;
    EXPECT_FLOAT_EQ(views[0].angles[2], roll) << face;
  }
  Options o;
  o.arrangement = "four";
  o.angles = {{1, 2, 3}, {4, 5, 6}};
  std::vector<View> views;
  std::string error;
  EXPECT_FALSE(ArrangeViews(o, &views, &error)) << "two angle sets for four views";
}

TEST(CommandLine, OutputNames) {
  Options o;
  EXPECT_EQ(OutputPathFor(o, "/rec/A001.MP4"), "/rec/A001_out.mp4");
  EXPECT_EQ(OutputPathFor(o, "/rec/clip"), "/rec/clip_out.mp4");
  o.output = "/elsewhere/";
  EXPECT_EQ(OutputPathFor(o, "/rec/A001.MP4"), "/elsewhere/A001_out.mp4");
  o.output = "/elsewhere/name.mp4";
  EXPECT_EQ(OutputPathFor(o, "/rec/A001.MP4"), "/elsewhere/name.mp4");
}

int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CommandLine, BatchConvertsTheGoodInputsAndFailsForTheBrokenOne) {
  const std::string folder = converttest::ScratchPath("batch/");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string good = converttest::Recording("batch_source.mp4", 640, 480, 1.0);
  ASSERT_FALSE(good.empty());
  fs::copy_file(good, folder + "one.mp4");
  fs::copy_file(good, folder + "three.mp4");
  std::ofstream(folder + "two.mp4") << "not a recording";
  // No display: the converter runs on servers.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KESTRA_BIN_DIR) +
                              "/domeconvert --size 320x192 --calibration '" +
                              converttest::LensFile(640, 480) + "' '" + folder + "one.mp4' '" + folder +
                              "two.mp4' '" + folder + "three.mp4' > '" + folder + "log.txt' 2>&1";
  EXPECT_EQ(RunCommand(command), 1);
  EXPECT_TRUE(fs::exists(folder + "one_out.mp4"));
  EXPECT_FALSE(fs::exists(folder + "two_out.mp4"));
  EXPECT_TRUE(fs::exists(folder + "three_out.mp4"));
  std::ifstream log(folder + "log.txt");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("two.mp4"), std::string::npos) << text;
  // An existing output is not replaced without --overwrite.
  EXPECT_EQ(RunCommand(std::string(KESTRA_BIN_DIR) + "/domeconvert --size 320x192 --calibration '" +
                converttest::LensFile(640, 480) + "' '" + folder + "one.mp4' > /dev/null 2>&1"),
            1);
}

std::string CommandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, read);
    pclose(pipe);
  }
  return text;
}

TEST(CommandLine, ProgressBarOnATerminalOneLinePerFileOtherwise) {
  const std::string source = converttest::Recording("batch_source.mp4", 640, 480, 1.0);
  const std::string output = converttest::ScratchPath("progress_out.mp4");
  const std::string convert = std::string(KESTRA_BIN_DIR) + "/domeconvert --overwrite --size 320x192 --calibration '" +
                              converttest::LensFile(640, 480) + "' --output '" + output + "' '" + source + "'";
  const std::string piped = CommandOutput(convert + " 2>&1");
  EXPECT_EQ(piped.find('%'), std::string::npos) << piped;
  EXPECT_NE(piped.find("converted"), std::string::npos) << piped;
  // script(1) gives the converter a terminal.
  if (RunCommand("command -v script > /dev/null") != 0) GTEST_SKIP() << "no script(1) to make a terminal";
  const std::string shown = CommandOutput("script -qfec \"" + convert + "\" /dev/null");
  for (const char* part : {"%", "fps", "left", "converted"}) EXPECT_NE(shown.find(part), std::string::npos) << shown;
}

TEST(CommandLine, InterruptedConversionLeavesNoFile) {
  const std::string folder = converttest::ScratchPath("interrupted/");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string source = converttest::Recording("long.mp4", 1280, 960, 8.0);
  ASSERT_FALSE(source.empty());
  const std::string output = folder + "out.mp4";
  const int status = RunCommand("timeout --preserve-status -s INT 1.5 " + std::string(KESTRA_BIN_DIR) +
                                "/domeconvert --calibration '" + converttest::LensFile(1280, 960) + "' --output '" +
                                output + "' '" + source + "' > /dev/null 2>&1");
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(fs::is_empty(folder)) << "an unfinished file was left behind";
}

}  // namespace
