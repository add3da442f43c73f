/*
 * Carries out the journaled install of a downloaded tree with POSIX file calls.
 * InstallDownloadedTree checks both folders and hands the work to an Installer, which collects the
 * downloaded files, writes a journal entry for each, stages every new file beside its target while
 * keeping the old one, calls beforeSwap, commits the journal and renames the staged files over
 * their targets. Settle is the single clean-up for every ending: it acts only on the journal's
 * state and entries, so the same call serves an abandoned stage, a rollback, a finished swap and
 * RecoverInterruptedInstall at the next start. Target folders are checked against the resolved
 * program folder, so a link leading out of it refuses the set.
 */
#include "tree_move.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/trace.h"

namespace renovo {
namespace {

// Size of the stack buffer CopyBytes reads into on each pass.
constexpr size_t kCopyChunk = 64 * 1024;  // bytes per read
constexpr const char* kNewSuffix = ".renovo-new";
constexpr const char* kOldSuffix = ".renovo-old";
// ReadJournal rejects any file whose first line differs from this.
constexpr const char* kJournalHeader = "renovo-journal 1";

// Empty when the path cannot be resolved; IsInside treats an empty path as outside.
std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string result(resolved);
  free(resolved);
  return result;
}

// The added slash keeps a sibling with the same prefix out: a root of /opt/app accepts
// /opt/app/bin but not /opt/application.
bool IsInside(const std::string& resolved, const std::string& root) {
  return !resolved.empty() && (resolved == root || resolved.starts_with(root + "/"));
}

// Matches exactly "." and "..", so a name such as ".config" is still visited.
bool IsDotEntry(const char* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

// lstat, so a link whose target is gone still counts as present.
bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// lstat, so a link to a folder is not a real folder.
bool IsRealFolder(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Lists a folder, calling `visit(name)` for every entry but "." and "..".
// A listing that breaks off writes `failureTrace` with the error code.
template <typename Visit>
bool ListFolder(const std::string& folder, const char* failureTrace, Visit visit) {
  // False only when the folder cannot be opened; a read error part way is traced and the entries
  // already visited stand, so the call still returns true.
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  for (;;) {
    // readdir returns null both at the end and on an error; clearing errno first is how the two
    // are told apart.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) {
      if (errno != 0) platform::DebugTrace(failureTrace, errno);
      break;
    }
    if (!IsDotEntry(entry->d_name)) visit(std::string(entry->d_name));
  }
  closedir(dir);
  return true;
}

// Removes a tree without following links: a link is removed as a link.
void DeleteTree(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;
  if (!S_ISDIR(info.st_mode)) {
    unlink(path.c_str());
    return;
  }
  const bool listed = ListFolder(path, "_DeletePath FindNextFile failed %d",
                                 [&](const std::string& name) { DeleteTree(platform::JoinPath(path, name)); });
  // Only a listed folder is removed; if anything inside could not be deleted, rmdir fails and the
  // folder stays.
  if (listed) rmdir(path.c_str());
}

// A path the journal can hold and that stays below the program folder.
bool IsJournalPath(const std::string& path) {
  // The journal is read line by line, so a newline in a name is refused. Examples: "bin/app"
  // passes, while "/etc/x", "a/../b" and "a//b" (an empty name) fail.
  if (path.empty() || path.front() == '/' || path.find('\n') != std::string::npos) return false;
  std::istringstream names(path);
  for (std::string name; std::getline(names, name, '/');) {
    if (name.empty() || name == "." || name == "..") return false;
  }
  // getline yields no empty last piece for "a/", so a trailing slash needs this check of its own.
  return path.back() != '/';
}

// -- the journal

enum class JournalState { kStaging, kCommitted, kRollback };

struct JournalEntry {
  std::string path;    // relative to the program folder
  // Written as "=" in the journal; an added file is written as "+".
  bool replaces;       // an old file was there
};

struct Journal {
  JournalState state = JournalState::kStaging;
  std::vector<JournalEntry> entries;
};

const char* StateName(JournalState state) {
  switch (state) {
    case JournalState::kStaging: return "staging";
    case JournalState::kCommitted: return "committed";
    case JournalState::kRollback: return "rollback";
  }
  // Reached only for a value outside the three states.
  return "";
}

std::string JournalPath(const std::string& programFolder) { return platform::JoinPath(programFolder, kJournalName); }

// Written beside and renamed over, so it is always one whole state, and
// on the disc before the step it allows; a link in its place is replaced,
// never written through.
bool WriteJournal(const std::string& programFolder, const Journal& journal) {
  // Example of the text: "renovo-journal 1", "state committed", "= bin/app", "+ lib/new.so", each
  // on its own line.
  std::string text = std::string(kJournalHeader) + "\nstate " + StateName(journal.state) + "\n";
  for (const JournalEntry& entry : journal.entries) text += (entry.replaces ? "= " : "+ ") + entry.path + "\n";
  const std::string path = JournalPath(programFolder);
  std::string temp = path + ".XXXXXX";
  // The temporary file sits beside the journal, so the rename below stays within one file system
  // and swaps the whole file at once.
  const int out = mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) return false;
  // fsync comes before the rename, so the name never points at contents that are not yet on the
  // disc.
  bool ok = write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(out) == 0;
  if (close(out) != 0) ok = false;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  // On any failure the temporary goes and whatever journal was there before stays as it was.
  unlink(temp.c_str());
  return false;
}

std::optional<Journal> ReadJournal(const std::string& programFolder) {
  std::string text;
  if (!platform::ReadFileBytes(JournalPath(programFolder), &text)) return std::nullopt;
  std::istringstream lines(text);
  std::string line;
  Journal journal;
  // A missing, unreadable or malformed journal gives nullopt as a whole; a journal with a state
  // line and no entries is valid.
  if (!std::getline(lines, line) || line != kJournalHeader || !std::getline(lines, line)) return std::nullopt;
  if (line == "state committed") journal.state = JournalState::kCommitted;
  else if (line == "state rollback") journal.state = JournalState::kRollback;
  else if (line != "state staging") return std::nullopt;
  while (std::getline(lines, line)) {
    if (line.size() < 3 || (line[0] != '=' && line[0] != '+') || line[1] != ' ') return std::nullopt;
    const std::string path = line.substr(2);
    if (!IsJournalPath(path)) return std::nullopt;
    journal.entries.push_back({path, line[0] == '='});
  }
  return journal;
}

// Brings every file of the set to where its state says (old or new) and
// removes the leftovers and the journal. Each step can be repeated, so a
// process ended while settling is settled again at the next start.
void Settle(const std::string& programFolder, const Journal& journal) {
  // Resolved once; an entry whose folder resolves outside it is skipped rather than settled.
  const std::string root = RealPath(programFolder);
  for (const JournalEntry& entry : journal.entries) {
    const std::string target = platform::JoinPath(programFolder, entry.path);
    if (!IsInside(RealPath(platform::FolderOf(target)), root)) continue;  // never touch a file outside
    const std::string staged = target + kNewSuffix, old = target + kOldSuffix;
    // In the committed state a staged file still present has not been renamed yet; an absent one
    // was already put in place.
    if (journal.state == JournalState::kCommitted && Exists(staged) && rename(staged.c_str(), target.c_str()) != 0) {
      platform::DebugTrace("cannot replace %s: errno %d", target.c_str(), errno);
    }
    if (journal.state == JournalState::kRollback) {
      // Rollback puts the kept hard link of the old contents back over the target.
      if (entry.replaces && Exists(old)) rename(old.c_str(), target.c_str());
      // An added file with its staged copy gone was renamed into place, so the target is removed;
      // with the staged copy still there, the target was never created.
      if (!entry.replaces && !Exists(staged)) unlink(target.c_str());  // it was already put in place
    }
    // Leftovers go in every state; for a staging journal this is the only thing done.
    unlink(staged.c_str());
    unlink(old.c_str());
  }
  // The journal is removed last, so a settle that is interrupted runs again in full at the next
  // start.
  unlink(JournalPath(programFolder).c_str());
}

// -- copying

bool CopyBytes(int in, int out) {
  char buffer[kCopyChunk];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof(buffer));
    // A read of 0 bytes is the end of the file.
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take less than asked, so the rest of the chunk is offered again until all of it is
    // written.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
  }
}

