/*
 * Tests the Lua side of the updater. RunVersionConfig reads swName and executeName from
 * version.cfg, CheckLastVersion turns what checkver.ulf returns into text, and the update
 * functions are registered into a Lua state that has its libraries and are bound to an
 * UpdateSession. RecordingPort stands in for both the dialog and the program and logs each call in
 * order, so tests compare exact call sequences. The session's message lookup is a lambda that
 * renders message n as "<n>", so an expected status reads like "status <4>x". Each fixture test
 * writes its script into the scratch folder and runs it with a stop flag that another thread may
 * set.
 */
#include "script_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <future>
#include <lua.hpp>
#include <map>
#include <memory>

#include "test_support.h"
#include "update_session.h"

namespace renovo_test {
namespace {

// Each case checks the returned flag and both names; a failing case must also leave both names
// empty and produce an error that starts with "pcall FAILED " and ends with a status number, which
// differs for a syntax error, a runtime error and a missing file. The "no libraries" case expects
// print to be absent, so calling it fails at run time.
TEST(VersionConfig, RunsInABareStateAndReadsTheTwoNames) {
  const struct {
    const char* what;
    const char* content;  // null: no file
    bool ok;
    const char* swName;
    const char* executeName;
    // Checked only for failing cases; it is empty where the run succeeds.
    const char* statusSuffix;  // end of the error text
  } cases[] = {
      {"plain", "swName = 'Kestra'\nexecuteName = 'kestrago'\n", true, "Kestra", "kestrago", ""},
      {"numbers become text", "swName = 12\nexecuteName = 3", true, "12", "3", ""},
      {"names missing", "x = 1", true, "", "", ""},
      {"a table is not a name", "swName = {}", true, "", "", ""},
      {"syntax error", "swName = ", false, "", "", " 3"},
      {"runtime error", "error('broken config')", false, "", "", " 2"},
      {"no libraries", "print('x')", false, "", "", " 2"},
      {"missing file", nullptr, false, "", "", " 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    if (c.content) WriteFile(scratch.Path("version.cfg"), c.content);
    renovo::VersionConfig config;
    std::string error;
    ASSERT_EQ(renovo::RunVersionConfig(scratch.Path("version.cfg"), &config, &error), c.ok) << error;
    EXPECT_EQ(config.swName, c.swName);
    EXPECT_EQ(config.executeName, c.executeName);
    if (!c.ok) {
      // An rfind from position 0 that returns 0 is a starts-with test.
      EXPECT_EQ(error.rfind("pcall FAILED ", 0), 0u) << error;
      EXPECT_TRUE(error.ends_with(c.statusSuffix)) << error;
    }
  }
}

// Only a string or a number comes back as text; nil, booleans, errors raised before or inside the
// function, a missing function, a non-function and a missing script all give the empty string.
TEST(CheckLastVersion, ResultIsTextOrEmpty) {
  const struct {
    const char* what;
    const char* script;  // null: no checkver.ulf
    const char* expected;
  } cases[] = {
      {"string", "function CheckLastVersion() return '2.0.1' end", "2.0.1"},
      {"number", "function CheckLastVersion() return 2 end", "2"},
      {"nil", "function CheckLastVersion() end", ""},
      {"boolean", "function CheckLastVersion() return true end", ""},
      {"failing check", "function CheckLastVersion() error('server gone') end", ""},
      {"no such function", "function Other() return '2' end", ""},
      {"not a function", "CheckLastVersion = '2'", ""},
      {"syntax error", "function CheckLastVersion( return '2' end", ""},
      {"script fails", "error({}) function CheckLastVersion() return '2' end", ""},
      {"missing script", nullptr, ""},
      {"runs in the program folder", "function CheckLastVersion() return io.open('marker.txt'):read('*a') end",
       "found"},
  };
  // The last case reads marker.txt by a relative path, so CheckLastVersion must run the script
  // with the program folder as the working directory; the test's own directory is saved here and
  // restored after the loop. getcwd fails, and the assertion stops the test, if the path does not
  // fit in 4096 bytes.
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    // Written in every case, though only the last case's script reads it.
    WriteFile(scratch.Path("marker.txt"), "found");
    if (c.script) WriteFile(scratch.Path("checkver.ulf"), c.script);
    EXPECT_EQ(renovo::CheckLastVersion(scratch.Path()), c.expected);
  }
  ASSERT_EQ(chdir(saved), 0);
}

// Records what the script does to the dialog and the program, in order.
class RecordingPort : public renovo::DialogPort, public renovo::ProgramControl {
 public:
  void SetProgress(int percent) override { calls.push_back("progress " + std::to_string(percent)); }
  void SetStatusText(const std::string& text) override { calls.push_back("status " + text); }
  void SetCancelText(const std::string& text) override { calls.push_back("cancel " + text); }
  // The onClose hook lets a test look at the folder at the moment the program is asked to close.
  // The reason is always filled in, but it appears in the dialog only when closes is false.
  bool Close(std::string* why) override {
    calls.push_back("close");
    if (onClose) onClose();
    *why = "it would not end";
    return closes;
  }
  void Start() override { calls.push_back("start"); }
  std::vector<std::string> calls;
  std::function<void()> onClose;
  bool closes = true;
};

// Each test gets one Lua state with the standard libraries and the update functions bound to
// session_; tests that need a fresh session register the functions again on the same state,
// binding them to that session.
class UpdateFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    renovo::RegisterUpdateFunctions(L_, &session_);
  }
  void TearDown() override { lua_close(L_); }

