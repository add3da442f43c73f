/*
 * Sets up each end-to-end test: a scratch program folder holding the updater with the libraries
 * and scripts it loads and the dummy under the configured program name, plus a local web server
 * serving the www folder. Tests publish a release, start the dummy and the updater as children
 * with output sent to log files, watch that output, find and close the updater's window over X11,
 * and check its exit status. StartServer must run before a version config is written, since the
 * config holds the server's scheme and port; updater_ keeps the updater's pid until an exit check
 * clears it, and TearDown kills whatever is left.
 */
#include "renovo_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/paths.h"
#include "process_control.h"

namespace renovo_test {
namespace {

// The updater with everything it loads from its program folder.
constexpr const char* kProgramFiles[] = {"renovo_ex",    "libplugmux.so",  "liblingua_asc.so", "libkestra_platform.so",
                                         "libkestra_platform_ui.so", "renovo.osd", "checkver.ulf", "UpdateSelf.ulf"};

}  // namespace

void RenovoEndToEnd::SetUp() {
  ASSERT_TRUE(x11_.Connected()) << "needs the test display";
  // Every file is copied again from the build's binary folder, so each test starts from a full
  // set.
  for (const char* file : kProgramFiles) CopyFile(platform::JoinPath(KESTRA_BIN_DIR, file), Program(file));
  WriteFile(Program("lanid.osd"), "[Option]\nOption=9\n");  // English texts whatever the locale
  CopyFile(UPDATER_DUMMY, Program(executeName_));
  // outside holds files the updater must never reach; logs holds port files, the updater's output
  // and openssl's errors.
  mkdir(scratch_.Path("outside").c_str(), 0755);
  mkdir(scratch_.Path("logs").c_str(), 0755);
  StartServer();
  WriteVersionConfig("1.0.0");
}

void RenovoEndToEnd::TearDown() {
  // WaitForExit with 0 ms gives nothing while the updater still runs; only then is it killed and
  // reaped.
  if (updater_ > 0 && !WaitForExit(updater_, 0ms)) {
    kill(updater_, SIGKILL);
    WaitForExit(updater_, 10s);
  }
  // dummy.log holds one pid per started dummy; live ones are killed, and WNOHANG reaps those that
  // are children without blocking on the rest.
  std::istringstream started(ReadFile(Program("dummy.log")));
  for (pid_t pid; started >> pid;) {
    if (renovo::ProcessRunning(pid)) kill(pid, SIGKILL);
    waitpid(pid, nullptr, WNOHANG);
  }
  // A copy the updater started as it ended may not have noted itself yet;
  // left running, it would hold the test's output open.
  for (const pid_t pid : renovo::FindProcessesOf(Program(executeName_))) kill(pid, SIGKILL);
  server_.Stop();
  // Cleared so a later test's updater does not inherit the certificate of an HTTPS test.
  unsetenv("CURL_CA_BUNDLE");
}

void RenovoEndToEnd::StartServer(bool https) {
  mkdir(scratch_.Path("www").c_str(), 0755);
  std::string cert, key;
  if (https) {
    cert = scratch_.Path("logs/cert.pem"), key = scratch_.Path("logs/key.pem");
    const pid_t maker = Spawn({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                               "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert},
                              "", scratch_.Path("logs/openssl.err"));
    const std::optional<int> made = WaitForExit(maker, kLimit);
    ASSERT_TRUE(made && WIFEXITED(*made) && WEXITSTATUS(*made) == 0) << ReadFile(scratch_.Path("logs/openssl.err"));
    setenv("CURL_CA_BUNDLE", cert.c_str(), 1);  // inherited by the updater
    scheme_ = "https";
  }
  // Each kind of server gets its own port file under logs.
  ASSERT_TRUE(server_.Start(scratch_.Path("www"), scratch_.Path(https ? "logs/tls.port" : "logs/server.port"), cert,
                            key));
}

std::string RenovoEndToEnd::VersionConfig(const std::string& version, const std::string& extra) const {
  return "swName = \"KgTest\"\nexecuteName = \"" + executeName_ + "\"\nswVersion = \"" + version +
         "\"\nupdateUrl = \"" + scheme_ + "://127.0.0.1:" + std::to_string(server_.port()) + "/update\"\n" + extra;
}

void RenovoEndToEnd::Publish(const std::string& version, const std::map<std::string, std::string>& files,
                             const std::string& extraLines) {
  // extraLines go before the file lines, so a test can list a file that is not in files, such as
  // one reaching outside; files follow in path order.
  std::string manifest = "# test update\nversion " + version + "\n" + extraLines;
  for (const auto& [path, content] : files) {
    WriteFile(Www("update/" + path), content);
    manifest += FileLine(path, content);
  }
  WriteFile(Www("update/manifest.txt"), manifest);
}

std::string RenovoEndToEnd::FileLine(const std::string& path, const std::string& content) {
  // For example "file data/readme.txt 8 <digest>", the size and digest the updater checks after
  // downloading.
  return "file " + path + " " + std::to_string(content.size()) + " " + Sha256(content) + "\n";
}

std::map<std::string, std::string> RenovoEndToEnd::NewRelease() const {
  // The new program is the dummy again, so the installed program still runs and notes each start.
  return {{executeName_, ReadFile(UPDATER_DUMMY)},
          {"data/readme.txt", "readme 2"},
          {"data/deep/notes.txt", "notes 2"},
          {"version.cfg", VersionConfig("2.0.0")}};
}

size_t RenovoEndToEnd::DummyStarts() const {
  const std::string log = ReadFile(Program("dummy.log"));
  return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
}

pid_t RenovoEndToEnd::StartDummy() {
  const size_t before = DummyStarts();
  const pid_t pid = Spawn({Program(executeName_)});
  // Waits for a new line in dummy.log, so the dummy runs before any updater looks for it.
  EXPECT_TRUE(WaitUntil([&] { return DummyStarts() > before; }, kLimit));
  return pid;
}

void RenovoEndToEnd::StartUpdater(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {Program("renovo_ex")};
  command.insert(command.end(), arguments.begin(), arguments.end());
  updater_ = Spawn(command, scratch_.Path("logs/updater.out"), scratch_.Path("logs/updater.err"));
  ASSERT_GT(updater_, 0);
}

std::string RenovoEndToEnd::UpdaterOutput() const {
  return "stdout:\n" + ReadFile(scratch_.Path("logs/updater.out")) + "stderr:\n" +
         ReadFile(scratch_.Path("logs/updater.err"));
}

bool RenovoEndToEnd::OutputShows(const std::string& text) {
  return WaitUntil([&] { return UpdaterOutput().find(text) != std::string::npos; }, kLimit);
}

std::string RenovoEndToEnd::CloseDialog() {
  std::optional<Window> window;
  // The window is found by the updater's pid; if none shows within kLimit the test fails and an
  // empty title comes back.
  EXPECT_TRUE(WaitUntil([&] { return (window = x11_.FindWindowOf(updater_)).has_value(); }, kLimit))
      << UpdaterOutput();
  if (!window) return {};
  const std::string title = x11_.Title(*window);
  x11_.RequestClose(*window);
  return title;
}

void RenovoEndToEnd::ExpectUpdaterEndsWithCode(int code) {
  const std::optional<int> status = WaitForExit(updater_, kLimit);
  ASSERT_TRUE(status.has_value()) << "the updater did not end\n" << UpdaterOutput();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == code) << *status << "\n" << UpdaterOutput();
  // Cleared so TearDown does not try to kill an updater already reaped.
  updater_ = 0;
}

void RenovoEndToEnd::ExpectEndsUnseenWithCode(int code) {
  bool seen = false;
  std::optional<int> status;
  WaitUntil(
      [&] {
        // seen stays true once any poll found a window, even if that window was gone before the
        // updater ended.
        seen = seen || WindowShown();
        return (status = WaitForExit(updater_, 0ms)).has_value();
      },
      kLimit);
  ASSERT_TRUE(status.has_value()) << "the updater did not end by itself\n" << UpdaterOutput();
  updater_ = 0;
  EXPECT_FALSE(seen) << "it showed a window\n" << UpdaterOutput();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == code) << *status << "\n" << UpdaterOutput();
}

}  // namespace renovo_test
