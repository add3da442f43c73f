#include "renovo_app.h"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <lua.hpp>

#include "platform/paths.h"
#include "platform/program_info.h"
#include "platform/ui/message_box.h"
#include "platform/ui/win_types.h"
#include "platform/trace.h"
#include "plugmux/plugin_manager.h"
#include "process_control.h"
#include "renovo_dlg.h"
#include "script_host.h"
#include "transfer.h"
#include "tree_move.h"

namespace renovo {

namespace {

constexpr const char* kPackagedText =
    "This KestraGo was installed by the package manager, which also updates it "
    "(for example: sudo apt upgrade).";
constexpr const char* kUsage =
    "usage: renovo_ex [--scheduled | --help | --version]\n"
    "Updates the KestraGo installation it belongs to from the update server named\n"
    "in version.cfg beside it. Every new file is downloaded and checked first; only\n"
    "then is the player closed, the files replaced all together, and the player\n"
    "started again. An installation made by the package manager is updated by the\n"
    "package manager.\n"
    "  --scheduled  the player's weekly check: no window unless a newer version is\n"
    "               found, and no question when the server cannot be reached\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "Exit status: 0 installed or nothing newer, 1 failed (also an update server that\n"
    "cannot be reached), 2 bad arguments, 3 refused (an invalid manifest or a file\n"
    "that is not the one listed), 4 cancelled, 5 another renovo_ex is updating this\n"
    "folder, 6 no update address is set.\n";
constexpr const char* kLockName = "renovo.lock";

}  // namespace

CRenovoApp::~CRenovoApp() { CloseMainState(); }

void CRenovoApp::CloseMainState() {
  if (m_lua) lua_close(m_lua);
  m_lua = nullptr;
}

std::string CRenovoApp::Text(int number) const {
  const char* text = m_lang ? m_lang->GetText(number) : nullptr;
  return text ? text : "";
}

// The plug-in manager from the program folder, the language plug-in
// recorded with it by descriptor, and the plug-in's interface by id. Any
// missing piece fails the whole, so no entry is ever called through null.
bool CRenovoApp::LoadLanguagePlugin() {
  void* library = dlopen(platform::ProgramFolderFile(plugmux::kLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto getPluginMan =
      library ? reinterpret_cast<plugmux::GetPluginManProc>(dlsym(library, plugmux::kGetPluginManSymbol)) : nullptr;
  plugmux::PluginManager* manager = getPluginMan ? getPluginMan() : nullptr;
  if (!manager || !manager->RegisterPlugin || !manager->GetPluginInterface) {
    platform::DebugTrace("LoadPluginCenter Error");
    if (!library) platform::DebugTrace("%s", dlerror());
    return false;
  }

  const std::string path = platform::ProgramFolderFile(lingua::kNarrowLibraryName);
  if (path.size() >= plugmux::kPluginPathSize) {
    platform::DebugTrace("plug-in path too long: %s", path.c_str());
    return false;
  }
  plugmux::PluginDescriptor descriptor;
  std::memset(&descriptor, 0, sizeof(descriptor));
  std::strncpy(descriptor.id, kLanguagePluginId, plugmux::kPluginIdSize - 1);
  std::memcpy(descriptor.path, path.c_str(), path.size());
  manager->RegisterPlugin(&descriptor);

  m_lang = static_cast<const lingua::LanguageInterfaceA*>(manager->GetPluginInterface(kLanguagePluginId));
  if (m_lang && (!m_lang->LoadLanguageFile || !m_lang->GetText)) m_lang = nullptr;
  return m_lang != nullptr;
}

void CRenovoApp::Leave(bool scheduled, const std::string& userText, const std::string& reason) const {
  std::fprintf(stderr, "renovo_ex: %s\n", reason.c_str());
  if (!scheduled) platform::ui::MessageBoxA(nullptr, userText.c_str(), "renovo_ex", platform::MB_OK | platform::MB_ICONWARNING);
}

int CRenovoApp::Run(bool scheduled) {
  // Replacing files of a packaged installation would fight the package
  // manager (and fails in its read-only folder): say who updates it instead.
  if (platform::IsPackagedInstallation()) {
    std::fprintf(stderr, "renovo_ex: %s\n", kPackagedText);
    if (!scheduled && gtk_init_check(nullptr, nullptr)) {
      platform::ui::MessageBoxA(nullptr, kPackagedText, "KestraGo", platform::MB_OK | platform::MB_ICONINFORMATION);
    }
    return 0;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "renovo_ex: cannot open the display\n");
    return 1;
  }
  InitTransfers();
  m_lua = luaL_newstate();
  if (!m_lua) return 1;
  luaL_openlibs(m_lua);
  RegisterGetInstance(m_lua);
  RegisterManifestFunctions(m_lua);
  RegisterTransferFunctions(m_lua);

  if (!LoadLanguagePlugin()) {
    platform::ui::MessageBoxA(nullptr, kPluginErrorText, "renovo_ex", platform::MB_OK | platform::MB_ICONWARNING);
    std::fprintf(stderr, "renovo_ex: %s\n", kPluginErrorText);
    CloseMainState();
    return 1;
  }
  m_lang->LoadLanguageFile(platform::ProgramFolderFile("renovo.osd").c_str());

  // One updater per folder: a second one would fetch into the same
  // download folder and install over the first.
  FolderLock lock;
  std::string holder, why;
  if (!lock.Acquire(platform::ProgramFolderFile(kLockName), &holder, &why)) {
    if (holder.empty()) Leave(scheduled, Text(kTextFailedStatus) + why, why);
    else Leave(scheduled, Text(kTextBusyMessage), "another renovo_ex (process " + holder + ") is updating this folder");
    CloseMainState();
    return holder.empty() ? 1 : kExitBusy;
  }
  const std::string recovered = RecoverInterruptedInstall(platform::ProgramFolder());
  if (!recovered.empty()) platform::DebugTrace("%s", recovered.c_str());

  CRenovoDlg dialog(*this, scheduled);
  dialog.DoModal();
  const int code = dialog.ExitCode();
  if (dialog.WorkerAbandoned()) {
    // The script would not stop; its state and the dialog are still in use
    // by the worker, so end here without tearing them down.
    std::fflush(nullptr);
    _exit(code);
  }
  CloseMainState();
  return code;
}

}  // namespace renovo

namespace {

// Any other argument prints the usage instead of running an update: an
// update started by a mistyped command would close the user's program.
int AnswerArguments(int argc, char** argv) {
  const std::string argument = argv[1];
  if (argument == "--version") platform::PrintVersion("renovo_ex");
  if (argument == "--help" || argument == "-h" || argument == "--version") {
    std::fputs(renovo::kUsage, stdout);
    return 0;
  }
  std::fprintf(stderr, "renovo_ex: %s \"%s\"%s (see renovo_ex --help)\n%s",
               argument[0] == '-' ? "unknown option" : "unexpected argument", argument.c_str(),
               argc > 2 ? " (and more)" : "", renovo::kUsage);
  return renovo::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const bool scheduled = argc == 2 && std::string(argv[1]) == "--scheduled";
  if (argc > 1 && !scheduled) return AnswerArguments(argc, argv);
  // Script output (print, failures) reaches a redirected log line by line.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  renovo::CRenovoApp app;
  return app.Run(scheduled);
}