  // stop_ is handed to the run so that setting it from another thread ends the script.
  renovo::ScriptRun Run(const std::string& script) {
    WriteFile(scratch_.Path("script.ulf"), script);
    return renovo::RunUpdateScript(L_, scratch_.Path("script.ulf"), stop_, nullptr);
  }
  // Places files under download/ as if they had been fetched.
  void Download(const std::map<std::string, std::string>& files) {
    for (const auto& [path, content] : files) WriteFile(scratch_.Path("download/" + path), content);
  }

  ScratchFolder scratch_;
  RecordingPort port_;
  // scratch_ and port_ are declared above session_, so they are built before it uses them; port_
  // serves as both the dialog and the program control.
  renovo::UpdateSession session_{scratch_.Path(), port_, [](int n) { return "<" + std::to_string(n) + ">"; }, port_};
  std::atomic<bool> stop_{false};
  lua_State* L_ = nullptr;
};

// Values above 100 become 100, fractions are cut toward zero (42.9 gives 42, 99.99 gives 99), and
// negatives and NaN (0/0) give 0. The status line is message 4 followed by the given text.
TEST_F(UpdateFunctionsTest, UpdateProcessTruncatesAndLimitsThePercentage) {
  const struct {
    const char* percent;
    int bar;
  } cases[] = {{"150", 100}, {"42.9", 42}, {"100", 100}, {"99.99", 99}, {"0", 0}, {"-3", 0}, {"0/0", 0}};
  for (const auto& c : cases) {
    port_.calls.clear();
    ASSERT_EQ(Run(std::string("UpdateProcess(") + c.percent + ", 'x')").status, 0) << c.percent;
    EXPECT_EQ(port_.calls, (std::vector<std::string>{"progress " + std::to_string(c.bar), "status <4>x"}))
        << c.percent;
  }
  // A string that is not a number makes the call raise an error, so the run's status is not 0.
  EXPECT_NE(Run("UpdateProcess('many', 'x')").status, 0) << "a percentage must be a number";
}

