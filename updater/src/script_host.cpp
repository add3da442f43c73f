/*
 * Runs the updater's Lua scripts and gives them C functions to call. version.cfg runs in a fresh
 * state with no libraries, and only its two global strings are copied out. checkver.ulf runs in
 * its own state with the manifest and transfer functions. The update script runs in the caller's
 * main state, where RegisterUpdateFunctions must first bind the session as each function's
 * upvalue. During a run the stop flag's address sits in the registry, where a count hook and the
 * transfers read it; an end requested by the script raises a sentinel error that RunUpdateScript
 * counts as success.
 */
#include "script_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <lua.hpp>

#include "file_check.h"
#include "manifest.h"
#include "platform/paths.h"
#include "transfer.h"
#include "update_session.h"

namespace renovo {
namespace {

constexpr int kStopHookCount = 1000;  // instructions between checks of the stop flag
// Only the addresses of these three constants matter, never their values: each is a distinct
// light-userdata key, so they cannot collide with each other or with string keys in the registry.
const char kStopFlagKey = 0;          // registry key (by address) of the stop flag
const char kEndedKey = 0;             // registry key: a function has ended the script
const char kEndSentinel = 0;          // the error value of such an end
constexpr const char* kDownloadPrefix = "download/";

// Text of the value at `index`: strings, and numbers in their text form.
std::string TextAt(lua_State* L, int index) {
  size_t length = 0;
  // Any other type yields an empty string, so a nil, boolean or table error value reads as ""
  // (RunUpdateScript then substitutes its own text).
  const char* text = lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER
                         ? lua_tolstring(L, index, &length)
                         : nullptr;
  return text ? std::string(text, length) : std::string();
}

std::string GlobalText(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  std::string text = TextAt(L, -1);
  lua_pop(L, 1);
  return text;
}

void PrintLine(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// Closes the state on every return path, so the early returns of RunVersionConfig and
// CheckLastVersion free it too.
struct StateCloser {
  void operator()(lua_State* L) const { lua_close(L); }
};
using OwnedState = std::unique_ptr<lua_State, StateCloser>;

// Upvalue 1 is the light userdata pushed by RegisterUpdateFunctions, so this holds only for
// closures made there.
UpdateSession* SessionOf(lua_State* L) { return static_cast<UpdateSession*>(lua_touserdata(L, lua_upvalueindex(1))); }

int LuaUpdateProcess(lua_State* L) {
  const double percent = luaL_checknumber(L, 1);
  const char* text = luaL_optstring(L, 2, "");
  SessionOf(L)->UpdateProcess(percent, text);
  return 0;
}

// The number of files the script fetched, within what a manifest may list.
int ExpectedFiles(lua_State* L) {
  // A missing argument gives 1, and so does 0 or NaN, because every comparison with NaN is false.
  // 2.7 truncates to 2, and anything at or above kMaxManifestFiles is capped to it.
  const lua_Number count = luaL_optnumber(L, 1, 1);
  if (!(count >= 1)) return 1;
  return count >= kMaxManifestFiles ? static_cast<int>(kMaxManifestFiles) : static_cast<int>(count);
}

int LuaDownLoadFinish(lua_State* L) {
  lua_pushinteger(L, SessionOf(L)->DownLoadFinish(ExpectedFiles(L)));
  return 1;
}

void SetField(lua_State* L, const char* name, const std::string& value) {
  lua_pushlstring(L, value.data(), value.size());
  lua_setfield(L, -2, name);
}

// ParseManifest(text): { version = "1.1.0", files = { { path =, size =, sha256 = }, ... } },
// or nil and the reason.
int LuaParseManifest(lua_State* L) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  std::string error;
  const std::optional<Manifest> manifest = ParseManifest({text, length}, &error);
  if (!manifest) {
    lua_pushnil(L);
    lua_pushstring(L, error.c_str());
    return 2;
  }
  // Stack while building: result table, then files table, then one file table on top; rawseti
  // stores each file into the files table at -2, and the last setfield stores the files table into
  // the result.
  lua_createtable(L, 0, 2);
  SetField(L, "version", manifest->version);
  lua_createtable(L, static_cast<int>(manifest->files.size()), 0);
  for (size_t i = 0; i < manifest->files.size(); ++i) {
    const ManifestFile& file = manifest->files[i];
    lua_createtable(L, 0, 3);
    SetField(L, "path", file.path);
    lua_pushnumber(L, static_cast<lua_Number>(file.size));
    lua_setfield(L, -2, "size");
    SetField(L, "sha256", file.sha256);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  lua_setfield(L, -2, "files");
  return 1;
}

// CompareVersions(a, b): -1, 0 or 1 as version a is older than, equal to or
// newer than b.
int LuaCompareVersions(lua_State* L) {
  size_t lengthA = 0, lengthB = 0;
  const char* a = luaL_checklstring(L, 1, &lengthA);
  const char* b = luaL_checklstring(L, 2, &lengthB);
  lua_pushinteger(L, CompareVersions({a, lengthA}, {b, lengthB}));
  return 1;
}

// FileMatches(path, size, sha256): true, or false and the reason.
int LuaFileMatches(lua_State* L) {
  const std::string path = luaL_checkstring(L, 1);
  const lua_Number size = luaL_checknumber(L, 2);
  const std::string sha256 = luaL_checkstring(L, 3);
  // Preset so that a rejected size, which skips FileMatches through &&, still returns a reason. A
  // negative, NaN or oversize size fails here, and the cast runs only on an in-range value.
  std::string error = "the size is not a number of bytes";
  const bool sizeValid = size >= 0 && size <= static_cast<lua_Number>(kMaxManifestFileSize);
  const bool matches = sizeValid && FileMatches(path, static_cast<uint64_t>(size), sha256, &error);
  lua_pushboolean(L, matches);
  if (matches) return 1;
  lua_pushstring(L, error.c_str());
  return 2;
}

void StopHook(lua_State* L, lua_Debug*);

bool RegistryFlag(lua_State* L, const char* key) {
  lua_pushlightuserdata(L, const_cast<char*>(key));
  lua_rawget(L, LUA_REGISTRYINDEX);
  // An unset key reads back nil, which lua_toboolean treats as false.
  const bool set = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return set;
}

void SetRegistryFlag(lua_State* L, const char* key, bool set) {
  lua_pushlightuserdata(L, const_cast<char*>(key));
  lua_pushboolean(L, set);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Ends the running script for good: from now on every instruction fails,
// so a script that catches the end with pcall cannot carry on.
int EndScript(lua_State* L) {
  // A count of 1 runs StopHook before every instruction, and with the ended flag set it raises the
  // sentinel again. The sentinel is matched by address in RunUpdateScript.
  SetRegistryFlag(L, &kEndedKey, true);
  lua_sethook(L, StopHook, LUA_MASKCOUNT, 1);
  lua_pushlightuserdata(L, const_cast<char*>(&kEndSentinel));
  return lua_error(L);
}

int LuaPromtNoVersion(lua_State* L) {
  // The session is told before the script ends; the script never resumes after this call.
  SessionOf(L)->PromtNoVersion();
  return EndScript(L);
}

UpdateOutcome FailureKind(const std::string& kind) {
  if (kind == "cancelled") return UpdateOutcome::kCancelled;
  if (kind == "refused") return UpdateOutcome::kRefused;
  if (kind == "unreachable") return UpdateOutcome::kUnreachable;
  if (kind == "unconfigured") return UpdateOutcome::kUnconfigured;
  // Any unknown or missing kind counts as a plain failure.
  return UpdateOutcome::kFailed;
}

const std::atomic<bool>* StopFlagOf(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kStopFlagKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  // Null when no flag is registered, since the nil pushed by SetStopFlag is not userdata.
  const auto* stop = static_cast<const std::atomic<bool>*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return stop;
}

// A failure that a cancel caused (a transfer it ended) is the cancel.
int LuaUpdateFailed(lua_State* L) {
  const std::string reason = luaL_checkstring(L, 1);
  const std::atomic<bool>* stop = StopFlagOf(L);
  // A set stop flag overrides whatever the script reports. For example, UpdateFailed("timeout",
  // "unreachable") after a cancel records kCancelled with the cancel text.
  const UpdateOutcome outcome =
      stop && stop->load() ? UpdateOutcome::kCancelled : FailureKind(luaL_optstring(L, 2, "failed"));
  SessionOf(L)->Fail(outcome, outcome == UpdateOutcome::kCancelled ? "the update was cancelled" : reason);
  return EndScript(L);
}

// The optional limits table at `index`.
TransferLimits LimitsAt(lua_State* L, int index) {
  TransferLimits limits;
  if (lua_isnoneornil(L, index)) return limits;
  luaL_checktype(L, index, LUA_TTABLE);
  // A missing, non-numeric or non-positive field takes the fallback, then min caps it. For
  // example, {stallSeconds = 7200} gives 3600 and {maxBytes = -5} gives 0.
  const auto number = [&](const char* name, lua_Number fallback) {
    lua_getfield(L, index, name);
    const lua_Number value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : fallback;
    lua_pop(L, 1);
    return value > 0 ? value : fallback;
  };
  limits.maxBytes = static_cast<uint64_t>(std::min<lua_Number>(number("maxBytes", 0), kMaxManifestFileSize));
  limits.stallSeconds = static_cast<int>(std::min<lua_Number>(number("stallSeconds", kDefaultStallSeconds), 3600));
  limits.timeLimitSeconds = static_cast<int>(std::min<lua_Number>(number("timeLimit", 0), 86400));
  return limits;
}

// nil or false, the reason, and its kind for UpdateFailed: a body larger
// than the manifest allows is refused, a cancelled transfer cancelled,
// anything else failed.
int PushFailure(lua_State* L, bool nilFirst, TransferStatus status, const std::string& reason) {
  // Three values, so a script can pass the reason and kind straight on to UpdateFailed.
  if (nilFirst) lua_pushnil(L);
  else lua_pushboolean(L, false);
  lua_pushstring(L, reason.c_str());
  const char* kind = "failed";
  if (status == TransferStatus::kTooLarge) kind = "refused";
  if (status == TransferStatus::kCancelled) kind = "cancelled";
  lua_pushstring(L, kind);
  return 3;
}

// FetchText(url, limits): the body, or nil, the reason and its kind.
int LuaFetchText(lua_State* L) {
  const std::string url = luaL_checkstring(L, 1);
  std::string body, error;
  const TransferStatus status = FetchText(url, LimitsAt(L, 2), StopFlagOf(L), &body, &error);
  if (status != TransferStatus::kDone) return PushFailure(L, true, status, error);
  lua_pushlstring(L, body.data(), body.size());
  return 1;
}

// Download(url, target, limits): true, or false, the reason and its kind.
int LuaDownload(lua_State* L) {
  const std::string url = luaL_checkstring(L, 1);
  const std::string target = luaL_checkstring(L, 2);
  const TransferLimits limits = LimitsAt(L, 3);
  // Only paths under download/ that pass IsSafeRelativePath are written. They resolve against the
  // current directory, and the target's folder is created before the transfer starts.
  if (!target.starts_with(kDownloadPrefix) || !IsSafeRelativePath(target)) {
    return PushFailure(L, false, TransferStatus::kFailed, "\"" + target + "\" is not a file of the download folder");
  }
  if (!platform::MakeFolders(platform::FolderOf(target))) {
    return PushFailure(L, false, TransferStatus::kFailed, "cannot create " + target);
  }
  std::string error;
  const TransferStatus status = FetchFile(url, target, limits, StopFlagOf(L), &error);
  if (status != TransferStatus::kDone) return PushFailure(L, false, status, error);
  lua_pushboolean(L, true);
  return 1;
}

int LuaGetInstance(lua_State* L) {
  Dl_info info{};
  // dladdr gives the base address of the loaded object that contains this function. If it fails,
  // the zeroed info makes the result 0.
  dladdr(reinterpret_cast<void*>(&LuaGetInstance), &info);
  lua_pushnumber(L, static_cast<lua_Number>(reinterpret_cast<uintptr_t>(info.dli_fbase)));
  return 1;
}

void StopHook(lua_State* L, lua_Debug*) {
  // The ended flag is checked first, so an ended script keeps failing with the sentinel rather
  // than "update cancelled", and the run still counts as success.
  if (RegistryFlag(L, &kEndedKey)) {
    lua_pushlightuserdata(L, const_cast<char*>(&kEndSentinel));
    lua_error(L);
  }
  const std::atomic<bool>* stop = StopFlagOf(L);
  if (!stop || !stop->load()) return;
  // From now on every instruction fails, so a script that catches the error
  // with pcall cannot carry on: the next instruction of its catching frame
  // fails as well, up to the outermost one.
  lua_sethook(L, StopHook, LUA_MASKCOUNT, 1);
  luaL_error(L, "update cancelled");
}

void SetStopFlag(lua_State* L, const std::atomic<bool>* stop) {
  lua_pushlightuserdata(L, const_cast<char*>(&kStopFlagKey));
  if (stop) lua_pushlightuserdata(L, const_cast<std::atomic<bool>*>(stop));
  else lua_pushnil(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
  // A null flag removes the hook (mask 0), so the state then runs unchecked.
  lua_sethook(L, stop ? StopHook : nullptr, stop ? LUA_MASKCOUNT : 0, stop ? kStopHookCount : 0);
}

}  // namespace

std::string PcallFailedText(const std::string& message, int status) {
  // For example, ("x", 2) gives "pcall FAILED x 2".
  return "pcall FAILED " + message + " " + std::to_string(status);
}

bool RunVersionConfig(const std::string& path, VersionConfig* config, std::string* error) {
  // No luaL_openlibs here, so version.cfg runs without the standard libraries. Missing globals
  // come back as empty strings.
  OwnedState state(luaL_newstate());
  lua_State* L = state.get();
  if (!L) {
    *error = PcallFailedText("not enough memory", LUA_ERRMEM);
    return false;
  }
  // A load error leaves its message on the stack just as a run error does, so one TextAt(-1)
  // serves both.
  int status = luaL_loadfile(L, path.c_str());
  if (status == 0) status = lua_pcall(L, 0, 0, 0);
  if (status != 0) {
    *error = PcallFailedText(TextAt(L, -1), status);
    return false;
  }
  config->swName = GlobalText(L, "swName");
  config->executeName = GlobalText(L, "executeName");
  return true;
}

// Every failure returns an empty string, and only a non-empty result makes the dialog show itself.
std::string CheckLastVersion(const std::string& programFolder, const std::atomic<bool>* stop) {
  OwnedState state(luaL_newstate());
  lua_State* L = state.get();
  if (!L) return {};
  // Changing folder lets relative paths such as download/ land in the program folder. A failure is
  // only printed and the check goes on.
  if (chdir(programFolder.c_str()) != 0) PrintLine("cannot enter " + programFolder);
  luaL_openlibs(L);
  RegisterManifestFunctions(L);
  RegisterTransferFunctions(L);
  // No update functions are registered here, so the check cannot reach the session. The stop flag
  // still lets a cancel interrupt it.
  if (stop) SetStopFlag(L, stop);

  int status = luaL_loadfile(L, platform::JoinPath(programFolder, "checkver.ulf").c_str());
  if (status == 0) status = lua_pcall(L, 0, 0, 0);
  if (status != 0) {
    if (lua_isstring(L, -1)) PrintLine(PcallFailedText(TextAt(L, -1), status));
    return {};
  }
  lua_getglobal(L, "CheckLastVersion");
  if (!lua_isfunction(L, -1)) return {};
  // Protected: a failing check must not take the updater down with it.
  status = lua_pcall(L, 0, 1, 0);
  if (status != 0) {
    PrintLine(PcallFailedText(TextAt(L, -1), status));
    return {};
  }
  // A return value that is neither a string nor a number gives an empty result.
  return TextAt(L, -1);
}

void RegisterGetInstance(lua_State* L) { lua_register(L, "GetInstance", LuaGetInstance); }

void RegisterManifestFunctions(lua_State* L) {
  lua_register(L, "ParseManifest", LuaParseManifest);
  lua_register(L, "CompareVersions", LuaCompareVersions);
  lua_register(L, "FileMatches", LuaFileMatches);
}

void RegisterTransferFunctions(lua_State* L) {
  lua_register(L, "FetchText", LuaFetchText);
  lua_register(L, "Download", LuaDownload);
}

void RegisterUpdateFunctions(lua_State* L, UpdateSession* session) {
  const struct {
    const char* name;
    lua_CFunction function;
  } functions[] = {
      {"UpdateProcess", LuaUpdateProcess},
      {"DownLoadFinish", LuaDownLoadFinish},
      {"PromtNoVersion", LuaPromtNoVersion},
      {"UpdateFailed", LuaUpdateFailed},
  };
  for (const auto& entry : functions) {
    // The state keeps only this pointer, so the session must outlive any script call to these
    // functions.
    lua_pushlightuserdata(L, session);
    lua_pushcclosure(L, entry.function, 1);
    lua_setglobal(L, entry.name);
  }
}

ScriptRun RunUpdateScript(lua_State* L, const std::string& path, const std::atomic<bool>& stop,
                          const std::function<void()>& loaded) {
  ScriptRun run;
  run.status = luaL_loadfile(L, path.c_str());
  // Called after loading but before running, whether or not the load succeeded.
  if (loaded) loaded();
  if (run.status == 0) {
    // Cleared before the run so an earlier end cannot fail this one, and after it so later use of
    // the main state runs normally.
    SetRegistryFlag(L, &kEndedKey, false);
    SetStopFlag(L, &stop);
    run.status = lua_pcall(L, 0, LUA_MULTRET, 0);
    SetStopFlag(L, nullptr);
    SetRegistryFlag(L, &kEndedKey, false);
  }
  // Read from the flag whatever the status, so a script that finished just as cancel was pressed
  // still reports cancelled.
  run.cancelled = stop.load();
  // The sentinel means UpdateFailed or PromtNoVersion ended the script on purpose, so the run
  // counts as success and leaves no error text.
  if (run.status != 0 && lua_touserdata(L, -1) == &kEndSentinel) run.status = 0;
  if (run.status != 0) {
    run.error = TextAt(L, -1);
    if (run.error.empty()) run.error = "the update script failed";
    PrintLine(PcallFailedText(run.error, run.status));
  }
  // Drops the error value and any results (LUA_MULTRET), so the main state's stack is empty for
  // its next use.
  lua_settop(L, 0);
  return run;
}

}  // namespace renovo
