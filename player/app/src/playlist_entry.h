#pragma once
// One file entry of the playlist panel: a tree node that knows its path and
// says when it is painted for the first time, so that what it shows beside
// its name (the duration) is read for the entries a user sees, not for a
// hundred thousand at start.

#include <functional>
#include <string>
#include <utility>

#include "dui/dui.h"

namespace player {

class CPlaylistEntryUI : public dui::CTreeNodeUI {
 public:
  using ShownCallback = std::function<void(CPlaylistEntryUI*)>;
  CPlaylistEntryUI(std::u16string path, ShownCallback shown) : m_path(std::move(path)), m_shown(std::move(shown)) {}

  const std::u16string& path() const { return m_path; }
  void DoPaint(cairo_t* cr, const platform::RECT& rcPaint) override {
    if (m_shown) std::exchange(m_shown, nullptr)(this);  // once
    CTreeNodeUI::DoPaint(cr, rcPaint);
  }

 private:
  const std::u16string m_path;
  ShownCallback m_shown;
};

}  // namespace player
