// kalibro, the lens calibration tool: shows the first frame of a recording
// (or a picture) with the detected lens circle, lets the user fit the
// circle and saves the calibration file the player uses.

#include <cstdio>

#include "command_line.h"
#include "kalibro_dlg.h"
#include "language.h"
#include "platform/paths.h"
#include "platform/program_info.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

namespace kalibro {

// The application object: reads the command line, binds the language
// plug-in and runs the dialog; the program ends when the dialog closes.
class CKalibroApp {
 public:
  int Run(int argc, const char* const* argv) {
    const CommandLine line = ParseCommandLine(argc, argv);
    if (line.action == CommandLine::Action::kHelp) return std::fputs(kUsage, stdout), 0;
    if (line.action == CommandLine::Action::kVersion) return platform::PrintVersion("kalibro");
    if (line.action == CommandLine::Action::kError) return platform::CommandLineError("kalibro", line.error);
    if (!platform::ui::InitUiThread()) {
      std::fprintf(stderr, "kalibro: cannot open the display\n");
      return 1;
    }
    // Without the plug-in the tool still runs, with the skin's own texts.
    m_texts.Load(platform::ProgramFolder());
    CKalibroDlg dialog(line, m_texts);
    if (dialog.DoModal() < 0) {
      std::fprintf(stderr, "kalibro: the dialog cannot be created\n");
      return 1;
    }
    return 0;
  }

 private:
  KalibroTexts m_texts;
};

}  // namespace kalibro

int main(int argc, char** argv) {
  kalibro::CKalibroApp app;
  return app.Run(argc, argv);
}
