#include "convert/translate_wnd.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "playback/video_window.h"
#include "calib/calibration_choice.h"
#include "gps/speed_unit.h"
#include "playback/camera_config.h"
#include "services/launcher.h"

namespace player {

using dui::CControlUI;
using dui::CDuiString;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

namespace {

constexpr int kIconResourceId = 114;
constexpr const char16_t* kMessageCaption = u"Kestra Player";
constexpr uint32_t kPreviewFirstCheckMs = 5000;    // after opening a source
constexpr uint32_t kPreviewRestartCheckMs = 3000;  // after a face change
constexpr uint32_t kPreviewRecheckMs = 1000;
// A preview that does not play within this many checks is left running.
constexpr int kPreviewMaxChecks = 30;

struct NamedText {
  const char16_t* control;
  int number;
};
// Texts 0 to 15 in order (the title is set twice, so text 1 remains).
constexpr NamedText kControlTexts[] = {
    {u"Label_title", 0},   {u"Label_title", 1},  {u"Label_prompt", 2}, {u"Label_direct", 3},
    {u"Label_quality", 4}, {u"lst_item1", 5},    {u"lst_item2", 6},    {u"lst_item3", 7},
    {u"Label_model", 8},   {u"Label_process", 9}, {u"Label_remain", 10}, {u"Label_output", 11},
    {u"btnAdd", 12},       {u"btnStart", 13},    {u"btnStop", 14},     {u"btnBorse", 15},
    {u"Label_span", kTextSpanLabel}, {u"btnFromHere", kTextFromHere}, {u"btnToHere", kTextToHere},
    {u"btnClearSpan", kTextClearSpan}, {u"optCaption", kTextCaption},
};
// The cylinder option shows the cylinder view's text (27), not the wide
// view's: the option lays out the unrolled ring.
constexpr NamedText kToolTips[] = {{u"optLeft", 23}, {u"optUp", 24},   {u"optDown", 25},
                                   {u"optWide", 27}, {u"optSlit4", 28}, {u"optSlit2", 29},
                                   {u"closebtn", 57}};
constexpr int kFirstQualityText = 5;
constexpr const char16_t* kViewOptions[] = {u"optLeft", u"optRight", u"optDown", u"optUp",
                                            u"optSlit2", u"optSlit4", u"optWide"};
// The preview's place and the span: fixed while a conversion runs.
constexpr const char16_t* kSpanControls[] = {u"sliderPreview", u"btnFromHere", u"btnToHere", u"btnClearSpan",
                                             u"optCaption"};
constexpr int kSliderRange = 1000;  // per mille of the recording
// The dialogs' filters, named in the user's language.
std::u16string MovieFilter(const services::LanguageClient& lang) {
  return lang.Text(services::kTextMovieFiles, u"Movie Files") + u"(*.mp4,*.mov,*.ts)|*.mp4;*.mov;*.ts|" +
         lang.Text(services::kTextAllFiles, u"All Files") + u"(*.*)|*.*||";
}
std::u16string OutputFilter(const services::LanguageClient& lang) {
  return lang.Text(services::kTextMp4Files, u"MP4 Files") + u"(*.mp4)|*.mp4|" +
         lang.Text(services::kTextAllFiles, u"All Files") + u"(*.*)|*.*||";
}

// The dialog's own diagnostic prefix.
#define TRANSLATE_TRACE(...) platform::PrefixedTrace("Translate: ", __VA_ARGS__)

bool SamePath(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

void OpenFolderInFileManager(platform::HWND owner, const std::string& folder) {
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (!uri) return;
  GtkWidget* canvas = platform::ui::GetClientWidget(owner);
  GtkWindow* window = canvas ? GTK_WINDOW(gtk_widget_get_toplevel(canvas)) : nullptr;
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(window, uri, GDK_CURRENT_TIME, &error) && error) {
    TRANSLATE_TRACE("cannot open %s: %s", uri, error->message);
    g_error_free(error);
  }
  g_free(uri);
}

}  // namespace

void TranslateWnd::ConverterDeleter::operator()(ISS_Domeconvert* converter) const { DestroyDomeconvert(converter); }

TranslateWnd::TranslateWnd() : m_openFolder(OpenFolderInFileManager) {}

// A run still going when the dialog goes is stopped and its unfinished file
// removed (DestroyDomeconvert does both) before the record it reads goes.
TranslateWnd::~TranslateWnd() {
  m_converter.reset();
  m_request.reset();
  m_preview.StopPlay();
  m_preview.WaitIdle(-1);
}

void TranslateWnd::SetEnabled(const char16_t* name, bool enabled) {
  if (CControlUI* control = Find(name)) control->SetEnabled(enabled);
}

// -- building

namespace {
// The preview's host tells the controller the size it lays views out for.
class CPreviewHostUI : public dui::CWndUI {
 public:
  explicit CPreviewHostUI(CSDLAVPlayer* preview) : m_preview(preview) {}
  void SetPos(platform::RECT rc, bool needInvalidate = true) override {
    CWndUI::SetPos(rc, needInvalidate);
    m_preview->SetVideoSize(rc.right - rc.left, rc.bottom - rc.top);
  }

