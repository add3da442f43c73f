// The conversion dialog in this process under Xvfb, driven like a user with
// the real pointer and keyboard (xdotool): the recording is chosen in the
// real file dialog, the preview plays and stands still, a run shows its
// progress and ends in a playable file; a stop, a close, a failure and the
// guards on the output leave nothing behind and return to idle.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "convert/translate_wnd.h"
#include "convert_test_support.h"
#include "gps/gps_track.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui/window.h"
#include "ui_test_helpers.h"

namespace {

namespace fs = std::filesystem;
using player::TranslateWnd;
using uitest::Settle;
using uitest::WaitFor;
using uitest::Xdotool;

const std::string kScreenshots = std::string(KESTRA_BIN_DIR) + "/../screenshots/";

// The language plug-in and its file in the program folder, as installed.
void StageProgramFolder() {
  for (const char* name : {"liblingua.so", "kestraui.osd", "dozured.cfg"}) {
    const std::string from = std::string(KESTRA_BIN_DIR) + "/" + name;
    if (platform::FileExists(from)) {
      fs::copy_file(from, platform::ProgramFolderFile(name), fs::copy_options::update_existing);
    }
  }
}

// A fisheye recording with its lens file beside it, in a folder of its own.
std::string Source() {
  const std::string path = converttest::GpsRecording("dialog_source.mp4", 1280, 960, 16.0);
  converttest::LensFile(1280, 960);
  return path;
}

std::string OutputOf(const std::string& source) { return source.substr(0, source.rfind('.')) + "_out.mp4"; }

// Files of the output's name (the finished file or an unfinished one).
std::vector<std::string> OutputLeftovers(const std::string& source) {
  const fs::path out(OutputOf(source));
  return converttest::FilesStartingWith(out.parent_path().string(), out.stem().string());
}

class TranslateWndTest : public testing::Test {
 protected:
  void SetUp() override {
    StageProgramFolder();
    fs::create_directories(kScreenshots);
    source_ = Source();
    ASSERT_FALSE(source_.empty());
    const fs::path folder = fs::path(source_).parent_path();
    for (const std::string& name : OutputLeftovers(source_)) fs::remove(folder / name);
    ASSERT_TRUE(lang_.Load());
  }
  void TearDown() override {
    if (user_.joinable()) user_.join();
    Close();
  }

  void Open() {
    dialog_ = std::make_unique<TranslateWnd>();
    dialog_->SetFolderOpener([this](platform::HWND, const std::string& folder) { openedFolder_ = folder; });
    ASSERT_TRUE(dialog_->Create(nullptr, u"转换视频", platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE,
                                platform::WS_EX_WINDOWEDGE));
    dialog_->CenterWindow();
    dialog_->ShowWindow(true, true);
    platform::ui::SetForegroundWindow(dialog_->GetHWND());
    Settle(400);
  }
  void Close() {
    if (!dialog_) return;
    if (platform::IsWindow(dialog_->GetHWND())) {
      Click(u"closebtn");
      WaitFor([&] { return !platform::IsWindow(dialog_->GetHWND()); }, 5000);
    }
    dialog_.reset();
  }

