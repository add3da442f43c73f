/*
 * Loads the language plug-in at run time and serves numbered texts from it. Until Load succeeds,
 * m_lang stays null and Text returns the caller's fallback every time.
 */
#include "language.h"

#include <dlfcn.h>

#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace kalibro {

bool KalibroTexts::Load(const std::string& programFolder) {
  const std::string path = platform::JoinPath(programFolder, lingua::kWideLibraryName);
  // The library stays loaded for the life of the program: its texts are
  // read from it until the end.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto getInterface =
      library ? reinterpret_cast<lingua::GetInterfaceProc>(dlsym(library, lingua::kGetInterfaceSymbol)) : nullptr;
  const auto* lang = getInterface ? static_cast<const lingua::LanguageInterfaceW*>(getInterface("")) : nullptr;
  // The interface is kept only when both functions it calls are present, so Text checks only
  // m_lang before calling GetText.
  if (!lang || !lang->LoadLanguageFile || !lang->GetText) {
    platform::DebugTrace("language plug-in %s not usable (%s); the skin's texts are shown", path.c_str(),
                         library ? "no interface" : dlerror());
    return false;
  }
  m_lang = lang;
  m_lang->LoadLanguageFile(platform::Utf8ToUtf16(platform::JoinPath(programFolder, "Kalibro.osd")).c_str());
  return true;
}

std::u16string KalibroTexts::Text(int number, std::u16string_view fallback) const {
  const char16_t* text = m_lang ? m_lang->GetText(number) : nullptr;
  // A null or an empty text counts as missing and yields the fallback.
  if (!text || !*text) return std::u16string(fallback);
  return text;
}

}  // namespace kalibro
