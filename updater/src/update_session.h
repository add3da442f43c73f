#pragma once
// What the update script does to the updater through the functions it is
// given: progress, status text, the cancel button's text, installing the
// download and the way the update ends. The dialog supplies the DialogPort
// and the ProgramControl; the functions run on the script's worker thread.
//
// The running program is closed only once every file has been downloaded,
// checked and staged, and it is started again after any failure that
// follows; the outcome decides the updater's exit code.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace renovo {

// The dialog's controls as the script changes them. Implementations must
// accept calls from the worker thread.
class DialogPort {
 public:
  virtual ~DialogPort() = default;
  virtual void SetProgress(int percent) = 0;  // 0 to 100
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetCancelText(const std::string& text) = 0;
  // Brings a dialog that was kept hidden (a scheduled check) on screen.
  virtual void Show() {}
};

// The program the updater keeps up to date.
class ProgramControl {
 public:
  virtual ~ProgramControl() = default;
  // Ends every running copy of the program; false with the reason when one
  // would not end.
  virtual bool Close(std::string* why) = 0;
  virtual void Start() = 0;
};

// Text number -> text, from "renovo.osd".
using TextSource = std::function<std::string(int)>;

// Numbers of the texts in "renovo.osd".
enum RenovoText : int {
  kTextNoVersionButton = 0,  // also "Close" after any other outcome
  kTextRunningButton = 1,
  kTextTitleSuffix = 2,
  kTextFinishedStatus = 3,
  kTextDownloadingStatus = 4,
  kTextNoVersionStatus = 5,
  kTextCheckingStatus = 6,
  kTextFinishedButton = 7,
  kTextRefusedStatus = 9,      // followed by the reason
  kTextFailedStatus = 10,      // followed by the reason
  kTextUnreachableStatus = 11, // followed by the reason
  kTextNoAddressStatus = 12,
  kTextCancelledStatus = 13,
  kTextBusyMessage = 14,
  kTextInstallingStatus = 15,
};

// How an update run ended; decides the exit code.
enum class UpdateOutcome {
  kUndecided,    // still running, or the script ended without saying
  kNothingNewer,
  kInstalled,
  kFailed,       // a transfer, the script or the install failed
  kRefused,      // a manifest, file or target the updater will not take
  kUnreachable,  // the update server did not answer
  kUnconfigured, // no update address is set: nothing was checked
  kCancelled,
};

// 0 for "installed" and "nothing newer" only: 1 failed or unreachable,
// 3 refused, 4 cancelled, 6 no update address. (2 is a usage error, 5
// another updater running in the folder.)
int ExitCodeOf(UpdateOutcome outcome);
constexpr int kExitUsage = 2;
constexpr int kExitBusy = 5;

class UpdateSession {
 public:
  UpdateSession(std::string programFolder, DialogPort& port, TextSource texts, ProgramControl& program);

  // Bar position = percent truncated to an integer within 0 to 100; status =
  // text 4 followed directly by `text`.
  void UpdateProcess(double percent, const std::string& text);
  // Installs the download, all or nothing (tree_move.h), once the running
  // program is closed: at least `expectedFiles` files (1 when not given).
  // Installed: progress 100, status text 3, cancel text 7, and cancel
  // restarts the program. Otherwise the failure is reported (Fail) and a
  // program closed for it is started again. Returns the number of files
  // installed.
  int DownLoadFinish(int expectedFiles = 1);
  // Nothing newer: the download folder removed, progress 0, status text 5,
  // cancel text 0.
  void PromtNoVersion();
  // The update ends without installing: status = the outcome's text and
  // `reason`, cancel text 0, the reason on standard error.
  void Fail(UpdateOutcome outcome, const std::string& reason);
  // The update script has ended (`error`: its failure, if any): an outcome
  // not yet decided becomes "cancelled" when `cancelled`, else "failed";
  // whatever the script left in the download folder is removed.
  void ScriptEnded(bool cancelled, const std::string& error);

  UpdateOutcome Outcome() const;
  // True once the download is installed: cancel then restarts the program.
  bool Finished() const { return Outcome() == UpdateOutcome::kInstalled; }
  // Starts the program again when this update closed it and it has not
  // been started since (the dialog's cancel).
  void RestartClosedProgram();

  static int ProgressPercent(double percent);

 private:
  std::string DownloadFolder() const;
  bool Decide(UpdateOutcome outcome);  // false when already decided
  bool CloseProgram(std::string* why);

  const std::string programFolder_;
  DialogPort& port_;
  const TextSource texts_;
  ProgramControl& program_;
  mutable std::mutex mutex_;
  UpdateOutcome outcome_ = UpdateOutcome::kUndecided;  // -- guarded by mutex_
  bool programClosed_ = false;                         // -- guarded by mutex_
};

}  // namespace renovo
