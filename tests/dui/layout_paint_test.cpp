// Layout and painting of control trees without a window: layout into a
// given size, paint into a Cairo image surface, check the pixels.

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "dui/dui.h"

namespace {

using namespace dui;

// A manager without a window, laid out at a fixed size.
class Headless {
 public:
  // Parses the skin into a tree attached to this manager, then sets the layout size before
  // EnsureLayout, so every position read right after Build already reflects `size`; a parse
  // failure is reported with the builder's last error and the returned root is what Create gave.
  CControlUI* Build(const char16_t* xml, SIZE size) {
    CDialogBuilder builder;
    CControlUI* root = builder.Create(xml, &manager);
    EXPECT_NE(root, nullptr) << builder.GetLastError();
    manager.AttachDialog(root);
    manager.SetLayoutSize(size);
    manager.EnsureLayout();
    return root;
  }
  // Finds a control by its name attribute in the attached tree; the tests dereference the result
  // directly.
  CControlUI* operator[](const char16_t* name) { return manager.FindControl(name); }

  // Paints the whole tree and returns the picture.
  std::shared_ptr<cairo_surface_t> Paint(SIZE size) {
    // Lays out again first, so changes made since Build (SetVisible, SetValue, Selected, events)
    // are laid out before they are painted.
    manager.EnsureLayout();
    // A new Cairo image surface starts all zero, so any pixel nothing paints reads back as
    // 0x000000 through Pixel.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy);
    cairo_t* cr = cairo_create(surface);
    manager.Paint(cr, {0, 0, size.cx, size.cy});
    // The context is destroyed and the surface flushed before the pixels are read, so all drawing
    // has reached the surface's memory.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // The deleter destroys the surface when the last copy of the pointer goes, so callers never
    // free it themselves.
    return std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
  }
  CPaintManagerUI manager;
};

// 0xRRGGBB of an opaque pixel (alpha ignored).
uint32_t Pixel(const std::shared_ptr<cairo_surface_t>& surface, int x, int y) {
  // ARGB32 keeps each pixel as one native 32-bit word with alpha in the top byte, so masking with
  // 0xFFFFFF leaves RGB; rows are `stride` bytes apart, which may be more than width * 4. The
  // coordinates are not checked and must lie inside the surface.
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
}

// Counts pixels of the half-open area [left, right) x [top, bottom) whose colour differs from
// `rgb`; for example, {10, 10, 90, 30} covers 80 * 20 = 1600 pixels, and an empty area gives 0.
int CountPixelsNot(const std::shared_ptr<cairo_surface_t>& surface, RECT area, uint32_t rgb) {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) count += Pixel(surface, x, y) != rgb;
  }
  return count;
}

TEST(LayoutTest, VerticalStackGivesFixedSizesFirstAndSharesTheRest) {
  Headless ui;
  ui.Build(uR"(<VerticalLayout inset="10,10,10,10" childpadding="5">
      <Control name="a" height="40" />
      <Control name="b" />
      <Control name="c" height="30" padding="0,4,0,6" />
      <Control name="d" width="50" />
    </VerticalLayout>)", {200, 300});
  EXPECT_EQ(ui[u"a"]->GetPos(), (RECT{10, 10, 190, 50}));
  // 280 inner - 40 - 40 (c with padding) - 15 (3 gaps) = 185 shared by b and d.
  EXPECT_EQ(ui[u"b"]->GetPos(), (RECT{10, 55, 190, 147}));
  // c starts at 147 + 5 (gap) + 4 (top padding) = 156. Its 6 pixels of bottom padding and the next
  // 5-pixel gap then put d at 197.
  EXPECT_EQ(ui[u"c"]->GetPos(), (RECT{10, 156, 190, 186}));
  // d's fixed width of 50 keeps it at x 10..60. Its height is 290 - 197 = 93, one more than b's
  // 92, so the odd pixel of the shared 185 goes to d.
  EXPECT_EQ(ui[u"d"]->GetPos(), (RECT{10, 197, 60, 290}));  // the last one ends at the inset
}

