#pragma once
// Installing a downloaded tree: the files under the program folder's
// "download" folder replace those of the program folder, all of them or
// none, and "download" is removed.
//
// The install runs in steps that leave the folder usable whenever the
// process ends between two of them:
//  1. a journal, "renovo.journal", names every file of the set and says
//     "staging";
//  2. each new file is copied beside its target as "<target>.renovo-new"
//     and the old file is kept as "<target>.renovo-old" (a hard link);
//  3. the caller closes the running program;
//  4. the journal says "committed"; from here on the set counts as
//     installed;
//  5. each new file is renamed over its target;
//  6. the old copies and the journal are removed.
// A failure before step 4 removes what was staged (every file stays old); a
// failure in step 5 puts the old files back. A process ended part way is
// mended by RecoverInterruptedInstall at the next start: a staging set is
// removed, a committed set is completed.
//
// Nothing is ever written outside the program folder: links inside the
// download tree are not followed (they are skipped), and a target folder
// that resolves outside the program folder (for example a link in the
// program folder leading elsewhere) refuses the whole set.

#include <functional>
#include <string>

namespace renovo {

constexpr const char* kJournalName = "renovo.journal";

struct InstallResult {
  bool installed = false;
  bool refused = false;  // a target the install may not write: nothing was installed
  int files = 0;         // files of the set
  std::string reason;    // why nothing was installed
};

// Installs the files under `downloadFolder` into `programFolder` (at least
// `expectedFiles` of them, else none), then deletes `downloadFolder`.
// `beforeSwap` runs once everything is staged and may stop the install by
// returning false with a reason. `afterStep`, when given, is told each step
// done ("staged <path>", "committed", "replaced <path>", "done").
InstallResult InstallDownloadedTree(const std::string& programFolder, const std::string& downloadFolder,
                                    int expectedFiles, const std::function<bool(std::string*)>& beforeSwap,
                                    const std::function<void(const std::string&)>& afterStep = {});

// Completes or removes what an install ended part way left in the program
// folder (see above). A line for the trace; empty when there was nothing.
std::string RecoverInterruptedInstall(const std::string& programFolder);

// Removes the download folder with everything in it (links removed as
// links, never followed): what was fetched for an update that will not be
// installed.
void RemoveDownloadFolder(const std::string& folder);

// Makes `folder` a real, empty folder. What an interrupted earlier run left
// there is removed, so it cannot be installed with the next download; a
// link of that name is removed as a link, so what is downloaded stays
// inside the program folder.
bool PrepareDownloadFolder(const std::string& folder);

}  // namespace renovo
