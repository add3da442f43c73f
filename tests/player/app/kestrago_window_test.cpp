// The real main window in this process, driven like a user with the real
// pointer and keyboard (xdotool) under Xvfb: it plays a recording into the
// video window, pauses, seeks with the slider, switches layouts, goes full
// screen, takes dropped folders, and keeps its playlist across a restart.
// This test program's folder is the program folder, so the files the window
// writes stay here.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "calib/calibration_file.h"
#include "controls/seek_slider.h"
#include "shortcuts_wnd.h"
#include "gps/gps_presentation.h"
#include "kestrago_window_fixture.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/ui/file_drop.h"
#include "services/update_schedule.h"
#include "platform/ui/window.h"
#include "silent_server.h"
#include "ui_test_helpers.h"
#include "waiting_pipe.h"

// Last: Xlib defines macros (Status, None, Bool) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status  // a field of the GPS records

namespace {

using namespace kestragotest;

TEST_F(KestragoWindowTest, PlaysTheCommandLineFilePausesAndSeeks) {
  Open({Sample("front_1080p30.mp4")});
  ASSERT_TRUE(WaitPlaying());
  ASSERT_TRUE(WaitFor([&] { return !TimeText().empty(); }, 5000));
  EXPECT_TRUE(WaitFor([&] { return LitShare(Video()) > 0.5; }, 20000)) << "the picture stays black";
  EXPECT_TRUE(SaveScreenshot("kestrago_playing_four.png"));
  const std::u16string first = TimeText();
  EXPECT_TRUE(WaitFor([&] { return TimeText() != first; }, 10000)) << "the time label does not advance";

  Click(u"btnPause");
  ASSERT_TRUE(frame_->Player().IsPaused());
  Settle(400);
  const int64_t paused = frame_->Player().GetPositionSeconds();
  Settle(1500);
  EXPECT_EQ(frame_->Player().GetPositionSeconds(), paused);
  Click(u"btnPlay");
  EXPECT_FALSE(frame_->Player().IsPaused());

  // Drag the thumb to three quarters of the rail and let go.
  auto* slider = DragSeekSlider(3, 4);
  const int64_t duration = frame_->Player().GetDurationSeconds();
  const int64_t target = duration * slider->GetValue() / 1000;
  Settle(1200);
  EXPECT_NEAR(frame_->Player().GetPositionSeconds(), target, 1.5) << "value " << slider->GetValue();
  // No web engine in this test: the chart still has the recording's track
  // and follows the ticks.
  EXPECT_GT(frame_->Gps().track().count(), 0u);
  EXPECT_EQ(frame_->Gps().chart().samples().size(), frame_->Gps().track().count());
  EXPECT_NEAR(frame_->Gps().chart().position(), frame_->Player().GetPositionSeconds(), 1);
}

TEST_F(KestragoWindowTest, LayoutButtonsSetTheViewports) {
  // The sample looks at the sky: with that face the saved pictures show the
  // layouts as a user of such a camera sees them.
  frame_ = nullptr;
  Open();
  frame_->SetStartFace(playback::kFaceUp);
  frame_->OpenAtStart({platform::Utf8ToUtf16(Sample("front_1080p30.mp4"))});
  ASSERT_TRUE(WaitPlaying());
  EXPECT_TRUE(WaitFor([&] { return frame_->Player().LastLayout().viewports.size() == 4u; }, 5000));
  const struct {
    const char16_t* button;
    size_t viewports;
    int mode;
    double lit;  // share of the video window the layout covers with picture, at least
    const char* screenshot;
  } cases[] = {{u"split2btn", 2, 2, 0.15, "kestrago_playing_two.png"},
               {u"widebtn", 1, 5, 0.3, "kestrago_playing_wide.png"},
               {u"ballbtn", 1, 6, 0.3, "kestrago_playing_cylinder.png"},
               {u"split4btn", 4, 2, 0.3, "kestrago_playing_four_again.png"}};
  for (const auto& c : cases) {
    Click(c.button);
    ASSERT_TRUE(WaitFor([&] {
      const playback::LayoutPlan now = frame_->Player().LastLayout();
      return now.drawMode == c.mode && now.viewports.size() == c.viewports;
    }, 30000)) << c.screenshot;  // the engine rebuilds its meshes first
    const playback::LayoutPlan plan = frame_->Player().LastLayout();
    EXPECT_EQ(plan.viewports.size(), c.viewports) << c.screenshot;
    EXPECT_EQ(plan.drawMode, c.mode) << c.screenshot;
    EXPECT_TRUE(static_cast<dui::COptionUI*>(Find(c.button))->IsSelected());
    EXPECT_TRUE(WaitFor([&] { return LitShare(Video()) > c.lit; }, 20000)) << c.screenshot;
    SaveScreenshot(c.screenshot);
  }
}

TEST_F(KestragoWindowTest, FullScreenOnDoubleClickAndBackWithEscape) {
  Open({Sample("front_1080p30.mp4")});
  ASSERT_TRUE(WaitPlaying());
  Settle(500);
  const platform::RECT before = platform::ui::GetWindowRect(frame_->GetHWND());
  const platform::POINT centre = CentreOf(Find(u"wndMedia"));
  // The engine's render thread reads the clicks; on a loaded machine it
  // may still be building its meshes, so the double-click is given again.
  for (int attempt = 0; attempt < 3 && !frame_->IsFullScreen(); ++attempt) {
    uitest::ClickAt(centre.x, centre.y, 2);
    WaitFor([&] { return frame_->IsFullScreen(); }, 4000);
  }
  ASSERT_TRUE(frame_->IsFullScreen());
  Settle(400);
  const platform::RECT full = platform::ui::GetWindowRect(frame_->GetHWND());
  EXPECT_GE(full.right - full.left, 1920);
  Xdotool("key Escape");
  ASSERT_TRUE(WaitFor([&] { return !frame_->IsFullScreen(); }, 3000));
  Settle(400);
  EXPECT_EQ(platform::ui::GetWindowRect(frame_->GetHWND()), before);
}

// F1 and ? show every key and mouse action in the user's language, in a
// window that Escape closes; the main window keeps the keyboard after.
TEST_F(KestragoWindowTest, F1ShowsTheShortcutsInTheUsersLanguage) {
  struct Language {
    int id;
    const char* name;
    std::u16string title, firstKeys, lastAction;
  };
  const Language languages[] = {
      {9, "en", u"Keyboard and mouse", u"Space", u"Add them to the playlist and play the first"},
      {4, "zh_CN", u"键盘与鼠标", u"空格键", u"加入播放列表并播放第一个"},
      {31748, "zh_TW", u"鍵盤與滑鼠", u"空白鍵", u"加入播放清單並播放第一個"},
  };
  const std::string lanid = platform::ProgramFolderFile("lanid.osd");
  for (const Language& language : languages) {
    SCOPED_TRACE(language.name);
    std::ofstream(lanid) << "[Option]\nOption=" << language.id << "\n";
    Open();
    for (const char* key : {"F1", "question"}) {
      Xdotool(std::string("key ") + key);
      ASSERT_TRUE(WaitFor([&] { return frame_->ShortcutsWindow() != nullptr; }, 3000)) << key;
      player::CShortcutsWnd* list = frame_->ShortcutsWindow();
      ASSERT_TRUE(WaitFor([&] { return platform::ui::IsWindowVisible(list->GetHWND()); }, 3000));
      dui::CPaintManagerUI* manager = list->GetPaintManager();
      EXPECT_EQ(manager->FindControl(u"labShortcutsTitle")->GetText().str(), language.title);
      auto* rows = static_cast<dui::CContainerUI*>(manager->FindControl(u"ctnShortcuts"));
      ASSERT_EQ(rows->GetCount(), 15);
      auto cell = [&](int row, int column) {
        return static_cast<dui::CContainerUI*>(rows->GetItemAt(row))->GetItemAt(column)->GetText().str();
      };
      EXPECT_LE(rows->GetItemAt(14)->GetPos().bottom, rows->GetPos().bottom) << "the last row is cut off";
      EXPECT_EQ(cell(0, 0), language.firstKeys);
      EXPECT_EQ(cell(14, 1), language.lastAction);
      for (int row = 0; row < 15; ++row) {
        EXPECT_FALSE(cell(row, 0).empty() || cell(row, 1).empty()) << "row " << row;
        EXPECT_EQ(cell(row, 0).find(u'\t'), std::u16string::npos) << "row " << row;
      }
      EXPECT_TRUE(manager->FindControl(u"labShortcutsFooter")->GetText().str().find(u"Esc") != std::u16string::npos);
      if (std::string(key) == "F1") {
        Settle(200);
        // The list lies over the window.
        EXPECT_TRUE(SaveScreenshot(std::string("kestrago_shortcuts_") + language.name + ".png"));
      }
      Xdotool("key Escape");
      ASSERT_TRUE(WaitFor([&] { return frame_->ShortcutsWindow() == nullptr; }, 3000)) << "Escape did not close it";
      EXPECT_FALSE(frame_->IsFullScreen()) << "Escape closed the list, nothing else";
    }
    Close();
  }
  std::remove(lanid.c_str());
}

// "btnTranslate" stops the playback and shows the conversion dialog
// modally; its close button ends it and the main window goes on.
TEST_F(KestragoWindowTest, TranslateButtonStopsPlaybackAndShowsTheConversionDialog) {
  Open({Sample("front_1080p30.mp4")});
  ASSERT_TRUE(WaitPlaying());
  int found = -1;
  std::thread user([&found] {
    // The dialog's close button sits in its caption's right end. Its title
    // is text 1 of the language file. On a busy machine a click can come
    // before the dialog takes it: click until the dialog has gone.
    found = std::system(
        "title='^(转换视频|轉換影片|Convert Video)$'; "
        "for i in $(seq 90); do w=$(xdotool search --onlyvisible --name \"$title\" 2>/dev/null | head -1); "
        "[ -n \"$w\" ] && break; sleep 1; done; [ -n \"$w\" ] || exit 1; "
        "for i in $(seq 20); do xdotool mousemove --window \"$w\" --sync 667 20 sleep 1 click 1 >/dev/null 2>&1; "
        "sleep 2; xdotool search --onlyvisible --name \"$title\" >/dev/null 2>&1 || exit 0; done; exit 2");
  });
  Click(u"btnTranslate");  // returns when the dialog has closed
  user.join();
  EXPECT_EQ(found, 0) << "no dialog was shown";
  EXPECT_FALSE(frame_->Player().IsPlayerPlaying());
  EXPECT_TRUE(platform::IsWindow(frame_->GetHWND()));
}

// A termination signal while the conversion dialog runs its modal loop:
// the dialog closes as its close button would, then the main window as its
// own does, and the playlist is written.
TEST_F(KestragoWindowTest, ASignalClosesTheConversionDialogAndThenTheWindow) {
  Open({Sample("front_1080p30.mp4")});
  ASSERT_TRUE(WaitPlaying());
  std::filesystem::remove(platform::ProgramFolderFile("Playlist.kst"));
  // The signal comes once the dialog is up (the click below returns when
  // it has closed).
  g_timeout_add(
      2000,
      [](gpointer frame) {
        static_cast<CDuiFrameWnd*>(frame)->CloseOnSignal(SIGTERM);
        return G_SOURCE_REMOVE;
      },
      frame_.get());
  Click(u"btnTranslate");
  ASSERT_TRUE(WaitFor([&] { return !platform::IsWindow(frame_->GetHWND()); }, 10000)) << "the window stays";
  frame_.reset();
  EXPECT_TRUE(platform::FileExists(platform::ProgramFolderFile("Playlist.kst")));
}

TEST_F(KestragoWindowTest, DroppedFolderIsSearchedToAnyDepthAndTheListSurvivesARestart) {
  const std::string folder = platform::ProgramFolder() + "dropped";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/a/b/c");
  std::filesystem::create_symlink(Sample("front_1080p30_short.mp4"), folder + "/a/b/c/deep.mp4");
  std::filesystem::create_symlink(Sample("front_1080p30.ts"), folder + "/top.TS");
  std::ofstream(folder + "/a/notes.txt") << "not a recording";
  Open();
  ASSERT_TRUE(platform::ui::DeliverDroppedPaths(frame_->GetHWND(), {folder}));
  Settle(300);
  const auto paths = frame_->Playlist().Paths();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_TRUE(WaitPlaying());
  // Paused, the short recording cannot end and move on to the next entry
  // between reading the state below and closing.
  Click(u"btnPause");
  Settle(300);
  // The play mode from the menu, then close: both files hold the state.
  Click(u"btnPlayMode");
  Settle(300);
  Xdotool("key Down");
  frame_->GetPaintManager()->SendNotify(Find(u"btnPlayMode"), u"noop");
  const int mode = frame_->Playlist().PlayMode();
  const int current = frame_->Playlist().CurIndex();
  Close();
  EXPECT_TRUE(platform::FileExists(platform::ProgramFolderFile("ZUV.cfg")));
  EXPECT_TRUE(platform::FileExists(platform::ProgramFolderFile("Playlist.kst")));
  Open();
  EXPECT_EQ(frame_->Playlist().Paths(), paths);
  EXPECT_EQ(frame_->Playlist().PlayMode(), mode);
  EXPECT_EQ(frame_->Playlist().CurIndex(), current);
  EXPECT_TRUE(SaveScreenshot("kestrago_stopped.png"));
  std::filesystem::remove_all(folder);
}

// File names are bytes: a name that is not UTF-8 (an old FAT card's
// "caf\xe9") plays, shows, and stays in "Playlist.kst" byte for byte.
TEST_F(KestragoWindowTest, ANameThatIsNotUtf8PlaysAndStaysInTheList) {
  const std::string folder = platform::ProgramFolder() + "odd names";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string odd = folder + "/caf\xE9 drive.mp4";
  std::filesystem::copy_file(Sample("front_1080p30_short.mp4"), odd);
  Open({odd});
  ASSERT_TRUE(WaitPlaying()) << "the file did not play";
  EXPECT_EQ(frame_->Player().MediaPath(), odd);
  ASSERT_EQ(frame_->Playlist().Paths().size(), 1u);
  EXPECT_EQ(platform::Utf16ToUtf8(frame_->Playlist().Paths().front()), odd);
  EXPECT_TRUE(SaveScreenshot("kestrago_name_not_utf8.png"));
  Close();
  std::ifstream in(platform::ProgramFolderFile("Playlist.kst"), std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(stored.find(odd + "\r\n"), std::string::npos) << stored;
  Open();
  ASSERT_EQ(frame_->Playlist().Paths().size(), 1u) << "kept across a restart";
  EXPECT_EQ(platform::Utf16ToUtf8(frame_->Playlist().Paths().front()), odd);
  Close();
  std::filesystem::remove_all(folder);
}

TEST_F(KestragoWindowTest, AFileThatCannotPlayIsReportedAndLeavesTheList) {
  const std::string bad = platform::ProgramFolder() + "broken.mp4";
  std::ofstream(bad) << "not a recording at all";
  const std::string wrong = platform::ProgramFolder() + "clip.mov";
  std::ofstream(wrong) << "x";
  Open({wrong});
  Settle(500);
  EXPECT_FALSE(frame_->Player().IsPlayerPlaying());
  EXPECT_TRUE(frame_->Playlist().Paths().empty());
  std::filesystem::remove(bad);
  std::filesystem::remove(wrong);
}

// A named pipe called like a recording is refused with its own message
// before anything opens it: opening it had waited on the UI thread (and on
// the duration probe's) for a writer that never comes.
TEST_F(KestragoWindowTest, APipeNamedLikeARecordingIsRefusedWithoutWaiting) {
  testsupport::WaitingPipe fifo(platform::ProgramFolder() + "pipe.mp4", 8s);
  ASSERT_TRUE(fifo.made());
  testing::internal::CaptureStderr();
  Open({fifo.path()});
  Settle(1000);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("MessageBox: Kestra Player: This cannot be played: it is not a regular file"), std::string::npos)
      << errors;
  EXPECT_FALSE(frame_->Player().IsPlayerPlaying() || frame_->Player().IsStarting());
  EXPECT_TRUE(frame_->Playlist().Paths().empty());
  Close();
  EXPECT_FALSE(fifo.SomethingWaited()) << "something waited for a writer of the pipe";
}

// A network source that accepts and then says nothing: Stop, the next
// entry and closing the window each take effect at once instead of after
// the source's time limit.
TEST_F(KestragoWindowTest, StopNextAndCloseDoNotWaitForASilentSource) {
  testsupport::SilentServer server;
  ASSERT_TRUE(server.ok());
  const std::string silent = server.Url("http", "clip.mp4");
  const auto connecting = [&](int accepted) {
    return WaitFor([&] { return server.accepted() >= accepted && frame_->Player().IsStarting(); }, 5000);
  };
  const auto stopped = [&] {
    return WaitFor([&] { return !frame_->Player().IsStarting() && !frame_->Player().IsPlayerPlaying(); }, 3000);
  };
  Open({silent, Sample("front_1080p30.mp4")});
  ASSERT_TRUE(connecting(1));
  Click(u"btnStop");
  EXPECT_TRUE(stopped()) << "Stop waited for the source";

  frame_->OpenAtStart({platform::Utf8ToUtf16(silent)});
  ASSERT_TRUE(connecting(2));
  Click(u"btnNextPlay");
  EXPECT_TRUE(WaitFor([&] { return frame_->Player().MediaPath() == Sample("front_1080p30.mp4"); }, 3000));
  EXPECT_TRUE(WaitPlaying(15000));

  frame_->OpenAtStart({platform::Utf8ToUtf16(silent)});
  ASSERT_TRUE(connecting(3));
  const auto start = std::chrono::steady_clock::now();
  Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "closing waited for the source";
}

}  // namespace

