/*
 * Draws for the UI with cairo and Pango: colour fills, vertical gradients, rounded borders,
 * pictures described by attribute strings, and text; it also measures text and maps between caret
 * indexes and pixel offsets. Colours are ARGB DWORDs split into channels by Channel. Every text
 * path builds its layout through MakeLayout, which takes the manager's font or the fallback and
 * turns DT_ flags into wrapping, ellipsis and alignment; measuring runs on a 1x1 scratch context
 * kept for the whole process. Pictures go through ParseImageSpec, a surface lookup in the manager,
 * and DrawPart or DrawNineParts.
 */
#include "render.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "attributes.h"
#include "dui/paint_manager.h"
#include "platform/text.h"

namespace dui::render {
namespace {

// Used whenever there is no manager, the font index is unknown, or its TFontInfo has no
// description.
constexpr const char* kFallbackFont = "Noto Sans CJK SC";  // covers Latin and CJK
constexpr int kFallbackFontSize = 12;                        // pixels

// Example: argb 0x80FF0000 gives 1.0 for shift 16 and 0x80 / 255, about 0.502, for shift 24.
double Channel(DWORD argb, int shift) { return ((argb >> shift) & 0xFF) / 255.0; }

struct ImageSpec {
  CDuiString file;
  RECT source;
  RECT dest;
  // Insets in source pixels; all zero means the picture is drawn without nine-part scaling.
  RECT corner;
  // Alpha 0..255; DrawImageDescriptor divides it by 255.
  int fade = 255;
  bool hasSource = false;
  bool hasDest = false;
  bool centered = false;  // align='center': natural size, centred in the item
};

// Unknown keys are ignored, and a repeated key (or both file and res) keeps the last value. A fade
// of 300 is clamped to 255.
ImageSpec ParseImageSpec(const CDuiString& descriptor) {
  ImageSpec spec;
  // A descriptor with no '=' at all, such as a bare file name, is taken whole as the file.
  if (descriptor.Find(u'=') < 0) {
    spec.file = descriptor;
    return spec;
  }
  for (const auto& [key, value] : attr::ParseAttributeList(descriptor.GetData())) {
    if (attr::Is(key.c_str(), u"file") || attr::Is(key.c_str(), u"res")) spec.file = CDuiString(value);
    else if (attr::Is(key.c_str(), u"source")) spec.source = attr::ParseRect(value.c_str()), spec.hasSource = true;
    else if (attr::Is(key.c_str(), u"dest")) spec.dest = attr::ParseRect(value.c_str()), spec.hasDest = true;
    else if (attr::Is(key.c_str(), u"corner")) spec.corner = attr::ParseRect(value.c_str());
    else if (attr::Is(key.c_str(), u"fade")) spec.fade = std::clamp(attr::ParseInt(value.c_str()), 0, 255);
    else if (attr::Is(key.c_str(), u"align")) spec.centered = attr::Is(value.c_str(), u"center");
  }
  return spec;
}

// Draws source part `src` of the surface scaled into `dst`.
void DrawPart(cairo_t* cr, cairo_surface_t* surface, const RECT& src, const RECT& dst, double alpha) {
  const int sw = platform::RectWidth(src), sh = platform::RectHeight(src);
  const int dw = platform::RectWidth(dst), dh = platform::RectHeight(dst);
  // An empty source or destination draws nothing; this also keeps the scale below from dividing by
  // zero.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, dst.left, dst.top, dw, dh);
  // The clip keeps padding and filtering from spilling past the destination.
  cairo_clip(cr);
  cairo_translate(cr, dst.left, dst.top);
  // Example: a 10 x 10 source into a 30 x 20 destination scales by 3.0 and 2.0.
  cairo_scale(cr, static_cast<double>(dw) / sw, static_cast<double>(dh) / sh);
  // Shifting by the source's top-left puts that corner at the translated destination origin.
  cairo_set_source_surface(cr, surface, -src.left, -src.top);
  // Samples beyond the surface take its nearest edge pixel, so scaled outer edges do not fade into
  // transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

// Nine parts: the corners keep their size, edges stretch along one axis.
void DrawNineParts(cairo_t* cr, cairo_surface_t* surface, const RECT& s, const RECT& d, const RECT& c, double alpha) {
  // Example: source 0..30 with left and right corners of 5 gives {0, 5, 25, 30}; a destination
  // 0..100 gives {0, 5, 95, 100}, so the middle column stretches 20 pixels to 90. A zero corner
  // yields an empty part that DrawPart skips.
  const int sx[4] = {s.left, s.left + c.left, s.right - c.right, s.right};
  const int sy[4] = {s.top, s.top + c.top, s.bottom - c.bottom, s.bottom};
  const int dx[4] = {d.left, d.left + c.left, d.right - c.right, d.right};
  const int dy[4] = {d.top, d.top + c.top, d.bottom - c.bottom, d.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      DrawPart(cr, surface, {sx[col], sy[row], sx[col + 1], sy[row + 1]}, {dx[col], dy[row], dx[col + 1], dy[row + 1]},
               alpha);
    }
  }
}

PangoFontDescription* FallbackDescription() {
  // Built on first call and kept, never freed; the size is absolute, in Pango units of pixels.
  static PangoFontDescription* description = [] {
    PangoFontDescription* d = pango_font_description_from_string(kFallbackFont);
    pango_font_description_set_absolute_size(d, kFallbackFontSize * PANGO_SCALE);
    return d;
  }();
  return description;
}

using LayoutPtr = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

// A width of 0 or less leaves the layout unbounded: no wrap, no ellipsis, no alignment. With a
// width, DT_WORDBREAK wins over DT_END_ELLIPSIS, and DT_CENTER over DT_RIGHT.
LayoutPtr MakeLayout(cairo_t* cr, CPaintManagerUI* manager, const CDuiString& text, int font, int width, UINT style) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  const TFontInfo* info = manager ? manager->GetFont(font) : nullptr;
  pango_layout_set_font_description(layout, info && info->description ? info->description : FallbackDescription());
  if (info && info->bUnderline) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attributes);
    // The layout holds its own reference to the list, so this one is released here.
    pango_attr_list_unref(attributes);
  }
  // A file name that is not UTF-8 shows U+FFFD for its odd bytes.
  const std::string utf8 = platform::Utf16ToDisplayUtf8(text.view());
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  if (width > 0) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    if (style & DT_WORDBREAK) {
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else if (style & DT_END_ELLIPSIS) {
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    const PangoAlignment alignment = (style & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                     : (style & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                          : PANGO_ALIGN_LEFT;
    pango_layout_set_alignment(layout, alignment);
  }
  // Without DT_WORDBREAK, newlines stay on the one line, whether or not a width is set.
  if (!(style & DT_WORDBREAK)) pango_layout_set_single_paragraph_mode(layout, TRUE);
  // The layout is unreferenced when the returned pointer goes out of scope.
  return LayoutPtr(layout, g_object_unref);
}

// A scratch context for measuring without a target.
cairo_t* MeasureContext() {
  // Both objects are made once and shared by every later measurement; no drawing target is needed.
  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  static cairo_t* cr = cairo_create(surface);
  return cr;
}

// Converts a UTF-16 index to a byte offset in the same UTF-8 text the layout holds, by converting
// only the prefix. Example: "aé" at index 2 gives 1 + 2 = 3 bytes. The index is clamped to
// 0..length.
int ByteIndexOf(const CDuiString& text, int utf16Index) {
  return static_cast<int>(
      platform::Utf16ToDisplayUtf8(text.view().substr(0, std::clamp(utf16Index, 0, text.GetLength()))).size());
}

}  // namespace

void SetSourceColor(cairo_t* cr, DWORD argb) {
  cairo_set_source_rgba(cr, Channel(argb, 16), Channel(argb, 8), Channel(argb, 0), Channel(argb, 24));
}

void FillRect(cairo_t* cr, const RECT& rect, DWORD argb) {
  // An empty rectangle or a fully transparent colour draws nothing.
  if (platform::RectIsEmpty(rect) || (argb >> 24) == 0) return;
  SetSourceColor(cr, argb);
  cairo_rectangle(cr, rect.left, rect.top, platform::RectWidth(rect), platform::RectHeight(rect));
  cairo_fill(cr);
}

void FillGradient(cairo_t* cr, const RECT& rect, DWORD top, DWORD bottom) {
  if (platform::RectIsEmpty(rect)) return;
  // The gradient runs down the rectangle in user space; x does not change the colour.
  cairo_pattern_t* pattern = cairo_pattern_create_linear(0, rect.top, 0, rect.bottom);
  cairo_pattern_add_color_stop_rgba(pattern, 0, Channel(top, 16), Channel(top, 8), Channel(top, 0), Channel(top, 24));
  cairo_pattern_add_color_stop_rgba(pattern, 1, Channel(bottom, 16), Channel(bottom, 8), Channel(bottom, 0),
                                    Channel(bottom, 24));
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, rect.left, rect.top, platform::RectWidth(rect), platform::RectHeight(rect));
  cairo_fill(cr);
  cairo_pattern_destroy(pattern);
}

