#include "gps_panel.h"

#include "gps/gps_presentation.h"
#include "platform/text.h"

namespace player {

dui::CControlUI* GpsPanel::Find(const char16_t* name) const {
  return m_manager ? m_manager->FindControl(name) : nullptr;
}

void GpsPanel::InitMap() {
  if (dui::CControlUI* view = Find(u"gpsview")) view->SetVisible(false);
}

bool GpsPanel::LoadGpsTrack(const std::string& path) {
  m_track.LoadGpsTrack(path);
  return m_track.hasFix();
}

void GpsPanel::ShowGpsAt(int64_t second) {
  gps::GpsRecord record{};
  if (second < 0 || m_track.GetGpsRecord(static_cast<uint32_t>(second), &record) != 0) return;
  const gps::GpsTickView view = gps::ViewOfRecord(record);
  if (dui::CControlUI* speed = Find(u"speed_cur_lab"); speed && view.speedText) {
    speed->SetText(platform::Utf8ToUtf16(*view.speedText));
  }
  if (dui::CControlUI* compass = Find(u"compass_cur")) compass->SetBkImage(platform::Utf8ToUtf16(view.compassPicture));
}

void GpsPanel::OnPlaybackStarted() {
  StartMapTrack(0);
  if (dui::CControlUI* panel = Find(u"gsensor_panel")) panel->Invalidate();
}

void GpsPanel::ResetSpeed() {
  if (dui::CControlUI* speed = Find(u"speed_cur_lab")) speed->SetText(u"0km/h");
}

}  // namespace player
