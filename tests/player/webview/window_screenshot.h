#pragma once
// The whole top-level window of a framework window as a PNG, its folder
// made first (a build tree of its own may not have one yet).

#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "platform/ui/window.h"
#include "ui_test_helpers.h"

namespace webviewtest {

inline bool SaveWindowScreenshot(platform::HWND hwnd, const std::string& path) {
  uitest::Settle(300);
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  GtkWidget* canvas = platform::ui::GetClientWidget(hwnd);
  GdkWindow* window = canvas ? gtk_widget_get_window(gtk_widget_get_toplevel(canvas)) : nullptr;
  GdkPixbuf* picture =
      window ? gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window))
             : nullptr;
  const bool saved = picture && gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
  if (picture) g_object_unref(picture);
  return saved;
}

}  // namespace webviewtest