 private:
  CSDLAVPlayer* m_preview;
};
}  // namespace

CControlUI* TranslateWnd::CreateControl(const char16_t* className) {
  if (CDuiString(className).CompareNoCase(u"WndMediaDisplay") != 0) return nullptr;
  m_previewHost = new CPreviewHostUI(&m_preview);
  m_previewHost->Attach(CreateVideoWindow(m_hWnd));
  return m_previewHost;
}

void TranslateWnd::InitWindow() {
  ApplyLanguage();
  SetIcon(kIconResourceId);
  m_percentLabel = Find(u"labpersent");
  m_timeLabel = Find(u"labetime");
  m_outputEdit = Find(u"editPath");
  m_quality = static_cast<dui::CComboUI*>(Find(u"comboquality"));
  m_progress = static_cast<dui::CProgressUI*>(Find(u"ProgressTranslate"));
  // The preview starts with the single view, which has no option of its
  // own: no layout option is shown selected until the user picks one (a
  // selected cylinder option over a single view would misstate the output).
  if (auto* wide = static_cast<dui::COptionUI*>(Find(u"optWide"))) wide->Selected(false, false);
  ConnectPreview();
  if (m_percentLabel) m_percentLabel->SetText(u"");
  if (m_timeLabel) m_timeLabel->SetText(u"");
  SetEnabled(u"btnStart", false);
  SetEnabled(u"btnStop", false);
  FillQualityItems();
  ShowSpan();
}

// Without the plug-in the skin's own texts stay.
void TranslateWnd::ApplyLanguage() {
  if (!m_lang.Load()) return;
  for (const NamedText& t : kControlTexts) {
    if (CControlUI* control = Find(t.control)) control->SetText(m_lang.Text(t.number, control->GetText().str()));
  }
  for (const NamedText& t : kToolTips) {
    if (CControlUI* control = Find(t.control)) control->SetToolTip(m_lang.Text(t.number, control->GetToolTip().str()));
  }
}

// The list always offers the three sizes of the quality table, whatever
// the skin holds, and starts on the middle one.
void TranslateWnd::FillQualityItems() {
  if (!m_quality) return;
  const int count = static_cast<int>(domeconvert::kQualityItems.size());
  while (m_quality->GetCount() > count) m_quality->RemoveAt(m_quality->GetCount() - 1);
  while (m_quality->GetCount() < count) {
    auto* item = new dui::CListLabelElementUI();
    item->SetFixedHeight(26);
    m_quality->Add(item);
  }
  for (int i = 0; i < count; ++i) {
    const domeconvert::QualityItem& q = domeconvert::kQualityItems[static_cast<size_t>(i)];
    const std::u16string size = platform::Utf8ToUtf16(std::to_string(q.width) + " x " + std::to_string(q.height));
    m_quality->GetItemAt(i)->SetText(m_lang.Text(kFirstQualityText + i, size));
  }
  m_quality->SelectItem(1, false, false);
}

void TranslateWnd::ConnectPreview() {
  m_preview.SetLayout(playback::kLayoutSingle);
  m_preview.SetOwnerWindow(m_hWnd);
  if (!m_previewHost || !platform::IsWindow(m_previewHost->GetHWND())) return;
  m_preview.SetVideoWindow(m_previewHost->GetHWND());
  m_preview.SetStartedCallback([](CSDLAVPlayer*) {});
  m_preview.SetSecondCallback([](CSDLAVPlayer*) {});
  // Engine thread: the rewind to the start happens on the dialog's thread.
  const platform::HWND self = m_hWnd;
  m_preview.SetFinishedCallback([self](CSDLAVPlayer*) {
    if (platform::IsWindow(self)) platform::PostMessage(self, kMsgPreviewFinished, 0, 0);
  });
  m_preview.SetCannotPlayCallback([self](CSDLAVPlayer*) {
    if (platform::IsWindow(self)) platform::PostMessage(self, kMsgPreviewCannotPlay, 0, 0);
  });
  m_preview.SetFailureCallback([self](CSDLAVPlayer*, int code) {
    if (platform::IsWindow(self)) platform::PostMessage(self, kMsgPreviewFailure, static_cast<WPARAM>(code), 0);
  });
}

// The preview's engine failures are reported as the main window reports
// its own: a render failure or a recording without a lens calibration
// stops the preview, a sound failure opens the desktop's sound settings.
void TranslateWnd::OnPreviewFailure(int code) {
  const services::FailureText text = services::EngineFailureText(code);
  if (text.number < 0) return;
  platform::ui::MessageBoxW(m_hWnd, m_lang.Text(text.number, text.fallback), kMessageCaption,
                            platform::MB_OK | platform::MB_ICONERROR);
  if (code == kIssWindowFailed || code == CSDLAVPlayer::kNoCalibration) {
    platform::ui::KillTimer(m_hWnd, kPreviewTimer);
    m_preview.StopPlay();
  } else if (code == kIssAudioFailed) {
    services::OpenSoundSettings();
  }
}

// A fresh native window for each playback, in the old one's place.
void TranslateWnd::ReplacePreviewWindow() {
  if (!m_previewHost) return;
  platform::ui::DestroyWindow(m_previewHost->Detach());
  const platform::HWND video = CreateVideoWindow(m_hWnd);
  if (platform::IsWindow(video)) m_previewHost->Attach(video);
  m_previewHost->SetPos(m_previewHost->GetPos(), false);
  m_previewHost->SetVisible(true);
  m_preview.SetVideoWindow(video);
}

// -- routing

LRESULT TranslateWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == platform::WM_TIMER) {
    if (wParam == kProgressTimer) OnProgressTimer();
    if (wParam == kPreviewTimer) OnPreviewTimer();
    return 0;
  }
  // The dialog keeps its designed size: no maximise.
  if (message == platform::WM_SYSCOMMAND && (wParam & 0xFFF0) == platform::SC_MAXIMIZE) return 0;
  if (message == kMsgPreviewFinished) {
    m_preview.SeekPermille(1);
    return 0;
  }
  if (message == kMsgPreviewCannotPlay) {
    OnPreviewFailedStarts();
    return 0;
  }
  if (message == kMsgPreviewFailure) {
    OnPreviewFailure(static_cast<int>(wParam));
    return 0;
  }
  if (message == platform::WM_CLOSE && m_converter) StopConversion();
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}

