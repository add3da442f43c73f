// renovo_ex from start to end: installs, what it refuses, and that it never
// writes outside its folder.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "process_control.h"
#include "renovo_fixture.h"

namespace renovo_test {
namespace {

// SetUp leaves version 1.0.0 installed, so publishing 2.0.0 makes the updater close the running
// dummy by a signal, install all four files and remove its download folder, yet restart nothing
// until its dialog is closed, which ends it with 0 and starts the program again.
TEST_F(RenovoEndToEnd, NewerVersionClosesProgramInstallsTreeAndCancelRestartsIt) {
  Publish("2.0.0", NewRelease());
  const pid_t dummy = StartDummy();
  StartUpdater();

  const std::optional<int> dummyStatus = WaitForExit(dummy, kLimit);
  ASSERT_TRUE(dummyStatus.has_value()) << "the running program was not closed\n" << UpdaterOutput();
  EXPECT_TRUE(WIFSIGNALED(*dummyStatus));
  ASSERT_TRUE(WaitUntil([&] { return UpdaterOutput().find("version 2.0.0 installed") != std::string::npos; }, kLimit))
      << UpdaterOutput();

  EXPECT_EQ(ReadFile(Program("data/readme.txt")), "readme 2");
  EXPECT_EQ(ReadFile(Program("data/deep/notes.txt")), "notes 2");
  EXPECT_EQ(ReadFile(Program("version.cfg")), VersionConfig("2.0.0"));
  // The release's program is the dummy itself, so its restart shows up in dummy.log.
  EXPECT_EQ(ReadFile(Program(executeName_)), ReadFile(UPDATER_DUMMY));
  EXPECT_TRUE(IsExecutable(Program(executeName_)));
  EXPECT_FALSE(Exists(Program("download")));
  EXPECT_EQ(DummyStarts(), 1u) << "nothing restarts before cancel";

  EXPECT_EQ(CloseDialog(), "KgTest Update");
  ExpectUpdaterEndsWithCode(0);
  // DummyStarts counts lines in dummy.log: 2 means one start by the test and one by the updater.
  EXPECT_TRUE(WaitUntil([&] { return DummyStarts() == 2; }, kLimit)) << "cancel did not restart the program";
}

// Nothing newer: the user's check shows it until closed, the weekly one
// ends by itself; both end with 0 and close nothing.
TEST_F(RenovoEndToEnd, NoNewerVersionClosesNothing) {
  Publish("1.0.0", NewRelease());
  const pid_t dummy = StartDummy();
  StartUpdater();
  ASSERT_TRUE(OutputShows("nothing newer than version 1.0.0")) << UpdaterOutput();
  EXPECT_EQ(CloseDialog(), "KgTest Update");
  ExpectUpdaterEndsWithCode(0);

  StartUpdater({"--scheduled"});
  ExpectEndsUnseenWithCode(0);
  EXPECT_TRUE(renovo::ProcessRunning(dummy));
  EXPECT_FALSE(Exists(Program("data/readme.txt")));
  // No scripted call may have reported a failure along the way.
  EXPECT_EQ(UpdaterOutput().find("pcall FAILED"), std::string::npos) << UpdaterOutput();
}

TEST_F(RenovoEndToEnd, BrokenScriptsCloseNothingAndFail) {
  // A version.cfg cut off mid-assignment, where the dialog falls back to the title Renovo, a
  // checker that does not parse and one that raises an error; each must end with 1.
  const struct {
    const char* file;
    const char* content;
    const char* title;
  } cases[] = {
      {"version.cfg", "swName = ", "Renovo"},
      {"checkver.ulf", "function CheckLastVersion( return '9' end", "KgTest Update"},
      {"checkver.ulf", "function CheckLastVersion() error('no server') end", "KgTest Update"},
  };
  Publish("2.0.0", NewRelease());
  const pid_t dummy = StartDummy();
  const std::string goodChecker = ReadFile(Program("checkver.ulf"));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.content);
    // Each case starts from a good config and checker, so only the file under test is broken.
    WriteVersionConfig("1.0.0");
    WriteFile(Program("checkver.ulf"), goodChecker);
    WriteFile(Program(c.file), c.content);
    StartUpdater();
    ASSERT_TRUE(OutputShows("renovo_ex: ")) << UpdaterOutput();  // the failure, before the dialog is closed
    EXPECT_EQ(CloseDialog(), c.title);
    ExpectUpdaterEndsWithCode(1);
    EXPECT_TRUE(renovo::ProcessRunning(dummy));
    EXPECT_FALSE(Exists(Program("data/readme.txt")));
  }
  // The dummy started once, before the loop, and was never closed or restarted.
  EXPECT_EQ(DummyStarts(), 1u);
}

