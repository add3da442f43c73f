// The calibration file (.inf) as the engine reads it, and the projection
// meshes built from whatever values it holds: a damaged file must be
// refused or give a mesh, never undefined arithmetic. The bytes after the
// file's 380 choose the mounting, the model and the logo cap.

#include <cstddef>
#include <cstdint>

#include "calib/calibration_file.h"
#include "mesh/vertex_factory.h"
#include "scratch_file.h"

namespace {

struct BuildChoice {
  int mounting = 0;
  int model = 0;
  int needLogo = 0;
  int logoFov = 0;
};

BuildChoice ChoiceFrom(const uint8_t* extra, size_t size) {
  BuildChoice choice;
  if (size > 0) choice.mounting = extra[0] % 4;
  if (size > 1) choice.model = extra[1] % (domeview::kProjectionModels + 1);  // one past the last too
  if (size > 2) choice.needLogo = extra[2] & 1;
  if (size > 3) choice.logoFov = static_cast<int8_t>(extra[3]);
  return choice;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::ScratchFile file(".inf");
  const size_t fileSize = size < calib::kCalibrationFileSize ? size : calib::kCalibrationFileSize;
  const BuildChoice choice = ChoiceFrom(data + fileSize, size - fileSize);
  domeview::VertexFactory factory;
  if (factory.init(false, choice.mounting, file.Write(data, fileSize).c_str()) != 0) return 0;
  if (factory.build(choice.model, choice.needLogo, choice.logoFov) && choice.model == domeview::kProjectionRing) {
    factory.update_ring_texcoords(static_cast<float>(choice.logoFov) / 10.0f);
  }
  return 0;
}
