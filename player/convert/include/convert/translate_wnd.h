#pragma once
// TranslateWnd: the conversion dialog. The user picks a recording, which
// plays in a preview of its own; sets the face, the layout and the angles
// on it; picks an output size and file; and starts. The dialog builds the
// converter's record from what the preview shows, polls the converter once
// a second and returns to idle when the run ends, fails or is stopped.
//
// Everything here runs on the UI thread of the modal loop. The converter
// works on threads of its own and is only polled; the preview controller's
// callbacks arrive on its threads and only post messages to the dialog.

#include <functional>
#include <memory>
#include <string>

#include "convert_request.h"
#include "domeconvert/domeconvert_options.h"
#include "dui/dui.h"
#include "playback/sdl_av_player.h"
#include "services/language_client.h"

namespace player {

constexpr int kConvertSkinResourceId = 108;  // the player's skin archive
constexpr uintptr_t kProgressTimer = 0;
constexpr uintptr_t kPreviewTimer = 1;
// Posted by the preview controller's finished callback (engine thread).
constexpr platform::UINT kMsgPreviewFinished = 1140;
// Posted by the preview controller when the source cannot be played (play thread).
constexpr platform::UINT kMsgPreviewCannotPlay = 1141;
// Posted by the preview's engine failure callback (wParam: the engine's code).
constexpr platform::UINT kMsgPreviewFailure = 1142;

// Text numbers of the dialog that the player's own table does not name.
enum ConvertTextNumber : int {
  kTextConvertTitle = 1,
  kTextConvertFinished = 16,
  kTextConvertCaption = 17,
  kTextNoOutputPath = 18,
  kTextConvertFailed = 63,
  kTextReplaceOutput = 64,
  kTextOutputIsSource = 65,
  kTextSaveAsTitle = 66,
  kTextFromHere = 140,
  kTextToHere = 141,
  kTextWholeRecording = 142,
  kTextClearSpan = 143,
  kTextSpanLabel = 145,
  kTextSpanEnd = 146,
  kTextSpanStart = 147,
  kTextCaption = 144,
  kTextHemispheres = 148,
};

class TranslateWnd : public dui::WindowImplBase {
 public:
  TranslateWnd();
  ~TranslateWnd() override;

  // Opens the folder of a finished conversion's source; the file manager by
  // default, replaceable so that scripted runs start no other program.
  using FolderOpener = std::function<void(platform::HWND owner, const std::string& folder)>;
  void SetFolderOpener(FolderOpener opener) { m_openFolder = std::move(opener); }

  CSDLAVPlayer& Preview() { return m_preview; }
  bool IsConverting() const { return m_converter != nullptr; }
  // The record of the current or last run (null before the first start).
  const ConvertParams* LastRecord() const { return m_request ? &m_request->record() : nullptr; }
  // The span set with "from here" / "to here", milliseconds of the source;
  // 0 where it is not set (from the start, to the end).
  int64_t SpanFromMs() const { return m_fromMs; }
  int64_t SpanToMs() const { return m_toMs; }
  // What the last run was told beyond the record (the caption, its unit and
  // the hemisphere names of the user's language).
  bool LastCaption() const { return m_caption; }
  const std::string& LastHemispheres() const { return m_hemispheres; }

 protected:
  const char16_t* GetWindowClassName() const override { return u"TranslateWnd"; }
  dui::CDuiString GetSkinFolder() override { return u""; }
  dui::CDuiString GetSkinFile() override { return u"translage.xml"; }
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_ZIPRESOURCE; }
  int GetResourceID() const override { return kConvertSkinResourceId; }
  void InitWindow() override;
  void OnClick(dui::TNotifyUI& msg) override;
  void Notify(dui::TNotifyUI& msg) override;
  dui::CControlUI* CreateControl(const char16_t* className) override;
  platform::LRESULT HandleMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

 private:
  struct ConverterDeleter {
    void operator()(ISS_Domeconvert* converter) const;
  };

  dui::CControlUI* Find(const char16_t* name) const { return m_PaintManager.FindControl(name); }
  void SetEnabled(const char16_t* name, bool enabled);
  void ApplyLanguage();
  void FillQualityItems();
  void ConnectPreview();
  void ReplacePreviewWindow();

  // -- source, output and preview
  void OnAddSource();
  void OnBrowseOutput();
  bool OpenPreview();
  void OnPreviewCannotPlay();
  void OnPreviewFailedStarts();
  void OnPreviewFailure(int code);
  void ChangeFace(int face);
  void OnPreviewTimer();
  void UpdateStartButton();

  // -- span
  // Where the preview stands, milliseconds; -1 when it shows nothing.
  int64_t PreviewPositionMs();
  void SetSpanFromPreview(bool start);
  void ClearSpan();
  void ShowSpan();

  // -- conversion
  void StartConversion();
  bool OutputMayBeWritten(const std::string& output);
  std::unique_ptr<domeconvert::ConvertRequest> BuildRequest(const std::string& output);
  bool RunConverter();
  void OnProgressTimer();
  void ShowProgress(const ConvertProgress& progress);
  void StopConversion();
  // Finish, then destroy the converter and its record; 0 or Finish's failure.
  int EndConverter(std::string* error);
  void ShowConverting(bool converting);
  void ShowFailure(const std::string& detail);
  void ShowText(int number, std::u16string_view fallback, uint32_t icon);

  CSDLAVPlayer m_preview;
  dui::CWndUI* m_previewHost = nullptr;
  // The converter keeps pointers into the record: the record goes second.
  std::unique_ptr<domeconvert::ConvertRequest> m_request;
  std::unique_ptr<ISS_Domeconvert, ConverterDeleter> m_converter;
  services::LanguageClient m_lang;
  std::u16string m_sourcePath;
  std::u16string m_outputPath;
  std::u16string m_replaceConfirmed;  // output the save dialog already confirmed
  int m_previewChecks = 0;
  int64_t m_fromMs = 0, m_toMs = 0;
  bool m_caption = false;
  std::string m_hemispheres;  // the converter reads it while it prepares
  FolderOpener m_openFolder;

  dui::CControlUI* m_percentLabel = nullptr;
  dui::CControlUI* m_timeLabel = nullptr;
  dui::CControlUI* m_outputEdit = nullptr;
  dui::CComboUI* m_quality = nullptr;
  dui::CProgressUI* m_progress = nullptr;
};

// Shows the dialog modally over `owner` (whose playback the caller has
// stopped) and deletes it when it closes.
void RunTranslateDialog(platform::HWND owner);

}  // namespace player
