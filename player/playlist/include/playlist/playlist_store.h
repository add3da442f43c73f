#pragma once
// The two files that keep the playlist between runs:
//  - "ZUV.cfg": 8 bytes, little-endian int32 play mode then int32 current
//    tree index;
//  - "Playlist.kst": one path per line in UTF-8 (the system code page),
//    each line ended by CR LF; the bytes of a name that is not UTF-8 are
//    written as they are on the disk.
// Both are replaced atomically (written to a temporary file in the same
// folder, then renamed over the old one), so a crash or a full disk while
// writing leaves the previous list in place.
//
// Where: the program folder when it is writable and not a packaged
// installation under /usr, else the user's
// configuration folder ($XDG_CONFIG_HOME/kestrago/ or ~/.config/kestrago/).
// Reading takes the file from the folder writes go to when it is there, and
// from the other folder otherwise.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "playlist/playlist_model.h"

namespace playlist {

constexpr const char* kModeFileName = "ZUV.cfg";
constexpr const char* kListFileName = "Playlist.kst";

// The user's configuration folder for the player, ending in '/' (not created).
std::string UserConfigFolder();
// Folder the player writes its own files to (created when needed), ending in '/'.
std::string WritableDataFolder();
// The existing file `name` to read: in WritableDataFolder(), else in the
// other of the two folders; empty when neither has it.
std::string DataFileToRead(const std::string& name);

// The files' contents: parsing takes what it can (see below), formatting
// writes the listed media files only.
void ParseModeBytes(const std::string& bytes, PlaylistModel* model);
void ParseListText(const std::string& bytes, PlaylistModel* model);
std::string ModeFileBytes(const PlaylistModel& model);
std::string ListFileText(const PlaylistModel& model);

// Reading what is there: a missing file leaves the model's values; a
// truncated "ZUV.cfg" gives the fields it holds; lines of "Playlist.kst"
// that are not media files (or hold control characters) are dropped.
void ReadModeFile(const std::string& path, PlaylistModel* model);
void ReadListFile(const std::string& path, PlaylistModel* model);
// False when the file cannot be written (the old one is then untouched).
bool WriteModeFile(const std::string& path, const PlaylistModel& model);
bool WriteListFile(const std::string& path, const PlaylistModel& model);

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path`; false (and no change to `path`) on any failure.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes);

// Both files from / into their folders.
void LoadPlaylist(PlaylistModel* model);
// Only "ZUV.cfg", and only "Playlist.kst" (into an empty model): a long
// list is read on a thread of its own.
void LoadPlayMode(PlaylistModel* model);
PlaylistModel LoadStoredList();
bool SavePlaylist(const PlaylistModel& model);

// Writes the two files on a thread of its own as the playlist changes, so
// that a crash or a power cut loses nothing and a long list never holds up
// the caller: of the contents handed over for one file, the newest is
// written and older ones not yet written are dropped.
class PlaylistWriter {
 public:
  // The files go into `folder` (ending in '/').
  explicit PlaylistWriter(std::string folder);
  ~PlaylistWriter();  // writes what is pending first
  PlaylistWriter(const PlaylistWriter&) = delete;
  PlaylistWriter& operator=(const PlaylistWriter&) = delete;

  void WriteMode(std::string bytes) { Hand(&m_mode, std::move(bytes)); }
  void WriteList(std::string bytes) { Hand(&m_list, std::move(bytes)); }
  // Waits until everything handed over is written; false when a write
  // since the last Flush failed.
  bool Flush();

 private:
  struct Pending {
    std::string name;
    std::string bytes;
    bool due = false;
  };
  void Hand(Pending* file, std::string bytes);
  void Work();

  const std::string m_folder;
  std::mutex m_guard;  // everything below
  std::condition_variable m_wake;
  Pending m_mode{kModeFileName, {}, false};
  Pending m_list{kListFileName, {}, false};
  bool m_writing = false;
  bool m_failed = false;
  bool m_quit = false;
  std::thread m_worker;
};

}  // namespace playlist
