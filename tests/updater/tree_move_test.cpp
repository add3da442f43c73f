/*
 * Tests InstallDownloadedTree, which moves a tree downloaded into program/download over the
 * installed files, and also RecoverInterruptedInstall and PrepareDownloadFolder. Each test builds
 * a scratch folder holding a program folder and an outside folder with a secret file and a victim
 * folder, so any write that escapes the program folder shows up as a change outside. Install
 * passes an expected file count, an optional beforeSwap callback standing for closing the running
 * program, and an optional afterStep callback that the crash test uses to count steps. The checks
 * are that a set goes in whole or not at all, that links never carry a write outside, and that an
 * install ended after any step recovers to all old or all new with nothing left over.
 */
#include "tree_move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace renovo_test {
namespace {

class TreeMoveTest : public ::testing::Test {
 protected:
  // outsideBefore_ is recorded after the outside files are written, so ExpectOutsideUntouched
  // compares against the tree that every test starts from.
  void SetUp() override {
    WriteFile(Outside("secret.txt"), "secret");
    WriteFile(Outside("victim/victim.txt"), "victim");
    mkdir(Program().c_str(), 0755);
    outsideBefore_ = ListTree(scratch_.Path("outside"));
  }

  std::string Program(const std::string& relative = "") const {
    return scratch_.Path(relative.empty() ? "program" : "program/" + relative);
  }
  std::string Outside(const std::string& relative) const { return scratch_.Path("outside/" + relative); }

  // The download folder is always program/download, inside the very folder being installed into.
  renovo::InstallResult Install(int expected, const std::function<bool(std::string*)>& beforeSwap = {},
                                const std::function<void(const std::string&)>& afterStep = {}) {
    return renovo::InstallDownloadedTree(Program(), Program("download"), expected, beforeSwap, afterStep);
  }

  // The folder outside the program folder still holds exactly what it held.
  void ExpectOutsideUntouched() const {
    EXPECT_EQ(ListTree(scratch_.Path("outside")), outsideBefore_);
    EXPECT_EQ(ReadFile(Outside("secret.txt")), "secret");
    EXPECT_EQ(ReadFile(Outside("victim/victim.txt")), "victim");
    // Counts every entry under the scratch root: the program tree, the outside tree, and the two
    // folders program and outside themselves. With 3 program entries and the 3 outside entries
    // (secret.txt, victim, victim/victim.txt) that is 3 + 3 + 2 = 8, and any ninth entry fails the
    // check.
    EXPECT_EQ(ListTree(scratch_.Path()).size(), ListTree(Program()).size() + outsideBefore_.size() + 2)
        << "something was written beside the program folder";
  }

  // An installed program, and a download of its next version: two files
  // replaced (one of them in a folder) and one new in a new folder.
  void OldProgramAndNewDownload() {
    // prog is the only file written with the third argument set, and it is the file later checked
    // with IsExecutable.
    WriteFile(Program("prog"), "old program", true);
    WriteFile(Program("data/readme.txt"), "old readme");
    // keep.txt has no counterpart in the download, so it must come through every install and every
    // rollback unchanged.
    WriteFile(Program("data/keep.txt"), "kept");
    WriteFile(Program("download/prog"), "new program");
    WriteFile(Program("download/data/readme.txt"), "new readme");
    // The download holds 3 files, which is why Install(3) is a complete set and Install(4) is one
    // file short.
    WriteFile(Program("download/data/deep/notes.txt"), "new notes");
  }
  bool AllOld() const {
    return ReadFile(Program("prog")) == "old program" && ReadFile(Program("data/readme.txt")) == "old readme" &&
           !Exists(Program("data/deep/notes.txt"));
  }
  bool AllNew() const {
    return ReadFile(Program("prog")) == "new program" && ReadFile(Program("data/readme.txt")) == "new readme" &&
           ReadFile(Program("data/deep/notes.txt")) == "new notes";
  }
  // Nothing of the install is left beside the files (the download folder
  // aside, which the next run empties).
  void ExpectNoLeftovers() const {
    for (const std::string& path : ListTree(Program())) {
      if (path.starts_with("download")) continue;
      // A ".renovo" part catches staged and backup names such as readme.txt.renovo-new.
      EXPECT_EQ(path.find(".renovo"), std::string::npos) << path;
      // The journal must be gone once an install has ended or has been recovered.
      EXPECT_NE(path, renovo::kJournalName);
    }
    EXPECT_EQ(ReadFile(Program("data/keep.txt")), "kept");
    EXPECT_TRUE(IsExecutable(Program("prog")));
  }

