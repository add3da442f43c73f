// The kestrago program itself, run from a program folder of its own under
// Xvfb: how it ends when the session asks it to.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/update_schedule.h"

namespace {

using namespace std::chrono_literals;

std::string Sample(const std::string& name) { return std::string(KESTRA_SAMPLES_DIR) + "/" + name; }

// A program folder with the player and what it reads, so that the files it
// writes (the playlist) stay here; the folder path ends in '/'.
std::string StageProgramFolder(const std::string& name) {
  const std::string folder = platform::ProgramFolder() + name + "/";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "runtime");
  for (const char* file : {"kestrago", "liblingua.so", "kestraui.osd", "dozured.cfg", "1920.inf", "2880.inf"}) {
    std::filesystem::copy_file(std::string(KESTRA_BIN_DIR) + "/" + file, folder + file);
  }
  services::WriteStamp(folder + "tstamp.qvt", services::NowUnixMs());  // no updater start
  return folder;
}

std::string FileText(const std::string& path) {
  std::string bytes;
  platform::ReadFileBytes(path, &bytes, 1 << 20);
  return bytes;
}

// SIGTERM (a logout, `kill`, the updater), SIGINT and SIGHUP close a
// playing player as its close button does: it exits at once with status 0
// and the list holds the recording. Once a recording had played, SDL took
// SIGTERM and SIGINT for a quit event nobody read, and the player ran on.
TEST(KestragoProgramTest, TerminationSignalsCloseThePlayerAndKeepTheList) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const std::string folder = StageProgramFolder("signal-" + std::to_string(signal));
    const std::string clip = folder + "clip.mp4";
    std::filesystem::create_symlink(Sample("front_1080p30.mp4"), clip);
    testsupport::ChildProcess player({folder + "kestrago", clip}, folder + "out.txt", folder + "err.txt",
                                     {"LD_LIBRARY_PATH=" KESTRA_BIN_DIR, "XDG_RUNTIME_DIR=" + folder + "runtime",
                                      "XDG_CONFIG_HOME=" + folder + "config",
                                      "KESTRA_TRACE=1", "KESTRA_MESSAGEBOX=stderr"});
    ASSERT_TRUE(player.started());
    ASSERT_TRUE(player.WaitForError("playback threads started", 30s)) << player.Err();
    std::this_thread::sleep_for(1s);
    player.Signal(signal);
    const std::optional<int> status = player.WaitForExit(15s);
    ASSERT_TRUE(status.has_value()) << "the player runs on after the signal";
    EXPECT_EQ(*status, 0) << player.Err();
    EXPECT_EQ(FileText(folder + "Playlist.kst"), clip + "\r\n");
    EXPECT_EQ(FileText(folder + "ZUV.cfg").size(), 8u);
    std::filesystem::remove_all(folder);
  }
}

// A player killed outright (kill -9, a crash, a power cut) loses nothing:
// the list, the mode and the current entry are written as they change,
// where they had been written only on a clean close.
TEST(KestragoProgramTest, AKilledPlayerLosesNothingOfTheList) {
  const std::string folder = StageProgramFolder("killed");
  const std::string a = folder + "a.mp4", b = folder + "b.mp4";
  std::filesystem::create_symlink(Sample("front_1080p30.mp4"), a);
  std::filesystem::create_symlink(Sample("front_1080p30.mp4"), b);
  testsupport::ChildProcess player({folder + "kestrago", a, b}, folder + "out.txt", folder + "err.txt",
                                   {"LD_LIBRARY_PATH=" KESTRA_BIN_DIR, "XDG_RUNTIME_DIR=" + folder + "runtime",
                                    "XDG_CONFIG_HOME=" + folder + "config", "KESTRA_TRACE=1",
                                    "KESTRA_MESSAGEBOX=stderr"});
  ASSERT_TRUE(player.WaitForError("playback threads started", 30s)) << player.Err();
  std::this_thread::sleep_for(1s);
  player.Signal(SIGKILL);
  ASSERT_TRUE(player.WaitForExit(10s).has_value());
  EXPECT_EQ(FileText(folder + "Playlist.kst"), a + "\r\n" + b + "\r\n");
  // Sequence mode, the first entry current (tree index 2 in the skin).
  EXPECT_EQ(FileText(folder + "ZUV.cfg"), std::string("\0\0\0\0\x02\0\0\0", 8));
  std::filesystem::remove_all(folder);
}

}  // namespace
