/*
 * Checks the calibration writer and reader. It covers the values made for an equidistant lens, the
 * exact file size and the little-endian byte offsets of camera count, width and height, and a
 * read-back that re-encodes to the written bytes. It also checks that short, missing and folder
 * paths are refused with reasons, and that a write cut short by the file size limit leaves the
 * earlier file untouched with no extra file beside it. Every file is made in the program folder.
 */
#include "calib/calibration_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/paths.h"

using namespace calib;

namespace {

std::string TempPath(const std::string& name) { return platform::ProgramFolder() + name; }

TEST(CalibrationFileTest, WriterFollowsTheEquidistantLensRule) {
  // k1 is 1 / max_angle (0.572958 × 1.745329 = 1), and the k2 and k3 terms are tiny, so the check
  // below comes back to the radius 700.
  const CalibrationValues v = MakeCalibration(200, 1000, 900, 700, 2880, 2880);
  EXPECT_NEAR(v.max_angle, 1.745329, 1e-6);
  EXPECT_NEAR(v.k1, 0.572958, 1e-6);
  EXPECT_EQ(v.k2, 1.0e-10f);
  EXPECT_EQ(v.k3, 1.0e-10f);
  EXPECT_EQ(v.camera_count, 1);
  // rho(max_angle) comes back to r.
  const double t = v.max_angle;
  EXPECT_NEAR(kLensScale * (v.k1 * t + v.k2 * t * t * t + v.k3 * std::pow(t, 5)), 700, 1e-3);
  // Each lens slot gets a rotation that starts 1, 0 and ends 1, as an identity matrix does, and
  // the same centre.
  for (int lens = 0; lens < kLensCount; ++lens) {
    EXPECT_EQ(v.rotations[lens][0], 1.0f);
    EXPECT_EQ(v.rotations[lens][1], 0.0f);
    EXPECT_EQ(v.rotations[lens][8], 1.0f);
    EXPECT_EQ(v.centres[lens][0], 1000.0f);
    EXPECT_EQ(v.centres[lens][1], 900.0f);
  }
}

TEST(CalibrationFileTest, FileIsExactly95LittleEndianValuesAndReadsBack) {
  const std::string path = TempPath("round_trip.inf");
  ASSERT_EQ(WriteCalibrationFile(path, 200, 960, 540, 640, 1920, 1080), 0);
  ASSERT_EQ(std::filesystem::file_size(path), size_t(kCalibrationFileSize));

  std::ifstream file(path, std::ios::binary);
  unsigned char bytes[kCalibrationFileSize];
  file.read(reinterpret_cast<char*>(bytes), sizeof(bytes));
  // Offsets 364, 368 and 372 are the 92nd, 93rd and 94th four-byte values; two low bytes suffice
  // because 1920 and 1080 are below 65536.
  EXPECT_EQ(bytes[364], 1);  // camera count, low byte first
  EXPECT_EQ(bytes[368] | bytes[369] << 8, 1920);
  EXPECT_EQ(bytes[372] | bytes[373] << 8, 1080);

  CalibrationValues read;
  std::string error;
  ASSERT_TRUE(ReadCalibrationValues(path, &read, &error)) << error;
  // Re-encoding what was read must give back the written bytes exactly.
  EXPECT_EQ(std::memcmp(EncodeCalibration(read).data(), bytes, sizeof(bytes)), 0);
  EXPECT_EQ(read.width, 1920);
  EXPECT_EQ(read.centres[7][1], 540.0f);
}

TEST(CalibrationFileTest, ShortOrMissingFilesAreRefusedWithAReason) {
  const std::string path = TempPath("short.inf");
  // One byte short of a full file, so the reason must say 379 of 380 bytes.
  std::ofstream(path, std::ios::binary) << std::string(379, '\0');
  CalibrationValues values;
  std::string error;
  EXPECT_FALSE(ReadCalibrationValues(path, &values, &error));
  EXPECT_NE(error.find("379 of 380"), std::string::npos) << error;
  EXPECT_FALSE(ReadCalibrationValues(TempPath("missing.inf"), &values, &error));
  EXPECT_NE(error.find("can not open"), std::string::npos) << error;
  EXPECT_FALSE(ReadCalibrationValues(platform::ProgramFolder(), &values, &error));  // a folder, not a file
  // A path under a folder that cannot exist makes the writer return its failure code 1.
  EXPECT_EQ(WriteCalibrationFile("/proc/none/x.inf", 200, 1, 1, 1, 2, 2), 1);
}

// A write that fails part-way (here: the file size limit, which holds even
// for root) keeps the calibration file that was there.
TEST(CalibrationFileTest, FailedWriteKeepsTheOldFile) {
  const std::string path = TempPath("kept.inf");
  std::filesystem::remove(path);
  ASSERT_EQ(WriteCalibrationFile(path, 200, 960, 540, 640, 1920, 1080), 0);
  std::string before;
  ASSERT_TRUE(platform::ReadFileBytes(path, &before));

  // The limit is set in a forked child so the test process keeps its own; ignoring SIGXFSZ makes
  // the oversized write fail rather than kill the child.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};  // bytes: less than one calibration file
    setrlimit(RLIMIT_FSIZE, &limit);
    // The child exits 0 only if the writer reported the failure with 1.
    _exit(WriteCalibrationFile(path, 180, 100, 100, 90, 200, 200) == 1 ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed write reported success";
  std::string after;
  ASSERT_TRUE(platform::ReadFileBytes(path, &after));
  EXPECT_EQ(after, before);
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(platform::ProgramFolder())) {
    // Counts every name beginning with kept.inf, so any leftover whose name starts with the
    // target's name would raise the count above 1.
    files += entry.path().filename().string().rfind("kept.inf", 0) == 0;
  }
  EXPECT_EQ(files, 1);
}

}  // namespace