TEST(LayoutTest, HiddenChildrenFreeTheirSpaceAndAttributesRelayout) {
  Headless ui;
  ui.Build(uR"(<HorizontalLayout>
      <Control name="left" width="60" />
      <Control name="middle" />
      <Control name="right" width="40" minheight="10" maxheight="30" height="100" />
    </HorizontalLayout>)", {300, 50});
  // 300 - 60 - 40 = 200 is left for middle, between x 60 and 260.
  EXPECT_EQ(ui[u"middle"]->GetPos(), (RECT{60, 0, 260, 50}));
  EXPECT_EQ(ui[u"right"]->GetPos(), (RECT{260, 0, 300, 30}));  // height clamped by maxheight

  // With left hidden, middle starts at 0, and right, still 40 wide, keeps the last 40 pixels.
  ui[u"left"]->SetVisible(false);
  ui.manager.EnsureLayout();
  EXPECT_EQ(ui[u"middle"]->GetPos(), (RECT{0, 0, 260, 50}));

  // A changed attribute leaves the manager needing an update; after EnsureLayout, middle shrinks
  // to 300 - 100 = 200.
  ui[u"right"]->SetAttribute(u"width", u"100");
  EXPECT_TRUE(ui.manager.IsUpdateNeeded());
  ui.manager.EnsureLayout();
  EXPECT_EQ(ui[u"middle"]->GetPos(), (RECT{0, 0, 200, 50}));
}

TEST(LayoutTest, FloatChildrenSitAtTheirOffsetAndContainersOverlap) {
  Headless ui;
  ui.Build(uR"(<Container inset="5,5,5,5">
      <Control name="under" />
      <VerticalLayout name="over">
        <Control name="compass" width="151" height="151" padding="49,8,0,0" />
        <Control name="needle" float="true" pos="49,8,200,159" />
      </VerticalLayout>
    </Container>)", {260, 200});
  // A plain Container gives every child the same inner rectangle, so both children fill the inset
  // area.
  EXPECT_EQ(ui[u"under"]->GetPos(), ui[u"over"]->GetPos());
  // The padding shifts the compass from the inset corner (5, 5) by (49, 8) to (54, 13); 151 is
  // then added to each.
  EXPECT_EQ(ui[u"compass"]->GetPos(), (RECT{54, 13, 205, 164}));
  // A float child's pos is taken from the parent's top-left (5, 5), so 49,8,200,159 lands exactly
  // on the compass.
  EXPECT_EQ(ui[u"needle"]->GetPos(), ui[u"compass"]->GetPos());
}

TEST(LayoutTest, ScrollingMovesTheChildrenWithinTheRange) {
  Headless ui;
  ui.Build(uR"(<VerticalLayout name="list" vscrollbar="true">
      <Control name="a" height="60" /><Control name="b" height="60" /><Control name="c" height="60" />
    </VerticalLayout>)", {100, 100});
  auto* list = static_cast<CContainerUI*>(ui[u"list"]);
  // 3 * 60 = 180 pixels of content in a 100-pixel view gives a range of 80.
  EXPECT_EQ(list->GetScrollRange().cy, 80);
  ASSERT_NE(list->GetVerticalScrollBar(), nullptr);
  EXPECT_TRUE(list->GetVerticalScrollBar()->IsVisible());
  EXPECT_EQ(ui[u"a"]->GetPos().right, 92);  // room left for the 8-pixel bar
  // 500 is past the range and is clamped to 80. c, laid out at 120..180, moves up by 80 to
  // 40..100.
  list->SetScrollPos({0, 500});
  EXPECT_EQ(list->GetScrollPos().cy, 80);
  EXPECT_EQ(ui[u"c"]->GetPos(), (RECT{0, 40, 92, 100}));
}

