/*
 * A pop-up menu of play modes that owns and deletes itself. Open places it at a point, marks the
 * current mode and translates its labels. A clicked item is passed to the owner's paint manager,
 * and then the menu closes. Losing focus also closes it. m_closing makes Close run only once, and
 * the final message frees the object.
 */
#include "menu_wnd.h"

#include <string>

#include "platform/ui/window.h"

namespace player {

void CMenuWnd::Open(dui::POINT topLeft, int playMode, const services::LanguageClient& lang) {
  if (!Create(m_owner, u"MenuWnd", 0x10CF0000, platform::WS_EX_WINDOWEDGE)) {
    // The object is gone afterwards, so the caller must not touch it after Open.
    delete this;
    return;
  }
  platform::ui::SetWindowPos(m_hWnd, nullptr, topLeft.x, topLeft.y, 0, 0,
                             platform::SWP_NOSIZE | platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
  // Only the low two bits pick the mark: mode 6 gives "lab_item2".
  const std::u16string star = u"lab_item" + std::u16string(1, static_cast<char16_t>(u'0' + (playMode & 3)));
  if (dui::CControlUI* mark = m_PaintManager.FindControl(star.c_str())) mark->SetVisible(true);
  const struct {
    const char16_t* label;
    int number;
  } texts[] = {{u"lab_menuSequence", services::kTextSequence},
               {u"lab_menuRandom", services::kTextRandom},
               {u"lab_menuSingleCircle", services::kTextSingleLoop}};
  for (const auto& t : texts) {
    // The label's layout text is the fallback when no translation exists.
    if (dui::CControlUI* label = m_PaintManager.FindControl(t.label)) label->SetText(lang.Text(t.number, label->GetText().str()));
  }
  ShowWindow(true, true);
}

void CMenuWnd::Notify(dui::TNotifyUI& msg) {
  // Once closing has begun, later clicks are not forwarded again.
  if (msg.sType == dui::DUI_MSGTYPE_ITEMCLICK && !m_closing) {
    m_ownerManager->SendNotify(msg, false);
    m_closing = true;
    Close();
  }
  WindowImplBase::Notify(msg);
}

platform::LRESULT CMenuWnd::OnKillFocus(platform::UINT, platform::WPARAM, platform::LPARAM, bool& handled) {
  if (!m_closing) {
    m_closing = true;
    Close();
  }
  handled = false;
  return 0;
}

void CMenuWnd::OnFinalMessage(dui::HWND) { delete this; }

}  // namespace player