namespace {

// Visits a control and everything it contains.
void WalkControls(dui::CControlUI* control, const std::function<void(dui::CControlUI*)>& visit) {
  if (!control) return;
  visit(control);
  if (auto* container = static_cast<dui::CContainerUI*>(control->GetInterface(u"Container"))) {
    for (int i = 0; i < container->GetCount(); ++i) WalkControls(container->GetItemAt(i), visit);
  }
}

// Chinese characters in an English window, or English words in a Chinese
// one (the program's name, units, abbreviations and the names printed on
// keys aside).
bool InOtherLanguage(const std::u16string& text, bool english) {
  if (english) {
    return std::any_of(text.begin(), text.end(),
                       [](char16_t c) { return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF); });
  }
  static const std::regex kWord("[A-Za-z]{2,}");
  static const std::set<std::string> kNames = {"KestraGo", "GPS", "GPX", "MP4", "FOV", "km", "mph", "PageUp", "PageDown"};
  const std::string utf8 = platform::Utf16ToUtf8(text);
  for (auto word = std::sregex_iterator(utf8.begin(), utf8.end(), kWord); word != std::sregex_iterator(); ++word) {
    if (!kNames.count(word->str())) return true;
  }
  return false;
}

// Texts and tooltips come from the language of the locale, by number.
TEST_F(KestragoWindowTest, TextsAndTooltipsFollowTheLocale) {
  const std::string osd = std::string(KESTRA_BIN_DIR) + "/kestraui.osd";
  const struct {
    const char* locale;
    const char* section;
  } cases[] = {{"zh_CN.UTF-8", "SimplifiedChinese"}, {"zh_TW.UTF-8", "TraditionalChinese"}, {"en_GB.UTF-8", "English"}};
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
  for (const auto& c : cases) {
    setenv("LANG", c.locale, 1);
    Open();
    auto text = [&](int number) {
      return platform::Utf8ToUtf16(platform::ReadProfileString(c.section, std::to_string(number), "?", osd));
    };
    for (const services::TooltipText& tip : services::TooltipTable()) {
      if (dui::CControlUI* control = Find(tip.control)) {
        EXPECT_EQ(control->GetToolTip().str(), text(tip.number)) << c.locale << " " << platform::Utf16ToUtf8(tip.control);
      }
    }
    EXPECT_EQ(static_cast<dui::CTreeNodeUI*>(Find(u"nodePlaylist"))->GetItemText().str(), text(44)) << c.locale;
    EXPECT_EQ(Find(u"btnTitle")->GetText().str(), text(19)) << c.locale;
    // Every text and tooltip of the window, shown or not yet shown, is in
    // the locale's language.
    const bool english = std::string(c.section) == "English";
    std::vector<std::string> foreign;
    WalkControls(frame_->GetPaintManager()->GetRoot(), [&](dui::CControlUI* control) {
      for (const std::u16string& shown : {control->GetText().str(), control->GetToolTip().str()}) {
        if (InOtherLanguage(shown, english)) {
          foreign.push_back(platform::Utf16ToUtf8(control->GetName().str()) + ": " + platform::Utf16ToUtf8(shown));
        }
      }
    });
    EXPECT_TRUE(foreign.empty()) << c.locale << ":\n" << testing::PrintToString(foreign);
    SaveScreenshot(std::string("kestrago_") + c.section + ".png");
    Close();
  }
  unsetenv("LANG");
}

}  // namespace

