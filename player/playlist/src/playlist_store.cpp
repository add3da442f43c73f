/*
 * Reads and writes the two playlist files. The mode file holds two little-endian int32 values, the
 * play mode and the current index; the list file holds one UTF-8 path per CRLF line. Files are
 * read from whichever of the program folder and the user config folder has them first, in an order
 * that depends on the kind of installation, and are written by atomic replacement in a writable
 * folder. PlaylistWriter does the same replacement on a worker thread: Hand queues the newest
 * bytes of a file, Work writes them, and Flush waits until nothing is queued or being written.
 */
#include "playlist/playlist_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "playlist/media_files.h"

namespace playlist {
namespace {

constexpr size_t kMaxListBytes = 64u << 20;  // a list file larger than this is not a list
constexpr size_t kMaxPathBytes = 4096;        // PATH_MAX: a longer line names no file

int32_t ReadInt32Le(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  // Byte at+3 is shifted in first, so the byte at `at` ends up least significant: 01 00 00 00
  // reads as 1, and FF FF FF FF as -1. The caller checks the size.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return static_cast<int32_t>(v);
}

void AppendInt32Le(std::string* bytes, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  // The low byte comes first, matching ReadInt32Le, so -1 is written as four 0xFF bytes.
  for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A line that can be a stored path: no NUL or other control character.
// Its bytes need not be UTF-8 (file names are bytes): the conversion keeps
// them, so what is listed is written again byte for byte.
bool IsTextLine(const std::string& line) {
  // Tab is allowed, and bytes of 0x80 and above pass because of the unsigned cast.
  return std::none_of(line.begin(), line.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; });
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the buffer; the loop carries on from where it stopped.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string UserConfigFolder() { return platform::UserConfigFolder(); }

std::string WritableDataFolder() {
  const std::string& program = platform::ProgramFolder();
  // An unpackaged program folder is written directly; a packaged one sends writes to the user
  // config folder, which is created first.
  if (!platform::IsPackagedFolder(program)) return program;
  const std::string user = UserConfigFolder();
  platform::MakeFolders(user);
  return user;
}

std::string DataFileToRead(const std::string& name) {
  const std::string program = platform::ProgramFolderFile(name);
  const std::string user = UserConfigFolder() + name;
  // Unpackaged: program folder first, then the user folder; packaged: the other way round. Empty
  // when neither file exists.
  const bool programFirst = !platform::IsPackagedInstallation();
  const std::string order[2] = {programFirst ? program : user, programFirst ? user : program};
  for (const std::string& path : order) {
    if (platform::FileExists(path)) return path;
  }
  return {};
}

void ParseModeBytes(const std::string& bytes, PlaylistModel* model) {
  // A file of 4 to 7 bytes sets only the mode, and a shorter one sets nothing.
  if (bytes.size() >= 4) model->SetPlayMode(ReadInt32Le(bytes, 0));
  if (bytes.size() >= 8) model->SetCurIndex(ReadInt32Le(bytes, 4));
}

void ParseListText(const std::string& bytes, PlaylistModel* model) {
  std::vector<std::u16string> paths;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    // Both LF and CRLF endings are accepted, and a last line without a newline is still read.
    // Empty lines turn into empty paths, which the media check then drops.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines of 4096 bytes or more are dropped.
    if (line.size() < kMaxPathBytes && IsTextLine(line)) paths.push_back(platform::Utf8ToUtf16(line));
    start = end + 1;
  }
  // Non-media lines have no tree entry and would break the index rule.
  model->Add(paths, false);
}

std::string ModeFileBytes(const PlaylistModel& model) {
  std::string bytes;
  AppendInt32Le(&bytes, model.PlayMode());
  AppendInt32Le(&bytes, model.CurIndex());
  return bytes;
}

std::string ListFileText(const PlaylistModel& model) {
  std::string bytes;
  for (const std::u16string& entry : model.Paths()) {
    // Entries that are not media files are left out of the file.
    if (!IsMediaFile(entry)) continue;
    bytes += platform::Utf16ToUtf8(entry);
    bytes += "\r\n";
  }
  return bytes;
}

void ReadModeFile(const std::string& path, PlaylistModel* model) {
  std::string bytes;
  if (platform::ReadFileBytes(path, &bytes, 8)) ParseModeBytes(bytes, model);
}

void ReadListFile(const std::string& path, PlaylistModel* model) {
  std::string bytes;
  if (platform::ReadFileBytes(path, &bytes, kMaxListBytes)) ParseListText(bytes, model);
}

bool WriteModeFile(const std::string& path, const PlaylistModel& model) {
  return ReplaceFileAtomically(path, ModeFileBytes(model));
}

bool WriteListFile(const std::string& path, const PlaylistModel& model) {
  return ReplaceFileAtomically(path, ListFileText(model));
}

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".XXXXXX";
  // mkstemp fills in the X's and creates the file in the same folder, so the rename stays on one
  // file system and readers see either the whole old file or the whole new one.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // fsync runs before the rename so the content is on disk before the name points to it. The
  // descriptor is closed even after a failed write; on any failure the temporary file is removed
  // and the old file is left as it was.
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  ::chmod(path.c_str(), 0644);
  return true;
}

void LoadPlaylist(PlaylistModel* model) {
  LoadPlayMode(model);
  if (const std::string list = DataFileToRead(kListFileName); !list.empty()) ReadListFile(list, model);
}

void LoadPlayMode(PlaylistModel* model) {
  if (const std::string mode = DataFileToRead(kModeFileName); !mode.empty()) ReadModeFile(mode, model);
}

// Reads only the list into a model of its own, meant for TakeStoredList; the play mode is not
// read.
PlaylistModel LoadStoredList() {
  PlaylistModel model;
  if (const std::string list = DataFileToRead(kListFileName); !list.empty()) ReadListFile(list, &model);
  return model;
}

bool SavePlaylist(const PlaylistModel& model) {
  const std::string folder = WritableDataFolder();
  // Both files are attempted even when the first write fails; the result is true only if both
  // succeed.
  const bool mode = WriteModeFile(folder + kModeFileName, model);
  const bool list = WriteListFile(folder + kListFileName, model);
  return mode && list;
}

// The worker starts at once and sleeps on m_wake until a file is due or quitting is asked for.
PlaylistWriter::PlaylistWriter(std::string folder) : m_folder(std::move(folder)), m_worker([this] { Work(); }) {}

PlaylistWriter::~PlaylistWriter() {
  {
    std::lock_guard<std::mutex> lock(m_guard);
    // Work still writes any file that is due before it returns, so the join also waits for those
    // writes.
    m_quit = true;
  }
  m_wake.notify_all();
  m_worker.join();
}

void PlaylistWriter::Hand(Pending* file, std::string bytes) {
  {
    std::lock_guard<std::mutex> lock(m_guard);
    // If Hand runs again before the worker takes the file, the bytes are replaced, so only the
    // newest content is written.
    file->bytes = std::move(bytes);
    file->due = true;
  }
  m_wake.notify_all();
}

bool PlaylistWriter::Flush() {
  std::unique_lock<std::mutex> lock(m_guard);
  // Waits until neither file is due and no write is running, then reports whether every write
  // since the last Flush succeeded and clears that flag.
  m_wake.wait(lock, [this] { return !m_mode.due && !m_list.due && !m_writing; });
  return !std::exchange(m_failed, false);
}

// Ends only when nothing is left to write.
void PlaylistWriter::Work() {
  std::unique_lock<std::mutex> lock(m_guard);
  for (;;) {
    m_wake.wait(lock, [this] { return m_quit || m_mode.due || m_list.due; });
    // The mode file is taken before the list file when both are due.
    Pending* file = m_mode.due ? &m_mode : m_list.due ? &m_list : nullptr;
    if (!file) return;  // quitting with nothing left
    const std::string path = m_folder + file->name;
    // The bytes are taken and `due` is cleared under the lock, so a Hand that arrives during the
    // write queues a new write.
    const std::string bytes = std::move(file->bytes);
    file->due = false;
    m_writing = true;
    // The lock is released during disk I/O so that Hand and Flush are not blocked.
    lock.unlock();
    const bool written = ReplaceFileAtomically(path, bytes);
    lock.lock();
    m_writing = false;
    m_failed = m_failed || !written;
    // Wakes both Flush waiters and the worker's own wait.
    m_wake.notify_all();
  }
}

}  // namespace playlist