// The radius is capped at half the width and height; 0 or less gives a plain rectangle. The
// corners go clockwise from top-right, on a new sub-path so no line joins the previous current
// point.
void RoundedRectPath(cairo_t* cr, const RECT& rect, double radius) {
  const double x = rect.left, y = rect.top, w = platform::RectWidth(rect), h = platform::RectHeight(rect);
  radius = std::min({radius, w / 2, h / 2});
  if (radius <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void DrawBorder(cairo_t* cr, const RECT& rect, int size, DWORD argb, SIZE round) {
  if (size <= 0 || (argb >> 24) == 0 || platform::RectIsEmpty(rect)) return;
  // A border wider than half the control already fills it; a wider one
  // would only push the path outside the control.
  size = std::min(size, (std::min(platform::RectWidth(rect), platform::RectHeight(rect)) + 1) / 2);
  // The stroke is centred on the path: inset it by half the width.
  const double half = size / 2.0;
  cairo_save(cr);
  SetSourceColor(cr, argb);
  cairo_set_line_width(cr, size);
  cairo_translate(cr, half, half);
  // The path is shrunk by size and shifted by half, so the stroke's outer edge meets the
  // control's. Example: rect 0,0,100,50 with size 4 strokes around 2..98 x 2..48, covering 0..100
  // x 0..50. round.cx is taken as a diameter.
  RoundedRectPath(cr, {rect.left, rect.top, rect.right - size, rect.bottom - size}, round.cx / 2.0);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Returns false, drawing nothing, for an empty descriptor, no manager, or an image the manager
// lacks. A dest is relative to the item; align='center' wins over it and uses the source size.
bool DrawImageDescriptor(cairo_t* cr, CPaintManagerUI* manager, const RECT& item, const CDuiString& descriptor) {
  if (descriptor.IsEmpty() || !manager) return false;
  const ImageSpec spec = ParseImageSpec(descriptor);
  const TImageInfo* image = manager->GetImage(spec.file);
  if (!image || !image->surface) return false;
  const RECT source = spec.hasSource ? spec.source : RECT{0, 0, image->width, image->height};
  RECT dest = item;
  if (spec.centered) {
    const int w = platform::RectWidth(source), h = platform::RectHeight(source);
    // Example: a 16-pixel source in a 40-pixel item starts 12 pixels in.
    const int left = item.left + (platform::RectWidth(item) - w) / 2, top = item.top + (platform::RectHeight(item) - h) / 2;
    dest = {left, top, left + w, top + h};
  } else if (spec.hasDest) {
    dest = {item.left + spec.dest.left, item.top + spec.dest.top, item.left + spec.dest.right,
            item.top + spec.dest.bottom};
  }
  const double alpha = spec.fade / 255.0;
  const RECT& c = spec.corner;
  if (c.left || c.top || c.right || c.bottom) {
    DrawNineParts(cr, image->surface, source, dest, c, alpha);
  } else {
    DrawPart(cr, image->surface, source, dest, alpha);
  }
  return true;
}

// Text is clipped to rect. DT_BOTTOM is tested after DT_VCENTER, so it wins when both are set; y
// is rounded down to a whole pixel.
void DrawText(cairo_t* cr, CPaintManagerUI* manager, const RECT& rect, const CDuiString& text, DWORD argb, int font,
              UINT style) {
  if (text.IsEmpty() || platform::RectIsEmpty(rect)) return;
  const int width = platform::RectWidth(rect);
  LayoutPtr layout = MakeLayout(cr, manager, text, font, width, style);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  double y = rect.top;
  if (style & DT_VCENTER) y = rect.top + (platform::RectHeight(rect) - logical.height) / 2.0;
  if (style & DT_BOTTOM) y = rect.bottom - logical.height;
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, width, platform::RectHeight(rect));
  cairo_clip(cr);
  SetSourceColor(cr, argb);
  cairo_move_to(cr, rect.left, std::floor(y));
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
}

// Returns the logical pixel size, which includes line spacing; empty text gives 0 x 0. A width of
// 0 or less measures unbounded.
SIZE MeasureText(CPaintManagerUI* manager, const CDuiString& text, int font, int width, UINT style) {
  if (text.IsEmpty()) return {};
  LayoutPtr layout = MakeLayout(MeasureContext(), manager, text, font, width, style);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  return {logical.width, logical.height};
}

// Measures on one unbounded line; an index past the end gives the offset of the end. PANGO_PIXELS
// rounds Pango units to pixels.
int CaretOffset(CPaintManagerUI* manager, const CDuiString& text, int font, int index) {
  LayoutPtr layout = MakeLayout(MeasureContext(), manager, text, font, 0, DT_SINGLELINE);
  PangoRectangle position;
  pango_layout_index_to_pos(layout.get(), ByteIndexOf(text, index), &position);
  return PANGO_PIXELS(position.x);
}

// Hit-tests on the first line. A point in the second half of a character makes trailing positive,
// so the index moves past it. Example: "abc" at 7 pixels per letter and x = 10 lands on 'b' in its
// second half and gives 2.
int IndexAtOffset(CPaintManagerUI* manager, const CDuiString& text, int font, int x) {
  LayoutPtr layout = MakeLayout(MeasureContext(), manager, text, font, 0, DT_SINGLELINE);
  int byteIndex = 0, trailing = 0;
  pango_layout_xy_to_index(layout.get(), x * PANGO_SCALE, 0, &byteIndex, &trailing);
  const std::string utf8 = platform::Utf16ToDisplayUtf8(text.view());
  // Counts UTF-16 units in the UTF-8 prefix before the hit byte.
  int index = static_cast<int>(platform::Utf8ToUtf16(std::string_view(utf8).substr(0, static_cast<size_t>(byteIndex))).size());
  if (trailing > 0) index += 1;
  return std::clamp(index, 0, text.GetLength());
}

}  // namespace dui::render
