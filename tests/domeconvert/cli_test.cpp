// The command line: options, arrangements, output names, and a batch in
// which one input is broken.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <samplegen/recording.h>

#include <filesystem>
#include <fstream>

#include "cli_options.h"
#include "convert_test_support.h"

using namespace domeconvert_cli;
namespace fs = std::filesystem;

namespace {

// Takes the arguments by value and prepends a program name, so the list acts as argv without its
// first entry; the copies must live until ParseOptions returns, because argv holds pointers into
// them through data().
bool Parse(std::vector<std::string> args, Options* options, std::string* error) {
  args.insert(args.begin(), "domeconvert");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

// Gives one of each option, in both the separate form and the "=" form (--size=640x384), with the
// inputs last. The times show how they parse: "1:02.5" is 1 minute, 2 seconds and 500 ms, and
// "1:01:15" comes back as 61 minutes and 15 seconds, so hours fold into minutes.
TEST(CommandLine, ParsesEveryOption) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"--output", "/out/", "--size=640x384", "--arrangement", "four", "--mode", "5", "--face", "down",
                     "--angles", "1,2,3;4,5,6;7,8,9;10,11,12", "--zoom", "1.5", "--calibration", "l.inf", "--from",
                     "1:02.5", "--to", "1:01:15", "--bitrate", "4000", "--preset", "fast", "--jobs", "3", "--overwrite",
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
  // The four semicolon-separated triples become four angle sets, so the last value of the fourth
  // set is 12.
  ASSERT_EQ(o.angles.size(), 4u);
  EXPECT_FLOAT_EQ(o.angles[3][2], 12);
  EXPECT_FLOAT_EQ(o.zoom, 1.5f);
  EXPECT_EQ(o.calibration, "l.inf");
  EXPECT_EQ(o.from.minutes, 1);
  EXPECT_EQ(o.from.seconds, 2);
  EXPECT_EQ(o.from.milliseconds, 500);
  EXPECT_EQ(o.to.minutes, 61);
  EXPECT_EQ(o.to.seconds, 15);
  EXPECT_EQ(o.bitrate, 4000);
  EXPECT_EQ(o.preset, "fast");
  EXPECT_EQ(o.jobs, 3);
  EXPECT_TRUE(o.overwrite);
}

// Each argument list must make ParseOptions fail and leave a non-empty error; the comment beside
// each entry says why it is refused.
TEST(CommandLine, RefusesBadOptions) {
  const std::vector<std::vector<std::string>> bad = {
      {},                                  // no input
      {"--size", "641x480", "a.mp4"},      // odd
      {"--size", "big", "a.mp4"},          //
      {"--arrangement", "six", "a.mp4"},   //
      {"--mode", "7", "a.mp4"},            //
      {"--angles", "1,2,3,4", "a.mp4"},    // four angles
      {"--from", "-3", "a.mp4"},           //
      {"--from", "1:75", "a.mp4"},         // seconds past a minute
      {"--from", "10", "--to", "0:05", "a.mp4"},  // ends before it starts
      {"--bitrate", "0", "a.mp4"},         //
      {"--colour", "red", "a.mp4"},        // unknown
      {"a.mp4", "--to"},                   // no value
  };
  for (const auto& args : bad) {
    Options o;
    std::string error;
    // PrintToString puts the failing argument list into the failure message, since the loop alone
    // does not show which case broke.
    EXPECT_FALSE(Parse(args, &o, &error)) << testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
  // An unknown option is named as such, also as the last argument.
  Options o;
  std::string error;
  // With "--colour" as the last argument it could be mistaken for an option missing its value; the
  // exact message pins that it is reported as unknown.
  EXPECT_FALSE(Parse({"a.mp4", "--colour"}, &o, &error));
  EXPECT_EQ(error, "unknown option --colour");
  // --version needs no input.
  EXPECT_TRUE(Parse({"--version"}, &o, &error)) << error;
  EXPECT_TRUE(o.version);
}

// Each case gives the number of views, plus the mode and rectangle of the last view and the pitch
// of the first. The single view's rectangle shows a 1280x768 output. For "two", the second view
// {320,384,640,384} is centred in the lower half (320+640+320 = 1280, 384+384 = 768), and "four"
// ends in the lower right quarter. For "cylinder", 1280/pi is about 407 high, centred at
// (768-407)/2, which is about 180.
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
  // Four views need four angle sets, so giving only two must make ArrangeViews fail.
  Options o;
  o.arrangement = "four";
  o.angles = {{1, 2, 3}, {4, 5, 6}};
  std::vector<View> views;
  std::string error;
  EXPECT_FALSE(ArrangeViews(o, &views, &error)) << "two angle sets for four views";
}

// With no output set, the result goes beside the input. The extension, even an upper-case one, is
// replaced by "_out.mp4", and a name without an extension just gets "_out.mp4" appended.
TEST(CommandLine, OutputNames) {
  Options o;
  EXPECT_EQ(OutputPathFor(o, "/rec/A001.MP4"), "/rec/A001_out.mp4");
  EXPECT_EQ(OutputPathFor(o, "/rec/clip"), "/rec/clip_out.mp4");
  // A trailing slash makes the output a folder that takes the input's base name, while any other
  // value is used as the full file name.
  o.output = "/elsewhere/";
  EXPECT_EQ(OutputPathFor(o, "/rec/A001.MP4"), "/elsewhere/A001_out.mp4");
  o.output = "/elsewhere/name.mp4";
  EXPECT_EQ(OutputPathFor(o, "/rec/A001.MP4"), "/elsewhere/name.mp4");
}

// Inputs of one name going to one folder would overwrite each other's
// output: the later ones are numbered, and the user is told.
TEST(CommandLine, SameNameInputsGetDistinctOutputs) {
  // Traced: the first clip keeps clip_out.mp4 and /b/clip.mp4 gets _2. /c/clip.ts shares the stem
  // despite its other extension and gets _3. other.mp4 is untouched, and the repeated /a/clip.mp4
  // gets _4, so three inputs are renamed.
  Options o;
  o.output = "/out/";
  o.inputs = {"/a/clip.mp4", "/b/clip.mp4", "/c/clip.ts", "/a/other.mp4", "/a/clip.mp4"};
  std::vector<std::string> renamed;
  EXPECT_EQ(OutputPathsFor(o, &renamed),
            (std::vector<std::string>{"/out/clip_out.mp4", "/out/clip_out_2.mp4", "/out/clip_out_3.mp4",
                                      "/out/other_out.mp4", "/out/clip_out_4.mp4"}));
  ASSERT_EQ(renamed.size(), 3u);
  // Each notice names the renamed input, the earlier input that claimed the same output, that
  // output, and the numbered path used instead.
  EXPECT_EQ(renamed[0], "/b/clip.mp4: /a/clip.mp4 also writes /out/clip_out.mp4: writing /out/clip_out_2.mp4");
  // Beside each input, names never meet.
  o.output.clear();
  renamed.clear();
  EXPECT_EQ(OutputPathsFor(o, &renamed)[1], "/b/clip_out.mp4");
  EXPECT_EQ(renamed.size(), 1u) << "only the input given twice";
}

// std::system runs the command through the shell; the exit code is returned, or -1 when the shell
// did not exit normally, for example when it was killed by a signal.
int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The middle input is plain text. The converter must go on past it, write outputs for the two good
// inputs and none for the broken one, exit with 1, and name the broken file in the log.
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

// Declared ahead because the next test uses it before its definition further down.
std::string CommandOutput(const std::string& command);

// Both inputs are called clip.mp4 and go to one folder, so the second must be written as
// clip_out_2.mp4, with a "writing ..." notice in the log, and both files must exist afterwards.
TEST(CommandLine, SameNameInputsOfOneRunAreBothKept) {
  const std::string folder = converttest::ScratchPath("same_name/");
  fs::remove_all(folder);
  for (const char* sub : {"a", "b", "out"}) fs::create_directories(folder + sub);
  const std::string source = converttest::Recording("batch_source.mp4", 640, 480, 1.0);
  fs::copy_file(source, folder + "a/clip.mp4");
  fs::copy_file(source, folder + "b/clip.mp4");
  const std::string log = CommandOutput(std::string(KESTRA_BIN_DIR) + "/domeconvert --overwrite --size 320x192 "
                                        "--calibration '" + converttest::LensFile(640, 480) + "' --output '" + folder +
                                        "out/' '" + folder + "a/clip.mp4' '" + folder + "b/clip.mp4' 2>&1");
  EXPECT_NE(log.find("writing " + folder + "out/clip_out_2.mp4"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(folder + "out/clip_out.mp4"));
  EXPECT_TRUE(fs::exists(folder + "out/clip_out_2.mp4"));
}

// Reads the command's standard output through popen in 4096-byte chunks until fread returns 0.
// Standard error is included only when the command redirects it with 2>&1, and an empty string
// comes back if popen fails.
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

// Piped output must show no percentage, only a final "converted" line. Under a terminal the
// progress bar must show a percentage, frames per second and time left.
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
  // script's -q keeps it quiet, -f flushes as it goes, -e passes on the child's status and -c
  // names the command. The typescript goes to /dev/null, while the terminal output reaches the
  // pipe.
  const std::string shown = CommandOutput("script -qfec \"" + convert + "\" /dev/null");
  for (const char* part : {"%", "fps", "left", "converted"}) EXPECT_NE(shown.find(part), std::string::npos) << shown;
}

// An interrupt, a termination or a closed terminal ends a run without
// leaving its unfinished file.
TEST(CommandLine, InterruptedConversionLeavesNoFile) {
  const std::string folder = converttest::ScratchPath("interrupted/");
  // An 8-second 1280x960 source keeps the converter busy when the signal arrives after 1.5
  // seconds.
  const std::string source = converttest::Recording("long.mp4", 1280, 960, 8.0);
  ASSERT_FALSE(source.empty());
  for (const char* signal_name : {"INT", "TERM", "HUP"}) {
    SCOPED_TRACE(signal_name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string output = folder + "out.mp4";
    // --preserve-status makes timeout return the converter's own status, so the exit 1 checked
    // below comes from the converter handling the signal rather than from timeout.
    const int status = RunCommand("timeout --preserve-status -s " + std::string(signal_name) + " 1.5 " +
                                  std::string(KESTRA_BIN_DIR) + "/domeconvert --calibration '" +
                                  converttest::LensFile(1280, 960) + "' --output '" + output + "' '" + source +
                                  "' > /dev/null 2>&1");
    EXPECT_EQ(status, 1);
    // The folder must be empty, so not even a partial file may remain under another name.
    EXPECT_TRUE(fs::is_empty(folder)) << "an unfinished file was left behind";
  }
}

// The unfinished file of a killed converter is removed by the next run
// into its folder; files of a running converter, and others that only look
// alike, are not.
TEST(CommandLine, NextRunClearsTheUnfinishedFilesOfKilledRuns) {
  const std::string folder = converttest::ScratchPath("stale/");
  fs::remove_all(folder);
  fs::create_directories(folder);
  // The child exits at once and is reaped, which gives a process number belonging to no running
  // process for the stale file's name.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  // Partial files are named output + ".part-" + process number + "-" + counter. The dead process's
  // file must be removed, the one naming this live test process kept, and "notes.part-x-1", whose
  // process field is not a number, kept too.
  const std::string stale = folder + "old_out.mp4.part-" + std::to_string(gone) + "-3";
  const std::string running = folder + "live_out.mp4.part-" + std::to_string(getpid()) + "-0";
  const std::string alike = folder + "notes.part-x-1";
  for (const std::string& path : {stale, running, alike}) std::ofstream(path) << "part";
  const std::string source = converttest::Recording("batch_source.mp4", 640, 480, 1.0);
  EXPECT_EQ(RunCommand(std::string(KESTRA_BIN_DIR) + "/domeconvert --size 320x192 --calibration '" +
                       converttest::LensFile(640, 480) + "' --output '" + folder + "' '" + source +
                       "' > /dev/null 2>&1"),
            0);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(alike));
  EXPECT_TRUE(fs::exists(folder + "batch_source_out.mp4"));
}

// A pipe or a device node at the output is never replaced, with or
// without --overwrite (the finished file is renamed over the output).
TEST(CommandLine, OutputThatIsNotARegularFileIsNeverReplaced) {
  const std::string folder = converttest::ScratchPath("special/");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string pipe = folder + "pipe.mp4", device = folder + "null.mp4";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  // Device nodes need root; as another user only the pipe is tried.
  const bool root = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  const std::string source = converttest::Recording("batch_source.mp4", 640, 480, 1.0);
  for (const std::string& output : root ? std::vector<std::string>{pipe, device} : std::vector<std::string>{pipe}) {
    for (const char* overwrite : {"", "--overwrite "}) {
      SCOPED_TRACE(output + " " + overwrite);
      // The appended "echo exit $?" puts the converter's exit status into the captured text, so
      // the message and the status are checked from one string.
      const std::string log = CommandOutput(std::string(KESTRA_BIN_DIR) + "/domeconvert " + overwrite +
                                            "--size 320x192 --calibration '" + converttest::LensFile(640, 480) +
                                            "' --output '" + output + "' '" + source + "' 2>&1; echo exit $?");
      EXPECT_NE(log.find("is not a regular file"), std::string::npos) << log;
      EXPECT_NE(log.find("exit 1"), std::string::npos) << log;
    }
  }
  // Afterwards the pipe and the device must still be there with their original type, showing that
  // no finished file was renamed over them.
  struct stat info {};
  EXPECT_TRUE(stat(pipe.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
  if (root) EXPECT_TRUE(stat(device.c_str(), &info) == 0 && S_ISCHR(info.st_mode));
  fs::remove_all(folder);
}

// The calibration as the player chooses it: one beside the recording for
// its picture size (files that are no calibration passed over), else one
// prepared from its first picture; a rear camera's flat recording is copied
// flat. Each says what it did.
TEST(CommandLine, ChoosesTheCalibrationAsThePlayerDoes) {
  const std::string folder = converttest::ScratchPath("choice/");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string big = converttest::Recording("choice_big.mp4", 1280, 960, 0.5);
  fs::copy_file(big, folder + "clip.mp4");
  // An .inf file that is no calibration must be skipped with a caution.
  std::ofstream(folder + "autorun.inf") << "[autorun]\nopen=setup.exe\n";
  // The command ends inside an opening quote, so each use appends a path and its closing quote. No
  // --calibration is given, which leaves the converter to choose one.
  const std::string convert = std::string(KESTRA_BIN_DIR) + "/domeconvert --overwrite --size 320x192 '";
  // Nothing usable beside it and no 1280.inf in the program folder.
  std::string log = CommandOutput(convert + folder + "clip.mp4' 2>&1; echo exit $?");
  EXPECT_NE(log.find("caution: skipping " + folder + "autorun.inf"), std::string::npos) << log;
  EXPECT_NE(log.find("prepared one from its first picture"), std::string::npos) << log;
  EXPECT_NE(log.find("exit 0"), std::string::npos) << log;
  // "a_" sorts first, but "b_" is the lens of this picture size.
  fs::copy_file(converttest::LensFile(640, 480), folder + "a_small.inf");
  fs::copy_file(converttest::LensFile(1280, 960), folder + "b_big.inf");
  log = CommandOutput(convert + folder + "clip.mp4' 2>&1; echo exit $?");
  EXPECT_NE(log.find("lens calibration " + folder + "b_big.inf"), std::string::npos) << log;
  EXPECT_NE(log.find("exit 0"), std::string::npos) << log;

  // A 15-frame 640x480 recording marked as from the rear camera must not be dewarped; it is copied
  // flat and only scaled to the requested 320x192.
  samplegen::RecordingSpec rear;
  rear.path = folder + "20240615_103000_B.mp4";
  rear.width = 640;
  rear.height = 480;
  rear.frames = 15;
  rear.rearCamera = true;
  std::string error;
  ASSERT_TRUE(samplegen::WriteRecording(rear, &error)) << error;
  log = CommandOutput(convert + rear.path + "' 2>&1; echo exit $?");
  EXPECT_NE(log.find("a rear camera's flat recording: copied flat, scaled to 320x192"), std::string::npos) << log;
  EXPECT_NE(log.find("exit 0"), std::string::npos) << log;
}

}  // namespace