// A complete copy of `source` at `copy` (replacing whatever was there, a
// link as a link), with the given mode, on the disc before this returns.
bool CopyFileTo(const std::string& source, const std::string& copy, mode_t mode) {
  // Removing first lets O_EXCL succeed and means a link at copy is removed, not written through.
  unlink(copy.c_str());
  // O_NOFOLLOW makes a source that is a link fail instead of copying what it points to.
  const int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  // Created as 0600; the final mode is set with fchmod only after every byte is written.
  const int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = out >= 0 && CopyBytes(in, out) && fchmod(out, mode) == 0 && fsync(out) == 0;
  if (out >= 0 && close(out) != 0) ok = false;
  close(in);
  // A partial copy is removed, so on failure nothing is left at copy.
  if (!ok) unlink(copy.c_str());
  return ok;
}

// Every regular file under `folder`, relative to it, sorted. Links and
// other entries are skipped with a trace.
void CollectFiles(const std::string& folder, const std::string& relative, std::vector<std::string>* files) {
  // Recurses with relative growing one folder at a time; a folder that cannot be listed adds
  // nothing.
  ListFolder(platform::JoinPath(folder, relative), " FindNextFile failed %d", [&](const std::string& name) {
    const std::string path = relative.empty() ? name : relative + "/" + name;
    struct stat info {};
    if (lstat(platform::JoinPath(folder, path).c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) CollectFiles(folder, path, files);
    else if (S_ISREG(info.st_mode)) files->push_back(path);
    else platform::DebugTrace("skipping %s: not a file or folder", path.c_str());
  });
  // The top-level call sorts the whole list, which fixes the order of the journal entries, of
  // staging and of the swap.
  std::sort(files->begin(), files->end());
}

// Used once per install. result_ gathers the reason and the refused flag as steps fail, and
// journal_ mirrors the last journal written to disc.
class Installer {
 public:
  Installer(std::string programFolder, std::string downloadFolder, std::string root,
            const std::function<void(const std::string&)>& afterStep)
      : program_(std::move(programFolder)), download_(std::move(downloadFolder)), root_(std::move(root)),
        afterStep_(afterStep) {}

  InstallResult Run(int expectedFiles, const std::function<bool(std::string*)>& beforeSwap) {
    std::vector<std::string> files;
    CollectFiles(download_, "", &files);
    result_.files = static_cast<int>(files.size());
    // An empty download fails before any journal exists, whatever expectedFiles is.
    if (files.empty()) return Fail("nothing was downloaded");
    // Example: expectedFiles 5 with 3 files found gives "only 3 of 5 files were downloaded", with
    // nothing staged.
    if (result_.files < expectedFiles) {
      return Fail("only " + std::to_string(files.size()) + " of " + std::to_string(expectedFiles) +
                  " files were downloaded");
    }
    if (!Plan(files)) return result_;
    // The journal is on the disc before the first staged file, so a process ended during staging
    // leaves something Settle can clear.
    if (!WriteJournal(program_, journal_)) return Abandon("cannot write the install journal");
    for (const JournalEntry& entry : journal_.entries) {
      if (!Stage(entry)) return Abandon(result_.reason);
      Step("staged " + entry.path);
    }
    std::string why;
    // beforeSwap, which may close the running program, runs only after every file is staged; a
    // false return abandons the set, so every file stays old.
    if (beforeSwap && !beforeSwap(&why)) return Abandon(why);
    // The committed journal is the point after which the set counts as installed, including after
    // a crash.
    journal_.state = JournalState::kCommitted;
    if (!WriteJournal(program_, journal_)) return Abandon("cannot write the install journal");
    Step("committed");
    // A failed Swap has already rolled back and set the reason.
    if (!Swap()) return result_;
    // With the committed state this removes the .renovo-old copies and the journal.
    Settle(program_, journal_);
    Step("done");
    result_.installed = true;
    return result_;
  }

 private:
  void Step(const std::string& what) const {
    if (afterStep_) afterStep_(what);
  }

  // Returns a copy of result_; when refused is left out it resets the flag to false.
  InstallResult Fail(const std::string& why, bool refused = false) {
    result_.reason = why;
    result_.refused = refused;
    return result_;
  }

  // Nothing was replaced yet: the staged copies and the journal go.
  InstallResult Abandon(const std::string& why) {
    // Forcing the staging state makes Settle only delete leftovers and never rename anything; the
    // refused flag set by Stage or MakeTargetFolders is passed on.
    journal_.state = JournalState::kStaging;
    Settle(program_, journal_);
    return Fail(why, result_.refused);
  }

  bool Plan(const std::vector<std::string>& files) {
    for (const std::string& path : files) {
      // One name the journal cannot hold refuses the whole set before anything is written.
      if (!IsJournalPath(path)) return Fail("\"" + path + "\" is not a name the install can keep", true), false;
      // Whether a file is replaced is recorded from what exists now; Stage looks again when it
      // copies.
      journal_.entries.push_back({path, Exists(platform::JoinPath(program_, path))});
    }
    return true;
  }

  // The folders on the way to `path` exist afterwards and lie inside the
  // program folder.
  bool MakeTargetFolders(const std::string& path) {
    // For "a/b/c.txt" this makes and checks "a", then "a/b"; the file's own name is not touched.
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      const std::string folder = platform::JoinPath(program_, path.substr(0, slash));
      // EEXIST is accepted here; whatever already has that name is judged by the next check.
      if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        result_.reason = "cannot create " + folder + ": " + std::strerror(errno);
        return false;
      }
      // A name that resolves outside the root, or that is not reported as a folder, refuses the
      // set, so a link in the program folder cannot lead writes elsewhere.
      if (!IsInside(RealPath(folder), root_) || !platform::FolderExists(folder)) {
        result_.refused = true;
        result_.reason = folder + " leads outside the program folder";
        return false;
      }
    }
    return true;
  }

  // The new file beside its target and the old one kept. A replaced file
  // keeps its permissions (a replaced program stays executable).
  bool Stage(const JournalEntry& entry) {
    if (!MakeTargetFolders(entry.path)) return false;
    const std::string target = platform::JoinPath(program_, entry.path);
    struct stat existing {}, source {};
    const bool replaces = lstat(target.c_str(), &existing) == 0;
    // A folder in place of a file refuses the set, since a rename could not replace it.
    if (replaces && S_ISDIR(existing.st_mode)) {
      result_.refused = true;
      result_.reason = target + " is a folder";
      return false;
    }
    const std::string from = platform::JoinPath(download_, entry.path);
    if (lstat(from.c_str(), &source) != 0) return result_.reason = "cannot read " + from, false;
    // Example: an existing program with mode 0755 and a download with 0644 gives a staged copy of
    // 0755; an added file takes the download's bits.
    const mode_t mode = replaces && S_ISREG(existing.st_mode) ? existing.st_mode & 07777 : source.st_mode & 07777;
    if (!CopyFileTo(from, target + kNewSuffix, mode)) {
      result_.reason = "cannot write " + target + kNewSuffix + ": " + std::strerror(errno);
      return false;
    }
    const std::string old = target + kOldSuffix;
    // A stale old copy is removed first, since link() fails when the name exists.
    unlink(old.c_str());
    // A hard link keeps the old contents under a second name without copying; when linking fails,
    // a regular file is copied instead, and anything else fails the stage.
    if (replaces && link(target.c_str(), old.c_str()) != 0 &&
        !(S_ISREG(existing.st_mode) && CopyFileTo(target, old, existing.st_mode & 07777))) {
      result_.reason = "cannot keep the old " + target + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }

  // Each staged file over its target; on a failure the old files go back.
  bool Swap() {
    // Renames follow journal order; each one is a single step on the disc, so every target is
    // either wholly old or wholly new.
    for (const JournalEntry& entry : journal_.entries) {
      const std::string target = platform::JoinPath(program_, entry.path);
      if (rename((target + kNewSuffix).c_str(), target.c_str()) != 0) {
        Fail("cannot replace " + target + ": " + std::strerror(errno));
        // The rollback state is written before Settle, so a process ended during the rollback
        // finishes it at the next start.
        journal_.state = JournalState::kRollback;
        if (!WriteJournal(program_, journal_)) platform::DebugTrace("cannot write the install journal");
        Settle(program_, journal_);
        return false;
      }
      Step("replaced " + entry.path);
    }
    return true;
  }

  const std::string program_, download_, root_;
  // Held by reference: the function passed in must outlive the Installer, which holds for the
  // temporary built in InstallDownloadedTree.
  const std::function<void(const std::string&)>& afterStep_;
  Journal journal_;
  InstallResult result_;
};

}  // namespace