// The program is closed only once the whole download is staged, and the
// files are replaced only after it has ended; cancel then starts the new
// one.
TEST_F(UpdateFunctionsTest, DownLoadFinishClosesTheProgramThenInstallsEverything) {
  Download({{"sub/new.txt", "new"}, {"prog", "new program"}});
  // prog exists both in the folder and in the download, so the test can tell whether it was
  // replaced.
  WriteFile(scratch_.Path("prog"), "old program");
  // replacedBeforeClose starts true, so only the onClose hook can clear it.
  bool stagedBeforeClose = false, replacedBeforeClose = true;
  port_.onClose = [&] {
    // Staged copies sit next to their targets with ".renovo-new" appended.
    stagedBeforeClose = Exists(scratch_.Path("sub/new.txt.renovo-new")) && Exists(scratch_.Path("prog.renovo-new"));
    replacedBeforeClose = ReadFile(scratch_.Path("prog")) != "old program";
  };

  ASSERT_EQ(Run("installed = DownLoadFinish(2)").status, 0);
  // The bar goes to 100, message 15 shows while the program closes, message 3 follows the install,
  // and the cancel button takes message 7.
  EXPECT_EQ(port_.calls, (std::vector<std::string>{"progress 100", "status <15>", "close", "status <3>", "cancel <7>"}));
  EXPECT_TRUE(stagedBeforeClose);
  EXPECT_FALSE(replacedBeforeClose);
  EXPECT_EQ(ReadFile(scratch_.Path("sub/new.txt")), "new");
  EXPECT_EQ(session_.Outcome(), renovo::UpdateOutcome::kInstalled);
  EXPECT_FALSE(Exists(scratch_.Path("download")));
  lua_getglobal(L_, "installed");
  // DownLoadFinish returns the number of files it installed, 2 here.
  EXPECT_EQ(lua_tointeger(L_, -1), 2);
  lua_pop(L_, 1);

  port_.calls.clear();
  // Calling it twice yields one start, so a second call does nothing.
  session_.RestartClosedProgram();
  session_.RestartClosedProgram();
  EXPECT_EQ(port_.calls, std::vector<std::string>{"start"});
}

