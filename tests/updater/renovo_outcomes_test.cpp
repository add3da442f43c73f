// How an update run ends: the exit code of each outcome, the program left
// running until the update is ready, transfers that cannot hold the
// updater, one updater per folder, the weekly check that asks nothing, and
// an install interrupted part way.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "process_control.h"
#include "renovo_fixture.h"
#include "tree_move.h"

namespace renovo_test {
namespace {

// A transfer that stalls ends the update after the stall time; one that
// brings more than the manifest says is cut off and refused. The program
// was never closed: that happens only once every file is there.
TEST_F(RenovoEndToEnd, StalledOrOversizedFileEndsTheUpdateWithTheProgramRunning) {
  const struct {
    const char* how;
    const char* reason;
    int code;
  } cases[] = {{"stall", "the transfer stalled", 1}, {"endless", "larger than the 7 bytes expected", 3}};
  WriteVersionConfig("1.0.0", "stallSeconds = 1\n");
  const pid_t dummy = StartDummy();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Publish("2.0.0", NewRelease());
    Misbehave("data/deep/notes.txt", c.how);
    StartUpdater();
    ASSERT_TRUE(OutputShows(c.reason)) << UpdaterOutput();
    EXPECT_TRUE(renovo::ProcessRunning(dummy));
    EXPECT_TRUE(WaitUntil([&] { return !Exists(Program("download")); }, kLimit)) << "nothing fetched is left behind";
    CloseDialog();
    ExpectUpdaterEndsWithCode(c.code);
    EXPECT_EQ(ReadFile(Program("version.cfg")), VersionConfig("1.0.0", "stallSeconds = 1\n"));
    std::remove(Www("update/data/deep/notes.txt." + std::string(c.how)).c_str());
  }
  EXPECT_EQ(DummyStarts(), 1u);
}

// The version check waits for the server off the dialog's thread: the
// window is there and cancel ends the waiting transfer at once, with the
// program untouched and nothing left writing into the folder.
TEST_F(RenovoEndToEnd, CancelEndsAWaitingTransfer) {
  for (const char* stalled : {"manifest.txt", "data/readme.txt"}) {
    SCOPED_TRACE(stalled);
    Publish("2.0.0", NewRelease());
    Misbehave(stalled, "stall");
    const pid_t dummy = StartDummy();
    StartUpdater();
    ASSERT_TRUE(WaitUntil([&] { return Requested(stalled); }, kLimit)) << UpdaterOutput();
    EXPECT_EQ(CloseDialog(), "KgTest Update");
    ExpectUpdaterEndsWithCode(4);
    EXPECT_NE(UpdaterOutput().find("renovo_ex: the update was cancelled"), std::string::npos) << UpdaterOutput();
    EXPECT_TRUE(renovo::ProcessRunning(dummy));
    EXPECT_EQ(DummyStarts(), 1u) << "a program that was never closed is not started again";
    EXPECT_FALSE(Exists(Program("download")));
    std::remove(Www("update/" + std::string(stalled) + ".stall").c_str());
    kill(dummy, SIGKILL);
    WaitForExit(dummy, kLimit);
    std::remove(Program("dummy.log").c_str());
  }
}

// A second updater in the same folder finds the first and leaves it to
// finish, telling the user unless the schedule started it.
TEST_F(RenovoEndToEnd, SecondUpdaterInTheFolderLeaves) {
  Publish("2.0.0", NewRelease());
  Misbehave("manifest.txt", "stall");
  StartUpdater();
  const pid_t first = updater_;
  ASSERT_TRUE(WaitUntil([&] { return Requested("manifest.txt"); }, kLimit)) << UpdaterOutput();
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--scheduled"}}) {
    StartUpdater(arguments);
    ExpectEndsUnseenWithCode(5);
    EXPECT_NE(UpdaterOutput().find("another renovo_ex (process " + std::to_string(first) + ") is updating"),
              std::string::npos)
        << UpdaterOutput();
    EXPECT_EQ(UpdaterOutput().find("Another update") != std::string::npos, arguments.empty())
        << "the user's check says so in a message, the weekly one does not\n"
        << UpdaterOutput();
  }
  updater_ = first;
  CloseDialog();
  ExpectUpdaterEndsWithCode(4);
}