  ScratchFolder scratch_;
  std::vector<std::string> outsideBefore_;
};

TEST_F(TreeMoveTest, InstallsTheNestedTreeOverExistingFilesAndRemovesDownload) {
  OldProgramAndNewDownload();
  WriteFile(Program("download/top.txt"), "top");

  // 4 is the three files of OldProgramAndNewDownload plus top.txt, and files reports that same
  // count back.
  const renovo::InstallResult result = Install(4);
  EXPECT_TRUE(result.installed) << result.reason;
  EXPECT_EQ(result.files, 4);

  EXPECT_TRUE(AllNew());
  EXPECT_TRUE(IsExecutable(Program("prog"))) << "a replaced program must stay executable";
  EXPECT_EQ(ReadFile(Program("top.txt")), "top");
  // The exact listing proves that the download folder and every staged or backup copy are gone
  // after a success.
  EXPECT_EQ(ListTree(Program()), (std::vector<std::string>{"data", "data/deep", "data/deep/notes.txt",
                                                           "data/keep.txt", "data/readme.txt", "prog", "top.txt"}))
      << "no temporary copies may stay behind";
}

TEST_F(TreeMoveTest, LinksNeverLeadTheInstallOutsideAndRefuseTheWholeSet) {
  // program/linked leads to the outside victim folder while the download has a real folder of that
  // name, so following the link while installing would write new.txt into victim.
  ASSERT_EQ(symlink(Outside("victim").c_str(), Program("linked").c_str()), 0);  // target folder leading out
  WriteFile(Program("download/linked/new.txt"), "must not reach the victim folder");
  WriteFile(Program("download/plain.txt"), "plain");
  // The download also holds links to a folder and to a file outside; copying either would give the
  // program folder a way to reach them.
  ASSERT_EQ(symlink(scratch_.Path("outside").c_str(), Program("download/dirlink").c_str()), 0);
  ASSERT_EQ(symlink(Outside("secret.txt").c_str(), Program("download/filelink").c_str()), 0);

  // The expected count of 2 matches the two regular files, so the refusal comes from the links and
  // not from a short set.
  const renovo::InstallResult result = Install(2);
  EXPECT_FALSE(result.installed);
  EXPECT_TRUE(result.refused);
  EXPECT_NE(result.reason.find("leads outside the program folder"), std::string::npos) << result.reason;

  // plain.txt is harmless on its own but is refused together with the rest of the set.
  EXPECT_FALSE(Exists(Program("plain.txt"))) << "all files or none";
  EXPECT_FALSE(Exists(Outside("victim/new.txt")));
  EXPECT_FALSE(Exists(Program("dirlink")));
  EXPECT_FALSE(Exists(Program("filelink")));
  EXPECT_FALSE(Exists(Program("download")));
  ExpectOutsideUntouched();
}

TEST_F(TreeMoveTest, DownloadFolderThatIsALinkIsNeitherCopiedNorEmptied) {
  // Here the download folder itself is a link to victim; Install(1) matches victim.txt, the one
  // file reachable through it.
  ASSERT_EQ(symlink(Outside("victim").c_str(), Program("download").c_str()), 0);

  const renovo::InstallResult result = Install(1);
  EXPECT_FALSE(result.installed);
  EXPECT_TRUE(result.refused);

  EXPECT_FALSE(Exists(Program("victim.txt")));
  // The link is removed, yet the victim folder it pointed at keeps its file, which
  // ExpectOutsideUntouched checks.
  EXPECT_FALSE(Exists(Program("download")));
  ExpectOutsideUntouched();
}

// The running program is closed only for a complete set, and a set whose
// program cannot be closed is not installed.
TEST_F(TreeMoveTest, NothingIsReplacedUnlessTheWholeSetIsReady) {
  const struct {
    const char* what;
    int expected;
    // The value beforeSwap returns; both cases return false.
    bool closes;
    const char* reason;
  } cases[] = {
      {"a file short", 4, false, "only 3 of 4 files were downloaded"},
      {"program would not close", 3, false, "it would not end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OldProgramAndNewDownload();
    int closings = 0;
    // beforeSwap counts its calls and always fails, giving "it would not end" as its reason.
    const renovo::InstallResult result = Install(c.expected, [&](std::string* why) {
      ++closings;
      *why = "it would not end";
      return c.closes;
    });
    EXPECT_FALSE(result.installed);
    EXPECT_FALSE(result.refused);
    EXPECT_EQ(result.reason, c.reason);
    // With 4 expected the count check fails first and beforeSwap must never run; with 3 the set is
    // complete, beforeSwap runs once, and its false stops the install with *why as the reason.
    EXPECT_EQ(closings, c.expected == 3 ? 1 : 0) << "the program was closed for an incomplete set";
    EXPECT_TRUE(AllOld());
    ExpectNoLeftovers();
  }
}

// A replacement that fails half way puts back the files already replaced.
TEST_F(TreeMoveTest, FailedReplacementPutsTheOldFilesBack) {
  OldProgramAndNewDownload();
  // The staged readme vanishes between closing the program and replacing:
  // the new notes are in place by then, the readme cannot follow.
  const renovo::InstallResult result = Install(3, [&](std::string*) {
    // The callback returns whether the staged file existed, so if the staging name ever changed
    // the close would fail instead and the reason check below would catch it.
    return unlink(Program("data/readme.txt.renovo-new").c_str()) == 0;
  });
  EXPECT_FALSE(result.installed);
  EXPECT_NE(result.reason.find("cannot replace"), std::string::npos) << result.reason;
  // Rollback must bring back the old readme and remove the new notes.txt as well.
  EXPECT_TRUE(AllOld());
  ExpectNoLeftovers();
}

// The updater ended (killed, power gone) after any step of an install: the
// next start finds every file old, or every file new, and nothing left over.
TEST_F(TreeMoveTest, EndedBetweenAnyTwoStepsTheNextStartFindsAllOldOrAllNew) {
  // The exit code the child uses only when Install returned without being cut off, telling the
  // loop that this stopAfter lay past every step.
  constexpr int kCompleted = 42;
  bool committed = false, finished = false;
  // stopAfter 0, 1, 2, … ends the child after that step; the loop stops at the first run that
  // completes, and 20 bounds an install that never does.
  for (int stopAfter = 0; !finished; ++stopAfter) {
    SCOPED_TRACE("ended after step " + std::to_string(stopAfter));
    ASSERT_LT(stopAfter, 20) << "the install never completes";
    OldProgramAndNewDownload();
    // A forked child ending with _exit stops the install as abruptly as a kill, with no
    // destructors or cleanup of the install code running.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int steps = 0;
      Install(3, {}, [&](const std::string&) {
        // steps counts afterStep calls from zero, so exiting at the stopAfter-th call stops right
        // after that step.
        if (steps++ == stopAfter) _exit(0);
      });
      _exit(kCompleted);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    finished = WIFEXITED(status) && WEXITSTATUS(status) == kCompleted;
    const bool journalLeft = Exists(Program(renovo::kJournalName));
    // Once any run has left a journal marked "committed", every later run stops at a later step
    // and so must also end all new; the flag therefore never goes back to false.
    committed = committed || (journalLeft && ReadFile(Program(renovo::kJournalName)).find("committed") != std::string::npos);

    // An empty result means there was nothing to recover, which must hold exactly when no journal
    // was left.
    const std::string recovered = renovo::RecoverInterruptedInstall(Program());
    EXPECT_EQ(recovered.empty(), !journalLeft);
    EXPECT_TRUE(committed ? AllNew() : AllOld()) << recovered;
    ExpectNoLeftovers();
    // Empties the download folder between runs; OldProgramAndNewDownload then rewrites both trees
    // for the next stopAfter.
    EXPECT_TRUE(renovo::PrepareDownloadFolder(Program("download")));
  }
  // At least one run must have been cut off after the commit, so the roll-forward path was
  // exercised too.
  EXPECT_TRUE(committed);
}

TEST_F(TreeMoveTest, PrepareDownloadFolderStartsEmptyAndReplacesALink) {
  WriteFile(Program("download/partial/program.bin"), "left by an interrupted run");
  // A nested leftover from an interrupted run is removed, leaving an empty folder.
  ASSERT_TRUE(renovo::PrepareDownloadFolder(Program("download")));
  EXPECT_TRUE(ListTree(Program("download")).empty());

  ASSERT_EQ(rmdir(Program("download").c_str()), 0);
  ASSERT_EQ(symlink(Outside("victim").c_str(), Program("download").c_str()), 0);
  // With download a link to victim, preparing replaces the link by a real folder; lstat does not
  // follow links, so S_ISDIR proves it is no longer a link.
  ASSERT_TRUE(renovo::PrepareDownloadFolder(Program("download")));
  struct stat info {};
  ASSERT_EQ(lstat(Program("download").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  ExpectOutsideUntouched();
}

}  // namespace
}  // namespace renovo_test
