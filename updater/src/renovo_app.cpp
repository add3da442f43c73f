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
#include "renovo_dlg.h"
#include "script_host.h"

namespace renovo {

namespace {

constexpr const char* kPackagedText =
    "This KestraGo was installed by the package manager, which also updates it "
    "(for example: sudo apt upgrade).";
constexpr const char* kUsage =
    "usage: renovo_ex [--help | --version]\n"
    "Updates the KestraGo installation it belongs to from the update server named\n"
    "in version.cfg beside it, closing the player first and starting it again after.\n"
    "An installation made by the package manager is updated by the package manager.\n"
    "  --help      show this text\n"
    "  --version   show the version\n";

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

int CRenovoApp::Run() {
  // Replacing files of a packaged installation would fight the package
  // manager (and fails in its read-only folder): say who updates it instead.
  if (platform::IsPackagedInstallation()) {
    std::fprintf(stderr, "renovo_ex: %s\n", kPackagedText);
    if (gtk_init_check(nullptr, nullptr)) {
      platform::ui::MessageBoxA(nullptr, kPackagedText, "KestraGo", platform::MB_OK | platform::MB_ICONINFORMATION);
    }
    return 0;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "renovo_ex: cannot open the display\n");
    return 1;
  }
  m_lua = luaL_newstate();
  if (!m_lua) return 1;
  luaL_openlibs(m_lua);
  RegisterGetInstance(m_lua);
  RegisterManifestFunctions(m_lua);

  if (!LoadLanguagePlugin()) {
    platform::ui::MessageBoxA(nullptr, kPluginErrorText, "renovo_ex", platform::MB_OK | platform::MB_ICONWARNING);
    CloseMainState();
    return 0;
  }
  m_lang->LoadLanguageFile(platform::ProgramFolderFile("renovo.osd").c_str());

  CRenovoDlg dialog(*this);
  dialog.DoModal();
  if (dialog.WorkerAbandoned()) {
    // The script would not stop; its state and the dialog are still in use
    // by the worker, so end here without tearing them down.
    std::fflush(nullptr);
    _exit(0);
  }
  CloseMainState();
  return 0;
}

}  // namespace renovo

namespace {

// Any argument prints the usage instead of running an update: an update
// started by a mistyped command would close the user's program.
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
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return AnswerArguments(argc, argv);
  // Script output (print, failures) reaches a redirected log line by line.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  renovo::CRenovoApp app;
  return app.Run();
}
