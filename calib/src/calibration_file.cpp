/*
 * Builds a one-lens calibration record from a detected circle and a field of view, packs it into a
 * fixed-size byte image of little-endian 32-bit words, and reads such an image back. ToWords and
 * DecodeCalibration must walk the fields in the same order: rotations, centres, k1, k2, k3,
 * camera_count, width, height, max_angle. Writing goes through platform::ReplaceFileContents.
 * Reading accepts only a file of exactly kCalibrationFileSize bytes.
 */
#include "calib/calibration_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/file_io.h"

namespace calib {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kTinyCoefficient = 1.0e-10f;  // k2 and k3: an almost linear lens

// Least significant byte first, whatever the host byte order, so files match across machines.
void PutU32(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetU32(const uint8_t* in) {
  return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
}

// memcpy copies the object representation without an aliasing violation; an int32_t keeps its
// two's-complement bits and is not converted to a float value.
template <typename T>
uint32_t Bits(T value) {
  static_assert(sizeof(T) == 4);
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

template <typename T>
T FromBits(uint32_t bits) {
  T value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// The 95 values in file order, as raw 32-bit words.
std::array<uint32_t, kCalibrationValueCount> ToWords(const CalibrationValues& v) {
  // Zero-initialised; the file order set here must match DecodeCalibration field by field.
  std::array<uint32_t, kCalibrationValueCount> words{};
  size_t i = 0;
  for (const auto& rotation : v.rotations)
    for (float f : rotation) words[i++] = Bits(f);
  for (const auto& centre : v.centres)
    for (float f : centre) words[i++] = Bits(f);
  words[i++] = Bits(v.k1);
  words[i++] = Bits(v.k2);
  words[i++] = Bits(v.k3);
  // The integer fields are stored as raw integer bits, not as floats.
  words[i++] = Bits(v.camera_count);
  words[i++] = Bits(v.width);
  words[i++] = Bits(v.height);
  words[i++] = Bits(v.max_angle);
  return words;
}

}  // namespace

CalibrationValues MakeCalibration(double fovDegrees, double cx, double cy, double r, int width, int height) {
  CalibrationValues v;
  for (int lens = 0; lens < kLensCount; ++lens) {
    // Every lens gets ones at elements 0, 4 and 8 and the same centre.
    v.rotations[lens][0] = v.rotations[lens][4] = v.rotations[lens][8] = 1.0f;
    v.centres[lens][0] = static_cast<float>(cx);
    v.centres[lens][1] = static_cast<float>(cy);
  }
  // Half the field of view in radians: 180 degrees gives 90 degrees, about 1.5708.
  v.max_angle = static_cast<float>(fovDegrees * 0.5 / 180.0 * kPi);
  // The radius per radian of half-angle, so an angle of max_angle maps to r / kLensScale; for
  // example r = 960 and a 180-degree view give k1 = (960 / kLensScale) / 1.5708.
  v.k1 = static_cast<float>((r / kLensScale) / v.max_angle);
  v.k2 = v.k3 = kTinyCoefficient;
  v.camera_count = 1;
  v.width = width;
  v.height = height;
  return v;
}

std::array<uint8_t, kCalibrationFileSize> EncodeCalibration(const CalibrationValues& values) {
  std::array<uint8_t, kCalibrationFileSize> bytes{};
  const auto words = ToWords(values);
  // Word i fills bytes 4i to 4i + 3.
  for (size_t i = 0; i < words.size(); ++i) PutU32(&bytes[i * 4], words[i]);
  return bytes;
}

CalibrationValues DecodeCalibration(const std::array<uint8_t, kCalibrationFileSize>& bytes) {
  CalibrationValues v;
  size_t i = 0;
  // Reads word i and then advances i, so the calls below must follow the file order exactly.
  const auto next = [&]() { return GetU32(&bytes[4 * i++]); };
  for (auto& rotation : v.rotations)
    for (float& f : rotation) f = FromBits<float>(next());
  for (auto& centre : v.centres)
    for (float& f : centre) f = FromBits<float>(next());
  v.k1 = FromBits<float>(next());
  v.k2 = FromBits<float>(next());
  v.k3 = FromBits<float>(next());
  v.camera_count = FromBits<int32_t>(next());
  v.width = FromBits<int32_t>(next());
  v.height = FromBits<int32_t>(next());
  v.max_angle = FromBits<float>(next());
  return v;
}

int WriteCalibrationValues(const std::string& path, const CalibrationValues& values) {
  const auto bytes = EncodeCalibration(values);
  // Written beside and renamed over the target: a failed write (a full
  // disc, say) must not leave a truncated file that the engine would then
  // read as a lens.
  return platform::ReplaceFileContents(path, std::string(bytes.begin(), bytes.end())) ? 0 : 1;
}

int WriteCalibrationFile(const std::string& path, double fovDegrees, double cx, double cy, double r, int width,
                         int height) {
  // 0 when the file was written, 1 when it was not.
  return WriteCalibrationValues(path, MakeCalibration(fovDegrees, cx, cy, r, width, height));
}

bool ReadCalibrationValues(const std::string& path, CalibrationValues* values, std::string* error) {
  std::string content;
  if (!platform::ReadFileBytes(path, &content, kCalibrationFileSize)) {
    // The error text is set only when the caller passed a place for it.
    if (error) *error = "can not open calibration file " + path;
    return false;
  }
  // Any length other than the exact size is rejected with this message.
  if (content.size() != kCalibrationFileSize) {
    if (error) {
      *error = "calibration file " + path + " is too short: " + std::to_string(content.size()) + " of " +
               std::to_string(kCalibrationFileSize) + " bytes";
    }
    return false;
  }
  std::array<uint8_t, kCalibrationFileSize> bytes{};
  std::copy(content.begin(), content.end(), bytes.begin());
  *values = DecodeCalibration(bytes);
  return true;
}

}  // namespace calib