namespace {

// A recording plays whatever unusable calibration files lie beside it or
// the camera profile names: each is passed over with a caution in the
// trace, and nothing is written outside the program folder.
TEST_F(KestragoWindowTest, UnusableCalibrationsAndSettingsArePassedOverAndTheRecordingPlays) {
  const std::string folder = platform::ProgramFolder() + "badcalib";
  const std::string outside = platform::FolderOf(platform::ProgramFolder().substr(0, platform::ProgramFolder().size() - 1));
  const std::string profile = platform::ProgramFolderFile("dozured.cfg");
  const struct {
    const char* what;
    const char* playParam;        // the "play_param" lines of dozured.cfg
    bool badFilesBeside;
    const char* trace;
  } cases[] = {
      {"no lens beside the recording", "calib_filename=dome.inf\n", true, "caution: skipping"},
      {"no calibration named", "calib_filename=\n", false, "caution: no \"calib_filename\""},
      {"a calibration outside the program folder", "calib_filename=../escaped.inf\n", false,
       "is not a file of the program folder"},
      {"a logo without a picture", "calib_filename=dome.inf\nneed_logo=1\n", false, "no logo is drawn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(Sample("front_1080p30.mp4"), folder + "/clip.mp4");
    if (c.badFilesBeside) {
      std::ofstream(folder + "/autorun.inf") << "[autorun]\nopen=setup.exe\n";
      std::ofstream(folder + "/empty.inf");
      calib::CalibrationValues blind = calib::MakeCalibration(200, 960, 540, 640, 1920, 1080);
      blind.max_angle = 0;
      calib::WriteCalibrationValues(folder + "/blind.inf", blind);
    }
    std::ofstream(profile, std::ios::trunc) << "[play_param]\n" << c.playParam;
    testing::internal::CaptureStderr();
    Open({folder + "/clip.mp4"});
    const bool playing = WaitPlaying() && WaitFor([&] { return LitShare(Video()) > 0.1; }, 20000);
    Close();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(playing) << errors;
    EXPECT_EQ(errors.find("MessageBox: "), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.trace), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(outside + "escaped.inf"));
  }
  std::filesystem::copy_file(std::string(KESTRA_BIN_DIR) + "/dozured.cfg", profile,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove_all(folder);
}

// A recording for which no calibration can be had (none beside it, and the
// default one cannot be written) is not played, and the message says why;
// the program goes on, and the list is written at close.
TEST_F(KestragoWindowTest, ARecordingWithoutAnyCalibrationIsExplainedAndThePlayerKeepsRunning) {
  const std::string folder = platform::ProgramFolder() + "nocalib";
  const std::string blocked = platform::ProgramFolderFile("dome.inf");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(Sample("front_1080p30_short.mp4"), folder + "/clip.mp4");
  std::filesystem::remove_all(blocked);
  std::filesystem::create_directories(blocked + "/taken");  // a folder where the default calibration goes
  testing::internal::CaptureStderr();
  Open({folder + "/clip.mp4"});
  const bool reported = WaitFor([&] { return !frame_->Player().IsStarting(); }, 15000);
  Settle(1500);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(reported);
  EXPECT_FALSE(frame_->Player().IsPlayerPlaying());
  const size_t box = errors.find("MessageBox: ");
  ASSERT_NE(box, std::string::npos) << errors;
  // Text 110 of the language file: no lens calibration for the recording.
  EXPECT_NE(errors.find("calibration", box), std::string::npos) << errors.substr(box, 300);
  EXPECT_EQ(errors.find("OpenGL", box), std::string::npos) << "not the graphics driver's fault";
  EXPECT_TRUE(platform::IsWindow(frame_->GetHWND()));
  Close();
  EXPECT_TRUE(platform::FileExists(platform::ProgramFolderFile("Playlist.kst")));
  std::filesystem::remove_all(blocked);
  std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// The four views of a camera that looks at the sky read N (red), E (green)
// on top and S (yellow), W (violet) below, the sky above the horizon; a
// camera that looks at the ground shows it (the synthetic ground has no
// marks to tell directions by; its screenshot is saved for review); a
// camera on the side shows its side of the road upright.
TEST_F(KestragoWindowTest, FourViewsAreUprightAndAimedForEveryFace) {
  frame_ = nullptr;
  ASSERT_NO_FATAL_FAILURE(PlayFacing(playback::kFaceUp, "front_1080p30.mp4", 0.5));
  const struct {
    double x0, y0;
    Hue hue;
  } quarters[] = {{0, 0, kRed}, {0.5, 0, kGreen}, {0, 0.5, kYellow}, {0.5, 0.5, kViolet}};
  for (const auto& q : quarters) {
    EXPECT_EQ(Strongest(HuesIn(Video(), q.x0, q.y0, q.x0 + 0.5, q.y0 + 0.5)), q.hue) << q.x0 << "," << q.y0;
  }
  SaveScreenshot("kestrago_face_up_four.png");

  // The cylinder of the same camera: the coloured walls at the horizon
  // below the sky, and from left to right the directions a viewer meets
  // turning right (N, E, S, W, wrapping round), not their mirror image.
  Click(u"ballbtn");
  ASSERT_TRUE(WaitFor([&] { return frame_->Player().LastLayout().drawMode == playback::kDrawRing; }, 30000));
  const auto wallsBelowTheSky = [&] {
    const auto sum = [](const std::array<long, kHueCount>& c) { return c[0] + c[1] + c[2] + c[3]; };
    return sum(HuesIn(Video(), 0, 0.5, 1, 1)) > 4 * sum(HuesIn(Video(), 0, 0, 1, 0.5)) + 100;
  };
  ASSERT_TRUE(WaitFor(wallsBelowTheSky, 20000));
  std::vector<Hue> seen;
  for (int slice = 0; slice < 24; ++slice) {
    const std::array<long, kHueCount> counts = HuesIn(Video(), slice / 24.0, 0.5, (slice + 1) / 24.0, 1);
    if (*std::max_element(counts.begin(), counts.end()) == 0) continue;  // beside the strip
    const Hue hue = Strongest(counts);
    if (seen.empty() || seen.back() != hue) seen.push_back(hue);
  }
  ASSERT_GE(seen.size(), 3u);
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], static_cast<Hue>((seen[i - 1] + 1) % kHueCount)) << "wall " << i << " of the strip";
  }
  SaveScreenshot("kestrago_face_up_cylinder.png");
  Close();

