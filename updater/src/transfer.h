#pragma once
// Fetching over HTTP or HTTPS for the updater, bounded so that no server can
// hold the updater or fill the disc: every transfer has a connect timeout,
// is abandoned when it stays below a least speed for too long, stops as soon
// as it brings more bytes than it may, and ends within about a second of a
// cancel. Transfers run in this process (libcurl): cancelling leaves no
// child writing on.

#include <atomic>
#include <cstdint>
#include <string>

namespace renovo {

constexpr int kConnectSeconds = 10;
// Slower than this is a stall, and a stall this long ends the transfer. The
// speed is curl's average over the last five seconds or so: after a fast
// start a stall shows that much later.
constexpr long kLeastBytesPerSecond = 1024;
constexpr int kDefaultStallSeconds = 30;

struct TransferLimits {
  uint64_t maxBytes = 0;                    // more than this is refused; 0: no limit
  int stallSeconds = kDefaultStallSeconds;  // seconds below kLeastBytesPerSecond
  int timeLimitSeconds = 0;                 // whole transfer; 0: none
};

enum class TransferStatus {
  kDone,
  kFailed,     // curl's own reason
  kTooLarge,   // the body is larger than allowed
  kCancelled,  // `stop` was set
};

// Once per process, before any transfer and before other threads start.
void InitTransfers();

// Fetches `url` into the file `target`, creating or replacing it; folders
// on the way must exist. Unless done, the reason is in `error` and no file
// is left at `target`. A set `stop` ends the transfer.
TransferStatus FetchFile(const std::string& url, const std::string& target, const TransferLimits& limits,
                         const std::atomic<bool>* stop, std::string* error);

// The same, keeping the body in memory.
TransferStatus FetchText(const std::string& url, const TransferLimits& limits, const std::atomic<bool>* stop,
                         std::string* body, std::string* error);

}  // namespace renovo