TEST_F(RenovoEndToEnd, ManifestReachingOutsideIsRefused) {
  // The pid in the name keeps concurrent runs apart; the file must still not exist afterwards.
  const std::string absolute = "/tmp/renovo_escape_" + std::to_string(getpid()) + ".txt";
  for (const std::string& path : {std::string("../../escape.txt"), absolute}) {
    SCOPED_TRACE(path);
    WriteFile(Www("escape.txt"), "escaped");
    // The extra file line gives the escaping path a matching size and digest, so only the path can
    // make the manifest invalid.
    Publish("2.0.0", NewRelease(), FileLine(path, "escaped"));
    const pid_t dummy = StartDummy();
    StartUpdater();
    ASSERT_TRUE(OutputShows("renovo_ex: invalid manifest")) << UpdaterOutput();
    CloseDialog();
    ExpectUpdaterEndsWithCode(3);
    EXPECT_TRUE(renovo::ProcessRunning(dummy));
    EXPECT_FALSE(Exists(scratch_.Path("escape.txt")));
    EXPECT_FALSE(Exists(absolute));
    EXPECT_FALSE(Exists(Program("data/readme.txt")));
    // Each round needs a dummy of its own; this one is killed and reaped before the next starts.
    kill(dummy, SIGKILL);
    WaitForExit(dummy, kLimit);
  }
}

// A folder of the update that leads outside refuses the whole update,
// before the program is closed.
TEST_F(RenovoEndToEnd, LinksInTheProgramFolderLeadNothingOutside) {
  mkdir(scratch_.Path("outside/data").c_str(), 0755);
  mkdir(scratch_.Path("outside/dl").c_str(), 0755);
  WriteFile(scratch_.Path("outside/dl/kept.txt"), "kept");
  // data and download in the program folder become links to folders outside it.
  ASSERT_EQ(symlink(scratch_.Path("outside/data").c_str(), Program("data").c_str()), 0);
  ASSERT_EQ(symlink(scratch_.Path("outside/dl").c_str(), Program("download").c_str()), 0);
  const std::vector<std::string> outsideBefore = ListTree(scratch_.Path("outside"));
  Publish("2.0.0", NewRelease());
  const pid_t dummy = StartDummy();
  StartUpdater();

  ASSERT_TRUE(OutputShows("leads outside the program folder; nothing was installed")) << UpdaterOutput();
  // The outside tree must be unchanged, its file list and its content alike.
  EXPECT_EQ(ListTree(scratch_.Path("outside")), outsideBefore);
  EXPECT_EQ(ReadFile(scratch_.Path("outside/dl/kept.txt")), "kept");
  EXPECT_EQ(ReadFile(Program("version.cfg")), VersionConfig("1.0.0")) << "all files or none";
  EXPECT_TRUE(renovo::ProcessRunning(dummy));
  CloseDialog();
  ExpectUpdaterEndsWithCode(3);
}