void TranslateWnd::OnClick(dui::TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (name == u"btnAdd") OnAddSource();
  else if (name == u"btnStart") StartConversion();
  else if (name == u"btnStop") StopConversion();
  else if (name == u"btnBorse") OnBrowseOutput();
  else if (name == u"optLeft") ChangeFace(playback::kFaceLeft);
  else if (name == u"optDown") ChangeFace(playback::kFaceDown);
  else if (name == u"optUp") ChangeFace(playback::kFaceUp);
  else if (name == u"optSlit2") m_preview.SetViewMode(playback::kLayoutTwo, false);
  else if (name == u"optSlit4") m_preview.SetViewMode(playback::kLayoutFour, false);
  else if (name == u"optWide") m_preview.SetViewMode(playback::kLayoutCylinder, false);  // needs a playing preview
  else if (name == u"btnFromHere") SetSpanFromPreview(true);
  else if (name == u"btnToHere") SetSpanFromPreview(false);
  else if (name == u"btnClearSpan") ClearSpan();
  else if (name == u"closebtn") {
    if (m_converter) StopConversion();
    if (m_preview.IsPlayerPlaying()) m_preview.StopPlay();
  }
  WindowImplBase::OnClick(msg);
}

// The preview's slider moves the paused picture to the place the user
// wants the clip to start or end.
void TranslateWnd::Notify(dui::TNotifyUI& msg) {
  if (msg.sType == dui::DUI_MSGTYPE_VALUECHANGED && msg.pSender && msg.pSender->GetName() == u"sliderPreview" &&
      m_preview.CurrentEngine()) {
    const int value = static_cast<dui::CSliderUI*>(msg.pSender)->GetValue();
    m_preview.SeekPermille(std::clamp(value, 0, kSliderRange));
  }
  WindowImplBase::Notify(msg);
}

