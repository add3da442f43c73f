// Transfers against the loopback server: what arrives, what is refused, and
// that a stalled, oversized or cancelled transfer ends and leaves no file.

#include "transfer.h"

#include <gtest/gtest.h>

#include <future>

#include "test_support.h"

namespace renovo_test {
namespace {

// Each test gets a fresh scratch folder whose www folder holds file.bin of 300000 'k' bytes,
// served by a loopback server started on that folder.
class TransferTest : public ::testing::Test {
 protected:
  // InitTransfers runs once for the whole suite, before the first SetUp.
  static void SetUpTestSuite() { renovo::InitTransfers(); }

  void SetUp() override {
    // 300000 is the exact size the limit cases compare against: a limit of 300000 passes and
    // 299999 is refused.
    WriteFile(scratch_.Path("www/file.bin"), std::string(300000, 'k'));
    ASSERT_TRUE(server_.Start(scratch_.Path("www"), scratch_.Path("port")));
  }

  std::string Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + "/" + name;
  }
  // Writes an empty file named after a served file plus a suffix, e.g. endless.bin.endless; the
  // tests rely on the server giving that file the named behaviour.
  void Mark(const std::string& name, const char* behaviour) { WriteFile(scratch_.Path("www/" + name + behaviour), ""); }

  ScratchFolder scratch_;
  LoopbackServer server_;
};

TEST_F(TransferTest, FetchesWithinItsLimitsAndRefusesTheRest) {
  Mark("endless.bin", ".endless");
  WriteFile(scratch_.Path("www/endless.bin"), "start");
  const struct {
    const char* what;
    std::string url;
    uint64_t maxBytes;
    // The reason is matched as a substring of the error, so only the stable start of the message
    // is given.
    const char* reason;  // empty: fetched
  } cases[] = {
      {"whole file", Url("file.bin"), 300000, ""},
      {"no limit", Url("file.bin"), 0, ""},
      {"announced larger than allowed", Url("file.bin"), 299999, "larger than the 299999 bytes expected"},
      {"no length, never ending", Url("endless.bin"), 100000, "larger than the 100000 bytes expected"},
      {"missing", Url("missing.bin"), 0, "curl: (22)"},
      {"local file", "file:///etc/hostname", 0, "curl: (1)"},
      {"other protocol", "ftp://127.0.0.1/x", 0, "curl: (1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = scratch_.Path("got.bin");
    renovo::TransferLimits limits;
    limits.maxBytes = c.maxBytes;
    std::string error;
    const bool ok = renovo::FetchFile(c.url, target, limits, nullptr, &error) == renovo::TransferStatus::kDone;
    // A case is expected to succeed exactly when it gives no reason.
    EXPECT_EQ(ok, *c.reason == '\0') << error;
    if (ok) {
      EXPECT_EQ(ReadFile(target), std::string(300000, 'k'));
    } else {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      // target is reused by every case, so a file left by one refused case would also fail the
      // next refused case.
      EXPECT_FALSE(Exists(target)) << "a refused transfer leaves no file";
    }
  }
  std::string body, error;
  renovo::TransferLimits limits;
  limits.maxBytes = 10;
  // A 10-byte limit against the 300000-byte file must give kTooLarge and leave body empty rather
  // than holding a cut-off start.
  EXPECT_EQ(renovo::FetchText(Url("file.bin"), limits, nullptr, &body, &error), renovo::TransferStatus::kTooLarge);
  EXPECT_TRUE(body.empty());
}

// A server that stops sending holds the transfer only for the stall time;
// a cancel ends it whatever that time is.
TEST_F(TransferTest, StalledTransferEndsAndCancelEndsIt) {
  // Small: curl measures the speed over the last seconds, so a fast start
  // would hide the stall for that long.
  WriteFile(scratch_.Path("www/slow.bin"), std::string(2000, 's'));
  Mark("slow.bin", ".stall");
  renovo::TransferLimits limits;
  limits.stallSeconds = 1;
  std::string error;
  // The fetch runs on its own thread so the test can bound its wait; error is read only after
  // get() has returned.
  auto stalled = std::async(std::launch::async, [&] {
    return renovo::FetchFile(Url("slow.bin"), scratch_.Path("stalled.bin"), limits, nullptr, &error);
  });
  // 60 s is far above the 1 s stall time, so a timeout here means the stall limit never acted.
  ASSERT_EQ(stalled.wait_for(60s), std::future_status::ready) << "a stalled transfer held on";
  EXPECT_EQ(stalled.get(), renovo::TransferStatus::kFailed);
  EXPECT_NE(error.find("curl: (28)"), std::string::npos) << error;
  EXPECT_FALSE(Exists(scratch_.Path("stalled.bin")));

  std::atomic<bool> stop{false};
  // With a 600 s stall time only the stop flag can end this transfer within the 30 s wait below.
  limits.stallSeconds = 600;
  std::string body, cancelError;
  auto cancelled = std::async(std::launch::async, [&] {
    return renovo::FetchText(Url("slow.bin"), limits, &stop, &body, &cancelError);
  });
  // Still running after 500 ms shows the transfer really was held, so the later return comes from
  // the cancel.
  EXPECT_EQ(cancelled.wait_for(500ms), std::future_status::timeout);
  // stop is atomic because FetchText reads it on the other thread while this thread sets it.
  stop = true;
  ASSERT_EQ(cancelled.wait_for(30s), std::future_status::ready) << "cancel did not end the transfer";
  EXPECT_EQ(cancelled.get(), renovo::TransferStatus::kCancelled);
  EXPECT_EQ(cancelError, "cancelled");
}

}  // namespace
}  // namespace renovo_test