  ASSERT_NO_FATAL_FAILURE(PlayFacing(playback::kFaceDown, "down_1080p30.mp4", 0.3));
  SaveScreenshot("kestrago_face_down_four.png");
  Close();

  // A lens on the car's left looking west (the violet wall), sky at the top
  // of its picture: three of the four views look through it, upright (sky
  // above the wall), and the fourth at the ground beside the car.
  ASSERT_NO_FATAL_FAILURE(PlayFacing(playback::kFaceLeft, "left_1080p30.mp4", 0.5));
  for (const auto& q : {std::pair{0.0, 0.0}, std::pair{0.0, 0.5}, std::pair{0.5, 0.5}}) {
    const auto [x0, y0] = q;
    EXPECT_EQ(Strongest(HuesIn(Video(), x0, y0, x0 + 0.5, y0 + 0.5)), kViolet) << x0 << "," << y0;
    EXPECT_GT(SkyIn(Video(), x0, y0, x0 + 0.5, y0 + 0.25), 4 * SkyIn(Video(), x0, y0 + 0.25, x0 + 0.5, y0 + 0.5) + 50)
        << "the sky is not above the wall in the view at " << x0 << "," << y0;
  }
  SaveScreenshot("kestrago_face_left_four.png");
}

// The GPS view through the real window with the web engine from the
// program folder and the bundled map page, offline. These run after the
// plain window tests: the engine, once loaded, stays for the process.
class KestragoGpsTest : public KestragoWindowTest {
 protected:
  void SetUp() override {
    KestragoWindowTest::SetUp();
    // The build's pages, and a tile address where nothing answers.
    std::ofstream(platform::ProgramFolderFile("rerederiv.cfg"))
        << "[option]\nmap=1\nserver_b=file://" << KESTRA_BIN_DIR << "/maps/\ntiles=http://127.0.0.1:9/{z}/{x}/{y}.png\n";
    static const bool loaded = player::GpsPanel::StartWebEngine();
    ASSERT_TRUE(loaded) << "the web engine did not load from the program folder";
  }

