#pragma once
// The calibration tool's main dialog: the frame with the lens circle over
// it, a title strip with the skinned title buttons at its right end, and
// the skinned control panel below the frame.
//
// Everything here runs on the UI thread.

#include <memory>
#include <optional>
#include <string>

#include <cairo.h>
#include <gtk/gtk.h>
#include <opencv2/core.hpp>

#include "calibration_steps.h"
#include "circle_tracker.h"
#include "command_line.h"
#include "dialog_layout.h"
#include "language.h"
#include "skin_windows.h"

namespace kalibro {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

class CKalibroDlg {
 public:
  CKalibroDlg(const CommandLine& commandLine, const KalibroTexts& texts);
  ~CKalibroDlg();
  CKalibroDlg(const CKalibroDlg&) = delete;
  CKalibroDlg& operator=(const CKalibroDlg&) = delete;

  // Creates, initialises and shows the dialog, and returns when it closes:
  // 1 (OK) or 2 (cancel); -1 when it could not be created.
  int DoModal();

 private:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void CreateSkinWindows();
  void OnSkinClick(const dui::CDuiString& name);

  // -- frame and circle
  void OnSelectFile();
  bool OpenMedia(const std::string& path, bool atStart);
  void ReleaseFrame();
  void ShowCircle();
  void RefreshInfoText();
  void OnAuto();
  void OnSave();

  // -- mouse
  void OnMouseMove(WPARAM keys, platform::POINT point);
  void OnLeftButtonDown(platform::POINT point);
  void OnLeftButtonUp();
  void EndDrag();

  // -- painting
  void Paint(cairo_t* cr);
  void PaintFrame(cairo_t* cr);
  void PaintTracker(cairo_t* cr);
  void PaintTitleStrip(cairo_t* cr);
  void PaintHandles(cairo_t* cr);
  void PaintPlaceholder(cairo_t* cr);
  void Invalidate();

  void ShowWindowMenu();
  std::u16string Text(int number, std::u16string_view fallback) const { return m_texts.Text(number, fallback); }
  int MessageBox(const std::u16string& text, uint32_t flags);

  CommandLine m_commandLine;
  const KalibroTexts& m_texts;
  HWND m_hWnd = nullptr;

  std::string m_folder;                  // folder of the last opened file
  cv::Mat m_frame;                       // the frame at full size, BGR
  cairo_surface_t* m_display = nullptr;  // the frame scaled for display
  cairo_surface_t* m_icon = nullptr;     // painted left of the title strip
  bool m_imageLoaded = false;
  int m_imageWidth = 0, m_imageHeight = 0;
  LensCircle m_circle;
  LensCircle m_detected;
  float m_fov = kDefaultFov;
  float m_ratio = 1;
  platform::POINT m_origin{0, kTitleHeight};  // the picture's top-left corner, window pixels
  std::u16string m_infoText;
  CCircleTracker m_tracker;
  std::optional<CCircleTracker> m_dragTracker;

  std::unique_ptr<CDuiFrameWnd> m_titleWindow;
  std::unique_ptr<CDuiFrameWnd> m_panelWindow;
  GtkWidget* m_windowMenu = nullptr;  // owned by the widget it is attached to
};

}  // namespace kalibro
