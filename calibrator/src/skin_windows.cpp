/*
 * Gives the skinned windows their language texts and passes each click, by control name, to the
 * handler given at construction. Every helper skips a name the skin lacks, because Find returns
 * null for it.
 */
#include "skin_windows.h"

#include "calibration_steps.h"
#include "platform/text.h"

namespace kalibro {

void CDuiFrameWnd::SetControlText(const char16_t* name, const std::u16string& text) {
  if (dui::CControlUI* control = Find(name)) control->SetText(text.c_str());
}

std::u16string CDuiFrameWnd::ControlText(const char16_t* name) {
  dui::CControlUI* control = Find(name);
  return control ? std::u16string(control->GetText().GetData()) : std::u16string();
}

void CDuiFrameWnd::ApplyText(const char16_t* name, int number) {
  if (dui::CControlUI* control = Find(name)) {
    // The control's current skin text is the fallback, so a missing language text leaves the
    // skin's own text in place.
    control->SetText(m_texts.Text(number, control->GetText().GetData()).c_str());
  }
}

void CDuiFrameWnd::ApplyToolTip(const char16_t* name, int number) {
  if (dui::CControlUI* control = Find(name)) {
    control->SetToolTip(m_texts.Text(number, control->GetToolTip().GetData()).c_str());
  }
}

void CDuiFrameWnd::InitWindow() {
  ApplyToolTip(u"minbtn", kTextMinimize);
  ApplyToolTip(u"closebtn", kTextClose);
  ApplyText(u"txtFov", kTextFovLabel);
  ApplyText(u"btnSelFile", kTextSelectFile);
  ApplyText(u"btnAuto", kTextAuto);
  ApplyText(u"btnSave", kTextSave);
  ApplyText(u"btnExit", kTextExit);
  SetControlText(u"edit_fov", u"200");
}

void CDuiFrameWnd::OnClick(dui::TNotifyUI& msg) {
  // A click with no sender, or with no handler set, is dropped.
  if (msg.pSender && m_onClick) m_onClick(msg.pSender->GetName());
}

}  // namespace kalibro
