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

#include <string>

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
bool SavePlaylist(const PlaylistModel& model);

}  // namespace playlist