// The weekly check: no window and no question unless there is an update to
// install; without an update address it checks nothing and says so in the
// trace. The user's check shows why it could not check.
TEST_F(RenovoEndToEnd, ScheduledCheckAsksNothingUnlessThereIsAnUpdate) {
  Publish("2.0.0", NewRelease());
  const pid_t dummy = StartDummy();
  WriteFile(Program("version.cfg"), "swName = \"KgTest\"\nexecuteName = \"" + executeName_ +
                                         "\"\nswVersion = \"1.0.0\"\nupdateUrl = \"\"\n");
  StartUpdater({"--scheduled"});
  ExpectEndsUnseenWithCode(6);
  EXPECT_NE(UpdaterOutput().find("sets no update address"), std::string::npos) << UpdaterOutput();

  StartUpdater();
  ASSERT_TRUE(OutputShows("renovo_ex: version.cfg sets no update address")) << UpdaterOutput();
  CloseDialog();
  ExpectUpdaterEndsWithCode(6);

  WriteVersionConfig("1.0.0");
  StopServer();
  StartUpdater({"--scheduled"});
  ExpectEndsUnseenWithCode(1);
  EXPECT_NE(UpdaterOutput().find("curl: (7)"), std::string::npos) << UpdaterOutput();

  StartUpdater();
  ASSERT_TRUE(OutputShows("renovo_ex: cannot fetch")) << UpdaterOutput();
  EXPECT_TRUE(WindowShown()) << "the user's check shows why it failed";
  CloseDialog();
  ExpectUpdaterEndsWithCode(1);
  EXPECT_TRUE(renovo::ProcessRunning(dummy));

  StartServer();
  WriteVersionConfig("1.0.0");
  Publish("2.0.0", NewRelease());
  StartUpdater({"--scheduled"});
  ASSERT_TRUE(OutputShows("version 2.0.0 installed")) << UpdaterOutput();
  EXPECT_EQ(CloseDialog(), "KgTest Update") << "a newer version brings the window";
  ExpectUpdaterEndsWithCode(0);
  EXPECT_EQ(ReadFile(Program("data/readme.txt")), "readme 2");
  EXPECT_TRUE(WaitUntil([&] { return DummyStarts() == 2; }, kLimit)) << "the updated program starts";
}

// An updater ended while it replaced the files: the next start completes
// the install before anything else, and the program folder is whole.
TEST_F(RenovoEndToEnd, InstallInterruptedPartWayIsCompletedAtTheNextStart) {
  for (const auto& [path, content] : NewRelease()) WriteFile(Program("download/" + path), content);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    renovo::InstallDownloadedTree(Program(), Program("download"), 4, {}, [](const std::string& step) {
      if (step.starts_with("replaced ")) _exit(0);  // after the first file
    });
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(Exists(Program(renovo::kJournalName)));
  EXPECT_EQ(ReadFile(Program("version.cfg")), VersionConfig("1.0.0")) << "interrupted before version.cfg";

  Publish("2.0.0", NewRelease());
  StartUpdater({"--scheduled"});
  ExpectEndsUnseenWithCode(0);  // the completed install is the newest version
  EXPECT_NE(UpdaterOutput().find("interrupted install of 4 files was completed"), std::string::npos)
      << UpdaterOutput();
  for (const auto& [path, content] : NewRelease()) EXPECT_EQ(ReadFile(Program(path)), content) << path;
  EXPECT_FALSE(Exists(Program(renovo::kJournalName)));
  const pid_t dummy = StartDummy();
  EXPECT_TRUE(renovo::ProcessRunning(dummy)) << "the program starts";
}

}  // namespace
}  // namespace renovo_test