// -- source, output and preview

void TranslateWnd::OnAddSource() {
  platform::ui::FileDialogOptions options;
  options.owner = m_hWnd;
  options.filter = MovieFilter(m_lang);
  options.mustExist = true;
  const std::vector<std::u16string> chosen = platform::ui::ShowOpenFileDialog(options);
  m_sourcePath = chosen.empty() ? std::u16string() : chosen.front().substr(0, 519);
  // A cancelled dialog keeps the earlier output and preview.
  if (!m_sourcePath.empty() && OpenPreview()) {
    m_outputPath = platform::Utf8ToUtf16(domeconvert::OutputPathForSource(platform::Utf16ToUtf8(m_sourcePath)));
    m_replaceConfirmed.clear();
    if (m_outputEdit) m_outputEdit->SetText(m_outputPath);
    ClearSpan();  // a span belongs to the recording it was set on
  }
  if (CControlUI* source = Find(u"srcEdit")) source->SetText(m_sourcePath);
  UpdateStartButton();
}

void TranslateWnd::OnBrowseOutput() {
  platform::ui::FileDialogOptions options;
  options.owner = m_hWnd;
  options.title = m_lang.Text(kTextSaveAsTitle, u"Save the converted video as");
  options.filter = OutputFilter(m_lang);
  const std::u16string current = m_outputEdit ? m_outputEdit->GetText().str() : std::u16string();
  const std::filesystem::path proposed(platform::Utf16ToUtf8(current.empty() ? m_outputPath : current));
  options.initialFolder = platform::Utf8ToUtf16(proposed.parent_path().string());
  options.defaultName = platform::Utf8ToUtf16(proposed.filename().string());
  options.overwritePrompt = true;
  const std::u16string chosen = platform::ui::ShowSaveFileDialog(options);
  if (chosen.empty()) return;
  m_outputPath = chosen;
  m_replaceConfirmed = chosen;  // the save dialog asked already
  if (m_outputEdit) m_outputEdit->SetText(chosen);
  UpdateStartButton();
}

void TranslateWnd::UpdateStartButton() {
  const bool hasOutput = m_outputEdit ? !m_outputEdit->GetText().IsEmpty() : !m_outputPath.empty();
  SetEnabled(u"btnStart", !m_converter && !m_sourcePath.empty() && hasOutput);
}

bool TranslateWnd::OpenPreview() {
  m_preview.StopPlay();
  m_preview.WaitIdle(10000);
  ReplacePreviewWindow();
  if (!m_preview.PlayFile(platform::Utf16ToUtf8(m_sourcePath), m_preview.GetVideoWindow())) {
    OnPreviewCannotPlay();
    return false;
  }
  m_previewChecks = 0;
  platform::ui::SetTimer(m_hWnd, kPreviewTimer, kPreviewFirstCheckMs);
  return true;
}

// The source cannot be played, whether the controller refused it at once or
// the engine could not open it: said, and there is no source to convert.
void TranslateWnd::OnPreviewCannotPlay() {
  platform::ui::KillTimer(m_hWnd, kPreviewTimer);
  m_sourcePath.clear();
  if (CControlUI* source = Find(u"srcEdit")) source->SetText(u"");
  ShowText(services::kTextCannotOpen, u"The file cannot be played.", platform::MB_ICONERROR);
  SetEnabled(u"btnAdd", true);
  UpdateStartButton();
}

// A failure of an earlier source, replaced since, is only forgotten.
void TranslateWnd::OnPreviewFailedStarts() {
  bool current = false;
  for (std::string path = m_preview.TakeFailedStart(); !path.empty(); path = m_preview.TakeFailedStart()) {
    current = current || (!m_sourcePath.empty() && path == platform::Utf16ToUtf8(m_sourcePath));
  }
  if (current) OnPreviewCannotPlay();
}

