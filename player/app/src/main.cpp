// kestrago: the program entry. The order of the start matters: the web
// engine and the chart's window class come before the main window, whose
// constructor reads the stored playlist; the window's destructor writes it.

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "main_frame.h"
#include "platform/text.h"
#include "platform/ui/file_drop.h"
#include "platform/ui/message_loop.h"

namespace {

constexpr const char* kVersion = "KestraGo 1.00";
constexpr const char* kUsage =
    "usage: kestrago [FILE...]\n"
    "\n"
    "Plays panoramic dash-camera recordings (MP4, MPEG-TS) unwarped into\n"
    "ordinary views. The files are added to the playlist and the first one\n"
    "plays at once; without files the playlist of the last run is shown.\n"
    "\n"
    "  --face NAME         where the camera's lens looks: up, down (default),\n"
    "                      left or right\n"
    "  --screenshot FILE   save the main window as PNG after a few seconds\n"
    "                      (--after SECONDS, default 4) and close\n"
    "  --help              show this text\n"
    "  --version           show the version\n";

struct Screenshot {
  std::string path;
  double afterSeconds = 4;
  player::CDuiFrameWnd* frame = nullptr;
  bool saved = false;
};

// Due once: saves the window and closes it, which ends the program.
gboolean TakeScreenshot(gpointer data) {
  auto* shot = static_cast<Screenshot*>(data);
  shot->saved = shot->frame->SaveWindowPicture(shot->path);
  if (shot->saved) std::fprintf(stderr, "kestrago: screenshot saved in %s\n", shot->path.c_str());
  shot->frame->GetPaintManager()->SendNotify(shot->frame->GetPaintManager()->FindControl(u"closebtn"), u"click");
  return G_SOURCE_REMOVE;
}

int FaceNumber(const char* name) {
  const char* const names[] = {"up", "down", "left", "right"};
  for (int face = 0; face < 4; ++face) {
    if (!std::strcmp(name, names[face])) return face;
  }
  return -1;
}

std::u16string AbsolutePath(const char* arg) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(arg, error);
  return platform::Utf8ToUtf16(error ? std::string(arg) : absolute.lexically_normal().string());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::u16string> files;
  Screenshot shot;
  int face = -1;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--screenshot") && hasValue) {
      shot.path = argv[++i];
      continue;
    }
    if (!std::strcmp(argv[i], "--face") && hasValue) {
      face = FaceNumber(argv[++i]);
      if (face < 0) return std::fprintf(stderr, "kestrago: unknown face %s\n%s", argv[i], kUsage), 2;
      continue;
    }
    if (!std::strcmp(argv[i], "--after") && hasValue) {
      shot.afterSeconds = std::atof(argv[++i]);
      continue;
    }
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return std::fputs(kUsage, stdout), 0;
    if (!std::strcmp(argv[i], "--version")) return std::printf("%s\n", kVersion), 0;
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "kestrago: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
    files.push_back(AbsolutePath(argv[i]));
  }
  if (!platform::ui::InitUiThread()) {
    std::fputs("kestrago: cannot open the display (is DISPLAY set?)\n", stderr);
    return 1;
  }
  player::GpsPanel::StartWebEngine();
  player::GpsPanel::RegisterChartWindowClass();
  dui::CPaintManagerUI::SetInstance(nullptr);
  int code = 0;
  {
    player::CDuiFrameWnd frame;
    if (!frame.Create(nullptr, u"Kestra", 0x10CF0000, 0x110)) {
      std::fputs("kestrago: cannot build the main window from its skin\n", stderr);
      code = 1;
    } else {
      platform::ui::DragAcceptFiles(frame.GetHWND(), true);
      if (face >= 0) frame.SetStartFace(face);
      frame.OpenAtStart(files);
      if (!shot.path.empty()) {
        shot.frame = &frame;
        g_timeout_add(static_cast<guint>(shot.afterSeconds * 1000), &TakeScreenshot, &shot);
      }
      frame.ShowModal();
      if (!shot.path.empty() && !shot.saved) code = 1;
    }
  }
  player::GpsPanel::StopWebEngine();
  return code;
}