  dui::CControlUI* Find(const char16_t* name) { return dialog_->GetPaintManager()->FindControl(name); }
  std::u16string Text(const char16_t* name) { return Find(name)->GetText().str(); }
  bool Enabled(const char16_t* name) { return Find(name)->IsEnabled(); }
  void Click(const char16_t* name) {
    dui::CControlUI* control = Find(name);
    ASSERT_NE(control, nullptr);
    const platform::RECT& r = control->GetPos();
    const platform::POINT p =
        platform::ui::ClientToScreen(dialog_->GetHWND(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    uitest::ClickAt(p.x, p.y);
    Settle(200);
  }

  // "btnAdd", then the real open dialog: the location typed, then Return.
  void ChooseSource(const std::string& path) {
    user_ = std::thread([path] {
      std::system("timeout 30 xdotool search --sync --onlyvisible --name '^Open$' >/dev/null 2>&1");
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      Xdotool("key ctrl+l");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Xdotool("type --delay 15 '" + path + "'");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Xdotool("key Return");
    });
    Click(u"btnAdd");
    user_.join();
    Settle(300);
  }
  // The preview plays, then stands still on its picture.
  bool WaitPreviewPaused() {
    return WaitFor([&] { return dialog_->Preview().IsPlayerPlaying() && dialog_->Preview().IsPaused(); }, 20000);
  }
  void OpenWithSource() {
    Open();
    ChooseSource(source_);
    ASSERT_EQ(Text(u"srcEdit"), platform::Utf8ToUtf16(source_));
    ASSERT_TRUE(WaitPreviewPaused());
  }

  bool SaveScreenshot(const std::string& name) {
    Settle(300);
    GtkWidget* canvas = platform::ui::GetClientWidget(dialog_->GetHWND());
    GdkWindow* window = canvas ? gtk_widget_get_window(gtk_widget_get_toplevel(canvas)) : nullptr;
    if (!window) return false;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, gdk_window_get_width(window),
                                                    gdk_window_get_height(window));
    if (!picture) return false;
    const bool saved = gdk_pixbuf_save(picture, (kScreenshots + name).c_str(), "png", nullptr, nullptr);
    g_object_unref(picture);
    return saved;
  }

  std::string source_;
  services::LanguageClient lang_;
  std::unique_ptr<TranslateWnd> dialog_;
  std::string openedFolder_;
  std::thread user_;
};

TEST_F(TranslateWndTest, ConvertsTheChosenRecordingWithProgressIntoAPlayableFile) {
  Open();
  // Idle: texts of the language file, the three sizes, nothing to start or stop.
  EXPECT_EQ(Text(u"Label_title"), lang_.Text(1));
  EXPECT_EQ(Text(u"btnBorse"), lang_.Text(15));
  EXPECT_EQ(Find(u"optLeft")->GetToolTip().str(), lang_.Text(23));
  EXPECT_EQ(Find(u"closebtn")->GetToolTip().str(), lang_.Text(57));
  auto* quality = static_cast<dui::CComboUI*>(Find(u"comboquality"));
  ASSERT_EQ(quality->GetCount(), 3);
  EXPECT_EQ(quality->GetCurSel(), 1);
  EXPECT_EQ(quality->GetItemAt(2)->GetText().str(), lang_.Text(7));
  EXPECT_FALSE(Enabled(u"btnStart"));
  EXPECT_FALSE(Enabled(u"btnStop"));
  EXPECT_TRUE(Find(u"btnBorse")->IsVisible() && Enabled(u"btnBorse"));
  EXPECT_FALSE(static_cast<dui::COptionUI*>(Find(u"optWide"))->IsSelected()) << "the preview starts with one view";
  EXPECT_TRUE(SaveScreenshot("translate_idle.png"));

  ChooseSource(source_);
  EXPECT_EQ(Text(u"srcEdit"), platform::Utf8ToUtf16(source_));
  EXPECT_EQ(Text(u"editPath"), platform::Utf8ToUtf16(OutputOf(source_)));
  EXPECT_TRUE(Enabled(u"btnStart"));
  ASSERT_TRUE(WaitPreviewPaused()) << "the preview does not stand still";
  EXPECT_TRUE(SaveScreenshot("translate_preview.png"));

  testing::internal::CaptureStderr();
  Click(u"btnStart");
  ASSERT_TRUE(dialog_->IsConverting());
  EXPECT_TRUE(Enabled(u"btnStop"));
  for (const char16_t* off : {u"btnStart", u"btnAdd", u"btnBorse", u"comboquality", u"optUp", u"optWide"}) {
    EXPECT_FALSE(Enabled(off)) << platform::Utf16ToUtf8(off);
  }
  // The record: the middle size, the single view of the preview scaled to it.
  const ConvertParams& record = *dialog_->LastRecord();
  EXPECT_EQ(record.output_width, 800);
  EXPECT_EQ(record.output_height, 480);
  EXPECT_EQ(record.viewport_count, 1);
  EXPECT_EQ(record.face, dialog_->Preview().GetFace());
  EXPECT_EQ(record.draw_mode[0], dialog_->Preview().LastLayout().drawMode);
  EXPECT_EQ(record.width[0], 800);
  EXPECT_EQ(std::string(record.output_path), OutputOf(source_));

  std::set<std::u16string> shown;
  bool screenshot = false;
  const bool ended = WaitFor([&] {
    if (!dialog_->IsConverting()) return true;
    const std::u16string percent = Text(u"labpersent");
    if (percent != u"0.00%" && !Text(u"labetime").empty()) shown.insert(percent);
    if (!screenshot && shown.size() >= 1) screenshot = SaveScreenshot("translate_converting.png");
    return false;
  }, 180000);
  const std::string messages = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended) << "the conversion does not end";
  // At least one percentage between 0 and the final 100 %: a quiet machine
  // converts the short sample within two ticks of the progress timer.
  EXPECT_GE(shown.size(), 1u) << "the progress label does not advance";
  EXPECT_TRUE(screenshot);
  EXPECT_EQ(Text(u"labpersent"), u"100%");
  EXPECT_NE(messages.find(platform::Utf16ToUtf8(lang_.Text(16))), std::string::npos) << messages;
  EXPECT_EQ(openedFolder_, fs::path(source_).parent_path().string());
  EXPECT_TRUE(Enabled(u"btnStart"));
  EXPECT_FALSE(Enabled(u"btnStop"));