void TranslateWnd::ChangeFace(int face) {
  if (face == m_preview.GetFace() || m_converter) return;
  if (!m_preview.IsPlayerPlaying()) return;
  m_preview.SetFace(face);
  m_preview.StopPlay();
  m_preview.WaitIdle(10000);
  ReplacePreviewWindow();
  if (m_preview.PlayFile(platform::Utf16ToUtf8(m_sourcePath), m_preview.GetVideoWindow())) {
    m_previewChecks = 0;
    platform::ui::SetTimer(m_hWnd, kPreviewTimer, kPreviewRestartCheckMs);
  }
}

// The preview stands still on the picture the user adjusts: once it plays
// it is paused. Checked again every second instead of blocking the dialog.
void TranslateWnd::OnPreviewTimer() {
  if (m_preview.IsPlayerPlaying() && !m_preview.IsStarting()) {
    platform::ui::KillTimer(m_hWnd, kPreviewTimer);
    if (!m_preview.IsPaused()) m_preview.PausePlay();
    return;
  }
  if (++m_previewChecks >= kPreviewMaxChecks) return (void)platform::ui::KillTimer(m_hWnd, kPreviewTimer);
  platform::ui::SetTimer(m_hWnd, kPreviewTimer, kPreviewRecheckMs);
}

// -- span

// The engine tells its place in whole seconds, counted from 1 (the time
// label's numbering); the span starts on the second shown.
int64_t TranslateWnd::PreviewPositionMs() {
  const auto engine = m_preview.CurrentEngine();
  if (!engine || !m_preview.IsPlayerPlaying()) return -1;
  return std::max<int64_t>(0, engine->GetPlayPosition() - 1) * 1000;
}

// A start at or after the end (or an end at or before the start) drops the
// other end: the span always runs forwards.
void TranslateWnd::SetSpanFromPreview(bool start) {
  const int64_t here = PreviewPositionMs();
  if (here < 0) return;
  if (start) {
    m_fromMs = here;
    if (m_toMs > 0 && m_toMs <= m_fromMs) m_toMs = 0;
  } else {
    if (here == 0) return;  // an end at the very start would leave nothing
    m_toMs = here;
    if (m_fromMs >= m_toMs) m_fromMs = 0;
  }
  ShowSpan();
}

void TranslateWnd::ClearSpan() {
  m_fromMs = m_toMs = 0;
  ShowSpan();
}

void TranslateWnd::ShowSpan() {
  CControlUI* label = Find(u"labSpan");
  if (!label) return;
  if (m_fromMs == 0 && m_toMs == 0) return label->SetText(m_lang.Text(kTextWholeRecording, u"The whole recording"));
  const std::u16string from = m_fromMs > 0 ? platform::Utf8ToUtf16(domeconvert::ClipTimeText(m_fromMs))
                                           : m_lang.Text(kTextSpanStart, u"the start");
  const std::u16string to = m_toMs > 0 ? platform::Utf8ToUtf16(domeconvert::ClipTimeText(m_toMs))
                                       : m_lang.Text(kTextSpanEnd, u"the end");
  label->SetText(from + u" \u2013 " + to);
}

// -- conversion

void TranslateWnd::StartConversion() {
  if (m_converter) return;
  const std::string output = m_outputEdit ? platform::Utf16ToUtf8(m_outputEdit->GetText().str()) : std::string();
  if (output.empty()) {
    ShowText(kTextNoOutputPath, u"Please enter the path of the output file.", platform::MB_ICONERROR);
    return;
  }
  if (!OutputMayBeWritten(output)) return;
  m_request = BuildRequest(output);
  if (!m_request) return;
  if (m_preview.CurrentEngine() && !m_preview.IsPaused()) m_preview.PausePlay();
  if (!RunConverter()) return;
  ShowConverting(true);
  if (m_percentLabel) m_percentLabel->SetText(u"0.00%");
  if (m_progress) m_progress->SetValue(0);
  platform::ui::SetTimer(m_hWnd, kProgressTimer, 1000);
}