InstallResult InstallDownloadedTree(const std::string& programFolder, const std::string& downloadFolder,
                                    int expectedFiles, const std::function<bool(std::string*)>& beforeSwap,
                                    const std::function<void(const std::string&)>& afterStep) {
  InstallResult result;
  // Resolved once; the Installer compares every target folder against this path.
  const std::string root = RealPath(programFolder);
  if (root.empty()) {
    result.reason = "the program folder " + programFolder + " is gone";
  } else if (!Exists(downloadFolder)) {
    result.reason = "nothing was downloaded";
  } else if (!IsRealFolder(downloadFolder)) {
    result.refused = true;
    result.reason = downloadFolder + " is not a folder of its own";
  } else {
    result = Installer(programFolder, downloadFolder, root, afterStep).Run(expectedFiles, beforeSwap);
  }
  // Runs on every path, installed or not, so nothing downloaded is left to be installed later.
  DeleteTree(downloadFolder);
  return result;
}

std::string RecoverInterruptedInstall(const std::string& programFolder) {
  // No journal means no interrupted install, and an empty line tells the caller there is nothing
  // to trace.
  if (!Exists(JournalPath(programFolder))) return {};
  const std::optional<Journal> journal = ReadJournal(programFolder);
  if (!journal) {
    // Not one we wrote whole: nothing in it can be trusted to name files.
    unlink(JournalPath(programFolder).c_str());
    return "an unreadable install journal was removed";
  }
  // The journal's state picks the direction: staging leftovers are removed, a committed set is
  // completed and a rollback is finished.
  Settle(programFolder, *journal);
  const std::string count = std::to_string(journal->entries.size());
  switch (journal->state) {
    case JournalState::kCommitted: return "an interrupted install of " + count + " files was completed";
    case JournalState::kRollback: return "an interrupted install of " + count + " files was undone";
    case JournalState::kStaging: break;
  }
  return "an install of " + count + " files that had not begun was removed";
}

void RemoveDownloadFolder(const std::string& folder) { DeleteTree(folder); }

bool PrepareDownloadFolder(const std::string& folder) {
  DeleteTree(folder);
  // Succeeds when mkdir creates the folder, or when a real folder of that name already exists.
  return mkdir(folder.c_str(), 0755) == 0 || (errno == EEXIST && IsRealFolder(folder));
}

}  // namespace renovo
