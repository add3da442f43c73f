/*
 * Runs the calibration dialog: DoModal creates the native window with HandleMessage as its handler
 * and runs the modal loop, and OnInitDialog adds the skin's title and panel windows and opens the
 * command line's file. A loaded frame is kept as m_frame, scaled once into the m_display surface
 * and drawn at m_origin; m_circle holds the circle in frame pixels and m_tracker the same circle
 * as a box in window pixels. A drag works on the copy m_dragTracker, and only EndDrag writes it
 * back to m_tracker and m_circle, which OnSave then writes to the chosen file.
 */
#include "kalibro_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <gtk/gtk.h>
#include <opencv2/imgproc.hpp>
#include <pango/pangocairo.h>

#include "calib/calibration_file.h"
#include "calib/frame_capture.h"
#include "kestra/version.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

namespace kalibro {
namespace {

namespace ui = platform::ui;

constexpr const char16_t* kDefaultSaveName = u"zentra.inf";
// Shown where the language file has no texts: the title and the info format.
constexpr const char16_t* kDefaultTitle = u"Kalibro";
// Exactly three %f conversions, so IsThreeFloatFormat accepts it and it can stand in when the
// language file's format is refused.
constexpr const char16_t* kDefaultInfoFormat = u"x = %.03f \ny = %.03f\nr = %.03f";

constexpr int kTitleStripLeft = 32, kTitleStripRightMargin = 34;  // pixels
constexpr int kTitleTextX = 42, kTitleTextY = 10;
constexpr int kTitleTextHeight = 16, kTitleTextWeight = 600;
constexpr double kCirclePen = 2.0;
constexpr int kHandleHalf = 3;  // the red handle squares are 6 x 6
constexpr int kEscapeKey = 27;

// Everything before the last '/': "/v/a.mp4" gives "/v"; a path without a slash is returned whole.
std::string FolderPart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(0, slash);
}

// The frame scaled to its display size with area averaging (sharper and
// steadier than stretching it at every paint), as a Cairo surface.
cairo_surface_t* DisplaySurface(const cv::Mat& frame, float ratio) {
  // At least 1 x 1 so Cairo always gets a surface; a 1920x1080 frame at ratio 3.2 becomes 600 x
  // 337.
  const int width = std::max(1, static_cast<int>(frame.cols / ratio));
  const int height = std::max(1, static_cast<int>(frame.rows / ratio));
  cv::Mat scaled, bgra;
  // INTER_AREA when shrinking, INTER_CUBIC when a ratio below 1 enlarges a small frame.
  cv::resize(frame, scaled, cv::Size(width, height), 0, 0, ratio >= 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
  cv::cvtColor(scaled, bgra, cv::COLOR_BGR2BGRA);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Flushed before and marked dirty after the direct writes, as Cairo requires for touching an
  // image surface's data.
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Copied row by row because the Cairo stride may be wider than width * 4; BGRA bytes are what
  // CAIRO_FORMAT_ARGB32 stores on a little-endian machine, with alpha 255 from cvtColor.
  for (int y = 0; y < height; ++y) std::memcpy(pixels + y * stride, bgra.ptr(y), static_cast<size_t>(width) * 4);
  cairo_surface_mark_dirty(surface);
  return surface;
}

void FillRect(cairo_t* cr, double x, double y, double w, double h, double r, double g, double b) {
  cairo_set_source_rgb(cr, r, g, b);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void StrokeCircleInBox(cairo_t* cr, const platform::RECT& box) {
  cairo_new_path(cr);
  cairo_arc(cr, (box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0, (box.right - box.left) / 2.0, 0, 2 * G_PI);
  cairo_stroke(cr);
}

void DrawText(cairo_t* cr, const std::u16string& text, const char* family, int pixelHeight, int weight, double x,
              double y) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family);
  pango_font_description_set_absolute_size(font, pixelHeight * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, platform::Utf16ToUtf8(text).c_str(), -1);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

struct PngReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

// The window icon from the program's resources, for the corner left of the
// title strip; null when there is none.
cairo_surface_t* IconSurface() {
  PngReader reader{nullptr, 0};
  if (!dui::FindIconResource(kIconResource, &reader.data, &reader.size)) return nullptr;
  cairo_surface_t* icon = cairo_image_surface_create_from_png_stream(
      +[](void* closure, unsigned char* out, unsigned int length) {
        auto* r = static_cast<PngReader*>(closure);
        // Fails a read that would go past the end of the resource, so a truncated PNG gives an
        // error surface rather than a read past the data.
        if (r->size - r->at < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->data + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  // cairo_image_surface_create_from_png_stream returns an error surface, not null, on failure, so
  // the status is checked and that surface destroyed.
  if (cairo_surface_status(icon) == CAIRO_STATUS_SUCCESS) return icon;
  cairo_surface_destroy(icon);
  return nullptr;
}

}  // namespace

CKalibroDlg::CKalibroDlg(const CommandLine& commandLine, const KalibroTexts& texts)
    : m_commandLine(commandLine), m_texts(texts) {}

// The skin windows are reset before the main window is destroyed, and the main window's handler is
// emptied first, since that handler calls into this object.
CKalibroDlg::~CKalibroDlg() {
  m_titleWindow.reset();
  m_panelWindow.reset();
  if (ui::IsNativeWindow(m_hWnd)) {
    ui::SetWindowProcedure(m_hWnd, {});
    ui::DestroyWindow(m_hWnd);
  }
  if (m_display) cairo_surface_destroy(m_display);
  if (m_icon) cairo_surface_destroy(m_icon);
}

int CKalibroDlg::DoModal() {
  ui::WindowSpec spec;
  spec.title = "Kalibro";
  spec.style = platform::WS_OVERLAPPED | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX | platform::WS_CLIPCHILDREN;
  spec.x = 0;
  spec.y = 0;
  spec.width = kDialogWidth;
  spec.height = kDialogHeight;
  spec.handler = [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return HandleMessage(window, message, wParam, lParam);
  };
  m_hWnd = ui::CreateNativeWindow(spec);
  if (!m_hWnd) return -1;
  // Loaded before the first paint so the title strip can draw it; null leaves the corner empty.
  m_icon = IconSurface();
  // Over a shown frame, a hint on fitting the circle.
  ui::SetTooltipProvider(m_hWnd, [this](platform::POINT point, std::string& text, platform::RECT& area) {
    area = kFrameArea;
    // area is set before any return; no hint without a frame, during a drag or outside the frame
    // area.
    if (!m_imageLoaded || m_dragTracker || !platform::PointInRect(area, point)) return false;
    text = platform::Utf16ToUtf8(Text(kTextDragHint, u""));
    return !text.empty();
  });
  OnInitDialog();
  const uint8_t* icon = nullptr;
  size_t iconSize = 0;
  if (dui::FindIconResource(kIconResource, &icon, &iconSize)) ui::SetWindowIconPng(m_hWnd, icon, iconSize);
  ui::CenterWindow(m_hWnd);
  ui::ShowWindowCommand(m_hWnd, platform::SW_SHOW);
  ui::SetForegroundWindow(m_hWnd);
  const int result = ui::RunModalLoop(m_hWnd);
  // Cleared so Invalidate and the destructor leave it alone.
  m_hWnd = nullptr;  // destroyed by now
  return result;
}

void CKalibroDlg::OnInitDialog() {
  CreateSkinWindows();
  // The field of view is set and the info text shown before any file opens, so a failed open at
  // start still leaves the open hint.
  m_fov = kDefaultFov;
  RefreshInfoText();
  if (m_commandLine.openAtStart) OpenMedia(m_commandLine.mediaPath, /*atStart=*/true);
}

void CKalibroDlg::CreateSkinWindows() {
  const dui::DWORD childStyle =
      platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_CLIPSIBLINGS | platform::WS_CLIPCHILDREN;
  const auto onClick = [this](const dui::CDuiString& name) { OnSkinClick(name); };
  m_titleWindow = std::make_unique<CDuiFrameWnd>(u"titlebar.xml", m_texts, onClick);
  m_titleWindow->Create(m_hWnd, u"DUIWnd", childStyle, 0, kDialogWidth - kTitleWindowWidth, 0, kTitleWindowWidth,
                        kTitleHeight);
  // Directly below the picture placeholder, as wide as the dialog.
  m_panelWindow = std::make_unique<CDuiFrameWnd>(u"ctrlPanel.xml", m_texts, onClick);
  m_panelWindow->Create(m_hWnd, u"DUIWndPanel", childStyle, 0, 0, kTitleHeight + kFrameAreaHeight, kDialogWidth,
                        kPanelHeight);
}

void CKalibroDlg::OnSkinClick(const dui::CDuiString& name) {
  // closebtn and btnExit leave the dialog as cancel does.
  if (name == u"closebtn" || name == u"btnExit") {
    // Posted rather than handled here, so the click finishes before WM_CLOSE sets the modal
    // result.
    platform::PostMessage(m_hWnd, platform::WM_CLOSE, 0, 0);
  } else if (name == u"minbtn") {
    platform::PostMessage(m_hWnd, platform::WM_SYSCOMMAND, platform::SC_MINIMIZE, 0);
  } else if (name == u"btnSelFile") {
    OnSelectFile();
  } else if (name == u"btnAuto") {
    OnAuto();
  } else if (name == u"btnSave") {
    OnSave();
  }
}

LRESULT CKalibroDlg::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive before CreateNativeWindow has returned set m_hWnd from their own window
  // argument.
  if (!m_hWnd) m_hWnd = window;
  const platform::POINT point{platform::GetXLParam(lParam), platform::GetYLParam(lParam)};
  switch (message) {
    // For WM_PAINT the Cairo context comes in wParam.
    case platform::WM_PAINT: Paint(reinterpret_cast<cairo_t*>(wParam)); return 0;
    case platform::WM_MOUSEMOVE: OnMouseMove(wParam, point); return 0;
    case platform::WM_LBUTTONDOWN: OnLeftButtonDown(point); return 0;
    case platform::WM_LBUTTONUP: OnLeftButtonUp(); return 0;
    case platform::WM_RBUTTONUP:
      if (point.y < kTitleHeight) ShowWindowMenu();
      return 0;
    case platform::WM_NCHITTEST: {
      // The title strip is the caption: the dialog is dragged there.
      const platform::POINT client = ui::ScreenToClient(window, point);
      // The client y decides: 0 to 33 is the caption, everything else, the frame area included,
      // stays client.
      return client.y >= 0 && client.y < kTitleHeight ? platform::HTCAPTION : platform::HTCLIENT;
    }
    case platform::WM_NCLBUTTONDBLCLK: return 0;  // a dialog of fixed size: no maximising from the caption
    case platform::WM_KEYDOWN:
      if (wParam == kEscapeKey) platform::PostMessage(window, platform::WM_CLOSE, 0, 0);
      return 0;
    // After IDCANCEL is set the message still goes on to DefWindowProc.
    case platform::WM_CLOSE: ui::SetModalResult(window, platform::IDCANCEL); break;
    default: break;
  }
  return ui::DefWindowProc(window, message, wParam, lParam);
}

// ------------------------------------------------------------ frame, circle

void CKalibroDlg::OnSelectFile() {
  ui::FileDialogOptions options;
  options.owner = m_hWnd;
  options.filter = Text(kTextMediaFiles, u"media file") + u"(*.mp4;*.mov;*.jpg;*.ts;*.TS|*.mp4;*.mov;*.jpg;*.ts;*.TS|" +
                   Text(kTextAllFiles, u"All file") + u"(*.*)|*.*||";
  options.initialFolder = platform::Utf8ToUtf16(m_folder);
  const std::vector<std::u16string> chosen = ui::ShowOpenFileDialog(options);
  // Cancelling keeps the frame and the circle that were shown.
  if (chosen.empty()) return;
  // Released only once a file is chosen; if the new one then fails to load, the dialog is left
  // without a frame.
  ReleaseFrame();
  OpenMedia(platform::Utf16ToUtf8(chosen.front()), /*atStart=*/false);
}

bool CKalibroDlg::OpenMedia(const std::string& path, bool atStart) {
  // The folder is remembered even when the load fails, so the next file dialog starts there.
  m_folder = FolderPart(path);
  const cv::Mat frame = LoadFrame(path, calib::SnapshotPath());
  if (frame.empty()) return false;
  m_frame = frame;
  m_imageWidth = frame.cols;
  m_imageHeight = frame.rows;
  // The circle stays as detected: a lens that reaches past the frame (a
  // cropped one, common on wide frames) is calibrated as it is, not cut to
  // the frame's edges.
  m_circle = m_detected = DetectLensCircle(frame);
  if (atStart) {
    m_ratio = StartRatio(m_imageWidth, m_imageHeight);
  } else {
    platform::DebugTrace("x = %.03f \ny = %.03f\nr = %.03f", m_circle.cx, m_circle.cy, m_circle.r);
    m_ratio = ChosenFileRatio(m_imageWidth, m_imageHeight);
    platform::DebugTrace("The ratio = %.2f col = %d row =%d", m_ratio, m_imageWidth, m_imageHeight);
  }
  // Placed once per frame; later edits to the circle never move the picture.
  m_origin = PictureOrigin(m_detected, m_ratio, m_imageWidth, m_imageHeight, kFrameArea);
  // OnSelectFile destroys the earlier surface through ReleaseFrame before calling here.
  m_display = DisplaySurface(m_frame, m_ratio);
  m_imageLoaded = true;
  ShowCircle();
  return true;
}

void CKalibroDlg::ReleaseFrame() {
  if (m_display) cairo_surface_destroy(m_display);
  m_display = nullptr;
  m_frame.release();
  m_imageLoaded = false;
  m_imageWidth = m_imageHeight = 0;
  // No circle without its frame: a save now must not write the old one.
  m_circle = m_detected = {};
  // A drag in progress ends without writing its box anywhere, and the pointer capture is given
  // back.
  if (m_dragTracker) {
    m_dragTracker.reset();
    ui::ReleasePointerCapture();
  }
  RefreshInfoText();
  Invalidate();
}

void CKalibroDlg::ShowCircle() {
  m_tracker.SetBox(TrackerBoxFor(m_circle, m_ratio, m_origin));
  RefreshInfoText();
  Invalidate();
}

void CKalibroDlg::RefreshInfoText() {
  if (m_imageLoaded) {
    // The language file's format if it passes IsThreeFloatFormat, else the built-in one; an empty
    // text if neither does.
    m_infoText = FormatInfoText(Text(kTextInfoFormat, kDefaultInfoFormat), kDefaultInfoFormat, m_circle);
  } else {
    m_infoText = Text(kTextOpenHint, u"");
  }
  if (m_panelWindow) m_panelWindow->SetControlText(u"edit_Info", m_infoText);
  platform::DebugTrace("info: %s", platform::Utf16ToUtf8(m_infoText).c_str());
}

void CKalibroDlg::OnAuto() {
  if (!m_imageLoaded) return;
  m_circle = m_detected;
  ShowCircle();
}

void CKalibroDlg::OnSave() {
  // r is 0 after ReleaseFrame, so a save without a frame stops here.
  if (m_circle.r == 0) {
    MessageBox(Text(kTextNoCircle, u"No lens circle yet."), platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  float fov = 0;
  // The field of view is read from the panel's edit_fov at each save; m_fov changes only when it
  // parses.
  if (!ParseFov(m_panelWindow->ControlText(u"edit_fov"), &fov)) {
    // A field of view of 0 or junk would write a lens that maps nothing.
    MessageBox(Text(kTextBadFov, u"The field of view must be above 0 and at most 360 degrees."),
               platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  m_fov = fov;
  ui::FileDialogOptions options;
  options.owner = m_hWnd;
  options.filter = Text(kTextCalibrationFiles, u"Calibratefile") + u" (*.inf)|*.inf||";
  options.defaultName = kDefaultSaveName;
  options.initialFolder = platform::Utf8ToUtf16(m_folder);
  options.overwritePrompt = true;
  const std::u16string chosen = ui::ShowSaveFileDialog(options);
  if (chosen.empty()) return;
  const std::string path = platform::Utf16ToUtf8(chosen);
  // 0 means written; the field of view, the circle and the frame's width and height all go into
  // the file.
  const bool saved =
      calib::WriteCalibrationFile(path, m_fov, m_circle.cx, m_circle.cy, m_circle.r, m_imageWidth, m_imageHeight) == 0;
  // A failed write shows two boxes: this one, then the report below with the not-saved text.
  if (!saved)
    MessageBox(Text(kTextCannotCreate, u"The calibration file cannot be created."),
               platform::MB_OK | platform::MB_ICONERROR);
  // " Save Sucess. \nFile: <path>" in English.
  const std::u16string outcome = saved ? Text(kTextSaved, u"Save Sucess.") : Text(kTextNotSaved, u"Save ERROR.");
  const std::u16string report = u" " + outcome + u" \n" + Text(kTextFileLabel, u"File:") + u" " + chosen;
  if (saved) {
    // The player (or a script) that started the tool learns of the new file here.
    std::printf("saved %s\n", path.c_str());
    std::fflush(stdout);
  }
  MessageBox(report, platform::MB_OK | (saved ? platform::MB_ICONINFORMATION : platform::MB_ICONERROR));
}

int CKalibroDlg::MessageBox(const std::u16string& text, uint32_t flags) {
  return ui::MessageBoxW(m_hWnd, text, u"Kalibro", flags);
}

// ------------------------------------------------------------------ mouse

void CKalibroDlg::OnMouseMove(WPARAM keys, platform::POINT point) {
  if (m_dragTracker) {
    // The button came up where no release reached us: end the drag as a
    // release would, so the values follow the circle that is shown.
    if (!(keys & platform::MK_LBUTTON)) return EndDrag();
    // Only the copy moves during a drag; m_tracker and m_circle keep the released values until
    // EndDrag.
    m_dragTracker->MoveActiveHandleTo(point);
    Invalidate();
    return;
  }
  // Over a handle the cursor shows its direction; with no frame every point gets the default
  // cursor.
  const int handle = m_imageLoaded ? m_tracker.HitTest(point) : CCircleTracker::kNoHandle;
  ui::SetWindowCursor(m_hWnd, CCircleTracker::CursorFor(handle));
}

void CKalibroDlg::OnLeftButtonDown(platform::POINT point) {
  if (!m_imageLoaded) return;
  const int handle = m_tracker.HitTest(point);
  if (handle == CCircleTracker::kNoHandle) return;
  // The copy starts as the shown box; the pointer is captured so moves and the release outside the
  // window still reach the dialog.
  m_dragTracker = m_tracker;
  m_dragTracker->SetActiveHandle(handle);
  ui::CapturePointer(m_hWnd);
}

void CKalibroDlg::OnLeftButtonUp() {
  if (m_dragTracker) EndDrag();
}

void CKalibroDlg::EndDrag() {
  // The dragged box becomes the shown one and is turned into frame pixels with the same ratio and
  // origin that placed it.
  const platform::RECT box = m_dragTracker->Box();
  platform::DebugTrace("(%d, %d, %d, %d)", box.left, box.top, box.right, box.bottom);
  m_tracker.SetBox(box);
  m_dragTracker.reset();
  m_circle = CircleFromBox(box, m_ratio, m_origin);
  RefreshInfoText();
  ui::ReleasePointerCapture();
  Invalidate();
}

// --------------------------------------------------------------- painting

void CKalibroDlg::Invalidate() {
  // Nothing to invalidate before the window exists or after it is gone.
  if (m_hWnd) ui::InvalidateRect(m_hWnd, nullptr);
}

void CKalibroDlg::Paint(cairo_t* cr) {
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // The whole client is painted black first, so the parts of the frame area the picture does not
  // cover stay black.
  cairo_paint(cr);
  if (m_imageLoaded) {
    PaintFrame(cr);
    PaintTracker(cr);
  } else {
    PaintPlaceholder(cr);
  }
  // The title strip goes last so nothing below overlaps it.
  PaintTitleStrip(cr);
  cairo_restore(cr);
}

void CKalibroDlg::PaintFrame(cairo_t* cr) {
  if (!m_display) return;
  // The surface is already at display size, so it is drawn 1:1 at the origin.
  cairo_set_source_surface(cr, m_display, m_origin.x, m_origin.y);
  cairo_rectangle(cr, m_origin.x, m_origin.y, cairo_image_surface_get_width(m_display),
                  cairo_image_surface_get_height(m_display));
  cairo_fill(cr);
}

void CKalibroDlg::PaintTracker(cairo_t* cr) {
  // A circle larger than the picture is drawn around it as far as the
  // frame area goes; the title strip is never drawn over.
  cairo_save(cr);
  cairo_rectangle(cr, kFrameArea.left, kFrameArea.top, kFrameArea.right - kFrameArea.left,
                  kFrameArea.bottom - kFrameArea.top);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_set_line_width(cr, kCirclePen);
  StrokeCircleInBox(cr, m_tracker.Box());
  PaintHandles(cr);
  if (m_dragTracker) {
    // The copy being dragged: dotted and inverting what lies under it, so
    // it shows on bright and dark parts of the frame alike.
    const double dots[] = {2.0, 2.0};
    cairo_set_dash(cr, dots, 2, 0);
    cairo_set_line_width(cr, 1.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    StrokeCircleInBox(cr, m_dragTracker->Box());
  }
  cairo_restore(cr);
}

void CKalibroDlg::PaintHandles(cairo_t* cr) {
  for (int handle = 0; handle < CCircleTracker::kHandleCount; ++handle) {
    // The handles of m_tracker, not of the dragged copy, so they stay where the drag started until
    // the release.
    const platform::POINT p = m_tracker.HandlePoint(handle);
    FillRect(cr, p.x - kHandleHalf, p.y - kHandleHalf, 2 * kHandleHalf, 2 * kHandleHalf, 1, 0, 0);
  }
}

// The picture placeholder shown while there is no frame; the info text
// below it says what to do.
void CKalibroDlg::PaintPlaceholder(cairo_t* cr) {
  FillRect(cr, 0, kTitleHeight, kDialogWidth, kFrameAreaHeight, 0.08, 0.09, 0.11);
}

void CKalibroDlg::PaintTitleStrip(cairo_t* cr) {
  if (m_icon) {
    constexpr double kIconSize = 20;
    // Scaled so the icon is 20 pixels wide whatever its size; the max guards against a zero width.
    const double scale = kIconSize / std::max(1, cairo_image_surface_get_width(m_icon));
    cairo_save(cr);
    // Centred in the 32-pixel corner left of the strip and in the strip's height: (32 - 20) / 2 =
    // 6 across, (34 - 20) / 2 = 7 down.
    cairo_translate(cr, (kTitleStripLeft - kIconSize) / 2, (kTitleHeight - kIconSize) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, m_icon, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  // The strip runs from x 32 to 800 - 34 = 766.
  FillRect(cr, kTitleStripLeft, 0, kDialogWidth - kTitleStripRightMargin - kTitleStripLeft, kTitleHeight, 30 / 255.0,
           30 / 255.0, 30 / 255.0);
  cairo_set_source_rgb(cr, 1, 1, 1);
  DrawText(cr, Text(kTextTitle, kDefaultTitle), "Arial", kTitleTextHeight, kTitleTextWeight, kTitleTextX, kTitleTextY);
}

// ------------------------------------------------------------------- about

namespace {

// The about box (the window menu's about entry).
void ShowAboutBox(GtkWidget* owner, const std::string& comments) {
  GtkWidget* box = gtk_about_dialog_new();
  GtkWidget* top = owner ? gtk_widget_get_toplevel(owner) : nullptr;
  if (top && GTK_IS_WINDOW(top)) gtk_window_set_transient_for(GTK_WINDOW(box), GTK_WINDOW(top));
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(box), "Kalibro");
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(box), KESTRA_VERSION);
  gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(box), comments.c_str());
  // gtk_dialog_run blocks in its own loop until the box is closed; the box is then destroyed.
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

}  // namespace

// The window menu, opened by a right click on the title strip; built once
// and destroyed with the dialog's client widget it is attached to.
void CKalibroDlg::ShowWindowMenu() {
  GtkWidget* client = ui::GetClientWidget(m_hWnd);
  if (!client) return;
  if (!m_windowMenu) {
    m_windowMenu = gtk_menu_new();
    gtk_menu_attach_to_widget(GTK_MENU(m_windowMenu), client, nullptr);
    const std::string entry = platform::Utf16ToUtf8(Text(kTextAboutEntry, u"_About Kalibro..."));
    GtkWidget* about = gtk_menu_item_new_with_mnemonic(entry.c_str());
    gtk_menu_shell_append(GTK_MENU_SHELL(m_windowMenu), about);
    // A plain-function callback, so the dialog comes back through the user data; it reads the
    // texts at the time of the click.
    g_signal_connect(about, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer dialog) {
                       auto* self = static_cast<CKalibroDlg*>(dialog);
                       const std::u16string comments = self->Text(kTextAboutComments, u"Lens calibration for KestraGo");
                       ShowAboutBox(ui::GetClientWidget(self->m_hWnd), platform::Utf16ToUtf8(comments));
                     }),
                     this);
    gtk_widget_show_all(m_windowMenu);
  }
  // Pops up at the pointer position of the current event.
  gtk_menu_popup_at_pointer(GTK_MENU(m_windowMenu), nullptr);
}

}  // namespace kalibro
