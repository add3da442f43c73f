// Figures of the unwarping renderer: how long the meshes take to build, how
// long a draw-mode switch takes (mesh and buffer upload), and what a frame
// with four viewports, or one view filling a 1280 x 720 window, of a
// 2880 x 2880 picture costs. Needs a display with OpenGL (run it through
// scripts/run-with-display.sh for Xvfb + llvmpipe).
//
//   render_bench [--repeat N] [--smoke]   (--smoke: one run of each figure)

#include <GL/glew.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "calib/calibration_file.h"
#include "gl_fixture.h"
#include "mesh/indexed_mesh.h"
#include "mesh/vertex_factory.h"
#include "ogl_rendererMgr/ogl_rendererMgr.h"
#include "platform/paths.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPictureSize = 2880;
constexpr double kLensRadius = 1400;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ProcessCpuMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// This thread alone: GL calls, vertex shading and triangle setup run here;
// llvmpipe's own threads rasterise and shade the fragments.
double ThreadCpuMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Figure {
  double median = 0, worst = 0;
};

Figure Measure(int repeat, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < repeat; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(Milliseconds(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.back()};
}

void Print(const char* what, const Figure& f) {
  std::printf("%-48s median %8.2f ms   worst %8.2f ms\n", what, f.median, f.worst);
}

// Runs `fn` with standard output dropped: the calibration reader dumps the
// file on every load.
template <typename Fn>
auto Quietly(Fn fn) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDOUT_FILENO), close(null);
  auto result = fn();
  std::fflush(stdout);
  if (saved >= 0) dup2(saved, STDOUT_FILENO), close(saved);
  return result;
}

void BenchMeshes(const std::string& lens, int repeat) {
  domeview::VertexFactory factory;
  if (Quietly([&] { return factory.init(false, 0, lens.c_str()); }) != 0) {
    std::fprintf(stderr, "render_bench: cannot load %s\n", lens.c_str());
    std::exit(1);
  }
  // The first build of a renderer also maps its arrays' memory (14 MB for
  // the sphere); later builds reuse it.
  std::vector<double> cold;
  for (int i = 0; i < repeat; ++i) {
    domeview::VertexFactory fresh;
    Quietly([&] { return fresh.init(false, 0, lens.c_str()); });
    const auto start = Clock::now();
    fresh.build(2, 0, -1);
    cold.push_back(Milliseconds(Clock::now() - start));
  }
  std::sort(cold.begin(), cold.end());
  Print("first sphere build of a renderer", {cold[cold.size() / 2], cold.back()});
  const struct {
    const char* name;
    int model, logo;
  } meshes[] = {{"sphere mesh (388,800 vertices)", 2, 0},
                {"sphere mesh with logo cap", 2, 1},
                {"flat panorama mesh", 1, 0},
                {"ring mesh", 6, 0}};
  for (const auto& m : meshes) {
    char label[96];
    std::snprintf(label, sizeof(label), "build %s", m.name);
    Print(label, Measure(repeat, [&] { factory.build(m.model, m.logo, -1); }));
  }
  Print("ring texture coordinates per frame", Measure(repeat, [&] { factory.update_ring_texcoords(0.3f); }));
  // What the renderer adds to a build: each shared corner kept once.
  factory.build(2, 0, -1);
  domeview::IndexedMesh indexed;
  Print("indexed mesh from the sphere", Measure(repeat, [&] { indexed.build(factory); }));
  std::printf("  %d unique vertices of %d, %d elements\n", indexed.vertex_count(), factory.position_count() / 3,
              indexed.element_count());
}

// CPU of all threads per frame of `work`, milliseconds.
double CpuPerFrame(int repeat, const std::function<void()>& work) {
  const double before = ProcessCpuMilliseconds();
  for (int i = 0; i < repeat; ++i) {
    work();
    glFinish();
  }
  return (ProcessCpuMilliseconds() - before) / repeat;
}