  const player::GpsPanel& Gps() { return frame_->Gps(); }
  int TickSecond() { return Gps().chart().position(); }
  std::string MapState() { return platform::Utf16ToUtf8(Gps().webView()->RunScript(u"kestraMapState()")); }
  std::optional<std::array<double, 2>> Marker() {
    const std::string state = MapState();
    std::smatch m;
    if (!std::regex_search(state, m, std::regex("\"marker\":\\[([-0-9.e]+),([-0-9.e]+)\\]"))) return std::nullopt;
    return std::array<double, 2>{std::stod(m[1]), std::stod(m[2])};
  }

  // The speed label, compass picture, marker and chart tick all show the
  // track's record of one second, the one playback is at (give or take the
  // tick that is due). While playing, the page's own timer may have moved
  // the marker on to the next second before the player's tick.
  void ExpectPanelOnTheTickSecond(bool playing) {
    // The script call runs the loop, so a tick may fall inside it: read
    // until the tick second stands still around it.
    int second = -1;
    std::optional<std::array<double, 2>> marker;
    for (int attempt = 0; attempt < 3 && second != TickSecond(); ++attempt) {
      second = TickSecond();
      marker = Marker();
    }
    ASSERT_EQ(second, TickSecond());
    EXPECT_NEAR(second, frame_->Player().GetPositionSeconds(), 1);
    const gps::GpsTrack& track = Gps().track();
    ASSERT_LT(second, int(track.count()));
    const gps::GpsRecord& r = track.data()[second];
    SCOPED_TRACE("second " + std::to_string(second));
    EXPECT_EQ(Find(u"compass_cur")->GetBkImage().ToUtf8(), gps::CompassPictureName(gps::CompassFrame(r.heading)));
    if (r.Status != 'A') {
      if (!playing) {
        EXPECT_FALSE(marker) << "no fix: the marker is hidden";
      }
      return;
    }
    EXPECT_EQ(Find(u"speed_cur_lab")->GetText().ToUtf8(), gps::FormatSpeed(r.speed, Gps().speedUnit()));
    ASSERT_TRUE(marker);
    auto at = [&](int s) {
      const gps::GpsRecord& q = track.data()[s];
      return std::abs((*marker)[0] - q.latitude) < 1e-9 && std::abs((*marker)[1] - q.longitude) < 1e-9;
    };
    const bool onNext = playing && second + 1 < int(track.count()) && at(second + 1);
    EXPECT_TRUE(at(second) || onNext) << "marker at " << (*marker)[0] << "," << (*marker)[1] << ", record at "
                                      << r.latitude << "," << r.longitude;
  }
  // Clicks the chart over the middle of `second`.
  void ClickChartAt(int second) {
    const platform::RECT host = Find(u"gensor")->GetPos();
    const double step = Gps().chart().layout().horizontalStep;
    const platform::POINT p = platform::ui::ClientToScreen(
        frame_->GetHWND(), {host.left + int((second + 0.5) * step), (host.top + host.bottom) / 2});
    uitest::ClickAt(p.x, p.y, 1);
    Settle(200);
  }
};

TEST_F(KestragoGpsTest, SpeedCompassMapAndChartFollowPlaybackAndSeeks) {
  Open({Sample("front_1080p30.mp4")});
  ASSERT_TRUE(WaitPlaying());
  ASSERT_NE(Gps().webView(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return Gps().webView()->PageState() == 0; }, 30000)) << "the map page did not load";
  const gps::GpsTrack& track = Gps().track();
  ASSERT_TRUE(track.hasFix());
  EXPECT_TRUE(Find(u"gpsview")->IsVisible());
  EXPECT_TRUE(Find(u"gsensor_panel")->IsVisible());

  // Once playback is up (message 1025) the track goes to the page and the
  // chart; a tick later the panel follows the picture.
  ASSERT_TRUE(WaitFor([&] { return Gps().chart().samples().size() == track.count(); }, 15000));
  const int started = TickSecond();
  ASSERT_TRUE(WaitFor([&] { return TickSecond() > started; }, 5000));
  const std::string state = MapState();
  EXPECT_NE(state.find("\"entries\":" + std::to_string(track.count())), std::string::npos) << state;
  EXPECT_NE(state.find("\"tilesUnavailable\":true"), std::string::npos) << "offline, the page says so";
  ExpectPanelOnTheTickSecond(true);
  EXPECT_TRUE(SaveScreenshot("kestrago_gps_playing.png"));

  // Paused, the slider moves everything to three quarters of the recording.
  Click(u"btnPause");
  ASSERT_TRUE(frame_->Player().IsPaused());
  const int64_t duration = frame_->Player().GetDurationSeconds();
  ASSERT_GE(duration, 6);
  const int value = DragSeekSlider(3, 4)->GetValue();
  const int target = static_cast<int>(duration * (value + 1) / 1000);
  ASSERT_TRUE(WaitFor([&] { return TickSecond() == target; }, 5000)) << "tick at " << TickSecond() << ", wanted " << target;
  ExpectPanelOnTheTickSecond(false);

  // A click on the chart seeks to the second under the pointer.
  ClickChartAt(1);
  ASSERT_TRUE(WaitFor([&] { return TickSecond() == 1; }, 5000)) << "tick at " << TickSecond();
  ExpectPanelOnTheTickSecond(false);
  EXPECT_TRUE(SaveScreenshot("kestrago_gps_after_chart_seek.png"));
}