TEST(PaintTest, BackgroundsBordersAndProgressFill) {
  Headless ui;
  ui.Build(uR"(<VerticalLayout bkcolor="#FF102030">
      <Control name="boxed" height="40" bkcolor="#FF00FF00" bordersize="2" bordercolor="#FFFF0000" />
      <Progress name="bar" height="20" value="50" bkcolor="#FF0000FF" forecolor="#FFFFFF00" />
      <Control />
    </VerticalLayout>)", {200, 100});
  const auto picture = ui.Paint({200, 100});
  // Top to bottom, the layout gives boxed y 0..40, the bar 40..60 and the empty control 60..100.
  EXPECT_EQ(Pixel(picture, 100, 20), 0x00FF00u);
  EXPECT_EQ(Pixel(picture, 0, 20), 0xFF0000u);   // border
  // With value 50, the fill covers the left half of the bar, x below 100; the rest shows the bar's
  // bkcolor.
  EXPECT_EQ(Pixel(picture, 50, 50), 0xFFFF00u);  // filled half of the bar
  EXPECT_EQ(Pixel(picture, 150, 50), 0x0000FFu);
  EXPECT_EQ(Pixel(picture, 100, 90), 0x102030u);  // the root shows through the empty control

  static_cast<CProgressUI*>(ui[u"bar"])->SetValue(100);
  EXPECT_EQ(Pixel(ui.Paint({200, 100}), 150, 50), 0xFFFF00u);
}

// A damaged skin's numbers: bordersize="2147483647" once crashed inside
// the painter, and numbers past the range of int overflowed the parser.
TEST(PaintTest, HugeSkinNumbersAreClampedAndPaintSafely) {
  Headless ui;
  ui.Build(uR"(<VerticalLayout name="root" bkcolor="#FF000000" inset="-2147483648,99999999999,0,0">
      <Control name="boxed" bordersize="2147483647" bordercolor="#FFFF0000" bkcolor="#FF00FF00"
               width="99999999999" height="-7" padding="2147483647,0,0,0" borderround="99999,99999" />
      <Control name="small" bordersize="2147483647" bordercolor="#FF0000FF" height="20" />
    </VerticalLayout>)", {200, 100});
  // Numbers past the range are clamped to 32767 on both sides: -2147483648 becomes -32767, not
  // -32768.
  EXPECT_EQ(ui[u"boxed"]->GetFixedWidth(), 32767);
  EXPECT_EQ(ui[u"boxed"]->GetBorderSize(), 32767);
  EXPECT_EQ(ui[u"boxed"]->GetPadding().left, 32767);
  EXPECT_EQ(static_cast<CContainerUI*>(ui[u"root"])->GetInset(), (RECT{-32767, 32767, 0, 0}));
  // Only checks that painting with the clamped values returns.
  ui.Paint({200, 100});

  // A border as wide as the control fills it, and nothing outside it.
  Headless plain;
  // The inset places small at {10, 10, 90, 30}. The empty control after it has no colour, so the
  // root's black shows below.
  plain.Build(uR"(<VerticalLayout bkcolor="#FF000000" inset="10,10,10,10">
      <Control name="small" bordersize="2147483647" bordercolor="#FF0000FF" height="20" />
      <Control />
    </VerticalLayout>)", {100, 60});
  const auto picture = plain.Paint({100, 60});
  // The clamped border fills the whole 80 x 20 control. The rows just outside its edges, 8..9 and
  // 30..31, are not checked.
  EXPECT_EQ(CountPixelsNot(picture, {10, 10, 90, 30}, 0x0000FF), 0);
  EXPECT_EQ(CountPixelsNot(picture, {0, 32, 100, 60}, 0x000000), 0);
  EXPECT_EQ(CountPixelsNot(picture, {0, 0, 100, 8}, 0x000000), 0);
}

