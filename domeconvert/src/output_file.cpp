/*
 * Writes an MP4 into a uniquely named temporary file beside the target and renames it over the
 * target only after the trailer, the close and an optional completion step succeed. Create first
 * removes parts left by processes that have exited, then reserves and locks the name and allocates
 * the muxer. The expected order is Create, AddStream, Start, then Write or WriteCopied per packet,
 * then Commit. Discard, also run by the destructor, frees the context, deletes the temporary
 * unless committed and releases the lock descriptor.
 */
#include "output_file.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace domeconvert {
namespace {

// Separates the output path from the "<pid>-<counter>" suffix; PartOwner looks for its last
// occurrence.
constexpr const char* kPartMark = ".part-";

// "clip.mp4" gives ".", "/clip.mp4" gives "/", "a/b/clip.mp4" gives "a/b".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The process id in a part's name ("clip_out.mp4.part-1234-0"), or 0 when
// the name is not one of ours.
pid_t PartOwner(const std::string& name) {
  const size_t mark = name.rfind(kPartMark);
  // A mark at position 0 means the name has no output name before it, so it is not a part.
  if (mark == std::string::npos || mark == 0) return 0;
  const std::string rest = name.substr(mark + std::strlen(kPartMark));
  const size_t dash = rest.find('-');
  // "1234-0" gives dash 4, with digits on both sides, so owner 1234; at most nine pid digits keeps
  // std::stol within range.
  if (dash == std::string::npos || !AllDigits(rest.substr(0, dash)) || !AllDigits(rest.substr(dash + 1)) ||
      dash > 9) {
    return 0;
  }
  return static_cast<pid_t>(std::stol(rest.substr(0, dash)));
}

// Signal 0 only checks existence; EPERM (alive, another user's) does not count as gone.
bool ProcessGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the part when it is stale: a regular file nobody holds locked,
// named by a process that has ended.
bool RemoveIfStale(const std::string& path, pid_t owner) {
  // O_NOFOLLOW fails on symlinks and O_NONBLOCK keeps a FIFO from blocking the open; S_ISREG then
  // rejects anything but regular files.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool removed = false;
  // The non-blocking lock fails while a writer still holds its part; the lock taken here is
  // released by close.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && ProcessGone(owner)) {
    removed = unlink(path.c_str()) == 0;
  }
  close(fd);
  return removed;
}

}  // namespace

int OutputFile::RemoveStaleParts(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // Unrelated names, "." and ".." give 0; this process's own parts are never touched.
    if (const pid_t owner = PartOwner(name); owner > 0 && owner != getpid()) {
      removed += RemoveIfStale(folder + "/" + name, owner) ? 1 : 0;
    }
  }
  closedir(dir);
  return removed;
}

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const std::string& path, std::string* error) {
  path_ = path;
  // The count is ignored: a sweep that removes nothing does not stop Create.
  RemoveStaleParts(FolderOf(path));
  // A name no one else uses, created here with the usual permissions (the
  // umask applies) and locked while it is written; the muxer writes into it.
  static std::atomic<unsigned> counter{0};
  // The counter is shared by every OutputFile in the process; an EEXIST moves on to the next
  // number, and any other error, or EEXIST after 101 attempts, fails.
  for (int attempt = 0; temporary_.empty(); ++attempt) {
    const std::string name = path + kPartMark + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Held through lock_ until Discard closes it, so other processes' sweeps cannot take this
      // part's lock.
      flock(fd, LOCK_EX);
      lock_ = fd;
      temporary_ = name;
    } else if (errno != EEXIST || attempt > 100) {
      *error = "cannot write beside \"" + path + "\": " + std::string(strerror(errno));
      return false;
    }
  }
  AVFormatContext* context = nullptr;
  // Only the name is stored here; Start opens the file.
  const int code = avformat_alloc_output_context2(&context, nullptr, "mp4", temporary_.c_str());
  if (code < 0 || !context) {
    *error = "cannot make an MP4 muxer: " + AvErrorText(code);
    return false;
  }
  context_.reset(context);
  return true;
}

AVStream* OutputFile::AddStream(std::string* error) {
  AVStream* stream = avformat_new_stream(context_.get(), nullptr);
  if (!stream) *error = "cannot add a stream to the output";
  return stream;
}

bool OutputFile::Start(std::string* error) {
  // A second descriptor on the part, so closing it in Commit leaves the lock on lock_ in place.
  int code = avio_open(&context_->pb, temporary_.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) {
    *error = "cannot open \"" + temporary_ + "\": " + AvErrorText(code);
    return false;
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+faststart", 0);
  code = avformat_write_header(context_.get(), &options);
  // Frees whatever entries the muxer did not consume.
  av_dict_free(&options);
  if (code < 0) {
    *error = "cannot write the MP4 header: " + AvErrorText(code);
    return false;
  }
  started_ = true;
  return true;
}

bool OutputFile::Write(AVPacket* packet, std::string* error) {
  return Written(av_interleaved_write_frame(context_.get(), packet), error);
}

bool OutputFile::WriteCopied(AVPacket* packet, std::string* error) {
  const int code = av_interleaved_write_frame(context_.get(), packet);
  // AVERROR_INVALIDDATA counts as success: the packet is dropped and writing goes on.
  return code == AVERROR_INVALIDDATA || Written(code, error);
}

bool OutputFile::Written(int code, std::string* error) const {
  if (code < 0) *error = "cannot write to \"" + temporary_ + "\": " + AvErrorText(code);
  return code >= 0;
}

bool OutputFile::Commit(std::string* error, const Completion& complete) {
  int code = av_write_trailer(context_.get());
  started_ = false;
  if (code < 0) {
    *error = "cannot finish \"" + temporary_ + "\": " + AvErrorText(code);
    return false;
  }
  code = avio_closep(&context_->pb);
  if (code < 0) {
    *error = "cannot close \"" + temporary_ + "\": " + AvErrorText(code);
    return false;
  }
  // A false from `complete` leaves the part for Discard to delete; `complete` sets `error` itself.
  if (complete && !complete(temporary_, error)) return false;
  // The part lies in the same folder, so this replaces any earlier file at path_ in one step.
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    *error = "cannot rename \"" + temporary_ + "\" to \"" + path_ + "\": " + std::string(strerror(errno));
    return false;
  }
  // Stops Discard from deleting the name that no longer exists.
  committed_ = true;
  return true;
}

void OutputFile::Discard() {
  context_.reset();  // closes the file if it is still open
  started_ = false;
  // After a failed Commit or none at all, the unfinished part is deleted.
  if (!committed_ && !temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
  // Closing the lock last keeps the part locked until it has been removed.
  if (lock_ >= 0) close(lock_);
  lock_ = -1;
}

}  // namespace domeconvert
