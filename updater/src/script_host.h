#pragma once
// The updater's Lua 5.1 side: the product settings in "version.cfg", the
// version check in "checkver.ulf", and the update script "UpdateSelf.ulf"
// with the functions it is given.

#include <atomic>
#include <functional>
#include <string>

struct lua_State;

namespace renovo {

class UpdateSession;

struct VersionConfig {
  std::string swName;       // product name shown in the title
  std::string executeName;  // file name of the program to close and restart
};

// "pcall FAILED <message> <status>", the form every script failure takes.
std::string PcallFailedText(const std::string& message, int status);

// Runs the file in a bare state (no standard libraries) and reads the
// global strings swName and executeName (empty when not set). False with
// `error` set when the file cannot be loaded or fails.
bool RunVersionConfig(const std::string& path, VersionConfig* config, std::string* error);

// Runs "checkver.ulf" of the program folder in a state of its own (standard
// libraries, the manifest and the transfer functions), with the current
// directory set to the program folder (left there for the update script),
// and returns what its global CheckLastVersion() gives as text. Empty when
// the script is missing or fails, when it defines no such function, when
// the function fails, or when its result is not a string or number.
// Failures are written to standard output. A set `stop` ends it.
std::string CheckLastVersion(const std::string& programFolder, const std::atomic<bool>* stop = nullptr);

// GetInstance() in the main state: the program's load address as a number.
void RegisterGetInstance(lua_State* L);

// ParseManifest(text), CompareVersions(a, b) and FileMatches(path, size,
// sha256) for the version
// check and the update script (see manifest.h): the manifest as a table
// (or nil and the reason), and whether a downloaded file is the one the
// manifest lists (or false and the reason). Registered in the state of
// CheckLastVersion and, by the application, in the main state.
void RegisterManifestFunctions(lua_State* L);

// Transfers bounded as transfer.h says, ended by the stop flag of the
// running script:
//   FetchText(url, limits) -> the body, or nil, the reason and its kind
//   Download(url, target, limits) -> true, or false, the reason and its
//     kind; the target is a path below "download/" (folders made as needed)
// The kind is what UpdateFailed takes: "refused" for a body larger than
// allowed, "cancelled" for a transfer a cancel ended, "failed" otherwise.
// `limits` is an optional table: maxBytes, stallSeconds, timeLimit.
void RegisterTransferFunctions(lua_State* L);

// UpdateProcess(percent, text), DownLoadFinish([expectedFiles]),
// PromtNoVersion() and UpdateFailed(reason [, kind]) in the main state,
// acting on `session`, which must outlive the state's use. `kind` is
// "failed" (the default), "refused", "unreachable", "unconfigured" or
// "cancelled"; any failure while the script is being stopped is the cancel.
// PromtNoVersion and UpdateFailed end the script: it cannot go on, not
// even by catching the end with pcall.
void RegisterUpdateFunctions(lua_State* L, UpdateSession* session);

struct ScriptRun {
  int status = 0;         // the Lua status; 0 also when a function ended the script
  bool cancelled = false; // `stop` ended it
  std::string error;      // the failure, when status is not 0
};

// Loads the script into `L`, calls `loaded`, and runs it. While it runs, a
// set `stop` ends it at the next hook (every thousand instructions) or in
// the transfer it waits for, so the state can be closed safely afterwards.
// A failure is written to standard output.
ScriptRun RunUpdateScript(lua_State* L, const std::string& path, const std::atomic<bool>& stop,
                          const std::function<void()>& loaded);

}  // namespace renovo