// The source itself is never written over; an existing file only after the
// user agreed to replace it.
bool TranslateWnd::OutputMayBeWritten(const std::string& output) {
  if (!m_sourcePath.empty() && SamePath(output, platform::Utf16ToUtf8(m_sourcePath))) {
    ShowText(kTextOutputIsSource, u"The output file cannot be the recording itself.", platform::MB_ICONERROR);
    return false;
  }
  if (!std::filesystem::exists(output) || platform::Utf8ToUtf16(output) == m_replaceConfirmed) return true;
  const std::u16string question = m_lang.Text(kTextReplaceOutput, u"The output file already exists. Replace it?");
  const int answer = platform::ui::MessageBoxW(m_hWnd, platform::Utf8ToUtf16(output) + u"\n" + question,
                                               m_lang.Text(kTextConvertCaption, kMessageCaption),
                                               platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
  return answer == platform::IDYES;
}

std::unique_ptr<domeconvert::ConvertRequest> TranslateWnd::BuildRequest(const std::string& output) {
  domeconvert::ConvertInputs in;
  in.source_path = platform::Utf16ToUtf8(m_sourcePath);
  in.output_path = output;
  // The player's rule, with the preview's picture size: the file shows the
  // lens the preview showed.
  int width = 0, height = 0;
  if (const auto engine = m_preview.CurrentEngine()) engine->GetVideoSize(&width, &height);
  in.calibration_path = calib::ChooseCalibrationBeside(in.source_path, width, height, nullptr);
  const std::string fallback = m_preview.DefaultCalibrationPath();
  TRANSLATE_TRACE("%s", fallback.c_str());
  if (in.calibration_path.empty()) {
    TRANSLATE_TRACE("the cal file is empty:\n");
    // The file the preview plays with: the default one, rewritten for this
    // recording's picture (in the user's cache when the program folder is
    // read-only).
    in.calibration_path = m_preview.RecordCalibrationPath();
    if (in.calibration_path.empty()) in.calibration_path = fallback;
  }
  TRANSLATE_TRACE("This cabli file is :\n");
  TRANSLATE_TRACE("%s", in.calibration_path.c_str());
  in.quality_item = m_quality ? std::max(0, m_quality->GetCurSel()) : 1;
  in.face = m_preview.GetFace();
  const platform::RECT window = platform::ui::GetClientRect(m_preview.GetVideoWindow());
  in.preview_width = window.right - window.left;
  in.preview_height = window.bottom - window.top;
  const playback::LayoutPlan plan = m_preview.LastLayout();
  in.draw_mode = plan.drawMode;
  const auto engine = m_preview.CurrentEngine();
  in.engine_playing = engine && engine->IsPlaying();
  in.from_ms = m_fromMs;
  in.to_ms = m_toMs;
  for (size_t i = 0; i < plan.viewports.size(); ++i) {
    const playback::ViewportPlan& v = plan.viewports[i];
    domeconvert::PreviewView view{.x = v.x, .y = v.y, .width = v.width, .height = v.height};
    const int vp = static_cast<int>(i);
    if (in.engine_playing) {
      view.zoom = engine->GetZoom(vp);
      engine->GetViewAngles(vp, &view.pitch, &view.yaw, &view.roll);
    }
    TRANSLATE_TRACE("[%d], pitch(%0.2f),yaw(%0.2f),roll(%0.2f)", vp, view.pitch, view.yaw, view.roll);
    in.views.push_back(view);
  }
  std::string error;
  auto request = domeconvert::ConvertRequest::Build(in, &error);
  if (!request) ShowFailure(error);
  return request;
}

// A converter that cannot prepare or start is reported with its own reason
// and the dialog stays idle.
bool TranslateWnd::RunConverter() {
  m_converter.reset(CreateDomeconvert());
  if (!m_converter) {
    m_request.reset();
    ShowFailure("no converter could be created");
    return false;
  }
  // The caption speaks the user's language and units.
  const auto* caption = static_cast<dui::COptionUI*>(Find(u"optCaption"));
  m_caption = caption && caption->IsSelected();
  m_hemispheres = platform::Utf16ToUtf8(m_lang.Text(kTextHemispheres, u"N,S,E,W"));
  const DomeconvertOptions options{nullptr, 0, m_caption ? 1 : 0,
                                   gps::UserSpeedUnit() == gps::SpeedUnit::kMph ? 1 : 0, m_hemispheres.c_str()};
  ConvertTime length{};
  int rc = DomeconvertSetOptions(m_converter.get(), &options);
  if (rc == 0) rc = m_converter->Prepare(m_request->params());
  if (rc == 0) rc = m_converter->GetLength(&length);
  const ConvertTime end = m_request->end();
  const bool to_end = end.minutes == 0 && end.seconds == 0 && end.milliseconds == 0;
  if (rc == 0) rc = m_converter->Convert(m_request->start(), to_end ? length : end);
  if (rc == 0) return true;
  const std::string reason = m_converter->GetErrorText();
  TRANSLATE_TRACE("%s", reason.c_str());
  m_converter.reset();
  m_request.reset();
  ShowFailure(reason);
  return false;
}

void TranslateWnd::ShowProgress(const ConvertProgress& progress) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%%", static_cast<double>(progress.percent));
  if (m_percentLabel) m_percentLabel->SetText(platform::Utf8ToUtf16(text));
  if (m_progress) m_progress->SetValue(static_cast<int>(progress.percent));
  std::snprintf(text, sizeof text, "%02d:%02d", progress.remaining_minutes, progress.remaining_seconds);
  if (m_timeLabel) m_timeLabel->SetText(platform::Utf8ToUtf16(text));
}