TEST_F(RenovoEndToEnd, MissingPluginManagerShowsTheMessageAndFails) {
  for (const char* library : {"libplugmux.so", "liblingua_asc.so"}) {
    SCOPED_TRACE(library);
    // One library at a time is moved aside and put back, so each round misses only that one and
    // the next round finds it again.
    ASSERT_EQ(rename(Program(library).c_str(), Program(std::string(library) + ".away").c_str()), 0);
    StartUpdater();
    ExpectUpdaterEndsWithCode(1);
    // Either missing library gives the same message, naming lang.dll.
    EXPECT_NE(UpdaterOutput().find("Load Plugin lang.dll Error "), std::string::npos) << UpdaterOutput();
    ASSERT_EQ(rename(Program(std::string(library) + ".away").c_str(), Program(library).c_str()), 0);
  }
}

// A file that is not the one the manifest lists (another content of the
// same size, or a different size) is refused, nothing at all is installed,
// and the program, never closed, runs on.
TEST_F(RenovoEndToEnd, FileNotMatchingTheManifestIsRefusedAndTheProgramRunsOn) {
  // Both served contents differ from the listed "readme 2": the first has the same 8 bytes, so
  // only the digest catches it, and the second is longer.
  for (const std::string& served : {std::string("readme X"), std::string("readme 2 and more")}) {
    SCOPED_TRACE(served);
    Publish("2.0.0", NewRelease());
    WriteFile(Www("update/data/readme.txt"), served);
    const pid_t dummy = StartDummy();
    StartUpdater();
    ASSERT_TRUE(OutputShows(served.size() == 8 ? "SHA-256" : "larger than the 8 bytes expected")) << UpdaterOutput();
    EXPECT_EQ(ReadFile(Program("version.cfg")), VersionConfig("1.0.0"));
    EXPECT_FALSE(Exists(Program("data")));
    // Polled rather than checked once, so cleanup still under way after the message has time to
    // finish.
    EXPECT_TRUE(WaitUntil([&] { return !Exists(Program("download")); }, kLimit)) << "nothing fetched is left behind";
    CloseDialog();
    ExpectUpdaterEndsWithCode(3);
    EXPECT_TRUE(renovo::ProcessRunning(dummy)) << "the program was closed for an update that was not installed";
    kill(dummy, SIGKILL);
    WaitForExit(dummy, kLimit);
  }
}

TEST_F(RenovoEndToEnd, UpdatesOverHttps) {
  // Restarting the server on HTTPS changes the scheme and port, so version.cfg is written again to
  // point at it; the four files are those of NewRelease.
  StopServer();
  StartServer(/*https=*/true);
  WriteVersionConfig("1.0.0");
  Publish("2.0.0", NewRelease());
  StartDummy();
  StartUpdater();
  ASSERT_TRUE(OutputShows("version 2.0.0 installed, 4 files")) << UpdaterOutput();
  EXPECT_EQ(ReadFile(Program("data/deep/notes.txt")), "notes 2");
  CloseDialog();
  ExpectUpdaterEndsWithCode(0);
}

// No update ever runs from a command line: the program takes no arguments
// but the schedule's.
TEST_F(RenovoEndToEnd, ArgumentsPrintUsageInsteadOfUpdating) {
  Publish("2.0.0", NewRelease());
  const pid_t dummy = StartDummy();
  const struct {
    std::vector<std::string> arguments;
    int code;
  } cases[] = {{{"--help"}, 0}, {{"--version"}, 0}, {{"--bogus"}, 2}, {{"update"}, 2}, {{"--scheduled", "x"}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    StartUpdater(c.arguments);
    ExpectUpdaterEndsWithCode(c.code);
    EXPECT_NE(UpdaterOutput().find("usage: renovo_ex"), std::string::npos) << UpdaterOutput();
  }
  // None of these runs may close the program or fetch anything.
  EXPECT_TRUE(renovo::ProcessRunning(dummy));
  EXPECT_FALSE(Exists(Program("download")));
  EXPECT_FALSE(Exists(Program("data")));
}

}  // namespace
}  // namespace renovo_test