// The speed label starts in the profile's unit; a right-click switches it
// at once and keeps the choice for the next start.
TEST_F(KestragoGpsTest, RightClickOnTheSpeedSwitchesItsUnit) {
  const std::string profile = platform::ProgramFolderFile("dozured.cfg");
  ASSERT_TRUE(gps::WriteSpeedUnit(profile, gps::SpeedUnit::kMph));
  Open({Sample("front_1080p30.mp4")});
  ASSERT_TRUE(WaitPlaying());
  EXPECT_EQ(Gps().speedUnit(), gps::SpeedUnit::kMph);
  const gps::GpsTrack& track = Gps().track();
  ASSERT_TRUE(WaitFor([&] { return track.count() > 2 && Gps().chart().samples().size() == track.count(); }, 15000));
  Click(u"btnPause");
  ClickChartAt(2);
  ASSERT_TRUE(WaitFor([&] { return TickSecond() == 2; }, 5000)) << "tick at " << TickSecond();
  const gps::GpsRecord& r = track.data()[2];
  ASSERT_EQ(r.Status, 'A');
  auto label = [&] { return Find(u"speed_cur_lab")->GetText().ToUtf8(); };
  EXPECT_EQ(label(), gps::FormatSpeed(r.speed, gps::SpeedUnit::kMph));

  for (gps::SpeedUnit unit : {gps::SpeedUnit::kKmh, gps::SpeedUnit::kMph}) {
    const platform::POINT p = CentreOf(Find(u"speed_cur_lab"));
    uitest::MoveTo(p.x, p.y);
    Settle(60);
    Xdotool("click 3");
    ASSERT_TRUE(WaitFor([&] { return label() == gps::FormatSpeed(r.speed, unit); }, 3000)) << label();
    EXPECT_EQ(gps::ConfiguredSpeedUnit(profile), unit) << "kept in the profile";
    EXPECT_EQ(gps::UserSpeedUnit(), unit) << "what the next start reads";
    if (unit == gps::SpeedUnit::kKmh) EXPECT_TRUE(SaveScreenshot("kestrago_speed_kmh.png"));
  }
  platform::WritePrivateProfileStringA("play_param", "speed_unit", nullptr, profile.c_str());
}

// Whether a screenshot of the window shows the slider's red mark of `value`.
bool ShowsRedMark(const std::string& png, const controls::MySlider& slider, int value) {
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
  if (!picture) return false;
  const int x = slider.MarkX(value), y = (slider.GetPos().top + slider.GetPos().bottom) / 2;
  const int channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
  const guchar* row = gdk_pixbuf_get_pixels(picture) + y * stride;
  bool red = x >= 0 && x < gdk_pixbuf_get_width(picture) && y < gdk_pixbuf_get_height(picture);
  for (int dx = -1; dx <= 0 && red; ++dx) {
    const guchar* p = row + (x + dx) * channels;
    red = p[0] > 200 && p[1] < 60 && p[2] < 60;
  }
  g_object_unref(picture);
  return red;
}

// The sample with a jolt in second 9: the chart's red mark is marked on the
// slider too, and PageDown and the buttons by the slider land 3 s before
// the event.
TEST_F(KestragoGpsTest, PageDownLandsThreeSecondsBeforeTheNextEvent) {
  Open({Sample("front_1080p30_harsh.mp4")});
  ASSERT_TRUE(WaitPlaying());
  auto* slider = static_cast<controls::MySlider*>(Find(u"sliderPlay"));
  ASSERT_TRUE(WaitFor([&] { return !slider->marks().empty(); }, 15000)) << "no mark on the slider";
  const int64_t duration = frame_->Player().GetDurationSeconds();
  ASSERT_EQ(duration, 12);
  EXPECT_EQ(Gps().chart().harshSeconds(), std::vector<int32_t>{9}) << "the chart's red mark";
  EXPECT_EQ(slider->marks(), std::vector<int>{controls::SliderValueFor(9, duration)});
  EXPECT_TRUE(Find(u"btnPrevEvent")->IsEnabled());
  EXPECT_TRUE(Find(u"btnNextEvent")->IsEnabled());
  Click(u"btnPause");
  ASSERT_TRUE(frame_->Player().IsPaused());
  ASSERT_LT(frame_->Player().GetPositionSeconds(), 6);

  Xdotool("key Next");
  ASSERT_TRUE(WaitFor([&] { return TickSecond() == 6; }, 5000)) << "tick at " << TickSecond();
  EXPECT_EQ(frame_->Player().GetPositionSeconds(), 6);
  EXPECT_EQ(TimeText(), u"00:00:06 / 00:00:12");
  const std::string shot = kScreenshots + "kestrago_event_marks.png";
  ASSERT_TRUE(frame_->SaveWindowPicture(shot));
  EXPECT_TRUE(ShowsRedMark(shot, *slider, slider->marks()[0])) << "see " << shot;
  Xdotool("key Next");  // no later event: it stays
  Xdotool("key Prior");  // just landed: no earlier event either
  Settle(500);
  EXPECT_EQ(frame_->Player().GetPositionSeconds(), 6);

  // From past the event, the button goes back to it.
  ClickChartAt(11);
  ASSERT_TRUE(WaitFor([&] { return TickSecond() == 11; }, 5000)) << "tick at " << TickSecond();
  Click(u"btnPrevEvent");
  ASSERT_TRUE(WaitFor([&] { return TickSecond() == 6; }, 5000)) << "tick at " << TickSecond();
  EXPECT_EQ(frame_->Player().GetPositionSeconds(), 6);

  // A recording without events: no marks, the buttons do nothing.
  frame_->OpenAtStart({platform::Utf8ToUtf16(Sample("front_1080p30.mp4"))});
  ASSERT_TRUE(WaitFor([&] { return Gps().track().count() > 0 && !Gps().IsLoading(); }, 15000));
  ASSERT_TRUE(WaitPlaying());
  Settle(500);
  EXPECT_TRUE(slider->marks().empty());
  EXPECT_FALSE(Find(u"btnNextEvent")->IsEnabled());
}

