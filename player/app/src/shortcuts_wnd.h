#pragma once
// The list of every key and mouse action of the main window, in the user's
// language (F1 or ?): a small window from "shortcuts.xml" over the main
// window, which Escape, F1 or its close button closes. It deletes itself
// when its window is gone.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dui/dui.h"
#include "services/language_client.h"

namespace player {

// The rows of the list: the key or mouse action, and what it does. Texts
// 124 to 138 hold both, split at a tab; the fallbacks are English.
std::vector<std::pair<std::u16string, std::u16string>> ShortcutRows(const services::LanguageClient& lang);

class CShortcutsWnd : public dui::WindowImplBase {
 public:
  // `closed` runs when the window has gone.
  CShortcutsWnd(dui::HWND owner, std::function<void()> closed) : m_owner(owner), m_closed(std::move(closed)) {}
  // Creates and shows the window centred over its owner; false (and the
  // object deleted) when it cannot be made.
  bool Open(const services::LanguageClient& lang);
  dui::CPaintManagerUI* GetPaintManager() { return &m_PaintManager; }
  // The owner goes first: nothing is told any more.
  void ForgetOwner() { m_closed = nullptr; }

 protected:
  const char16_t* GetWindowClassName() const override { return u"XMLWnd"; }
  dui::CDuiString GetSkinFolder() override { return u""; }
  dui::CDuiString GetSkinFile() override { return u"shortcuts.xml"; }
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_ZIPRESOURCE; }
  int GetResourceID() const override { return 108; }
  platform::LRESULT ResponseDefaultKeyEvent(platform::WPARAM key) override;
  void OnFinalMessage(dui::HWND window) override;

 private:
  void AddRow(const std::u16string& keys, const std::u16string& action);

  dui::HWND m_owner;
  std::function<void()> m_closed;
};

}  // namespace player