void TranslateWnd::OnProgressTimer() {
  if (!m_converter) return (void)platform::ui::KillTimer(m_hWnd, kProgressTimer);
  ConvertProgress progress{};
  if (m_converter->GetProgress(&progress) == 0) ShowProgress(progress);
  if (m_converter->IsBusy()) return;
  platform::ui::KillTimer(m_hWnd, kProgressTimer);
  std::string error;
  const int rc = EndConverter(&error);
  ShowConverting(false);
  if (rc != 0) {
    ShowFailure(error);
    return;
  }
  TRANSLATE_TRACE("渲染结束");
  if (m_percentLabel) m_percentLabel->SetText(u"100%");
  if (m_timeLabel) m_timeLabel->SetText(u"00:00");
  if (m_progress) m_progress->SetValue(100);
  ShowText(kTextConvertFinished, u"The conversion has finished.", platform::MB_ICONINFORMATION);
  const std::filesystem::path source(platform::Utf16ToUtf8(m_sourcePath));
  if (m_openFolder) m_openFolder(m_hWnd, source.parent_path().string());
}

void TranslateWnd::StopConversion() {
  if (!m_converter) return;
  platform::ui::KillTimer(m_hWnd, kProgressTimer);
  platform::ui::KillTimer(m_hWnd, kPreviewTimer);
  std::string error;
  EndConverter(&error);  // a stop is what the user asked for: nothing to report
  ShowConverting(false);
}

int TranslateWnd::EndConverter(std::string* error) {
  const int rc = m_converter->Finish();
  if (rc != 0) {
    *error = m_converter->GetErrorText();
    TRANSLATE_TRACE("%s", error->c_str());
  }
  m_converter.reset();
  m_request.reset();
  return rc;
}

void TranslateWnd::ShowConverting(bool converting) {
  for (const char16_t* name : {u"btnAdd", u"btnBorse", u"comboquality"}) SetEnabled(name, !converting);
  for (const char16_t* name : kViewOptions) SetEnabled(name, !converting);
  for (const char16_t* name : kSpanControls) SetEnabled(name, !converting);
  SetEnabled(u"btnStop", converting);
  if (converting) SetEnabled(u"btnStart", false);
  else UpdateStartButton();
}

void TranslateWnd::ShowFailure(const std::string& detail) {
  std::u16string text = m_lang.Text(kTextConvertFailed, u"The conversion failed.");
  if (!detail.empty()) text += u"\n" + platform::Utf8ToUtf16(detail);
  platform::ui::MessageBoxW(m_hWnd, text, m_lang.Text(kTextConvertCaption, kMessageCaption), platform::MB_ICONERROR);
}

void TranslateWnd::ShowText(int number, std::u16string_view fallback, uint32_t icon) {
  const std::u16string caption =
      number == services::kTextCannotOpen ? std::u16string(kMessageCaption) : m_lang.Text(kTextConvertCaption, kMessageCaption);
  platform::ui::MessageBoxW(m_hWnd, m_lang.Text(number, fallback), caption, icon | platform::MB_OK);
}

void RunTranslateDialog(platform::HWND owner) {
  auto dialog = std::make_unique<TranslateWnd>();
  const services::LanguageClient* lang = services::ProcessLanguage();
  const std::u16string title = lang ? lang->Text(kTextConvertTitle, u"Convert Video") : u"Convert Video";
  if (!dialog->Create(owner, title.c_str(), platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE,
                      platform::WS_EX_WINDOWEDGE)) {
    return;
  }
  dialog->CenterWindow();
  dialog->ShowModal();
}

}  // namespace player