  // The output plays: pictures of the chosen size from start to end.
  int pictures = 0, width = 0, height = 0;
  converttest::ForEachPicture(OutputOf(source_), [&](int, double, const AVFrame* frame) {
    width = frame->width, height = frame->height;
    return ++pictures > 0;
  });
  EXPECT_GE(pictures, 16 * 30 - 2);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 480);
}

TEST_F(TranslateWndTest, StopAndCloseLeaveNoFileAndReturnToIdle) {
  OpenWithSource();
  Click(u"btnStart");
  ASSERT_TRUE(dialog_->IsConverting());
  Settle(500);
  Click(u"btnStop");
  EXPECT_FALSE(dialog_->IsConverting());
  EXPECT_TRUE(OutputLeftovers(source_).empty());
  EXPECT_TRUE(Enabled(u"btnStart") && Enabled(u"btnAdd") && Enabled(u"comboquality"));
  EXPECT_FALSE(Enabled(u"btnStop"));

  // Four views on the 650 x 325 preview: the right upper view (325, 0,
  // 325, 162) becomes (400, 0, 400, 239) at 800 x 480, and every view looks
  // 18 degrees lower than the preview.
  Click(u"optSlit4");
  ASSERT_TRUE(WaitFor([&] { return dialog_->Preview().LastLayout().viewports.size() == 4u; }, 10000));
  Settle(500);
  // A second start runs with a new record; closing the dialog stops it.
  Click(u"btnStart");
  ASSERT_TRUE(dialog_->IsConverting());
  const ConvertParams& record = *dialog_->LastRecord();
  ASSERT_EQ(record.viewport_count, 4);
  const auto engine = dialog_->Preview().CurrentEngine();
  const playback::LayoutPlan plan = dialog_->Preview().LastLayout();
  bool exampleSeen = false;
  for (int i = 0; i < 4; ++i) {
    const playback::ViewportPlan& v = plan.viewports[static_cast<size_t>(i)];
    if (v.x == 325 && v.y == 0 && v.width == 325 && v.height == 162) {
      exampleSeen = true;
      EXPECT_EQ(record.x[i], 400);
      EXPECT_EQ(record.y[i], 0);
      EXPECT_EQ(record.width[i], 400);
      EXPECT_EQ(record.height[i], 239);
    }
    float pitch = 0, yaw = 0, roll = 0;
    ASSERT_EQ(engine->GetViewAngles(i, &pitch, &yaw, &roll), 0);
    EXPECT_NEAR(record.pitch[i], pitch - 18.0f, 0.01f) << "viewport " << i;
    EXPECT_NEAR(record.yaw[i], yaw, 0.01f) << "viewport " << i;
  }
  EXPECT_TRUE(exampleSeen) << "the preview is not 650 x 325";
  // Closing while it converts leaves no file; a quiet machine may finish
  // the short sample first, and a finished file stays.
  const bool converting = dialog_->IsConverting();
  Close();
  if (converting) {
    EXPECT_TRUE(OutputLeftovers(source_).empty());
  }
}

