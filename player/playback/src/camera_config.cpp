#include "playback/camera_config.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/find_files.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace playback {
namespace {

// Ordinary decimal conversion of the leading number; 0 for text that is not one.
float ToFloat(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// File name split at its first dot into base name and extension, as the
// camera names its files ("20190909_123456_B.mp4").
bool SplitName(const std::string& path, std::string* base, std::string* extension) {
  const std::string name = platform::FileNameOf(path);
  const size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0) return false;
  *base = name.substr(0, dot);
  const size_t next = name.find('.', dot + 1);
  *extension = name.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
  return true;
}

}  // namespace

std::array<float, 2> ParseAngleRange(const std::string& text) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return {0, 0};
  return {ToFloat(text.substr(0, comma)), ToFloat(text.substr(comma + 1))};
}

AngleLimitSet ReadAngleLimitSet(const std::string& path, int index) {
  const std::string section = "camera_param_" + std::to_string(index);
  AngleLimitSet limits{};
  int at = 0;
  for (const char* key : {"picth", "yaw", "roll"}) {
    const std::array<float, 2> range = ParseAngleRange(platform::ReadProfileString(section, key, "", path));
    limits[static_cast<size_t>(at++)] = range[0];
    limits[static_cast<size_t>(at++)] = range[1];
  }
  return limits;
}

PlaySettings ReadPlaySettings(const std::string& path, const std::string& programFolder) {
  PlaySettings settings;
  settings.calibrationPath = programFolder + platform::ReadProfileString("play_param", "calib_filename", "", path);
  settings.logoPath = programFolder + platform::ReadProfileString("play_param", "logon_fn", "", path);
  settings.needLogo = platform::GetPrivateProfileIntA("play_param", "need_logo", 0, path.c_str());
  settings.logoFov = platform::GetPrivateProfileIntA("play_param", "logo_fov", 0, path.c_str());
  return settings;
}

std::string FindCalibrationBesideMedia(const std::string& mediaPath) {
  if (mediaPath.size() < 5) return {};
  const std::string folder = platform::FolderOf(mediaPath);
  if (folder.empty()) return {};
  const std::vector<std::string> found = platform::FindFiles(folder, "*.inf");
  return found.empty() ? std::string() : folder + found.front();
}

bool IsRearCameraRecording(const std::string& mediaPath) {
  if (mediaPath.find('/') == std::string::npos) return false;
  std::string base, extension;
  if (!SplitName(mediaPath, &base, &extension)) return false;
  const std::string ext = platform::ToLowerAscii(extension);
  if (ext != "ts" && ext != "mp4") return false;
  const std::string upper = platform::ToUpperAscii(base);
  for (const char* end : {"B", "OUT", "EAR"}) {
    if (platform::EndsWithIgnoreCase(upper, end)) return true;
  }
  if (upper.size() >= 6) {
    for (const char* end : {"B_SOS", "B_CCTV"}) {
      if (platform::EndsWithIgnoreCase(upper, end)) return true;
    }
  }
  return false;
}

bool HasPlayableExtension(const std::string& mediaPath) {
  const std::string ext = platform::ToLowerAscii(platform::ExtensionOf(mediaPath));
  return ext == "mp4" || ext == "ts";
}

}  // namespace playback

#include "platform/file_io.h"

namespace playback {
namespace {

int32_t Int32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return static_cast<int32_t>(v);
}

}  // namespace

bool ReadCalibrationHeader(const std::string& path, CalibrationHeader* header) {
  constexpr size_t kFileSize = 380;
  std::string bytes;
  if (!platform::ReadFileBytes(path, &bytes, kFileSize + 1) || bytes.size() != kFileSize) return false;
  header->cameraCount = Int32At(bytes, 364);
  header->width = Int32At(bytes, 368);
  header->height = Int32At(bytes, 372);
  const int32_t maxAngleBits = Int32At(bytes, 376);
  float maxAngle = 0;  // half field of view, radians
  std::memcpy(&maxAngle, &maxAngleBits, sizeof maxAngle);
  header->halfFovDegrees = std::isfinite(maxAngle) && maxAngle > 0 ? maxAngle * 180.0f / 3.14159265f : 0.0f;
  return true;
}

std::string ChooseCalibrationBesideMedia(const std::string& mediaPath, int width, int height) {
  const std::string first = FindCalibrationBesideMedia(mediaPath);
  if (first.empty() || width <= 0 || height <= 0) return first;
  const std::string folder = platform::FolderOf(mediaPath);
  for (const std::string& name : platform::FindFiles(folder, "*.inf")) {
    CalibrationHeader header;
    if (ReadCalibrationHeader(folder + name, &header) && header.width == width && header.height == height) {
      return folder + name;
    }
  }
  return first;
}

}  // namespace playback
