// The chart in its native window under Xvfb, as the main window hosts it:
// a full paint after a new track, tick paints from the timer, and a click
// that asks to seek to the second under the pointer.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "chart/line_chart_ctrl.h"
#include "dui/dui.h"
#include "dui/wnd_host.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "ui_test_helpers.h"

namespace {

class ChartWindow : public dui::WindowImplBase {
 public:
  chart::CLineChartCtrl chart;
  dui::CControlUI* Find(const char16_t* name) { return m_PaintManager.FindControl(name); }
  // The colour of a point of the chart window as it is on the screen.
  uint32_t PixelAt(int x, int y) {
    GtkWidget* canvas = platform::ui::GetClientWidget(m_hWnd);
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(canvas));
    const platform::RECT pos = Find(u"gensor")->GetPos();
    GdkPixbuf* pixel = gdk_pixbuf_get_from_window(window, pos.left + x, pos.top + y, 1, 1);
    if (!pixel) return 0xFFFFFFFF;
    const guchar* p = gdk_pixbuf_get_pixels(pixel);
    const uint32_t rgb = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    g_object_unref(pixel);
    return rgb;
  }

 protected:
  const char16_t* GetWindowClassName() const override { return u"ChartTestWnd"; }
  dui::CDuiString GetSkinFolder() override { return u""; }
  dui::CDuiString GetSkinFile() override {
    return u"<Window size=\"400,160\"><VerticalLayout bkcolor=\"#FF404040\">"
           u"<Control height=\"100\" />"
           u"<HorizontalLayout name=\"gsensor_panel\" height=\"60\"><LineCharUI name=\"gensor\" height=\"60\" />"
           u"</HorizontalLayout></VerticalLayout></Window>";
  }
  dui::CControlUI* CreateControl(const char16_t* name) override {
    if (std::u16string_view(name) != u"LineCharUI") return nullptr;
    auto* host = new dui::CWndUI();
    host->Attach(chart.CreateChartWindow(m_PaintManager.GetPaintWindow()));
    return host;
  }
};

TEST(ChartWindowTest, PaintsTicksAndSeeksOnClick) {
  ASSERT_TRUE(platform::ui::InitUiThread());
  ChartWindow window;
  ASSERT_TRUE(window.Create(nullptr, u"Chart", 0x10CF0000, 0, 50, 50, 400, 160));
  window.ShowWindow(true, true);
  ASSERT_NE(window.chart.window(), nullptr);
  EXPECT_EQ(platform::ui::GetWindowText(window.chart.window()), "WndImageCalibration");

  // 40 seconds, a jolt at second 20: 10 pixels a second in a 400-pixel chart.
  window.chart.ClearSamples();
  for (int i = 0; i < 40; ++i) window.chart.AddSample(i == 20 ? 100 : 0, 0, 1000);
  window.chart.ComputeCurve();
  window.chart.InvalidateAll();
  uitest::Settle(300);
  EXPECT_EQ(window.PixelAt(200, 10), 0xFF0000u) << "the jolt, 40 pixels above the baseline";
  EXPECT_EQ(window.PixelAt(50, 50), 0xFF0000u) << "a quiet second on the baseline";
  EXPECT_EQ(window.PixelAt(50, 30), 0x000000u) << "black above it";

  window.chart.ShowSecond(12);  // the timer's tick
  uitest::Settle(200);
  EXPECT_EQ(window.chart.position(), 12);
  EXPECT_EQ(window.PixelAt(200, 10), 0xFF0000u) << "a tick leaves the curve alone";

  std::vector<int32_t> seeks;
  window.chart.SetSeekHandler([&](int32_t second) { seeks.push_back(second); });
  const platform::RECT pos = window.Find(u"gensor")->GetPos();
  const platform::POINT at = platform::ui::ClientToScreen(window.GetHWND(), {pos.left + 255, pos.top + 30});
  uitest::ClickAt(at.x, at.y);
  ASSERT_TRUE(uitest::WaitFor([&] { return !seeks.empty(); }, 3000));
  EXPECT_EQ(seeks.front(), 25);
  platform::ui::DestroyWindow(window.GetHWND());
}

}  // namespace