TEST_F(TranslateWndTest, OutputGuardsAndFailuresShowAMessageAndStayIdle) {
  OpenWithSource();
  auto* edit = Find(u"editPath");
  const auto startExpectingMessage = [&](const std::u16string& text) {
    testing::internal::CaptureStderr();
    Click(u"btnStart");
    WaitFor([&] { return !dialog_->IsConverting(); }, 20000);  // a run may fail at its first tick
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find(platform::Utf16ToUtf8(text)), std::string::npos) << messages;
    EXPECT_FALSE(dialog_->IsConverting());
    EXPECT_TRUE(Enabled(u"btnStart"));
  };

  // An existing output: asked, and the scripted answer is the default "no".
  std::ofstream(OutputOf(source_)) << "keep";
  startExpectingMessage(lang_.Text(player::kTextReplaceOutput));
  EXPECT_EQ(fs::file_size(OutputOf(source_)), 4u);
  fs::remove(OutputOf(source_));

  // The source itself is refused.
  const auto size = fs::file_size(source_);
  edit->SetText(platform::Utf8ToUtf16(source_));
  startExpectingMessage(lang_.Text(player::kTextOutputIsSource));
  EXPECT_EQ(fs::file_size(source_), size);

  // A converter failure is the converter's reason, never "finished".
  edit->SetText(u"/no/such/folder/out.mp4");
  startExpectingMessage(lang_.Text(player::kTextConvertFailed));

  edit->SetText(u"");
  startExpectingMessage(lang_.Text(player::kTextNoOutputPath));
}

TEST_F(TranslateWndTest, BrowseChoosesTheOutputAndTheFaceRestartsThePreview) {
  OpenWithSource();
  // The real save dialog, its name field typed over.
  const std::string chosen = (fs::path(source_).parent_path() / "chosen_name.mp4").string();
  fs::remove(chosen);
  user_ = std::thread([chosen] {
    std::system("timeout 30 xdotool search --sync --onlyvisible --name '^Save the converted video as$' >/dev/null 2>&1");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Xdotool("key ctrl+a");
    Xdotool("type --delay 15 '" + chosen + "'");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool("key Return");
  });
  Click(u"btnBorse");
  user_.join();
  Settle(300);
  EXPECT_EQ(Text(u"editPath"), platform::Utf8ToUtf16(chosen));
  EXPECT_TRUE(Enabled(u"btnStart"));

  // The face it has already changes nothing; another one plays the source
  // again with that face and stands still once more.
  const auto engine = dialog_->Preview().CurrentEngine();
  Click(u"optDown");
  EXPECT_EQ(dialog_->Preview().CurrentEngine(), engine);
  EXPECT_TRUE(dialog_->Preview().IsPaused());
  Click(u"optUp");
  EXPECT_EQ(dialog_->Preview().GetFace(), 0);
  ASSERT_TRUE(WaitPreviewPaused()) << "the preview does not stand still after the face change";
}

// A source that is no video is said (text 36) whether the controller
// refuses it at once or its engine cannot open it, and leaves nothing to
// convert; a preview that cannot be unwarped (no lens file beside it, and
// the default one cannot be written) is said as the main window says it
// (text 110) and stops.
TEST_F(TranslateWndTest, SourcesThatCannotBePreviewedAreSaid) {
  const fs::path folder = fs::path(source_).parent_path() / "unplayable";
  const fs::path defaultLens = platform::ProgramFolderFile("dome.inf");
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "notes.mp4") << "not a recording";
  fs::create_directories(folder / "no lens");
  fs::create_symlink(source_, folder / "no lens" / "clip.mp4");
  fs::remove_all(defaultLens);
  fs::create_directories(defaultLens / "taken");  // where the default calibration would go
  Open();
  const struct {
    fs::path source;
    int text;
  } cases[] = {{folder / "notes.mp4", 36}, {folder / "no lens" / "clip.mp4", 110}};
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    ChooseSource(c.source.string());
    const CSDLAVPlayer& preview = dialog_->Preview();
    const bool said = WaitFor([&] { return !preview.IsStarting() && !dialog_->Preview().IsPlayerPlaying(); }, 20000);
    Settle(1000);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(said) << c.source;
    EXPECT_NE(messages.find("MessageBox: "), std::string::npos) << c.source << " failed silently";
    EXPECT_NE(messages.find(platform::Utf16ToUtf8(lang_.Text(c.text))), std::string::npos) << messages;
    EXPECT_TRUE(platform::IsWindow(dialog_->GetHWND()));
    if (c.text == 36) {
      EXPECT_TRUE(Text(u"srcEdit").empty()) << "the source that is no video stays chosen";
      EXPECT_FALSE(Enabled(u"btnStart"));
    }
  }
  fs::remove_all(defaultLens);
  fs::remove_all(folder);
}

// Runs `scenario` inside the next modal loop of this thread (from a timer
// of its main loop), as a user acts while a dialog is up.
void RunInsideModalLoop(std::function<void()> scenario) {
  auto* owned = new std::function<void()>(std::move(scenario));
  g_timeout_add(300, +[](gpointer data) -> gboolean {
    std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(data));
    (*run)();
    return G_SOURCE_REMOVE;
  }, owned);
}

