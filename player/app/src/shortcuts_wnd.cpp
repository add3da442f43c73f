/*
 * Builds the shortcut list window. ShortcutRows reads one language text per English fallback row
 * and splits it into key and action. Open creates the window from the skin, fills its title,
 * footer and close tooltip, and adds one two-label row per pair. The window closes on Escape or
 * F1, and once it is finally gone it runs the owner's callback, if still set, and deletes itself.
 */
#include "shortcuts_wnd.h"

#include "platform/ui/win_types.h"

namespace player {
namespace {

// Each row is this tall and its key label this wide; the action label takes whatever is left of
// the row.
constexpr int kRowHeight = 26;         // pixels
constexpr int kKeyColumnWidth = 270;   // pixels
constexpr dui::DWORD kKeyColour = 0xFF4FB4FF;
constexpr dui::DWORD kActionColour = 0xFFE6E8EB;

// English where the language file has no text.
constexpr const char16_t* kFallbackRows[] = {
    u"Space\tPause or resume",
    u"Left / Right\tPlaying: 5 s back or forward; paused: one frame",
    u"Up / Down\tVolume up or down",
    u"PageUp / PageDown\tPrevious or next harsh event, 3 s before it",
    u"F, F11, double-click on the picture\tFull screen on or off (Escape leaves it)",
    u"M\tSound off or on",
    u"N / P\tNext or previous recording of the playlist",
    u"Home, middle-button double-click\tTurn the views back to where they start",
    u"Delete\tRemove the selected recording from the playlist",
    u"F1, ?\tThis list",
    u"Drag on the picture\tTurn the view",
    u"Mouse wheel on the picture\tZoom the view in or out",
    u"Click on the G-sensor chart\tGo to that second",
    u"Right-click on the speed\tSwitch between km/h and mph",
    u"Drop files on the window\tAdd them to the playlist and play the first",
};

// A label too long for its column ends in an ellipsis rather than running into the next one.
dui::CLabelUI* NewLabel(const std::u16string& text, dui::DWORD colour) {
  auto* label = new dui::CLabelUI();
  label->SetText(text);
  label->SetTextColor(colour);
  label->SetAttribute(u"endellipsis", u"true");
  return label;
}

}  // namespace

// Text numbers count up from kTextFirstShortcut, one per fallback row in order, so the fallback
// list and the language file must keep the same order. Only the first tab splits: "M\tSound off or
// on" gives ("M", "Sound off or on"), and a text without a tab becomes the key column with an
// empty action.
std::vector<std::pair<std::u16string, std::u16string>> ShortcutRows(const services::LanguageClient& lang) {
  std::vector<std::pair<std::u16string, std::u16string>> rows;
  int number = services::kTextFirstShortcut;
  for (const char16_t* fallback : kFallbackRows) {
    const std::u16string text = lang.Text(number++, fallback);
    const size_t tab = text.find(u'\t');
    rows.emplace_back(text.substr(0, tab), tab == std::u16string::npos ? u"" : text.substr(tab + 1));
  }
  return rows;
}

// On a failed Create the object deletes itself, so a caller that gets false must not touch it
// again. The controls looked up below exist only once Create has loaded the skin, and any control
// the skin lacks is skipped.
bool CShortcutsWnd::Open(const services::LanguageClient& lang) {
  const std::u16string title = lang.Text(services::kTextShortcutsTitle, u"Keyboard and mouse");
  if (!Create(m_owner, title.c_str(), platform::WS_OVERLAPPEDWINDOW | platform::WS_VISIBLE,
              platform::WS_EX_WINDOWEDGE)) {
    delete this;
    return false;
  }
  if (dui::CControlUI* label = m_PaintManager.FindControl(u"labShortcutsTitle")) label->SetText(title);
  if (dui::CControlUI* footer = m_PaintManager.FindControl(u"labShortcutsFooter")) {
    footer->SetText(lang.Text(services::kTextShortcutsFooter, u"Escape closes this list."));
  }
  if (dui::CControlUI* close = m_PaintManager.FindControl(u"closebtn")) {
    // The skin's own tooltip serves as the fallback text.
    close->SetToolTip(lang.Text(services::kTextCloseTooltip, close->GetToolTip().str()));
  }
  for (const auto& [keys, action] : ShortcutRows(lang)) AddRow(keys, action);
  CenterWindow();
  ShowWindow(true, true);
  return true;
}

// Without the ctnShortcuts container the row is dropped silently.
void CShortcutsWnd::AddRow(const std::u16string& keys, const std::u16string& action) {
  auto* rows = static_cast<dui::CContainerUI*>(m_PaintManager.FindControl(u"ctnShortcuts"));
  if (!rows) return;
  auto* row = new dui::CHorizontalLayoutUI();
  row->SetFixedHeight(kRowHeight);
  dui::CLabelUI* key = NewLabel(keys, kKeyColour);
  key->SetFixedWidth(kKeyColumnWidth);
  row->Add(key);
  row->Add(NewLabel(action, kActionColour));
  rows->Add(row);
}

// Only Escape and F1 are taken, returning 1; every other key returns 0. F1 therefore closes the
// list as well as opening it.
platform::LRESULT CShortcutsWnd::ResponseDefaultKeyEvent(platform::WPARAM key) {
  if (key != platform::VK_ESCAPE && key != platform::VK_F1) return 0;
  Close(platform::IDCANCEL);
  return 1;
}

// The owner's callback runs before the object is deleted, unless ForgetOwner has cleared it.
void CShortcutsWnd::OnFinalMessage(dui::HWND) {
  if (m_closed) m_closed();
  delete this;
}

}  // namespace player
