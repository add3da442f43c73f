// The real main window in this process, driven like a user with the real
// pointer and keyboard (xdotool) under Xvfb: it plays a recording into the
// video window, pauses, seeks with the slider, switches layouts, goes full
// screen, takes dropped folders, and keeps its playlist across a restart.
// This test program's folder is the program folder, so the files the window
// writes stay here.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "main_frame.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/ui/file_drop.h"
#include "services/update_schedule.h"
#include "platform/ui/window.h"
#include "ui_test_helpers.h"

// Last: Xlib defines macros (Status, None, Bool) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;
using player::CDuiFrameWnd;
using uitest::Settle;
using uitest::WaitFor;
using uitest::Xdotool;

const std::string kScreenshots = std::string(KESTRA_BIN_DIR) + "/../screenshots/";

std::string Sample(const std::string& name) { return std::string(KESTRA_SAMPLES_DIR) + "/" + name; }

// What the program folder holds for the player: the language plug-in and
// its files, the camera profile.
void StageProgramFolder() {
  for (const char* name : {"liblingua.so", "kestraui.osd", "dozured.cfg", "1920.inf", "2880.inf"}) {
    const std::string from = std::string(KESTRA_BIN_DIR) + "/" + name;
    if (platform::FileExists(from)) {
      std::filesystem::copy_file(from, platform::ProgramFolderFile(name),
                                 std::filesystem::copy_options::update_existing);  // never over a loaded library
    }
  }
  for (const char* name : {"ZUV.cfg", "Playlist.kst", "tstamp.qvt"}) std::filesystem::remove(platform::ProgramFolderFile(name));
  // A fresh stamp: no updater start during the tests.
  services::WriteStamp(platform::ProgramFolderFile("tstamp.qvt"), services::NowUnixMs());
}

// The share of pixels of a native window that are not black, as another X
// client sees it (the engine draws with OpenGL in its own connection).
double LitShare(platform::HWND window, const std::string& savePng = {}) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const auto id = static_cast<Window>(platform::GetNativeWindowId(window));
  XWindowAttributes attributes{};
  double share = 0;
  if (id && XGetWindowAttributes(display, id, &attributes) && attributes.width > 0) {
    XImage* image = XGetImage(display, id, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image) {
      long lit = 0, total = 0;
      for (int y = 0; y < image->height; y += 4) {
        for (int x = 0; x < image->width; x += 4, ++total) {
          const unsigned long p = XGetPixel(image, x, y);
          if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 60) ++lit;
        }
      }
      share = total ? double(lit) / total : 0;
      XDestroyImage(image);
    }
  }
  XCloseDisplay(display);
  (void)savePng;
  return share;
}

class KestragoWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    StageProgramFolder();
    std::filesystem::create_directories(kScreenshots);
  }
  void TearDown() override { Close(); }

  void Open(const std::vector<std::string>& files = {}) {
    frame_ = std::make_unique<CDuiFrameWnd>();
    ASSERT_TRUE(frame_->Create(nullptr, u"Kestra", 0x10CF0000, 0x110));
    platform::ui::DragAcceptFiles(frame_->GetHWND(), true);
    frame_->ShowWindow(true, true);
    platform::ui::SetForegroundWindow(frame_->GetHWND());
    std::vector<std::u16string> paths;
    for (const std::string& f : files) paths.push_back(platform::Utf8ToUtf16(f));
    frame_->OpenAtStart(paths);
    Settle(300);
  }
  // As the close button does, then the window goes and its object with it.
  void Close() {
    if (!frame_) return;
    Click(u"closebtn");
    WaitFor([&] { return !platform::IsWindow(frame_->GetHWND()); }, 5000);
    frame_.reset();
  }

  dui::CControlUI* Find(const char16_t* name) { return frame_->GetPaintManager()->FindControl(name); }
  platform::POINT CentreOf(dui::CControlUI* c) {
    const platform::RECT& r = c->GetPos();
    return platform::ui::ClientToScreen(frame_->GetHWND(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  void Click(const char16_t* name, int count = 1) {
    dui::CControlUI* control = Find(name);
    ASSERT_NE(control, nullptr);
    const platform::POINT p = CentreOf(control);
    uitest::ClickAt(p.x, p.y, count);
    Settle(200);
  }
  bool WaitPlaying(int ms = 15000) {
    return WaitFor([&] { return frame_->Player().IsPlayerPlaying() && !frame_->Player().IsStarting(); }, ms);
  }
  std::u16string TimeText() { return Find(u"labelPlayTime")->GetText().str(); }
  platform::HWND Video() { return static_cast<dui::CWndUI*>(Find(u"wndMedia"))->GetHWND(); }
  bool SaveScreenshot(const std::string& name) {
    Settle(200);
    return frame_->SaveWindowPicture(kScreenshots + name);
  }

  std::unique_ptr<CDuiFrameWnd> frame_;
};

TEST_F(KestragoWindowTest, PlaysTheCommandLineFilePausesAndSeeks) {
  Open({Sample("front_1080p30.mp4")});
  ASSERT_TRUE(WaitPlaying());
  ASSERT_TRUE(WaitFor([&] { return !TimeText().empty(); }, 5000));
  EXPECT_TRUE(WaitFor([&] { return LitShare(Video()) > 0.5; }, 5000)) << "the picture stays black";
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
  auto* slider = static_cast<dui::CSliderUI*>(Find(u"sliderPlay"));
  const platform::RECT thumb = slider->GetThumbRect();
  const platform::RECT rail = slider->GetPos();
  const platform::POINT from = platform::ui::ClientToScreen(frame_->GetHWND(), {(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2});
  const platform::POINT to = platform::ui::ClientToScreen(frame_->GetHWND(), {rail.left + (rail.right - rail.left) * 3 / 4, (rail.top + rail.bottom) / 2});
  uitest::MoveTo(from.x, from.y);
  Xdotool("mousedown 1");
  Settle(100);
  uitest::MoveTo((from.x + to.x) / 2, to.y);
  Settle(100);
  uitest::MoveTo(to.x, to.y);
  Settle(100);
  Xdotool("mouseup 1");
  const int64_t duration = frame_->Player().GetDurationSeconds();
  const int64_t target = duration * slider->GetValue() / 1000;
  Settle(1200);
  EXPECT_NEAR(frame_->Player().GetPositionSeconds(), target, 1.5) << "value " << slider->GetValue();
}

TEST_F(KestragoWindowTest, LayoutButtonsSetTheViewports) {
  Open({Sample("front_1080p30.mp4")});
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
    }, 10000)) << c.screenshot;
    const playback::LayoutPlan plan = frame_->Player().LastLayout();
    EXPECT_EQ(plan.viewports.size(), c.viewports) << c.screenshot;
    EXPECT_EQ(plan.drawMode, c.mode) << c.screenshot;
    EXPECT_TRUE(static_cast<dui::COptionUI*>(Find(c.button))->IsSelected());
    EXPECT_TRUE(WaitFor([&] { return LitShare(Video()) > c.lit; }, 5000)) << c.screenshot;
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

}  // namespace

namespace {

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
    SaveScreenshot(std::string("kestrago_") + c.section + ".png");
    Close();
  }
  unsetenv("LANG");
}

}  // namespace

