/*
 * Loads the language plug-in library by path with dlopen, gets its interface from the entry point
 * and has it read the language file from the same folder; Text then hands out numbered texts,
 * falling back to the caller's text. Also holds the table of control tooltips, the user-facing
 * texts for engine failure codes, a process-wide pointer to one published client, and a reader for
 * the version value of the language file.
 */
#include "services/language_client.h"

#include <dlfcn.h>

#include <atomic>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace services {
namespace {

// Atomic so that other threads can read the pointer. Only the pointer is kept, so a published
// client must outlive its readers.
std::atomic<const LanguageClient*> g_language{nullptr};

}  // namespace

const std::vector<TooltipText>& TooltipTable() {
  // Built once on the first call; C++ makes that first initialisation thread-safe.
  static const std::vector<TooltipText> table = {
      {u"btnPlay", 20},          {u"btnPause", 21},        {u"btnStop", 22},         {u"leftbtn", 23},
      {u"top_btn", 24},          {u"downbtn", 25},         {u"widebtn", 26},         {u"ballbtn", 27},
      {u"split4btn", 28},        {u"split2btn", 29},       {u"btnVolume", 30},       {u"btnOpenMini", 31},
      {u"btnTranslate", 32},     {u"btnScreenFull", 33},   {u"btnScreenNormal", 34}, {u"btnTitle", 35},
      {u"btnFastBackward", 37},  {u"btnFastForward", 38},  {u"btnHelp", 39},         {u"btnBiaoding", 40},
      {u"btnPlayMode", 41},      {u"btnAdd", 42},          {u"btnDelete", 43},       {u"btnPlaylistShow", 45},
      {u"btnPlaylistHide", 46},  {u"btnPrePlay", 47},      {u"btnNextPlay", 48},     {u"btnDelOne", 49},
      {u"minbtn", 55},           {u"maxbtn", 56},          {u"closebtn", 57},        {u"btnVolumeZero", 58},
      {u"restorebtn", 61},       {u"sliderVol", 59},       {u"sliderPlay", 60},
  };
  return table;
}

bool LanguageClient::Load(const std::string& folder) {
  const std::string base = folder.empty() ? platform::ProgramFolder() : folder;
  const std::string path = platform::JoinPath(base, lingua::kWideLibraryName);
  // Stays loaded for the life of the process: the texts belong to it.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    platform::DebugTrace("cannot load %s: %s", path.c_str(), dlerror());
    return false;
  }
  auto getInterface = reinterpret_cast<lingua::GetInterfaceProc>(dlsym(module, lingua::kGetInterfaceSymbol));
  if (!getInterface) return false;
  m_lang = static_cast<const lingua::LanguageInterfaceW*>(getInterface(""));
  // Both functions must be present; otherwise m_lang is reset to null so that IsLoaded is false
  // and Text falls back.
  if (!m_lang || !m_lang->LoadLanguageFile || !m_lang->GetText) return m_lang = nullptr, false;
  // The language file is looked for in the same folder as the library. Its loading result is not
  // checked, so Load returns true either way.
  m_lang->LoadLanguageFile(platform::Utf8ToUtf16(platform::JoinPath(base, "kestraui.osd")).c_str());
  return true;
}

std::u16string LanguageClient::Text(int number, std::u16string_view fallback) const {
  if (!m_lang) return std::u16string(fallback);
  const char16_t* text = m_lang->GetText(number);
  // Null or empty texts, for instance for numbers the file lacks, give the fallback.
  if (!text || !*text) return std::u16string(fallback);
  return text;
}

// 20 and 22 are the engine's render-window and sound-device codes.
FailureText EngineFailureText(int code) {
  if (code == 20) {
    return {kTextRenderFailure,
            u"The video cannot be shown because the graphics driver lacks the OpenGL features the player needs. "
            u"Playback has stopped."};
  }
  if (code == 22) return {kTextAudioFailure, u"No audio device could be opened. Please check your sound settings."};
  if (code == kNoCalibrationFailure) {
    return {kTextNoCalibration, u"This recording cannot be unwarped: no lens calibration was found for it."};
  }
  // Any other code gets -1 and an empty fallback.
  return {-1, u""};
}

const LanguageClient* ProcessLanguage() { return g_language.load(); }
// Publishing null withdraws the client.
void PublishLanguage(const LanguageClient* client) { g_language = client; }

std::u16string VersionFromLanguageFile(const std::string& folder) {
  const std::string base = folder.empty() ? platform::ProgramFolder() : folder;
  const std::string path = platform::JoinPath(base, "kestraui.osd");
  const std::string version = platform::ReadProfileString("option", "version", "", path);
  // The value is cut to 259 bytes before conversion.
  return platform::Utf8ToUtf16(version.substr(0, 259));
}

}  // namespace services
