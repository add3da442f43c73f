#pragma once
// renovo_ex run as the user gets it: a copy of the program folder in a
// scratch folder, a loopback HTTP server holding the update, a dummy
// program standing in for the player, and the dialog closed through X11.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"
#include "x11_windows.h"

namespace renovo_test {

constexpr auto kLimit = 120s;  // generous: the machine may be busy

class RenovoEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Program(const std::string& relative = "") const {
    return scratch_.Path(relative.empty() ? "program" : "program/" + relative);
  }
  std::string Www(const std::string& relative) const { return scratch_.Path("www/" + relative); }

  // Serves www/ over HTTP, or over HTTPS with a certificate made for the
  // loopback address, which the updater is told to trust.
  void StartServer(bool https = false);
  void StopServer() { server_.Stop(); }

  // version.cfg of the given version, pointing at the loopback server;
  // `extra` lines are added (stallSeconds, say).
  std::string VersionConfig(const std::string& version, const std::string& extra = "") const;
  void WriteVersionConfig(const std::string& version, const std::string& extra = "") {
    WriteFile(Program("version.cfg"), VersionConfig(version, extra));
  }

  // Puts an update on the server: its manifest and the files it lists.
  void Publish(const std::string& version, const std::map<std::string, std::string>& files,
               const std::string& extraLines = "");
  static std::string FileLine(const std::string& path, const std::string& content);
  std::map<std::string, std::string> NewRelease() const;
  // Makes the server misbehave for a file of the update ("stall", "endless").
  void Misbehave(const std::string& path, const std::string& how) { WriteFile(Www("update/" + path + "." + how), ""); }
  bool Requested(const std::string& path) const {
    return ReadFile(Www("requests.log")).find("/update/" + path) != std::string::npos;
  }

  size_t DummyStarts() const;
  pid_t StartDummy();
  void StartUpdater(const std::vector<std::string>& arguments = {});
  std::string UpdaterOutput() const;
  bool OutputShows(const std::string& text);
  bool WindowShown() { return x11_.FindWindowOf(updater_).has_value(); }

  // Waits for the dialog, returns its title and closes it as the window
  // manager would (the same as the cancel button).
  std::string CloseDialog();
  void ExpectUpdaterEndsWithCode(int code);
  // Waits for the updater to end by itself, watching that it never shows
  // a window meanwhile.
  void ExpectEndsUnseenWithCode(int code);

  ScratchFolder scratch_;
  X11Windows x11_;
  const std::string executeName_ = "kgdummy" + std::to_string(getpid());
  std::string scheme_ = "http";
  LoopbackServer server_;
  pid_t updater_ = 0;
};

}  // namespace renovo_test
