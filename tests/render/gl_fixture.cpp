/*
 * Test support for drawing into a real GL context and checking the result. GlWindow opens an SDL
 * window with the same GL 2.0 attributes the render thread requests and reads colour and depth
 * pixels back. YuvPicture holds the three planes of a picture whose chroma planes are half its
 * width and height, each with its own stride. View lends those planes out as PicturePlanes, and
 * Padded copies them into wider rows so stride handling can be tested. Sample computes the
 * reference colour a renderer should produce at a point. RenderFisheyePicture fills a tightly
 * packed picture from the sample generator's renderer.
 */
#include "gl_fixture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ogl_rendererMgr/gl_functions.h"
#include "samplegen/frame_renderer.h"

namespace render_test {

// The context is deleted before the window it was made for.
GlWindow::~GlWindow() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  if (window_ || context_) SDL_Quit();
}

// Each failure stores SDL's message in *error and returns false. Any window or context created
// before the failure is released by the destructor.
bool GlWindow::Open(int width, int height, std::string* error) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return *error = SDL_GetError(), false;
  // The attributes the render thread asks for.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  for (SDL_GLattr channel : {SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE, SDL_GL_ALPHA_SIZE})
    SDL_GL_SetAttribute(channel, 8);
  window_ = SDL_CreateWindow("render test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (!window_) return *error = SDL_GetError(), false;
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) return *error = SDL_GetError(), false;
  // The context must be current before the GL entry points are loaded in the last step.
  if (SDL_GL_MakeCurrent(window_, context_) != 0) return *error = SDL_GetError(), false;
  return domeview::LoadGlFunctions(error);
}

std::vector<uint8_t> GlWindow::ReadRgb(const domeview::ViewRect& rect) const {
  std::vector<uint8_t> pixels(size_t(rect.width) * rect.height * 3);
  // An alignment of 1 stops GL from padding each row to four bytes, so the data fits the tight
  // vector. For example, a width of 5 gives 15 bytes per row, not 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// The -1 remains if the read writes nothing.
float GlWindow::ReadDepth(int x, int y) const {
  float depth = -1;
  glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  return depth;
}

domeview::PicturePlanes YuvPicture::View() const {
  domeview::PicturePlanes view;
  for (int i = 0; i < 3; ++i) {
    view.data[i] = planes[i].data();
    view.linesize[i] = linesize[i];
  }
  return view;
}

// Chroma planes copy height / 2 rows of width / 2 bytes. The extra bytes of each row stay 0xEE, so
// any read past a row's width shows up in the result.
YuvPicture YuvPicture::Padded(int padding) const {
  YuvPicture padded = *this;
  for (int i = 0; i < 3; ++i) {
    const int rows = i == 0 ? height : height / 2, bytes = i == 0 ? width : width / 2;
    padded.linesize[i] = linesize[i] + padding;
    padded.planes[i].assign(size_t(padded.linesize[i]) * rows, 0xEE);  // padding shows if read
    for (int row = 0; row < rows; ++row)
      std::memcpy(&padded.planes[i][size_t(row) * padded.linesize[i]], &planes[i][size_t(row) * linesize[i]], bytes);
  }
  return padded;
}

namespace {

// Bilinear sample of one plane at texel coordinates (u, v), edges clamped.
double SamplePlane(const std::vector<uint8_t>& plane, int stride, int w, int h, double u, double v) {
  // Texel centres sit at half-integers. For example, u = 2.0 gives x = 1.5, x0 = 1 and fx = 0.5,
  // which mixes texels 1 and 2 equally.
  const double x = u - 0.5, y = v - 0.5;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  const auto at = [&](int px, int py) {
    return double(plane[size_t(std::clamp(py, 0, h - 1)) * stride + std::clamp(px, 0, w - 1)]);
  };
  return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
         (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// Rounds to the nearest byte and clamps to 0–255. For example, 1.02 gives 260, which becomes 255.
uint8_t ToByte(double value) { return static_cast<uint8_t>(std::clamp(std::lround(value * 255.0), 0L, 255L)); }

}  // namespace

samplegen::Rgb YuvPicture::Sample(double px, double py) const {
  const int cw = width / 2, ch = height / 2;
  // Luma has its 16/255 offset removed and chroma is centred on zero. Chroma is sampled at the
  // point scaled to the half-size planes, and the coefficients are the usual limited-range
  // YUV-to-RGB ones.
  const double y = SamplePlane(planes[0], linesize[0], width, height, px, py) / 255.0 - 16.0 / 255.0;
  const double u = SamplePlane(planes[1], linesize[1], cw, ch, px * cw / width, py * ch / height) / 255.0 - 0.5;
  const double v = SamplePlane(planes[2], linesize[2], cw, ch, px * cw / width, py * ch / height) / 255.0 - 0.5;
  return {ToByte(1.164 * y + 1.596 * v), ToByte(1.164 * y - 0.392 * u - 0.813 * v), ToByte(1.164 * y + 2.017 * u)};
}

// Every stride equals its plane's width, so the picture has no padding.
YuvPicture RenderFisheyePicture(const samplegen::FisheyeLens& lens, int width, int height, double seconds) {
  YuvPicture picture;
  picture.width = width;
  picture.height = height;
  picture.linesize[0] = width;
  picture.linesize[1] = picture.linesize[2] = width / 2;
  picture.planes[0].resize(size_t(width) * height);
  picture.planes[1].resize(size_t(width / 2) * (height / 2));
  picture.planes[2].resize(picture.planes[1].size());
  const samplegen::FrameRenderer renderer(lens, width, height);
  renderer.Render(0, seconds, {picture.planes[0].data(), width}, {picture.planes[1].data(), width / 2},
                  {picture.planes[2].data(), width / 2});
  return picture;
}

}  // namespace render_test
