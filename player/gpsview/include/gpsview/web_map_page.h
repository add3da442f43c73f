#pragma once
// The map page of the main window: the skin's web view control as the
// presenter's IMapPage.

#include "gpsview/gps_presenter.h"
#include "webview/wke_webkit_ui.h"

namespace gpsview {

class WebMapPage final : public IMapPage {
 public:
  // `view` may be null (a skin without "ActiveXGPS_web"); it must outlive this.
  explicit WebMapPage(webview::CWkeWebkitUI* view) : m_view(view) {}
  void Load(const std::u16string& address) override {
    if (m_view) m_view->Load(address);
  }
  std::u16string RunScript(const std::u16string& script) override {
    return m_view ? m_view->RunScript(script) : std::u16string();
  }
  int PageState() override { return m_view ? m_view->PageState() : 2; }

 private:
  webview::CWkeWebkitUI* m_view;
};

}  // namespace gpsview
