#pragma once
// What the player's window tests share: the program folder staged as
// installed, the real main window opened in this process and driven with
// the real pointer and keyboard (xdotool) under Xvfb, and the video window's
// pixels as another X client sees them (the engine draws with OpenGL in its
// own connection).

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main_frame.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui/file_drop.h"
#include "platform/ui/window.h"
#include "services/update_schedule.h"
#include "ui_test_helpers.h"

// Last: Xlib defines macros (Status, None, Bool) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status  // a field of the GPS records

namespace kestragotest {

using namespace std::chrono_literals;
using player::CDuiFrameWnd;
using uitest::Settle;
using uitest::WaitFor;
using uitest::Xdotool;

using namespace std::chrono_literals;
using player::CDuiFrameWnd;
using uitest::Settle;
using uitest::WaitFor;
using uitest::Xdotool;

inline const std::string kScreenshots = std::string(KESTRA_BIN_DIR) + "/../screenshots/";

inline std::string Sample(const std::string& name) { return std::string(KESTRA_SAMPLES_DIR) + "/" + name; }

// What the program folder holds for the player: the language plug-in and
// its files, the camera profile.
inline void StageProgramFolder() {
  for (const char* name : {"liblingua.so", "kestraui.osd", "dozured.cfg", "1920.inf", "2880.inf", "libnode_v8_4_8.so"}) {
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
inline double LitShare(platform::HWND window, const std::string& savePng = {}) {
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
    frame_ = newFrame_ ? newFrame_() : std::make_unique<CDuiFrameWnd>();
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
  // Opens the window with the lens facing `face` and plays the sample until
  // more than `litShare` of the video area shows picture.
  void PlayFacing(playback::Face face, const char* sample, double litShare) {
    Open();
    frame_->SetStartFace(face);
    frame_->OpenAtStart({platform::Utf8ToUtf16(Sample(sample))});
    ASSERT_TRUE(WaitPlaying());
    ASSERT_TRUE(WaitFor([&] { return LitShare(Video()) > litShare; }, 20000));
    Settle(500);
  }
  // Drags the seek slider's thumb to `num`/`den` of the rail and lets go.
  dui::CSliderUI* DragSeekSlider(int num, int den) {
    auto* slider = static_cast<dui::CSliderUI*>(Find(u"sliderPlay"));
    const platform::RECT thumb = slider->GetThumbRect();
    const platform::RECT rail = slider->GetPos();
    const platform::POINT from = platform::ui::ClientToScreen(frame_->GetHWND(), {(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2});
    const platform::POINT to = platform::ui::ClientToScreen(frame_->GetHWND(), {rail.left + (rail.right - rail.left) * num / den, (rail.top + rail.bottom) / 2});
    uitest::MoveTo(from.x, from.y);
    Xdotool("mousedown 1");
    Settle(100);
    uitest::MoveTo((from.x + to.x) / 2, to.y);
    Settle(100);
    uitest::MoveTo(to.x, to.y);
    Settle(100);
    Xdotool("mouseup 1");
    return slider;
  }
  std::u16string TimeText() { return Find(u"labelPlayTime")->GetText().str(); }
  platform::HWND Video() { return static_cast<dui::CWndUI*>(Find(u"wndMedia"))->GetHWND(); }
  bool SaveScreenshot(const std::string& name) {
    Settle(200);
    return frame_->SaveWindowPicture(kScreenshots + name);
  }

  std::unique_ptr<CDuiFrameWnd> frame_;
  // Makes the window Open shows (a plain CDuiFrameWnd when empty).
  std::function<std::unique_ptr<CDuiFrameWnd>()> newFrame_;
};

enum Hue { kRed, kGreen, kYellow, kViolet, kHueCount };

// Calls `pixel(r, g, b)` for every other pixel of every other row in a
// rectangle of the video window, given in fractions from its top left.
template <class PixelFn>
void ForEachPixelIn(platform::HWND window, double x0, double y0, double x1, double y1, PixelFn pixel) {
  Display* display = XOpenDisplay(nullptr);
  const auto id = static_cast<Window>(platform::GetNativeWindowId(window));
  XWindowAttributes a{};
  if (display && id && XGetWindowAttributes(display, id, &a)) {
    if (XImage* image = XGetImage(display, id, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
      for (int y = static_cast<int>(y0 * a.height); y < static_cast<int>(y1 * a.height); y += 2) {
        for (int x = static_cast<int>(x0 * a.width); x < static_cast<int>(x1 * a.width); x += 2) {
          const unsigned long p = XGetPixel(image, x, y);
          pixel(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF));
        }
      }
      XDestroyImage(image);
    }
  }
  if (display) XCloseDisplay(display);
}

// Counts of the scene's quadrant colours in a rectangle of the video window.
inline std::array<long, kHueCount> HuesIn(platform::HWND window, double x0, double y0, double x1, double y1) {
  std::array<long, kHueCount> counts{};
  ForEachPixelIn(window, x0, y0, x1, y1, [&](int r, int g, int b) {
    if (r > 170 && g < 90 && b < 90) ++counts[kRed];
    else if (g > 140 && r < 110 && b < 110) ++counts[kGreen];
    else if (r > 170 && g > 170 && b < 110) ++counts[kYellow];
    else if (r > 100 && b > 150 && g < 110) ++counts[kViolet];
  });
  return counts;
}

// Pixels of the scene's blue sky in a rectangle of the video window.
inline long SkyIn(platform::HWND window, double x0, double y0, double x1, double y1) {
  long count = 0;
  ForEachPixelIn(window, x0, y0, x1, y1, [&](int r, int g, int b) {
    if (b > 180 && g > 120 && r < 200 && b > r + 30) ++count;
  });
  return count;
}

inline Hue Strongest(const std::array<long, kHueCount>& counts) {
  return static_cast<Hue>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

}  // namespace kestragotest
