#pragma once
// The GPS panel of a skinned window: the label "speed_cur_lab", the
// compass needle "compass_cur" and the optional label "time", found by
// name in the window's paint manager when used. A control the skin lacks
// is skipped.

#include "dui/paint_manager.h"
#include "gpsview/gps_presenter.h"

namespace gpsview {

class DuiGpsPanel final : public IGpsPanel {
 public:
  explicit DuiGpsPanel(dui::CPaintManagerUI* manager) : m_manager(manager) {}
  void SetSpeedText(const std::u16string& text) override { Set(u"speed_cur_lab", text, false); }
  void SetCompassPicture(const std::u16string& name) override { Set(u"compass_cur", name, true); }
  void SetTimeText(const std::u16string& text) override { Set(u"time", text, false); }

 private:
  void Set(const char16_t* control, const std::u16string& value, bool picture) {
    dui::CControlUI* found = m_manager ? m_manager->FindControl(control) : nullptr;
    if (!found) return;
    if (picture) {
      found->SetBkImage(value);
    } else {
      found->SetText(value);
    }
  }
  dui::CPaintManagerUI* m_manager;
};

}  // namespace gpsview