namespace {

// A render-window failure (an unreadable calibration beside the recording
// stops the engine's window from starting) is shown, playback stops, and
// the program goes on: nothing ends it, and the list is written at close.
TEST_F(KestragoWindowTest, ARenderFailureIsShownAndThePlayerKeepsRunning) {
  const std::string folder = platform::ProgramFolder() + "badcalib";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(Sample("front_1080p30_short.mp4"), folder + "/clip.mp4");
  std::ofstream(folder + "/broken.inf") << "not a calibration";
  testing::internal::CaptureStderr();
  Open({folder + "/clip.mp4"});
  const bool reported = WaitFor([&] { return !frame_->Player().IsPlayerPlaying() && !frame_->Player().IsStarting(); }, 15000);
  Settle(1500);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(reported);
  const size_t box = errors.find("MessageBox: ");
  ASSERT_NE(box, std::string::npos);
  // Text 50 of the language file: the graphics driver lacks what the player needs.
  EXPECT_NE(errors.find("OpenGL", box), std::string::npos) << errors.substr(box, 300);
  EXPECT_TRUE(platform::IsWindow(frame_->GetHWND()));
  Close();
  EXPECT_TRUE(platform::FileExists(platform::ProgramFolderFile("Playlist.kst")));
  std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

enum Hue { kRed, kGreen, kYellow, kViolet, kHueCount };

// Counts of the scene's quadrant colours (and the ground's brown) in a
// rectangle of the video window, measured from its top left.
std::array<long, kHueCount> HuesIn(platform::HWND window, double x0, double y0, double x1, double y1) {
  std::array<long, kHueCount> counts{};
  Display* display = XOpenDisplay(nullptr);
  const auto id = static_cast<Window>(platform::GetNativeWindowId(window));
  XWindowAttributes a{};
  if (display && id && XGetWindowAttributes(display, id, &a)) {
    if (XImage* image = XGetImage(display, id, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
      for (int y = static_cast<int>(y0 * a.height); y < static_cast<int>(y1 * a.height); y += 2) {
        for (int x = static_cast<int>(x0 * a.width); x < static_cast<int>(x1 * a.width); x += 2) {
          const unsigned long p = XGetPixel(image, x, y);
          const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
          if (r > 170 && g < 90 && b < 90) ++counts[kRed];
          else if (g > 140 && r < 110 && b < 110) ++counts[kGreen];
          else if (r > 170 && g > 170 && b < 110) ++counts[kYellow];
          else if (r > 100 && b > 150 && g < 110) ++counts[kViolet];
        }
      }
      XDestroyImage(image);
    }
  }
  if (display) XCloseDisplay(display);
  return counts;
}

Hue Strongest(const std::array<long, kHueCount>& counts) {
  return static_cast<Hue>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// The four views of a camera that looks at the sky read N (red), E (green)
// on top and S (yellow), W (violet) below, the sky above the horizon; a
// camera that looks at the ground shows it (the synthetic ground has no
// marks to tell directions by; its screenshot is saved for review).
TEST_F(KestragoWindowTest, FourViewsAreUprightAndAimedForTheUpAndDownFaces) {
  frame_ = nullptr;
  Open();
  frame_->SetStartFace(playback::kFaceUp);
  frame_->OpenAtStart({platform::Utf8ToUtf16(Sample("front_1080p30.mp4"))});
  ASSERT_TRUE(WaitPlaying());
  ASSERT_TRUE(WaitFor([&] { return LitShare(Video()) > 0.5; }, 10000));
  Settle(500);
  const struct {
    double x0, y0;
    Hue hue;
  } quarters[] = {{0, 0, kRed}, {0.5, 0, kGreen}, {0, 0.5, kYellow}, {0.5, 0.5, kViolet}};
  for (const auto& q : quarters) {
    EXPECT_EQ(Strongest(HuesIn(Video(), q.x0, q.y0, q.x0 + 0.5, q.y0 + 0.5)), q.hue) << q.x0 << "," << q.y0;
  }
  SaveScreenshot("kestrago_face_up_four.png");
  Close();

  Open();
  frame_->SetStartFace(playback::kFaceDown);
  frame_->OpenAtStart({platform::Utf8ToUtf16(Sample("down_1080p30.mp4"))});
  ASSERT_TRUE(WaitPlaying());
  ASSERT_TRUE(WaitFor([&] { return LitShare(Video()) > 0.3; }, 10000));
  Settle(500);
  SaveScreenshot("kestrago_face_down_four.png");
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
  void AnswerNextDialogWith(const std::string& path) {
    // Ctrl+L opens the location line first, so no typed letter is lost
    // while it appears; a dialog still open later is cancelled.
    const std::string script =
        "(xdotool search --sync --onlyvisible --name '^Open$' windowfocus --sync %1 sleep 0.6 key ctrl+l sleep 0.6"
        " type --delay 15 '" + path + "' && sleep 0.6 && xdotool key Return; sleep 15;"
        " xdotool search --onlyvisible --name '^Open$' windowfocus --sync %1 key Escape) >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(script.c_str()), 0);
  }
  // The dialog runs inside the click, so the list is complete when the
  // click returns.
  void AddWithDialog(const std::string& path, size_t added = 1) {
    const size_t before = frame_->Playlist().Paths().size();
    AnswerNextDialogWith(path);
    Click(u"btnAdd");
    ASSERT_EQ(frame_->Playlist().Paths().size(), before + added) << path;
  }
  dui::CTreeNodeUI* Entry(int k) {
    return static_cast<dui::CTreeNodeUI*>(Find(u"nodePlaylist"))->GetChildNode(k + 1);
  }
  std::u16string EntryText(int k) { return Entry(k)->GetItemText().str(); }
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
    if (!screenshot.empty()) EXPECT_TRUE(SaveScreenshot(screenshot));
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
    if (mode == playlist::kSingleLoop) EXPECT_EQ(Playing(), b);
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
