/*
 * Resolves the web engine's functions by name into one process-wide table, through a given lookup
 * or from the engine library opened in the program folder, and hands it out read-only through
 * Wke(). The initializer is resolved and called first. Any other name that is not found leaves a
 * null slot after a message box naming it, so callers test each slot before use.
 */
#include "webview/wke_api.h"

#include <dlfcn.h>

#include "platform/paths.h"
#include "platform/trace.h"
#include "platform/ui/message_box.h"
#include "platform/ui/win_types.h"

namespace webview {
namespace {

WkeApi g_api;

template <typename Slot>
void Resolve(const WkeLookup& lookup, const char* name, Slot* slot) {
  *slot = reinterpret_cast<Slot>(lookup(name));
  if (!*slot) platform::ui::MessageBoxA(nullptr, "wke api not found", name, platform::MB_OK);
}

}  // namespace

const WkeApi& Wke() { return g_api; }

bool LoadWebEngine(const WkeLookup& lookup) {
  // Cleared first, so a failed load leaves every slot null rather than an earlier table's
  // pointers.
  g_api = {};
  WkeApi api;
  Resolve(lookup, "wkeInitializeEx", &api.wkeInitializeEx);
  if (!api.wkeInitializeEx) return false;
  api.wkeInitializeEx(nullptr);
#define KESTRA_WKE_RESOLVE(name) \
  if (std::string_view(#name) != "wkeInitializeEx") Resolve(lookup, #name, &api.name);
  KESTRA_WKE_FUNCTIONS(KESTRA_WKE_RESOLVE)
#undef KESTRA_WKE_RESOLVE
  g_api = api;
  return true;
}

bool LoadWebEngine() {
  const std::string path = platform::ProgramFolderFile(kWebEngineLibrary);
  // Kept loaded for the whole run: the table points into it.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    platform::DebugTrace("web engine not loaded, running without a map: %s", dlerror());
    return false;
  }
  return LoadWebEngine([library](const char* name) { return dlsym(library, name); });
}

void ShutdownWebEngine() {
  if (g_api.wkeShutdown) g_api.wkeShutdown();
}

}  // namespace webview
