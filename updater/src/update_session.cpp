/*
 * Carries out the update script's requests against a dialog and the running program: progress, the
 * install of the downloaded tree, and one final outcome. Decide lets only the first outcome win
 * under mutex_, so Fail changes the dialog only for the first failure, and a later result never
 * replaces an earlier one. programClosed_, under the same mutex, records that the program was
 * closed for the install, so RestartClosedProgram starts it again at most once for each close.
 * DownLoadFinish drives InstallDownloadedTree, with CloseProgram as its step before the swap.
 */
#include "update_session.h"

#include <cstdio>
#include <utility>

#include "platform/paths.h"
#include "tree_move.h"

namespace renovo {

// Example: kRefused exits with 3, while kUndecided, kFailed and kUnreachable all fall through to
// 1.
int ExitCodeOf(UpdateOutcome outcome) {
  switch (outcome) {
    case UpdateOutcome::kNothingNewer:
    case UpdateOutcome::kInstalled: return 0;
    case UpdateOutcome::kRefused: return 3;
    case UpdateOutcome::kCancelled: return 4;
    case UpdateOutcome::kUnconfigured: return 6;
    case UpdateOutcome::kUndecided:
    case UpdateOutcome::kFailed:
    case UpdateOutcome::kUnreachable: break;
  }
  return 1;
}

UpdateSession::UpdateSession(std::string programFolder, DialogPort& port, TextSource texts, ProgramControl& program)
    : programFolder_(std::move(programFolder)), port_(port), texts_(std::move(texts)), program_(program) {}

int UpdateSession::ProgressPercent(double percent) {
  // A NaN compares false with 0 as well, so it also gives 0; 42.9 gives 42, since the cast
  // truncates.
  if (!(percent > 0)) return 0;  // negative or not a number
  if (percent >= 100) return 100;
  return static_cast<int>(percent);
}

UpdateOutcome UpdateSession::Outcome() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outcome_;
}

// Returns true only for the call that sets the outcome; every later call leaves it as it is.
bool UpdateSession::Decide(UpdateOutcome outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (outcome_ != UpdateOutcome::kUndecided) return false;
  outcome_ = outcome;
  return true;
}

void UpdateSession::UpdateProcess(double percent, const std::string& text) {
  port_.SetProgress(ProgressPercent(percent));
  port_.SetStatusText(texts_(kTextDownloadingStatus) + text);
}

bool UpdateSession::CloseProgram(std::string* why) {
  port_.SetStatusText(texts_(kTextInstallingStatus));
  const bool closed = program_.Close(why);
  // The lock is taken only after Close returns, so it is never held while the program is being
  // closed.
  std::lock_guard<std::mutex> lock(mutex_);
  programClosed_ = true;  // also when it would not end: some copies may have
  return closed;
}

// Returns the number of files installed, and 0 when nothing was installed.
int UpdateSession::DownLoadFinish(int expectedFiles) {
  port_.Show();
  port_.SetProgress(100);
  const InstallResult result = InstallDownloadedTree(programFolder_, DownloadFolder(), expectedFiles,
                                                     [this](std::string* why) { return CloseProgram(why); });
  if (!result.installed) {
    Fail(result.refused ? UpdateOutcome::kRefused : UpdateOutcome::kFailed,
         result.reason + "; nothing was installed");
    // Starts the program again if CloseProgram had closed it before the install failed.
    RestartClosedProgram();
    return 0;
  }
  // The return value is ignored: an outcome already set, such as a cancel, stays.
  Decide(UpdateOutcome::kInstalled);
  {
    // Cancel ("Restart") starts the updated program, running before or not.
    std::lock_guard<std::mutex> lock(mutex_);
    programClosed_ = true;
  }
  port_.SetStatusText(texts_(kTextFinishedStatus));
  port_.SetCancelText(texts_(kTextFinishedButton));
  return result.files;
}

void UpdateSession::PromtNoVersion() {
  // With no newer version, nothing fetched is meant to be installed, so the download folder goes.
  RemoveDownloadFolder(DownloadFolder());
  Decide(UpdateOutcome::kNothingNewer);
  port_.SetProgress(0);
  port_.SetStatusText(texts_(kTextNoVersionStatus));
  port_.SetCancelText(texts_(kTextNoVersionButton));
}

void UpdateSession::Fail(UpdateOutcome outcome, const std::string& reason) {
  // Only the first outcome writes to stderr and changes the dialog; later calls return here.
  if (!Decide(outcome)) return;
  std::fprintf(stderr, "renovo_ex: %s\n", reason.c_str());
  int text = kTextFailedStatus;
  if (outcome == UpdateOutcome::kRefused) text = kTextRefusedStatus;
  if (outcome == UpdateOutcome::kUnreachable) text = kTextUnreachableStatus;
  port_.SetProgress(0);
  // Unconfigured and cancelled show a fixed text; every other outcome adds the reason to its
  // status text.
  if (outcome == UpdateOutcome::kUnconfigured) port_.SetStatusText(texts_(kTextNoAddressStatus));
  else if (outcome == UpdateOutcome::kCancelled) port_.SetStatusText(texts_(kTextCancelledStatus));
  else port_.SetStatusText(texts_(text) + " " + reason);
  port_.SetCancelText(texts_(kTextNoVersionButton));
}

void UpdateSession::ScriptEnded(bool cancelled, const std::string& error) {
  // A cancel takes precedence over any error text; an empty error still fails, with a stated
  // reason.
  if (cancelled) Fail(UpdateOutcome::kCancelled, "the update was cancelled");
  else Fail(UpdateOutcome::kFailed, error.empty() ? "the update script ended without a result" : error);
  if (!Finished()) RemoveDownloadFolder(DownloadFolder());
}

void UpdateSession::RestartClosedProgram() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag is cleared under the lock and Start is called outside it, so a second call does
    // nothing.
    if (!programClosed_) return;
    programClosed_ = false;
  }
  program_.Start();
}

// The folder the script downloads into, and the tree InstallDownloadedTree installs from.
std::string UpdateSession::DownloadFolder() const { return platform::JoinPath(programFolder_, "download"); }

}  // namespace renovo
