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
#include "platform/program_info.h"
#include "platform/text.h"
#include "platform/ui/file_drop.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/termination.h"
#include "platform/ui/window.h"
#include "single_instance.h"

namespace {

constexpr const char* kProgram = "kestrago";
constexpr const char* kUsage =
    "usage: kestrago [OPTION...] [FILE...]\n"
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
    "  --version           show the version\n"
    "\n"
    "While a player runs, kestrago FILE... hands the files to it instead of\n"
    "starting a second one.\n";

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

// Absolute, so that a running player that gets the path from another
// process's folder finds the file.
std::string AbsolutePath(const char* arg) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(arg, error);
  return error ? std::string(arg) : absolute.lexically_normal().string();
}

struct CommandLine {
  std::vector<std::string> files;  // absolute, UTF-8
  std::string screenshot;
  double afterSeconds = 4;
  int face = -1;
};

// GNU-style: "--name value" or "--name=value", "--" ends the options.
// Returns -1 when the player should start, else the exit status.
int ParseCommandLine(int argc, char** argv, CommandLine* line) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnded || arg == "-" || arg[0] != '-') {
      line->files.push_back(AbsolutePath(argv[i]));
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") return std::fputs(kUsage, stdout), 0;
    if (arg == "--version") return platform::PrintVersion(kProgram);
    std::string value;
    const size_t equals = arg.find('=');
    const bool inlineValue = arg.rfind("--", 0) == 0 && equals != std::string::npos;
    if (inlineValue) value = arg.substr(equals + 1), arg.resize(equals);
    if (arg != "--screenshot" && arg != "--face" && arg != "--after") {
      return platform::CommandLineError(kProgram, "unknown option " + arg);
    }
    if (!inlineValue) {
      if (i + 1 >= argc) return platform::CommandLineError(kProgram, arg + " needs a value");
      value = argv[++i];
    }
    if (arg == "--screenshot") line->screenshot = value;
    if (arg == "--face" && (line->face = FaceNumber(value.c_str())) < 0) {
      return platform::CommandLineError(kProgram, "unknown face " + value);
    }
    if (arg == "--after") {
      char* end = nullptr;
      line->afterSeconds = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end || line->afterSeconds < 0) {
        return platform::CommandLineError(kProgram, "--after needs seconds, not " + value);
      }
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const int code = ParseCommandLine(argc, argv, &line); code >= 0) return code;
  Screenshot shot;
  shot.path = line.screenshot;
  shot.afterSeconds = line.afterSeconds;
  // A screenshot run is a tool's run of its own and never hands over.
  const std::string socketPath = player::InstanceSocketPath();
  if (shot.path.empty() && !socketPath.empty()) {
    switch (player::HandToRunningPlayer(socketPath, line.files)) {
      case player::Handover::kHanded: return 0;
      case player::Handover::kNoAnswer:
        std::fputs("kestrago: the running player does not answer; close it and try again\n", stderr);
        return 1;
      case player::Handover::kNoPlayer: break;
    }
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
      if (line.face >= 0) frame.SetStartFace(line.face);
      std::vector<std::u16string> files;
      for (const std::string& file : line.files) files.push_back(platform::Utf8ToUtf16(file));
      frame.OpenAtStart(files);
      // Files handed over by a later `kestrago FILE...` arrive as a drop:
      // added to the playlist, the first one played.
      player::InstanceServer instance;
      instance.Listen(socketPath, [hwnd = frame.GetHWND()](std::vector<std::string> paths) {
        platform::ui::SetForegroundWindow(hwnd);
        if (!paths.empty()) platform::ui::DeliverDroppedPaths(hwnd, std::move(paths));
      });
      // A logout, a `kill` or the updater end the player as its close
      // button does: the playlist is written on the way out.
      platform::ui::CatchTerminationSignals([&frame](int signal) { frame.CloseOnSignal(signal); });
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
