#pragma once
// Kalibro's texts from the language plug-in (liblingua.so in the program
// folder, language file "Kalibro.osd"). When the plug-in or a text is
// missing the caller's default is used, so the tool still runs with the
// skin's texts instead of ending without a window.

#include <string>

#include "lingua/language_interface.h"

namespace kalibro {

// Text numbers of "Kalibro.osd".
enum TextNumber {
  kTextTitle = 0,
  kTextFovLabel = 1,
  kTextSelectFile = 2,
  kTextAuto = 3,
  kTextSave = 4,
  kTextExit = 5,
  kTextInfoFormat = 6,
  kTextOpenHint = 7,
  kTextDragHint = 8,
  kTextNoCircle = 9,
  kTextCannotCreate = 10,
  kTextMinimize = 11,
  kTextClose = 12,
  kTextAboutEntry = 13,
  kTextAboutComments = 14,
  kTextBadFov = 15,
  kTextMediaFiles = 16,
  kTextAllFiles = 17,
  kTextCalibrationFiles = 18,
  kTextSaved = 19,
  kTextNotSaved = 20,
  kTextFileLabel = 21,
};

class KalibroTexts {
 public:
  // Loads the plug-in from `programFolder` and the language file through
  // it; false (traced) when the plug-in cannot be used.
  bool Load(const std::string& programFolder);
  bool Loaded() const { return m_lang != nullptr; }
  const lingua::LanguageInterfaceW* Interface() const { return m_lang; }
  // Text `number`, or `fallback` when there is none.
  std::u16string Text(int number, std::u16string_view fallback) const;

 private:
  const lingua::LanguageInterfaceW* m_lang = nullptr;
};

}  // namespace kalibro