// An install that cannot be complete installs nothing and says why; a
// program closed for it is started again at once.
TEST_F(UpdateFunctionsTest, DownLoadFinishInstallsAllOrNothing) {
  // DownLoadFinish's argument is the number of files expected; with the two staged files, 3 leaves
  // one short. In every case the bar drops back to 0, message 10 carries the reason, and the
  // cancel button takes message 0; when the program would not close, its Close reason becomes that
  // status and the program is started again.
  const struct {
    const char* what;
    const char* call;
    bool closes;
    std::vector<std::string> calls;
    renovo::UpdateOutcome outcome;
  } cases[] = {
      {"nothing downloaded", "installed = DownLoadFinish()", true,
       {"progress 100", "progress 0", "status <10> nothing was downloaded; nothing was installed", "cancel <0>"},
       renovo::UpdateOutcome::kFailed},
      {"a file short", "installed = DownLoadFinish(3)", true,
       {"progress 100", "progress 0", "status <10> only 2 of 3 files were downloaded; nothing was installed",
        "cancel <0>"},
       renovo::UpdateOutcome::kFailed},
      {"program would not close", "installed = DownLoadFinish(2)", false,
       {"progress 100", "status <15>", "close", "progress 0",
        "status <10> it would not end; nothing was installed", "cancel <0>", "start"},
       renovo::UpdateOutcome::kFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh session per case keeps one case's outcome from carrying into the next.
    renovo::UpdateSession session{scratch_.Path(), port_, [](int n) { return "<" + std::to_string(n) + ">"; }, port_};
    renovo::RegisterUpdateFunctions(L_, &session);
    port_.calls.clear();
    port_.closes = c.closes;
    // Each case stages again because a failed finish removes download/, as checked below.
    if (std::string(c.what) != "nothing downloaded") Download({{"a.txt", "a"}, {"sub/b.txt", "b"}});
    ASSERT_EQ(Run(c.call).status, 0);
    lua_getglobal(L_, "installed");
    EXPECT_EQ(lua_tointeger(L_, -1), 0);
    lua_pop(L_, 1);
    EXPECT_EQ(port_.calls, c.calls);
    EXPECT_EQ(session.Outcome(), c.outcome);
    // a.txt never reaching the folder shows that nothing was installed.
    EXPECT_FALSE(Exists(scratch_.Path("a.txt")));
    EXPECT_FALSE(Exists(scratch_.Path("download")));
  }
}

// PromtNoVersion and UpdateFailed end the script for good, each with its
// outcome, and nothing fetched stays behind.
TEST_F(UpdateFunctionsTest, EndingFunctionsEndTheScriptWithTheirOutcome) {
  const struct {
    const char* call;
    renovo::UpdateOutcome outcome;
    const char* status;
    // Exit codes via ExitCodeOf: 0 for nothing newer, 3 for refused, 1 for unreachable and for a
    // plain failure, and 6 for unconfigured, whose status shows no reason text.
    int exitCode;
  } cases[] = {
      {"PromtNoVersion()", renovo::UpdateOutcome::kNothingNewer, "status <5>", 0},
      {"UpdateFailed('bad sum', 'refused')", renovo::UpdateOutcome::kRefused, "status <9> bad sum", 3},
      {"UpdateFailed('no route', 'unreachable')", renovo::UpdateOutcome::kUnreachable, "status <11> no route", 1},
      {"UpdateFailed('no address', 'unconfigured')", renovo::UpdateOutcome::kUnconfigured, "status <12>", 6},
      {"UpdateFailed('broken')", renovo::UpdateOutcome::kFailed, "status <10> broken", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    renovo::UpdateSession session{scratch_.Path(), port_, [](int n) { return "<" + std::to_string(n) + ">"; }, port_};
    renovo::RegisterUpdateFunctions(L_, &session);
    port_.calls.clear();
    // A partly fetched file, so the test can check that download/ is removed.
    WriteFile(scratch_.Path("download/partial.bin"), "part");
    // Catching the end must not let the script go on.
    const renovo::ScriptRun run = Run(std::string("pcall(function() ") + c.call + " end) reached = true");
    // The outcome is read only after the session has been told how the run ended. A nil "reached"
    // proves the end escaped the pcall.
    session.ScriptEnded(run.cancelled, run.error);
    lua_getglobal(L_, "reached");
    EXPECT_TRUE(lua_isnil(L_, -1));
    lua_pop(L_, 1);
    EXPECT_EQ(session.Outcome(), c.outcome);
    EXPECT_EQ(renovo::ExitCodeOf(session.Outcome()), c.exitCode);
    ASSERT_GE(port_.calls.size(), 2u);
    // The second recorded call must start with the outcome's message and, where shown, the reason.
    EXPECT_EQ(port_.calls[1].rfind(c.status, 0), 0u) << port_.calls[1];
    EXPECT_FALSE(Exists(scratch_.Path("download")));
  }
  // A script that fails by itself has failed, with its own reason.
  port_.calls.clear();
  // Uses the fixture's session_, which no earlier part of this test has ended.
  const renovo::ScriptRun run = Run("error('script broke')");
  session_.ScriptEnded(run.cancelled, run.error);
  EXPECT_EQ(session_.Outcome(), renovo::UpdateOutcome::kFailed);
  ASSERT_EQ(port_.calls.size(), 3u);
  EXPECT_NE(port_.calls[1].find("script broke"), std::string::npos) << port_.calls[1];
}

// Both a plain endless loop and one that keeps catching errors with pcall must end once stop_ is
// set, reporting a nonzero status and the cancelled flag.
TEST_F(UpdateFunctionsTest, StopEndsARunningScriptEvenOneThatCatchesErrors) {
  for (const char* script : {"while true do end",
                             "while true do pcall(function() while true do end end) end"}) {
    stop_ = false;
    auto run = std::async(std::launch::async, [&] { return Run(script); });
    // After 200 ms the script must still be running, so the stop is what ends it.
    EXPECT_EQ(run.wait_for(200ms), std::future_status::timeout) << "the script ended by itself";
    stop_ = true;
    ASSERT_EQ(run.wait_for(30s), std::future_status::ready) << script;
    const renovo::ScriptRun ended = run.get();
    EXPECT_NE(ended.status, 0);
    EXPECT_TRUE(ended.cancelled);
  }
  stop_ = false;
  EXPECT_EQ(Run("finished = 1").status, 0) << "the state stays usable once the stop hook is gone";
  // A run reported as cancelled with no error gives kCancelled and exit code 4.
  session_.ScriptEnded(true, "");
  EXPECT_EQ(session_.Outcome(), renovo::UpdateOutcome::kCancelled);
  EXPECT_EQ(renovo::ExitCodeOf(session_.Outcome()), 4);
}

}  // namespace
}  // namespace renovo_test