// Shown modally over an owner, as the main window shows it: the "Output
// size" list opens, takes each size from the pointer and closes again, and
// the dialog then converts and closes. The list's pointer grab used to leave
// it stuck open in the modal dialog, every click swallowed, the program frozen.
TEST_F(TranslateWndTest, TheSizeListWorksInTheModalDialogOverItsOwner) {
  const std::string source = converttest::Recording("dialog_small.mp4", 640, 480, 8.0);
  converttest::LensFile(640, 480);
  for (const std::string& name : OutputLeftovers(source)) fs::remove(fs::path(source).parent_path() / name);
  platform::ui::WindowSpec ownerSpec;
  ownerSpec.title = "owner";
  ownerSpec.style = platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE;
  ownerSpec.handler = platform::ui::DefWindowProc;
  const platform::HWND owner = platform::ui::CreateNativeWindow(ownerSpec);
  ASSERT_NE(owner, nullptr);
  dialog_ = std::make_unique<TranslateWnd>();
  dialog_->SetFolderOpener([this](platform::HWND, const std::string& folder) { openedFolder_ = folder; });
  ASSERT_TRUE(dialog_->Create(owner, u"转换视频", platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE,
                              platform::WS_EX_WINDOWEDGE));
  dialog_->CenterWindow();

  std::vector<int> chosen;
  bool converted = false;
  const auto scenario = [&] {
    ChooseSource(source);
    auto* quality = static_cast<dui::CComboUI*>(Find(u"comboquality"));
    ASSERT_TRUE(WaitPreviewPaused()) << "source " << platform::Utf16ToUtf8(Text(u"srcEdit")) << ", playing "
                                     << dialog_->Preview().IsPlayerPlaying() << ", paused "
                                     << dialog_->Preview().IsPaused();
    for (int item = 0; item < quality->GetCount(); ++item) {
      Click(u"comboquality");
      if (!WaitFor([&] { return quality->IsDropped(); }, 3000)) {
        ADD_FAILURE() << "the list does not open for item " << item;
        break;
      }
      if (item == 0) {
        EXPECT_TRUE(SaveScreenshot("translate_size_list_open.png"));
      }
      const platform::RECT r = quality->GetPos();
      const platform::POINT p =
          platform::ui::ClientToScreen(dialog_->GetHWND(), {(r.left + r.right) / 2, r.bottom + 1 + 26 * item + 13});
      uitest::ClickAt(p.x, p.y);
      if (!WaitFor([&] { return !quality->IsDropped() && quality->GetCurSel() == item; }, 3000)) {
        ADD_FAILURE() << "item " << item << " was not taken; the list is "
                      << (quality->IsDropped() ? "open" : "closed");
        break;
      }
      chosen.push_back(item);
    }
    // The list lets go of the pointer: the dialog's own buttons work again.
    testing::internal::CaptureStderr();
    Click(u"btnStart");
    converted = dialog_->IsConverting() && WaitFor([&] { return !dialog_->IsConverting(); }, 120000);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find(platform::Utf16ToUtf8(lang_.Text(16))), std::string::npos) << messages;
    Click(u"closebtn");
  };
  RunInsideModalLoop([&] {
    scenario();
    // A dialog left stuck (or a failed step) must not hang the test: end its loop.
    if (platform::IsWindow(dialog_->GetHWND())) {
      platform::ui::ReleasePointerCapture();
      platform::ui::DestroyWindow(dialog_->GetHWND());
    }
  });
  dialog_->ShowModal();
  EXPECT_EQ(chosen, (std::vector<int>{0, 1, 2})) << "a size could not be chosen from the list";
  EXPECT_TRUE(converted);
  int width = 0;
  converttest::ForEachPicture(OutputOf(source), [&](int, double, const AVFrame* frame) {
    width = frame->width;
    return false;
  });
  EXPECT_EQ(width, 1280) << "the last size chosen";
  platform::ui::DestroyWindow(owner);
}

}  // namespace

namespace {

// The slider of the preview, clicked at a fraction of its length.
void ClickSliderAt(dui::CControlUI* slider, platform::HWND window, double fraction) {
  const platform::RECT& r = slider->GetPos();
  const int x = r.left + static_cast<int>((r.right - r.left) * fraction);
  const platform::POINT p = platform::ui::ClientToScreen(window, {x, (r.top + r.bottom) / 2});
  uitest::ClickAt(p.x, p.y);
  Settle(200);
}

}  // namespace

