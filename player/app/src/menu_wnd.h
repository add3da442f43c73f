#pragma once
// The play-mode menu: a small window from "menu.xml" under the play-mode
// button; the star marks the current mode. A chosen item is passed on to
// the main window's paint manager, and the menu closes itself when it
// loses focus. It deletes itself when its window is gone.

#include "dui/dui.h"
#include "services/language_client.h"

namespace player {

class CMenuWnd : public dui::WindowImplBase {
 public:
  CMenuWnd(dui::HWND owner, dui::CPaintManagerUI* ownerManager) : m_owner(owner), m_ownerManager(ownerManager) {}
  void Open(dui::POINT topLeft, int playMode, const services::LanguageClient& lang);

 protected:
  const char16_t* GetWindowClassName() const override { return u"XMLWnd"; }
  dui::CDuiString GetSkinFolder() override { return u""; }
  dui::CDuiString GetSkinFile() override { return u"menu.xml"; }
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_ZIPRESOURCE; }
  int GetResourceID() const override { return 108; }
  void Notify(dui::TNotifyUI& msg) override;
  platform::LRESULT OnKillFocus(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                                bool& handled) override;
  void OnFinalMessage(dui::HWND window) override;

 private:
  dui::HWND m_owner;
  dui::CPaintManagerUI* m_ownerManager;
  bool m_closing = false;
};

}  // namespace player