// Skins that once crashed the loader or the painter, kept from fuzzing:
// each builds, lays out and paints.
TEST(PaintTest, SkinsFoundByFuzzingPaint) {
  // Each file is read from the source tree; an empty read, such as a missing file, stops the test
  // at the ASSERT below.
  for (const char* name : {"skin_huge_border.xml", "skin_huge_font_size.xml"}) {
    std::ifstream file(std::string(KESTRA_SOURCE_DIR "/tests/fuzz/regressions/") + name, std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(xml.empty()) << name;
    Headless ui;
    ui.Build(CDuiString::FromUtf8(xml), {200, 100});
    // Passes if building, layout and painting all return.
    ui.Paint({200, 100});
  }
}

TEST(PaintTest, TextStaysInsideItsLabelAndCjkHasGlyphs) {
  Headless ui;
  ui.Build(uR"(<Window><Font id="0" name="Noto Sans CJK SC" size="14" default="true" />
      <VerticalLayout bkcolor="#FF000000" inset="20,20,20,20">
        <Label name="title" text="转换视频 Kestra" height="30" textcolor="#FFFFFFFF" />
      </VerticalLayout></Window>)", {220, 80});
  const auto picture = ui.Paint({220, 80});
  const RECT label = ui[u"title"]->GetPos();
  // The label lies at {20, 20, 200, 50}. Some text must be drawn in it, while the rows above
  // (0..20) and below (50..80) stay untouched black.
  EXPECT_GT(CountPixelsNot(picture, label, 0x000000), 100);
  EXPECT_EQ(CountPixelsNot(picture, {0, 0, 220, 20}, 0x000000), 0);
  EXPECT_EQ(CountPixelsNot(picture, {0, 50, 220, 80}, 0x000000), 0);

  // Every CJK text of the skins has glyphs in the skins' font.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  // The 1 x 1 scratch surface only provides a Cairo context for a Pango layout; nothing is drawn
  // on it.
  cairo_t* cr = cairo_create(scratch);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, ui.manager.GetFont(0)->description);
  pango_layout_set_text(layout, "转换视频 最小化 关闭 选择文件 自动标定 保存标定 退出", -1);
  // Zero unknown glyphs means the font found through font 0's description has a glyph for every
  // character of the string.
  EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
  // Frees the layout, the context and the surface in the reverse of their creation.
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
}

TEST(PaintTest, ButtonShowsItsStatePictures) {
  // Loads the resource archive that the button images come from; the test stops if it cannot be
  // loaded.
  ASSERT_TRUE(CPaintManagerUI::SetResourceZipFromResource(108));
  Headless ui;
  ui.Build(uR"(<HorizontalLayout bkcolor="#FF000000">
      <Button name="closebtn" width="46" normalimage="cap_close.png" hotimage="cap_close_hot.png" />
      <Option name="opt" width="40" selectedbkcolor="#FF3B9EFF" />
      <Control />
    </HorizontalLayout>)", {200, 40});
  // x = 4 lies in the close button (0..46); the normal picture leaves it black.
  EXPECT_EQ(Pixel(ui.Paint({200, 40}), 4, 20), 0x000000u);
  TEventUI enter;
  enter.Type = UIEVENT_MOUSEENTER;
  ui[u"closebtn"]->Event(enter);
  // Only the mouse-enter event is sent; the next Paint shows the hot picture.
  EXPECT_EQ(Pixel(ui.Paint({200, 40}), 4, 20), 0xE5484Du);  // the red of a hot close button

  static_cast<COptionUI*>(ui[u"opt"])->Selected(true);
  // The option spans x 46..86, so x = 66 is inside it and shows the selected background.
  EXPECT_EQ(Pixel(ui.Paint({200, 40}), 66, 20), 0x3B9EFFu);
}

TEST(PaintTest, MissingPictureIsReportedOnceAndSkipped) {
  ASSERT_TRUE(CPaintManagerUI::SetResourceZipFromResource(108));
  Headless ui;
  ui.Build(uR"(<VerticalLayout bkcolor="#FF203040" bkimage="no_such_picture.png" />)", {50, 50});
  // Stderr is captured across both paints, so the log holds everything either paint printed about
  // the missing picture.
  testing::internal::CaptureStderr();
  ui.Paint({50, 50});
  const auto picture = ui.Paint({50, 50});
  const std::string log = testing::internal::GetCapturedStderr();
  // The missing picture is skipped and the layout's bkcolor still shows.
  EXPECT_EQ(Pixel(picture, 25, 25), 0x203040u);
  EXPECT_NE(log.find("no_such_picture.png"), std::string::npos);
  // find and rfind agree only if the name occurs exactly once, so the failure is reported on the
  // first paint and not again.
  EXPECT_EQ(log.find("no_such_picture.png"), log.rfind("no_such_picture.png"));
}

}  // namespace
