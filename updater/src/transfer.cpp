/*
 * Runs bounded HTTP and HTTPS transfers through libcurl's easy interface on the calling thread.
 * FetchFile and FetchText each hand Transfer a put function that keeps the bytes, in a file or in
 * a string. Transfer sets up one handle and points both callbacks at a Sink on its own stack. The
 * Sink is the only state the callbacks share: OnData counts bytes against the limit, OnProgress
 * polls the stop flag, and Failure reads their flags afterwards to choose the status.
 * InitTransfers has to run once before any of this.
 */
#include "transfer.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace renovo {
namespace {

// Redirects curl follows before it fails; every hop is still held to http or https by
// CURLOPT_REDIR_PROTOCOLS_STR.
constexpr long kMaxRedirects = 5;

// Lets a unique_ptr own the easy handle, so every return out of Transfer releases it.
struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// What the callbacks share with the transfer.
struct Sink {
  std::function<bool(const char*, size_t)> put;  // false: could not keep the data
  uint64_t maxBytes = 0;
  // Counted before the limit check, so it includes the chunk that crossed the limit; Failure uses
  // it to tell a stall after some data from a timeout with none.
  uint64_t received = 0;
  // Set only by OnData; Failure checks it before curl's code, because curl reports this case only
  // as a write error.
  bool tooLarge = false;
  const std::atomic<bool>* stop = nullptr;
  bool cancelled = false;
};

// Example with maxBytes 1000 and two chunks of 600: the first is written, the second makes
// received 1200, so it is refused unwritten and 600 bytes stay kept.
size_t OnData(char* data, size_t size, size_t count, void* opaque) {
  auto* sink = static_cast<Sink*>(opaque);
  const size_t bytes = size * count;
  sink->received += bytes;
  if (sink->maxBytes > 0 && sink->received > sink->maxBytes) {
    sink->tooLarge = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  return sink->put(data, bytes) ? bytes : 0;
}

// Called often while data flows and about once a second while it does not.
int OnProgress(void* opaque, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // Once set, cancelled stays set, so every later call aborts too; a non-zero return makes curl
  // end the transfer.
  auto* sink = static_cast<Sink*>(opaque);
  if (sink->stop && sink->stop->load()) sink->cancelled = true;
  return sink->cancelled ? 1 : 0;
}

void SetLimits(CURL* curl, const TransferLimits& limits) {
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long{kConnectSeconds});
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLeastBytesPerSecond);
  // A stallSeconds of 0 or less becomes 1 second instead of turning the speed check off; with the
  // default 30, a transfer averaging under 1024 bytes a second for 30 seconds ends.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long{limits.stallSeconds > 0 ? limits.stallSeconds : 1});
  if (limits.timeLimitSeconds > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT, long{limits.timeLimitSeconds});
  // Refused at once when the server announces a larger body.
  if (limits.maxBytes > 0) {
    // Only a size the server states is caught here; a body of unstated size is stopped by OnData's
    // count instead.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  }
}

// The certificate bundle the curl command would use, so that a bundle named
// in the environment counts for the updater too.
void SetCertificates(CURL* curl) {
  // CURL_CA_BUNDLE wins over SSL_CERT_FILE, an empty value is passed over, and with neither set
  // libcurl keeps its own default.
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    const char* bundle = std::getenv(name);
    if (bundle && *bundle) {
      curl_easy_setopt(curl, CURLOPT_CAINFO, bundle);
      return;
    }
  }
}

// Cancel is checked first, then size, so a transfer cancelled while also too large reports the
// cancel.
TransferStatus Failure(CURLcode code, const char* detail, const Sink& sink, uint64_t maxBytes, std::string* error) {
  if (sink.cancelled) return *error = "cancelled", TransferStatus::kCancelled;
  if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    *error = "larger than the " + std::to_string(maxBytes) + " bytes expected";
    return TransferStatus::kTooLarge;
  }
  // curl's error buffer is preferred; it starts zeroed, so when curl wrote nothing there the
  // generic text for the code is used.
  const std::string text = *detail ? detail : curl_easy_strerror(code);
  // Example: code 28 after 5000 bytes gives "curl: (28) the transfer stalled: ..."; the same code
  // with nothing received, or code 6, gives the plain "curl: (<code>) <text>" form.
  if (code == CURLE_OPERATION_TIMEDOUT && sink.received > 0) *error = "curl: (28) the transfer stalled: " + text;
  else *error = "curl: (" + std::to_string(static_cast<int>(code)) + ") " + text;
  return TransferStatus::kFailed;
}

TransferStatus Transfer(const std::string& url, const TransferLimits& limits, const std::atomic<bool>* stop,
              const std::function<bool(const char*, size_t)>& put, std::string* error) {
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return *error = "curl: cannot start a transfer", TransferStatus::kFailed;
  Sink sink;
  sink.put = put;
  sink.maxBytes = limits.maxBytes;
  sink.stop = stop;
  char detail[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Only http and https are accepted, for the first URL as well as for every redirect.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  // An HTTP status of 400 or above becomes a failure instead of its error page being kept as the
  // body.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // a worker thread: no alarm signals
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  // Progress callbacks are off unless this is 0; without them the stop flag would never be polled.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
  SetLimits(c, limits);
  SetCertificates(c);
  const CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OK) return TransferStatus::kDone;
  return Failure(code, detail, sink, limits.maxBytes, error);
}

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

void InitTransfers() { curl_global_init(CURL_GLOBAL_DEFAULT); }

TransferStatus FetchFile(const std::string& url, const std::string& target, const TransferLimits& limits,
                         const std::atomic<bool>* stop, std::string* error) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(target.c_str(), "wb"));
  if (!file) return *error = "cannot create " + target, TransferStatus::kFailed;
  const auto put = [&](const char* data, size_t bytes) { return std::fwrite(data, 1, bytes, file.get()) == bytes; };
  TransferStatus status = Transfer(url, limits, stop, put, error);
  // fclose flushes what fwrite buffered, so a write error can first show here; it replaces the
  // status only when the transfer itself succeeded, so an earlier reason is kept.
  if (std::fclose(file.release()) != 0 && status == TransferStatus::kDone) {
    status = TransferStatus::kFailed;
    *error = "cannot write " + target;
  }
  // A partial or failed file is removed, so no file is left at target unless the status is kDone.
  if (status != TransferStatus::kDone) std::remove(target.c_str());
  return status;
}

TransferStatus FetchText(const std::string& url, const TransferLimits& limits, const std::atomic<bool>* stop,
                         std::string* body, std::string* error) {
  body->clear();
  const auto put = [&](const char* data, size_t bytes) {
    body->append(data, bytes);
    return true;
  };
  const TransferStatus status = Transfer(url, limits, stop, put, error);
  // Bytes kept before a failure are dropped, so a caller never sees part of a body.
  if (status != TransferStatus::kDone) body->clear();
  return status;
}

}  // namespace renovo
