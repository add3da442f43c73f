/*
 * Checks the process helpers against real processes: copies of a dummy program started with Spawn,
 * each of which adds a line to dummy.log in its own folder once it runs, so every test waits for
 * that line before looking for the process. FindProcessesOf must match by the executable's full
 * path, TerminateAndWait must end a process with SIGTERM or, when that is ignored, with SIGKILL,
 * and StartProgram must launch a program in a session of its own. Each test kills or reaps what it
 * started, so no child outlives it.
 */
#include "process_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace renovo_test {
namespace {

// A copy of the dummy program under a name no other process has.
std::string PlaceDummy(const ScratchFolder& scratch, const std::string& stem) {
  const std::string path = scratch.Path(stem + std::to_string(getpid()));
  CopyFile(UPDATER_DUMMY, path);
  return path;
}

bool DummyStarted(const ScratchFolder& scratch, size_t times) {
  const std::string log = ReadFile(scratch.Path("dummy.log"));
  // Counts newline-ended lines in the log, one per start, so a start counts only once its line is
  // complete.
  return static_cast<size_t>(std::count(log.begin(), log.end(), '\n')) >= times;
}

// Only the program of the given path counts: a program of the same name in
// another folder was once ended along with it.
TEST(ProcessControl, FindsProgramByItsPathOnlyAndEndsIt) {
  ScratchFolder scratch, elsewhere;
  const std::string program = PlaceDummy(scratch, "KgFind");
  const std::string sameName = elsewhere.Path(program.substr(program.rfind('/') + 1));
  CopyFile(UPDATER_DUMMY, sameName);
  const pid_t pid = Spawn({program});
  const pid_t other = Spawn({sameName});
  ASSERT_GT(pid, 0);
  ASSERT_GT(other, 0);
  ASSERT_TRUE(WaitUntil([&] { return DummyStarted(scratch, 1) && DummyStarted(elsewhere, 1); }, 20s));

  EXPECT_EQ(renovo::FindProcessesOf(program), std::vector<pid_t>{pid});
  // A spelling of the same path with extra separators and a dot segment still finds the program; a
  // name differing only in letter case does not.
  EXPECT_EQ(renovo::FindProcessesOf(scratch.Path("/./") + program.substr(program.rfind('/') + 1)),
            std::vector<pid_t>{pid});
  EXPECT_TRUE(renovo::FindProcessesOf(scratch.Path("kgfind" + std::to_string(getpid()))).empty());
  EXPECT_TRUE(renovo::FindProcessesOf("").empty());

  // Replaced while it runs (as an update replaces it): still the same program.
  CopyFile(UPDATER_DUMMY, program + ".new");
  ASSERT_EQ(rename((program + ".new").c_str(), program.c_str()), 0);
  EXPECT_EQ(renovo::FindProcessesOf(program), std::vector<pid_t>{pid});

  EXPECT_TRUE(renovo::TerminateAndWait(pid));
  EXPECT_FALSE(renovo::ProcessRunning(pid)) << "an ended child that was not reaped yet has ended";
  // WaitForExit reaps the ended child and hands back its status, which must show SIGTERM as the
  // cause.
  const std::optional<int> status = WaitForExit(pid, 5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
  EXPECT_TRUE(renovo::ProcessRunning(other)) << "the program of the same name elsewhere runs on";
  kill(other, SIGKILL);
  WaitForExit(other, 5s);
}

TEST(ProcessControl, ProgramIgnoringTerminationIsKilledAfterGrace) {
  const pid_t pid = Spawn({"sh", "-c", "trap '' TERM; exec sleep 60"});
  ASSERT_GT(pid, 0);
  // Waiting until the process is named sleep means the trap was set and exec has run, and sleep
  // inherits the ignored TERM; a signal sent earlier could end the shell before its trap existed.
  ASSERT_TRUE(WaitUntil([&] { return ReadFile("/proc/" + std::to_string(pid) + "/comm") == "sleep\n"; }, 20s));

  EXPECT_TRUE(renovo::TerminateAndWait(pid, std::chrono::milliseconds(200), std::chrono::seconds(20)));
  const std::optional<int> status = WaitForExit(pid, 5s);
  ASSERT_TRUE(status.has_value());
  // The ignored SIGTERM must have been followed by SIGKILL, so the status names SIGKILL.
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
}

TEST(ProcessControl, StartProgramStartsOnlyWhatExists) {
  ScratchFolder scratch;
  EXPECT_FALSE(renovo::StartProgram(scratch.Path("missing")));

  const std::string program = PlaceDummy(scratch, "KgStart");
  ASSERT_TRUE(renovo::StartProgram(program));
  ASSERT_TRUE(WaitUntil([&] { return DummyStarted(scratch, 1); }, 20s));
  const std::vector<pid_t> found = renovo::FindProcessesOf(program);
  ASSERT_EQ(found.size(), 1u);
  const pid_t pid = found.front();
  EXPECT_EQ(getsid(pid), pid) << "the started program leads a session of its own";
  kill(pid, SIGKILL);
  WaitForExit(pid, 5s);
}

}  // namespace
}  // namespace renovo_test