// Per draw mode, one view filling the 1280 x 720 window and the player's
// four views: a frame (upload and draw) drawn directly against one drawn
// through an unchanged source map, and a frame that draws the map again
// first, as a drag does.
void BenchSourceMap(domeview::ManagerOptions options, const render_test::YuvPicture& picture, int repeat) {
  domeview::ISS_OglRendererMgr managers[2];
  for (int i = 0; i < 2; ++i) {
    options.draw = i == 0 ? domeview::PictureDraw::kDirect : domeview::PictureDraw::kSourceMap;
    if (Quietly([&] { return managers[i].init(options); }) != 0) {
      std::printf("render_bench: no %s draw: %s\n", i ? "source map" : "direct", managers[i].error_text());
      return;
    }
    managers[i].set_window_size(1280, 720);
  }
  std::printf("\nCPU time per frame, all threads (upload + draw; %d runs)\n", repeat);
  std::printf("  %-14s %10s %10s %16s\n", "", "direct", "map", "map drawn again");
  for (bool four : {false, true}) {
    for (int mode = 0; mode < domeview::kDrawModeCount; ++mode) {
      double cpu[3] = {};
      for (int i = 0; i < 2; ++i) {
        domeview::ISS_OglRendererMgr& manager = managers[i];
        domeview::ISS_ViewBlock view;
        for (int vp = 0; vp < (four ? 4 : 1); ++vp) {
          view.viewport_enabled[vp] = 1;
          view.viewport_rect[vp] = four ? domeview::ViewRect{(vp % 2) * 640, (vp / 2) * 360, 640, 360}
                                        : domeview::ViewRect{0, 0, 1280, 720};
          view.draw_mode[vp] = mode;
          view.view_angle[vp][0] = 25, view.view_angle[vp][1] = 90.0f * vp - 160;
        }
        Quietly([&] { return manager.apply_initial_views(view), 0; });
        const auto frame = [&] {
          manager.upload_frame(picture.View(), kPictureSize, kPictureSize);
          manager.draw_all(view.viewport_enabled);
        };
        frame();
        cpu[i] = CpuPerFrame(repeat, frame);
        if (i == 0) continue;
        float turn = 0;
        cpu[2] = CpuPerFrame(repeat, [&] {
          const float angles[3] = {25, turn += 1, 0};
          manager.apply_angles(0, angles, view.ring_rotation + turn / 100);
          frame();
        });
      }
      std::printf("  mode %d %-7s %7.1f ms %7.1f ms %13.1f ms\n", mode, four ? "four" : "one", cpu[0], cpu[1], cpu[2]);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 9;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--smoke") == 0) repeat = 1;
  }
  const std::string lens = platform::ProgramFolderFile("render_bench_2880.inf");
  if (calib::WriteCalibrationFile(lens, 200, kPictureSize / 2, kPictureSize / 2, kLensRadius, kPictureSize,
                                  kPictureSize) != 0) {
    std::fprintf(stderr, "render_bench: cannot write %s\n", lens.c_str());
    return 1;
  }
  std::printf("Meshes (CPU, 2880 x 2880 lens, %d runs)\n", repeat);
  BenchMeshes(lens, repeat);

  render_test::GlWindow window;
  std::string error;
  if (!window.Open(1280, 720, &error)) {
    std::fprintf(stderr, "render_bench: no GL window: %s\n", error.c_str());
    return 1;
  }
  std::printf("\nGL: %s on %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  const auto start = Clock::now();
  const render_test::YuvPicture picture = render_test::RenderFisheyePicture(
      samplegen::FisheyeLens(kPictureSize / 2, kPictureSize / 2, kLensRadius, 200), kPictureSize, kPictureSize, 1.0);
  std::printf("(test picture rendered in %.0f ms)\n", Milliseconds(Clock::now() - start));

  domeview::ISS_OglRendererMgr manager;
  domeview::ManagerOptions options;
  options.calibration_path = lens.c_str();
  options.video_width = options.video_height = kPictureSize;
  if (Quietly([&] { return manager.init(options); }) != 0) {
    std::fprintf(stderr, "render_bench: init failed: %s\n", manager.error_text());
    return 1;
  }

  // Four views of 640 x 360, the player's four-view arrangement.
  domeview::ISS_ViewBlock view;
  for (int vp = 0; vp < domeview::kMaxViewports; ++vp) {
    view.viewport_enabled[vp] = 1;
    view.viewport_rect[vp] = {(vp % 2) * 640, (vp / 2) * 360, 640, 360};
    view.draw_mode[vp] = 2;
    view.view_angle[vp][1] = 90.0f * vp;
  }
  Quietly([&] { return manager.apply_initial_views(view), 0; });

  // Mode switch: a new mesh and its buffers, as the frame loop applies it.
  int mode = 2;
  const Figure modeSwitch = Measure(repeat, [&] {
    mode = mode == 2 ? 1 : 2;
    Quietly([&] { return manager.set_draw_mode(0, mode); });
    glFinish();
  });
  Quietly([&] { return manager.set_draw_mode(0, 2); });
  std::printf("\nGL work (llvmpipe unless a GPU is present, %d runs)\n", repeat);
  Print("draw mode switch, flat <-> sphere (target 50)", modeSwitch);

  const Figure upload = Measure(repeat, [&] {
    manager.upload_frame(picture.View(), kPictureSize, kPictureSize);
    glFinish();
  });
  Print("upload 2880 x 2880 YUV picture", upload);
  double cpuBefore = ProcessCpuMilliseconds();
  const Figure draw = Measure(repeat, [&] {
    manager.draw_all(view.viewport_enabled);
    glFinish();
  });
  const double drawCpu = (ProcessCpuMilliseconds() - cpuBefore) / repeat;
  Print("draw four perspective viewports", draw);
  cpuBefore = ProcessCpuMilliseconds();
  const Figure frame = Measure(repeat, [&] {
    manager.upload_frame(picture.View(), kPictureSize, kPictureSize);
    manager.draw_all(view.viewport_enabled);
    glFinish();
  });
  const double frameCpu = (ProcessCpuMilliseconds() - cpuBefore) / repeat;
  Print("whole frame: upload + four viewports", frame);
  std::printf("CPU time per frame (all threads): draw %.1f ms, whole frame %.1f ms\n", drawCpu, frameCpu);

  // One view filling the window, as the player shows a single-view mode:
  // nearly every pixel is a picture fragment, so this is the fragment cost.
  for (const int singleMode : {1, 2}) {
    domeview::ISS_ViewBlock single;
    single.viewport_enabled[0] = 1;
    single.viewport_rect[0] = {0, 0, 1280, 720};
    single.draw_mode[0] = singleMode;
    Quietly([&] { return manager.apply_initial_views(single), 0; });
    cpuBefore = ProcessCpuMilliseconds();
    const double threadBefore = ThreadCpuMilliseconds();
    const Figure one = Measure(repeat, [&] {
      manager.upload_frame(picture.View(), kPictureSize, kPictureSize);
      manager.draw_all(single.viewport_enabled);
      glFinish();
    });
    char label[96];
    std::snprintf(label, sizeof(label), "upload + one 1280 x 720 view, mode %d", singleMode);
    Print(label, one);
    std::printf("CPU time per frame (all threads): %.1f ms, of which the calling thread %.1f ms\n",
                (ProcessCpuMilliseconds() - cpuBefore) / repeat, (ThreadCpuMilliseconds() - threadBefore) / repeat);
  }

  BenchSourceMap(options, picture, repeat);

  // The same four viewports from the plain arrays, six vertices per cell:
  // what indexed drawing saves.
  domeview::ManagerOptions plainOptions = options;
  plainOptions.indexed_meshes = false;
  domeview::ISS_OglRendererMgr plain;
  if (Quietly([&] { return plain.init(plainOptions); }) != 0) return 1;
  plain.upload_frame(picture.View(), kPictureSize, kPictureSize);
  Quietly([&] { return plain.apply_initial_views(view), 0; });
  cpuBefore = ProcessCpuMilliseconds();
  const Figure plainDraw = Measure(repeat, [&] {
    plain.draw_all(view.viewport_enabled);
    glFinish();
  });
  Print("draw four viewports from plain arrays", plainDraw);
  std::printf("CPU time per frame (all threads): plain arrays %.1f ms\n",
              (ProcessCpuMilliseconds() - cpuBefore) / repeat);
  return 0;
}
