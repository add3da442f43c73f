// The skin loader: the bytes as a skin archive (ZIP) whose XML members are
// built into control trees, or as skin XML text itself. Each tree is laid
// out and painted into an image, with whatever sizes, coordinates, colours
// and pictures the input names.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "dui/dui.h"
#include "dui/skin_archive.h"

namespace {

using namespace dui;

constexpr SIZE kWindowSize = {160, 120};
// An archive's members are built one by one; a few show every rule.
constexpr size_t kMembersBuilt = 4;

void BuildLayOutAndPaint(const CDuiString& xmlOrName) {
  CPaintManagerUI manager;
  CDialogBuilder builder;
  CControlUI* root = builder.Create(xmlOrName, &manager);
  if (!root) return;
  manager.AttachDialog(root);
  manager.SetLayoutSize(kWindowSize);
  manager.EnsureLayout();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindowSize.cx, kWindowSize.cy);
  cairo_t* cr = cairo_create(surface);
  manager.Paint(cr, {0, 0, kWindowSize.cx, kWindowSize.cy});
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

bool IsXmlName(const std::string& name) { return name.size() > 4 && name.ends_with(".xml"); }

void LoadArchive(const uint8_t* data, size_t size) {
  if (!CPaintManagerUI::SetResourceZip(data, size)) return;
  SkinArchive archive;
  archive.Open(data, size);
  size_t built = 0;
  for (const std::string& name : archive.Names()) {
    std::vector<uint8_t> bytes;
    archive.Read(name, &bytes);
    if (IsXmlName(name) && built++ < kMembersBuilt) BuildLayOutAndPaint(CDuiString::FromUtf8(name));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
    LoadArchive(data, size);
    return 0;
  }
  CPaintManagerUI::SetResourceZip(nullptr, 0);  // no members left from an earlier input
  // Text that does not start like XML is taken as a member name by the
  // builder; the fuzzer wants it parsed.
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.empty() || text[0] != '<') text.insert(0, "<");
  BuildLayOutAndPaint(CDuiString::FromUtf8(text));
  return 0;
}