TEST_F(KestragoGpsTest, ExportTrackSavesTheOpenRecordingAsGpx) {
  Open({Sample("front_1080p30.mp4")});
  ASSERT_TRUE(WaitPlaying());
  const std::string saved = platform::ProgramFolderFile("exported.gpx");
  std::filesystem::remove(saved);
  setenv("KESTRA_FILEDIALOG", saved.c_str(), 1);
  Click(u"btnExportTrack");
  unsetenv("KESTRA_FILEDIALOG");
  std::ifstream file(saved);
  const std::string gpx((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(gpx.find("<gpx"), std::string::npos);
  size_t points = 0;
  for (size_t at = gpx.find("<trkpt"); at != std::string::npos; at = gpx.find("<trkpt", at + 1)) ++points;
  size_t fixes = 0;
  for (const gps::GpsRecord& r : Gps().track().records()) fixes += gps::IsMapFix(r.Status);
  EXPECT_EQ(points, fixes);
}

}  // namespace

namespace {

// The playlist and view controls, through the window as a user works it.
class KestragoPlaylistTest : public KestragoWindowTest {
 protected:
  void SetUp() override {
    KestragoWindowTest::SetUp();
    unsetenv("KESTRA_FILEDIALOG");
    folder_ = platform::ProgramFolder() + "listed files";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    KestragoWindowTest::TearDown();
    std::filesystem::remove_all(folder_);
  }
  // A link in the folder to a sample. (Names typed into the dialog stay
  // ASCII: the test display's keyboard map has no other letters.)
  std::string Link(const std::string& sample, const std::string& name) {
    const std::string path = folder_ + "/" + name;
    std::filesystem::create_symlink(Sample(sample), path);
    return path;
  }
  // Answers the next open dialog from the keyboard, as a user types a path
  // into it, from outside this process (the dialog runs a loop of its own).
  // Ctrl+L opens the location line first, so no typed letter is lost while
  // it appears. A dialog that is still open 15 s later is cancelled, but
  // only while `pending` exists: once the click has returned, a later
  // dialog is another call's to answer, and cancelling it failed that call.
  void AnswerNextDialogWith(const std::string& path, const std::string& pending) {
    std::ofstream(pending).close();
    const std::string script =
        "(xdotool search --sync --onlyvisible --name '^Open$' windowfocus --sync %1 sleep 0.6 key ctrl+l sleep 0.6"
        " type --delay 15 '" + path + "' && sleep 0.6 && xdotool key Return; sleep 15;"
        " [ -e '" + pending + "' ] && xdotool search --onlyvisible --name '^Open$' windowfocus --sync %1 key Escape)"
        " >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(script.c_str()), 0);
  }
  // The dialog runs inside the click, so the list is complete when the
  // click returns.
  void AddWithDialog(const std::string& path, size_t added = 1) {
    const size_t before = frame_->Playlist().Paths().size();
    const std::string pending = folder_ + ".dialog-pending-" + std::to_string(++dialogs_);
    AnswerNextDialogWith(path, pending);
    Click(u"btnAdd");
    std::filesystem::remove(pending);
    ASSERT_EQ(frame_->Playlist().Paths().size(), before + added) << path;
  }
  dui::CTreeNodeUI* Entry(int k) {
    return static_cast<dui::CTreeNodeUI*>(Find(u"nodePlaylist"))->GetChildNode(k + 1);
  }
  std::u16string EntryText(int k) { return Entry(k)->GetItemText().str(); }
  dui::CTreeViewUI& TreeOf() { return *static_cast<dui::CTreeViewUI*>(Find(u"treePlaylist")); }
  void DoubleClickEntry(int k) {
    const platform::POINT p = CentreOf(Entry(k));
    uitest::ClickAt(p.x, p.y, 2);
    Settle(200);
  }
  // Item `mode` of the play-mode menu, clicked with the pointer.
  void ChooseModeFromMenu(int mode, const std::string& screenshot = {}) {
    Click(u"btnPlayMode");
    Settle(300);
    const platform::RECT r = Find(u"btnPlayMode")->GetPos();
    const platform::POINT corner = platform::ui::ClientToScreen(frame_->GetHWND(), {r.left, r.bottom});
    if (!screenshot.empty()) {
      EXPECT_TRUE(SaveScreenshot(screenshot));
    }
    uitest::ClickAt(corner.x + 92, corner.y + 3 + 11 + 22 * mode);
    ASSERT_TRUE(WaitFor([&] { return frame_->Playlist().PlayMode() == mode; }, 3000)) << mode;
  }
  std::string Playing() { return frame_->Player().MediaPath(); }
  bool Stopped() { return !frame_->Player().IsPlayerPlaying() && !frame_->Player().IsStarting(); }
  // Stopped, and still so 2.5 s later (between two entries the player is
  // briefly stopped too).
  bool WaitStoppedForGood() {
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (!WaitFor([&] { return Stopped(); }, 20000)) return false;
      Settle(2500);
      if (Stopped()) return true;
    }
    return false;
  }
  void Stop() {
    Click(u"btnStop");
    ASSERT_TRUE(WaitFor([&] { return !frame_->Player().IsPlayerPlaying() && !frame_->Player().IsStarting(); }, 10000));
    Settle(300);
  }

  std::string folder_;
  int dialogs_ = 0;  // answered so far
};

TEST_F(KestragoPlaylistTest, FilesAddedWithTheDialogShowDurationsAndPlayOnDoubleClick) {
  const std::string a = Link("front_1080p30_short.mp4", "Fahrt am Berg 1.mp4");
  const std::string b = Link("front_1080p30.ts", "drive two.TS");
  const std::string c = Link("front_1080p30.mp4", "c.mp4");
  Open();
  AddWithDialog(a);
  AddWithDialog(b);
  AddWithDialog(c);
  AddWithDialog(a, 0);  // listed already: nothing is added
  EXPECT_EQ(frame_->Playlist().Paths().size(), 3u);
  EXPECT_FALSE(frame_->Player().IsPlayerPlaying() || frame_->Player().IsStarting()) << "adding plays nothing";
  // Durations arrive from the probe's thread.
  ASSERT_TRUE(WaitFor([&] { Settle(50); return EntryText(0).find(u"0:02") != std::u16string::npos; }, 10000))
      << platform::Utf16ToUtf8(EntryText(0));
  EXPECT_EQ(EntryText(0).rfind(u"Fahrt am Berg 1.mp4", 0), 0u);
  EXPECT_EQ(EntryText(1).rfind(u"drive two.TS", 0), 0u);
  EXPECT_TRUE(SaveScreenshot("kestrago_playlist_entries.png"));

  DoubleClickEntry(1);
  ASSERT_TRUE(WaitPlaying());
  EXPECT_EQ(Playing(), b);
  EXPECT_EQ(frame_->Playlist().CurIndex(), Entry(1)->GetTreeIndex());
  // The entry playing now is marked, and only it.
  Click(u"btnPlaylistShow");
  EXPECT_EQ(EntryText(1).rfind(u"\u25B6", 0), 0u);
  EXPECT_NE(EntryText(0).rfind(u"\u25B6", 0), 0u);
  EXPECT_TRUE(SaveScreenshot("kestrago_playlist_playing.png"));
}

// The list, the mode and the current entry are in their files as soon as
// they change, without a close (a crash or a kill had lost the session's
// changes): each change is written shortly after it.
TEST_F(KestragoPlaylistTest, TheListModeAndCurrentEntryAreWrittenAsTheyChange) {
  const std::string a = Link("front_1080p30.mp4", "a.mp4");
  const std::string b = Link("front_1080p30.mp4", "b.mp4");
  const std::string listFile = platform::ProgramFolderFile("Playlist.kst");
  const std::string modeFile = platform::ProgramFolderFile("ZUV.cfg");
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto modeBytes = [](int32_t mode, int32_t current) {
    std::string bytes(8, '\0');
    std::memcpy(&bytes[0], &mode, 4);
    std::memcpy(&bytes[4], &current, 4);
    return bytes;
  };
  Open({a, b});
  ASSERT_TRUE(WaitPlaying());
  EXPECT_TRUE(WaitFor([&] { return read(listFile) == a + "\r\n" + b + "\r\n"; }, 3000)) << read(listFile);
  const int first = Entry(0)->GetTreeIndex();
  EXPECT_TRUE(WaitFor([&] { return read(modeFile) == modeBytes(playlist::kSequence, first); }, 3000));
  Click(u"btnPlaylistShow");  // hidden while playing
  ChooseModeFromMenu(playlist::kSingleLoop);
  EXPECT_TRUE(WaitFor([&] { return read(modeFile) == modeBytes(playlist::kSingleLoop, first); }, 3000));
  const platform::POINT p = CentreOf(Entry(1));
  uitest::ClickAt(p.x, p.y);
  Settle(200);
  Xdotool("key Delete");
  EXPECT_TRUE(WaitFor([&] { return read(listFile) == a + "\r\n"; }, 3000)) << read(listFile);
}

// A long stored list is read off the UI thread and listed a slice at a
// time: the whole of it arrives in order, its current entry is selected
// once listed, and a file from the command line given meanwhile goes after
// the stored entries.
TEST_F(KestragoPlaylistTest, ALongStoredListIsListedWithoutHoldingUpTheWindow) {
  constexpr int kStored = 5000;
  std::string text;
  for (int i = 0; i < kStored; ++i) text += folder_ + "/stored" + std::to_string(i) + ".mp4\r\n";
  std::ofstream(platform::ProgramFolderFile("Playlist.kst"), std::ios::binary) << text;
  const int32_t mode = playlist::kSequence, current = 2 + 4000;  // the first entry is at tree index 2
  std::ofstream zuv(platform::ProgramFolderFile("ZUV.cfg"), std::ios::binary);
  zuv.write(reinterpret_cast<const char*>(&mode), 4).write(reinterpret_cast<const char*>(&current), 4);
  zuv.close();
  const auto listed = [&] { return static_cast<dui::CTreeNodeUI*>(Find(u"nodePlaylist"))->GetCountChild() - 1; };
  Open();
  ASSERT_TRUE(WaitFor([&] { return listed() == kStored; }, 20000)) << listed();
  EXPECT_EQ(TreeOf().GetCurSel(), current);
  EXPECT_EQ(EntryText(4000), u"stored4000.mp4");
  Close();

  const std::string clip = Link("front_1080p30_short.mp4", "clip.mp4");
  Open({clip});
  ASSERT_TRUE(WaitFor([&] { return listed() == kStored + 1; }, 20000)) << listed();
  EXPECT_EQ(frame_->Playlist().Paths().back(), platform::Utf8ToUtf16(clip));
  EXPECT_TRUE(WaitPlaying());
  EXPECT_EQ(Playing(), clip);
}

// The end of a file moves on per mode chosen in the menu: sequence goes to
// the next entry and stops after the last, single loop plays the entry
// again, random keeps playing entries of the list.
TEST_F(KestragoPlaylistTest, TheEndOfAFileMovesOnPerPlayMode) {
  const std::string a = Link("front_1080p30_short.mp4", "a.mp4");
  const std::string b = Link("front_1080p30_short.mp4", "b.mp4");
  Open({a, b});
  ASSERT_TRUE(WaitPlaying());
  // Sequence (the mode at first): a, then b, then playback stops for good.
  ASSERT_TRUE(WaitStoppedForGood()) << "sequence stops after the last entry";
  EXPECT_EQ(frame_->Playlist().CurIndex(), Entry(1)->GetTreeIndex());
  EXPECT_EQ(Playing(), b);
  ChooseModeFromMenu(playlist::kSequence, "kestrago_play_mode_menu.png");

  for (int mode : {playlist::kSingleLoop, playlist::kRandom}) {
    ChooseModeFromMenu(mode);
    DoubleClickEntry(1);
    ASSERT_TRUE(WaitPlaying()) << mode;
    // Twice the file's length later something of the list still plays.
    Settle(5000);
    EXPECT_TRUE(WaitPlaying(5000)) << mode;
    if (mode == playlist::kSingleLoop) {
      EXPECT_EQ(Playing(), b);
    }
    EXPECT_TRUE(Playing() == a || Playing() == b) << Playing();
    Stop();
  }
}

// Faces change what the views show (read back from the picture); full
// screen hides the panel and leaving it keeps the panel as it was then;
// the keyboard drives playback, volume and the list.
TEST_F(KestragoPlaylistTest, FacesFullScreenVolumeAndTheKeyboard) {
  const std::string front = Sample("front_1080p30.mp4");
  Open({front});
  ASSERT_TRUE(WaitPlaying());
  ASSERT_TRUE(WaitFor([&] { return LitShare(Video()) > 0.5; }, 10000));
  // Right and Left seek five seconds while playing.
  const int64_t before = frame_->Player().GetPositionSeconds();
  Xdotool("key Right");
  EXPECT_TRUE(WaitFor([&] { return frame_->Player().GetPositionSeconds() >= before + 4; }, 3000))
      << before << " -> " << frame_->Player().GetPositionSeconds();
  const int64_t later = frame_->Player().GetPositionSeconds();
  Xdotool("key Left");
  EXPECT_TRUE(WaitFor([&] { return frame_->Player().GetPositionSeconds() <= later - 3; }, 3000))
      << later << " -> " << frame_->Player().GetPositionSeconds();

  // Looking down the recording shows the ground, looking up the sky's
  // coloured quarters, north (red) at the top left.
  Click(u"top_btn");
  ASSERT_TRUE(WaitFor([&] { return frame_->Player().GetFace() == playback::kFaceUp; }, 3000));
  ASSERT_TRUE(WaitPlaying());
  // Paused from here on, so the short recording does not end under the test.
  Xdotool("key space");
  ASSERT_TRUE(WaitFor([&] { return frame_->Player().IsPaused(); }, 2000));
  EXPECT_TRUE(WaitFor([&] { return Strongest(HuesIn(Video(), 0, 0, 0.5, 0.5)) == kRed; }, 15000));
  Xdotool("key space");
  ASSERT_TRUE(WaitFor([&] { return !frame_->Player().IsPaused(); }, 2000));
  Xdotool("key space");
  ASSERT_TRUE(WaitFor([&] { return frame_->Player().IsPaused(); }, 2000));

  // Volume: two steps down from 60 % is 50 %, engine volume 64.
  Xdotool("key Down");
  Xdotool("key Down");
  Settle(300);
  EXPECT_EQ(static_cast<dui::CProgressUI*>(Find(u"sliderVol"))->GetValue(), 50);
  EXPECT_EQ(frame_->Player().Volume(), 64);
  Xdotool("key m");
  Settle(200);
  EXPECT_EQ(frame_->Player().Volume(), 0);
  EXPECT_TRUE(Find(u"btnVolumeZero")->IsVisible());
  Xdotool("key m");
  Settle(200);
  EXPECT_EQ(frame_->Player().Volume(), 64);
  EXPECT_TRUE(Find(u"btnVolume")->IsVisible());

  // Full screen with F; the panel shown there stays shown after Escape.
  EXPECT_FALSE(Find(u"ctnPlaylist")->IsVisible());
  Xdotool("key f");
  ASSERT_TRUE(WaitFor([&] { return frame_->IsFullScreen(); }, 3000));
  Settle(400);
  EXPECT_TRUE(SaveScreenshot("kestrago_full_screen.png"));
  Click(u"btnPlaylistShow");
  EXPECT_TRUE(Find(u"ctnPlaylist")->IsVisible());
  Xdotool("key Escape");
  ASSERT_TRUE(WaitFor([&] { return !frame_->IsFullScreen(); }, 3000));
  EXPECT_TRUE(Find(u"ctnPlaylist")->IsVisible());
  Xdotool("key F11");
  ASSERT_TRUE(WaitFor([&] { return frame_->IsFullScreen(); }, 3000));
  EXPECT_FALSE(Find(u"ctnPlaylist")->IsVisible()) << "full screen hides the panel";
  Xdotool("key F11");
  ASSERT_TRUE(WaitFor([&] { return !frame_->IsFullScreen(); }, 3000));
  EXPECT_FALSE(Find(u"ctnPlaylist")->IsVisible());

  // Delete removes the selected entry.
  Click(u"btnPlaylistShow");
  const platform::POINT p = CentreOf(static_cast<dui::CTreeNodeUI*>(Find(u"nodePlaylist"))->GetChildNode(1));
  uitest::ClickAt(p.x, p.y);
  Settle(200);
  Xdotool("key Delete");
  EXPECT_TRUE(WaitFor([&] { return frame_->Playlist().Paths().empty(); }, 3000));
}

}  // namespace