// "From here" and "to here" take the paused preview's place (moved with
// the slider under it), show it as a time, and the run converts only that
// span; "clear" goes back to the whole recording.
TEST_F(TranslateWndTest, FromHereAndToHereConvertTheSpanShown) {
  OpenWithSource();
  EXPECT_EQ(Text(u"labSpan"), lang_.Text(player::kTextWholeRecording));
  EXPECT_EQ(Text(u"btnFromHere"), lang_.Text(player::kTextFromHere));
  EXPECT_EQ(Text(u"btnToHere"), lang_.Text(player::kTextToHere));
  const auto moveTo = [&](double fraction, int64_t seconds) {
    ClickSliderAt(Find(u"sliderPreview"), dialog_->GetHWND(), fraction);
    ASSERT_TRUE(WaitFor([&] { return std::abs(dialog_->Preview().GetPositionSeconds() - seconds) <= 1; }, 10000))
        << "the preview is at " << dialog_->Preview().GetPositionSeconds() << " s";
    Settle(1500);  // the picture of the place shows
  };
  moveTo(0.25, 4);
  Click(u"btnFromHere");
  const int64_t from = dialog_->SpanFromMs();
  // The place the paused preview shows (the engine's whole second, which
  // the seek may leave at the key frame before the slider's place).
  EXPECT_GT(from, 0);
  EXPECT_LE(from, 5000);
  EXPECT_EQ(Text(u"labSpan"), platform::Utf8ToUtf16(domeconvert::ClipTimeText(from)) + u" \u2013 " +
                                  lang_.Text(player::kTextSpanEnd));
  moveTo(0.75, 12);
  Click(u"btnToHere");
  const int64_t to = dialog_->SpanToMs();
  EXPECT_GE(to, 9000);
  EXPECT_LE(to, 13000);
  ASSERT_GT(to, from);
  EXPECT_EQ(Text(u"labSpan"), platform::Utf8ToUtf16(domeconvert::ClipTimeText(from) + " \u2013 " +
                                                     domeconvert::ClipTimeText(to)));
  Click(u"optCaption");
  EXPECT_EQ(Text(u"optCaption"), lang_.Text(player::kTextCaption));
  EXPECT_TRUE(SaveScreenshot("translate_span.png"));

  Click(u"btnStart");
  ASSERT_TRUE(dialog_->IsConverting());
  EXPECT_FALSE(Enabled(u"btnFromHere")) << "the span is fixed while it converts";
  EXPECT_FALSE(Enabled(u"sliderPreview"));
  ASSERT_TRUE(WaitFor([&] { return !dialog_->IsConverting(); }, 180000));
  int pictures = 0;
  converttest::ForEachPicture(OutputOf(source_), [&](int, double, const AVFrame*) { return ++pictures > 0; });
  EXPECT_NEAR(pictures, double(to - from) * 30 / 1000, 2.0) << "pictures of " << from << " to " << to << " ms";
  // With the caption in the user's words, and the GPS of the span beside it.
  EXPECT_TRUE(dialog_->LastCaption());
  EXPECT_EQ(dialog_->LastHemispheres(), platform::Utf16ToUtf8(lang_.Text(player::kTextHemispheres)));
  const std::string out = OutputOf(source_);
  EXPECT_TRUE(fs::exists(out.substr(0, out.rfind('.')) + ".gpx"));
  gps::GpsTrack clipTrack;
  clipTrack.LoadGpsTrack(out, gps::QuietTrace);
  EXPECT_EQ(clipTrack.count(), uint32_t((to - from + 999) / 1000)) << "one 'gps ' record per second of the clip";

  // An end at (or before) the start drops the start; "clear" drops both.
  moveTo(0.25, 4);
  Click(u"btnToHere");
  EXPECT_EQ(dialog_->SpanFromMs(), 0);
  EXPECT_EQ(dialog_->SpanToMs(), from);
  EXPECT_EQ(Text(u"labSpan"), lang_.Text(player::kTextSpanStart) + u" \u2013 " +
                                  platform::Utf8ToUtf16(domeconvert::ClipTimeText(dialog_->SpanToMs())));
  Click(u"btnClearSpan");
  EXPECT_EQ(dialog_->SpanToMs(), 0);
  EXPECT_EQ(Text(u"labSpan"), lang_.Text(player::kTextWholeRecording));
}
