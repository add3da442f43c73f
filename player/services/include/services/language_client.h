#pragma once
// The player's side of the language plug-in: binds liblingua.so from the
// program folder by path, loads "kestraui.osd" and hands out texts by
// number. Every accessor falls back when the plug-in did not load, so no
// caller ever calls through a null interface.

#include <string>
#include <vector>

#include "lingua/language_interface.h"

namespace services {

constexpr const char16_t* kLanguageFile = u"kestraui.osd";

// Text numbers used by the player.
enum TextNumber : int {
  kTextCaption = 17,
  kTextTitle = 19,
  kTextCannotOpen = 36,
  kTextPlaylistHeader = 44,
  kTextRenderFailure = 50,
  kTextHelpFile = 51,
  kTextSequence = 52,
  kTextRandom = 53,
  kTextSingleLoop = 54,
  kTextAudioFailure = 62,
  kTextNoHelpViewer = 67,
  kTextHelpMissing = 68,
  // The GPS view, the companion launch and the file dialogs.
  kTextExportTrackButton = 80,
  kTextExportTrack = 81,
  kTextNoTrackToExport = 82,
  kTextGpxTrack = 83,
  kTextTrackNotSaved = 84,
  kTextTilesUnavailable = 85,
  kTextTileCredits = 86,
  kTextProgramNotFound = 87,
  kTextProgramRefused = 88,
  kTextError = 89,
  kTextFileTooltip = 90,
  kTextMusicFiles = 91,
  kTextMovieFiles = 92,
  kTextAllFiles = 93,
  kTextMp4Files = 94,
  kTextFacingRight = 95,  // tooltip of rightbtn, which the designed table lacks
  kTextNoCalibration = 110,
  kTextNotAFile = 100,  // a pipe, a device or a folder named like a recording
  kTextSpeedUnitTip = 120,   // tooltip of the speed label: a right-click switches the unit
  kTextPreviousEvent = 121,  // tooltip of btnPrevEvent
  kTextNextEvent = 122,      // tooltip of btnNextEvent
  kTextCloseTooltip = 57,    // the close buttons
  kTextShortcutsTitle = 123,
  kTextFirstShortcut = 124,  // 124 to 138: "keys<TAB>what they do", one per row of the list
  kTextShortcutsFooter = 139,
};

// What the user is told about an engine failure during playback: the text
// number (-1 for codes the user is not told about) and the text shown
// without the language plug-in.
struct FailureText {
  int number;
  const char16_t* fallback;
};
FailureText EngineFailureText(int code);
// The playback controller's own failure beside the engine's codes: no
// usable lens calibration for the recording (CSDLAVPlayer::kNoCalibration).
constexpr int kNoCalibrationFailure = 1001;

struct TooltipText {
  const char16_t* control;
  int number;
};
// The tooltips in the order they are applied.
const std::vector<TooltipText>& TooltipTable();

class LanguageClient {
 public:
  // Loads the plug-in from `folder` (the program folder by default) and the
  // language file; false when the plug-in or its entry point is missing.
  bool Load(const std::string& folder = {});
  bool IsLoaded() const { return m_lang != nullptr; }
  const lingua::LanguageInterfaceW* Interface() const { return m_lang; }
  // Text `number`, or `fallback` when there is no plug-in or the text is empty.
  std::u16string Text(int number, std::u16string_view fallback = {}) const;

 private:
  const lingua::LanguageInterfaceW* m_lang = nullptr;
};

// The process-wide language interface (null until a client has loaded),
// for failure reports from places that have no window of their own.
const LanguageClient* ProcessLanguage();
void PublishLanguage(const LanguageClient* client);

// The "version" of section "option" of "kestraui.osd" in the program folder;
// empty when there is none.
std::u16string VersionFromLanguageFile(const std::string& folder = {});

}  // namespace services
