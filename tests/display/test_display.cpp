// The display core without a window: records, their handles and titles, the
// coordinate transforms, the renderer against its oracle, update areas, idle
// rendering and flush, drawing into an in-memory canvas.
#include <math.h>

#include <string>

#include "bench/support/model_port.h"
#include "display/display_handle.h"
#include "display/qdisplay_update.h"
#include "model/channel_ops.h"
#include "model/image_projection.h"
#include "pixel/paint_funcs.h"
#include "model/model_ports.h"
#include "pdb/procedural_db.h"
#include "tests/display/display_fixture.h"

using namespace display_test;

namespace {

// Runs the main loop's pending idle work, at most n callbacks.
void iterate(int n = 1000) {
  for (int i = 0; i < n && g_main_context_iteration(nullptr, FALSE); i++) {
  }
}

// Turns the loop until n chunks in all have been drawn: other sources (the
// tile cache's writer) may take a turn of the loop, so chunks are counted,
// not turns.
template <typename Drawn>
void iterate_until_drawn(const Drawn& drawn, size_t n) {
  for (int i = 0; i < 1000 && drawn.size() < n; i++) g_main_context_iteration(nullptr, FALSE);
}

std::vector<UpdateRect> rects(GSList* list) {
  std::vector<UpdateRect> out;
  for (GSList* l = list; l; l = l->next) out.push_back(*static_cast<UpdateRect*>(l->data));
  return out;
}
}  // namespace

bool operator==(const UpdateRect& a, const UpdateRect& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}
void PrintTo(const UpdateRect& r, std::ostream* os) {
  *os << "(" << r.x1 << "," << r.y1 << ")-(" << r.x2 << "," << r.y2 << ")";
}

// ---- Records ----

// First in the program: IDs count from 1 and are never reused.
TEST_F(DisplayTest, IdsCountFromOneAndAreNeverReused) {
  KespImage* im = patterned_image(8, 8);
  QDisplay* a = display(im, 0x101, 8, 8);
  QDisplay* b = display(im, 0x101, 8, 8);
  EXPECT_EQ(a->ID, 1);
  EXPECT_EQ(b->ID, 2);
  EXPECT_EQ(b->instance, a->instance + 1);  // %i tells the views apart
  EXPECT_EQ(im->ref_count, 2);
  qdisplay_remove_and_delete(a);
  QDisplay* c = display(im, 0x101, 8, 8);
  EXPECT_EQ(c->ID, 3);
  EXPECT_EQ(qdisplay_get_by_ID(1), nullptr);
  EXPECT_EQ(qdisplay_get_by_ID(3), c);
  // The model finds them through its port.
  replace_model_port(&ModelPorts::display, qdisplays_model_port());
  qdisplays_follow_images();
  EXPECT_EQ(model_ports().display.get_by_ID(2), b);
  EXPECT_EQ(kesp_display_ID(c), 3);
  EXPECT_EQ(kesp_display_image(c), im);
  reset_model_port(&ModelPorts::display);
}

// A handle gives its display while it is open, and never the display that
// took the closed one's place (its record may lie at the same address).
TEST_F(DisplayTest, AHandleGivesItsDisplayOnlyWhileItIsOpen) {
  QDisplay* a = display(patterned_image(8, 8), 0x101, 8, 8);
  const DisplayHandle handle(a);
  EXPECT_EQ(handle.get(), a);
  EXPECT_TRUE(handle.is(a));
  EXPECT_EQ(DisplayHandle::find(a).get(), a);
  qdisplay_remove_and_delete(a);
  EXPECT_EQ(handle.get(), nullptr);
  QDisplay* b = display(patterned_image(8, 8), 0x101, 8, 8);
  EXPECT_EQ(handle.get(), nullptr);
  EXPECT_FALSE(handle.is(b));
  EXPECT_EQ(DisplayHandle(b).get(), b);
  // None, and a pointer to no display.
  int stranger = 0;
  for (const DisplayHandle& none :
       {DisplayHandle(), DisplayHandle(nullptr), DisplayHandle::find(nullptr),
        DisplayHandle::find(reinterpret_cast<QDisplay*>(&stranger))}) {
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_FALSE(none.is(b));
  }
}

TEST_F(DisplayTest, CheckValidFallsBackToAnotherViewAndDirtyLooksAtEveryImage) {
  KespImage* one = patterned_image(8, 8);
  KespImage* two = patterned_image(8, 8);
  QDisplay* a = display(one, 0x101, 8, 8);
  QDisplay* b = display(one, 0x101, 8, 8);
  display(two, 0x101, 8, 8);
  qdisplay_remove_and_delete(a);
  EXPECT_EQ(qdisplay_check_valid(a, one), b);
  EXPECT_EQ(qdisplay_check_valid(b, two), b);
  one->dirty = 0;
  two->dirty = 0;
  EXPECT_FALSE(qdisplays_dirty());
  two->dirty = 1;
  EXPECT_TRUE(qdisplays_dirty());
}

TEST_F(DisplayTest, TitlesExpandTheFormat) {
  KespImage* im = patterned_image(8, 8);
  kesp_image_set_filename(im, "/home/user/pictures/cat.tvd");
  QDisplay* d = display(im, 0x102, 8, 8);
  KespImage* empty = qimage_new(4, 4, GRAY);
  QDisplay* e = display(empty, 0x101, 4, 4);
  std::string id = std::to_string(pdb_image_to_id(im));
  struct Case {
    QDisplay* display;
    int scale;
    const char* format;
    std::string title;
    int warnings;
  } cases[] = {
      {d, 0x102, "%z%%", "50%", 0},
      {d, 0x301, "%z%%", "300%", 0},
      {d, 0x301, "%d:%s", "3:1", 0},
      {d, 0x102, "%f-%p.%i (%t)", "cat.tvd-" + id + "." + std::to_string(d->instance) + " (RGB)", 0},
      {d, 0x102, "%F", "/home/user/pictures/cat.tvd", 0},
      {e, 0x101, "%t", "grayscale-empty", 0},
      {d, 0x102, "before %", "before ", 1},
      {d, 0x102, "a%qb", "ab", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    log_.clear();
    c.display->scale = c.scale;
    g_free(image_title_format);
    image_title_format = g_strdup(c.format);
    char buf[256];
    qdisplay_format_title(c.display, buf, sizeof buf);
    EXPECT_EQ(buf, c.title);
    EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), c.warnings);
  }
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "unknown format sequence '%q'"));

  // A long name is cut at the buffer's end; nothing past it is written.
  std::string name = "/tmp/" + std::string(300, 'n') + ".tvd";
  kesp_image_set_filename(im, name.c_str());
  g_free(image_title_format);
  image_title_format = g_strdup("%f and %F%z%%");
  char buf[300];
  memset(buf, 'X', sizeof buf);
  qdisplay_format_title(d, buf, 256);
  EXPECT_EQ(strlen(buf), 255u);
  EXPECT_EQ(std::string(buf, 255), std::string(300, 'n').substr(0, 255));
  EXPECT_EQ(buf[256], 'X');
  // No room is a caller's error: nothing is written.
  qdisplay_format_title(d, buf, 0);
  EXPECT_EQ(buf[0], 'n');
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL,
                            "(qdisplay_format_title): assertion `buf != nullptr && size > 0' failed."));
}

// Deleting the active display: the context lets go while the image still
// exists, and the pending background rendering goes with the display.
TEST_F(DisplayTest, DeletingTheActiveDisplayEmptiesTheContextAndLeavesNoIdleCall) {
  KespImage* im = patterned_image(600, 300);
  QDisplay* d = display(im, 0x101, 600, 300);
  context_display = d;
  qdisplay_add_update_area(d, 0, 0, 600, 300);
  qdisplay_flush(d);
  ASSERT_TRUE(d->idle.active);
  iterate_until_drawn(drawn, 1);
  size_t count = drawn.size();
  EXPECT_EQ(count, 1u);
  qdisplay_remove_and_delete(d);  // the image goes with its only display
  EXPECT_EQ(context_display, nullptr);
  EXPECT_EQ(shell_calls.back(), "context lets go; image alive yes");
  iterate();
  EXPECT_EQ(drawn.size(), count);
  EXPECT_EQ(qdisplay_list(), nullptr);
}

// ---- Transforms ----

TEST_F(DisplayTest, TransformsFollowZoomOffsetsMarginsResolutionAndRounding) {
  KespImage* im = patterned_image(200, 200);
  KespLayer* layer = layer_new(im, 20, 20, RGBA_GIMAGE, "moved", 255, 0);
  KESP_DRAWABLE(layer)->offset_x = 30;
  KESP_DRAWABLE(layer)->offset_y = 40;
  kesp_image_add_layer(im, layer, -1);  // the active drawable now
  QDisplay* d = display(im, 0x101, 200, 200);
  struct Case {
    const char* what;
    int scale, offset_x, disp_xoffset;
    double image_res, monitor_res;
    int dot_for_dot;
    bool forward;
    int x;
    gboolean round, use_offsets;
    int expected;
  } cases[] = {
      {"1:1 forward", 0x101, 0, 0, 72, 72, TRUE, true, 10, FALSE, FALSE, 10},
      {"1:1 back", 0x101, 0, 0, 72, 72, TRUE, false, 10, FALSE, FALSE, 10},
      {"2:1 back", 0x201, 0, 0, 72, 72, TRUE, false, 5, FALSE, FALSE, 2},
      {"2:1 back rounded", 0x201, 0, 0, 72, 72, TRUE, false, 5, TRUE, FALSE, 3},
      {"1:2 back of -1", 0x102, 0, 0, 72, 72, TRUE, false, -1, FALSE, FALSE, -2},
      {"1:2 back of -1 rounded", 0x102, 0, 0, 72, 72, TRUE, false, -1, TRUE, FALSE, -1},
      {"144 dpi on 72, corrected", 0x101, 0, 0, 144, 72, FALSE, true, 100, FALSE, FALSE, 50},
      {"144 dpi on 72, dot for dot", 0x101, 0, 0, 144, 72, TRUE, true, 100, FALSE, FALSE, 100},
      {"layer offsets", 0x101, 0, 0, 72, 72, TRUE, true, 0, FALSE, TRUE, 30},
      {"layer offsets back", 0x101, 0, 0, 72, 72, TRUE, false, 30, FALSE, TRUE, 0},
      {"margin", 0x101, 0, 20, 72, 72, TRUE, false, 20, FALSE, FALSE, 0},
      {"scrolled 2:1", 0x201, 15, 0, 72, 72, TRUE, true, 10, FALSE, FALSE, 5},
      {"scrolled 2:1 with margin", 0x201, 15, 7, 72, 72, TRUE, false, 12, FALSE, FALSE, 10},
      {"3:1 truncates", 0x301, 0, 0, 72, 72, TRUE, false, 8, FALSE, FALSE, 2},
      {"3:1 rounds", 0x301, 0, 0, 72, 72, TRUE, false, 8, TRUE, FALSE, 3},
      {"1:3 forward truncates", 0x103, 0, 0, 72, 72, TRUE, true, 8, FALSE, FALSE, 2},
      {"-0.8 rounds to 0", 0x501, 4, 0, 72, 72, TRUE, false, 0, TRUE, FALSE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d->scale = c.scale;
    d->offset_x = c.offset_x;
    d->disp_xoffset = c.disp_xoffset;
    d->offset_y = d->disp_yoffset = 0;
    d->dot_for_dot = c.dot_for_dot;
    im->xresolution = im->yresolution = c.image_res;
    monitor_xres = monitor_yres = c.monitor_res;
    int nx, ny;
    if (c.forward)
      qdisplay_transform_coords(d, c.x, c.x, &nx, &ny, c.use_offsets);
    else
      qdisplay_untransform_coords(d, c.x, c.x, &nx, &ny, c.round, c.use_offsets);
    EXPECT_EQ(nx, c.expected);
  }
  // (-0.8 + 0.5 truncates to 0, -1.5 + 0.5 to -1.)
  d->scale = 0x501;
  d->offset_x = 0;
  d->disp_xoffset = 4;
  int nx, ny;
  qdisplay_untransform_coords(d, 0, 0, &nx, &ny, TRUE, FALSE);  // -0.8
  EXPECT_EQ(nx, 0);
  d->scale = 0x201;
  d->disp_xoffset = 3;
  qdisplay_untransform_coords(d, 0, 0, &nx, &ny, TRUE, FALSE);  // -1.5
  EXPECT_EQ(nx, -1);
  // The layer's origin lands where the image point (30, 40) does.
  d->scale = 0x101;
  d->disp_xoffset = 0;
  int ax, ay, bx, by;
  qdisplay_transform_coords(d, 0, 0, &ax, &ay, TRUE);
  qdisplay_transform_coords(d, 30, 40, &bx, &by, FALSE);
  EXPECT_EQ(ax, bx);
  EXPECT_EQ(ay, by);
  double fx, fy;
  qdisplay_transform_coords_f(d, 0.5, 0.5, &fx, &fy, TRUE);
  EXPECT_DOUBLE_EQ(fx, 30.5);
  EXPECT_DOUBLE_EQ(fy, 40.5);
}

TEST_F(DisplayTest, TransformsRoundTripAtNToOne) {
  KespImage* im = patterned_image(64, 64);
  QDisplay* d = display(im, 0x101, 64, 64);
  for (int n = 1; n <= 16; n++) {
    d->scale = (n << 8) | 1;
    d->offset_x = 3 * n;
    d->offset_y = n;
    d->disp_xoffset = 11;
    d->disp_yoffset = 5;
    for (int x = -5; x < 70; x++) {
      int sx, sy, bx, by, fx, fy;
      qdisplay_transform_coords(d, x, x, &sx, &sy, FALSE);
      qdisplay_untransform_coords(d, sx, sy, &bx, &by, FALSE, FALSE);
      ASSERT_EQ(bx, x) << n << ":1";
      ASSERT_EQ(by, x) << n << ":1";
      if (x >= 0) {  // truncation toward zero joins the pixels either side of 0
        qdisplay_untransform_coords(d, sx + n - 1, sy + n - 1, &fx, &fy, FALSE, FALSE);
        ASSERT_EQ(fx, x) << "the last screen pixel of " << x << " at " << n << ":1";
      }
      double dx, dy, ex, ey;
      qdisplay_transform_coords_f(d, x + 0.25, x, &dx, &dy, FALSE);
      qdisplay_untransform_coords_f(d, dx, dy, &ex, &ey, FALSE);
      ASSERT_NEAR(ex, x + 0.25, 1e-9);
    }
  }
}

TEST_F(DisplayTest, UnusableResolutionsCountAsSeventyTwoAndHugeSizesSaturate) {
  KespImage* im = patterned_image(64, 64);
  QDisplay* d = display(im, 0x101, 64, 64);
  d->dot_for_dot = FALSE;
  monitor_xres = monitor_yres = 72;
  im->xresolution = 0;
  im->yresolution = NAN;
  EXPECT_DOUBLE_EQ(qdisplay_scale_x(d), 1.0);
  EXPECT_DOUBLE_EQ(qdisplay_scale_y(d), 1.0);
  im->xresolution = 1.0 / 65536;  // 72 × 65536 : 1
  EXPECT_EQ(qdisplay_scaled_width(d), 64 * 72 * 65536);
  d->scale = 0x1001;
  EXPECT_EQ(qdisplay_scaled_width(d), G_MAXINT);
}

// ---- Renderer ----

// Every check type, size and zoom: each block equals the oracle, the blocks
// are taken where the canvas cuts them, so checks continue across edges.
TEST_F(DisplayTest, RendererEqualsTheOracleForEveryCheckTypeSizeAndZoom) {
  const int W = 150, H = 100;
  KespImage* rgb = patterned_image(W, H);
  KespImage* gray = patterned_image(W, H, GRAY);
  const Bytes rgb_proj = projection_pixels(rgb);
  const Bytes gray_proj = projection_pixels(gray);
  ASSERT_EQ(kesp_image_projection_type(rgb), 1);
  ASSERT_EQ(kesp_image_projection_type(gray), 3);
  QDisplay* drgb = display(rgb, 0x101, 400, 400);
  QDisplay* dgray = display(gray, 0x101, 400, 400);
  const int zooms[] = {0x101, 0x201, 0x301, 0x501, 0x1001, 0x102, 0x103, 0x107, 0x110, 0x307, 0x703};
  // Blocks by their top-left and size, some starting inside a check.
  struct Block {
    int x, y, w, h;
  } blocks[] = {{0, 0, 256, 256}, {27, 5, 40, 33}, {30, 13, 256, 7}, {13, 0, 1, 64}, {3, 3, 97, 1}};
  for (int type = 0; type < 6; type++)
    for (int size = 0; size < 3; size++) {
      render_setup(type, size);
      for (int zoom : zooms)
        for (QDisplay* d : {drgb, dgray}) {
          d->scale = zoom;
          const Bytes& proj = d == drgb ? rgb_proj : gray_proj;
          int sw = qdisplay_scaled_width(d), sh = qdisplay_scaled_height(d);
          for (const Block& b : blocks) {
            int w = MIN(b.w, sw - b.x), h = MIN(b.h, sh - b.y);
            if (w <= 0 || h <= 0) continue;
            render_display_area(d, b.x, b.y, w, h);
            ASSERT_EQ(staged_block(w, h), oracle_block(d, proj, b.x, b.y, w, h, type, size + 2))
                << "type " << type << " size " << size << " zoom " << (zoom >> 8) << ":"
                << (zoom & 0xff) << (d == drgb ? " RGBA" : " GRAYA") << " block at " << b.x
                << "," << b.y;
          }
        }
    }
}

TEST_F(DisplayTest, RendererBlendsByTheTables) {
  KespImage* im = qimage_new(16, 16, RGB);
  KespLayer* layer = layer_new(im, 16, 16, RGBA_GIMAGE, "l", 255, 0);
  kesp_drawable_fill(KESP_DRAWABLE(layer), 255, 255, 255, 128);
  kesp_image_add_layer(im, layer, -1);
  QDisplay* d = display(im, 0x101, 16, 16);
  render_setup(1, 1);
  render_display_area(d, 0, 0, 16, 16);
  // Phase 0 is the light check (153): (255 × 128 + 153 × 127) / 255 = 204.
  EXPECT_EQ(rgb_buffer_data()[0], 204);
  // Next check along the row: (255 × 128 + 102 × 127) / 255 = 178.
  EXPECT_EQ(rgb_buffer_data()[8 * 3], 178);
  // Preview rows: 64 + 4 pixels, runs of four starting light.
  ASSERT_NE(render_check_buf, nullptr);
  EXPECT_EQ(render_check_buf[0], 153);
  EXPECT_EQ(render_check_buf[4 * 3], 102);
  EXPECT_EQ(render_empty_buf[67 * 3 + 2], 0);
  preview_size = 0;
  render_setup(1, 1);
  EXPECT_EQ(render_check_buf, nullptr);
  render_setup(9, -1);  // out of range: reported, the nearest used
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "invalid check_type argument to render_setup: 9"));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "invalid check_size argument to render_setup: -1"));
  EXPECT_EQ(render_check_shift, 2);
  EXPECT_EQ(render_blend_dark_check[0], 0);
}

// Blocks past the image's edge (offsets nothing bounded, odd tile widths,
// 1:16): the source is held at the last column and row, nothing is read
// outside the tiles (AddressSanitizer watches).
TEST_F(DisplayTest, EdgeBlocksStayInsideTheProjection) {
  const int W = 150, H = 70;  // edge tiles 22 and 6 pixels
  KespImage* im = patterned_image(W, H);
  const Bytes proj = projection_pixels(im);
  QDisplay* d = display(im, 0x101, 256, 256);
  for (int zoom : {0x101, 0x110, 0x307, 0x1001}) {
    d->scale = zoom;
    int sw = qdisplay_scaled_width(d), sh = qdisplay_scaled_height(d);
    for (int off : {0, sw - 3, sw + 50}) {
      d->offset_x = off;
      d->offset_y = off / 2;
      render_display_area(d, 0, 0, 256, 256);
      ASSERT_EQ(staged_block(256, 256), oracle_block(d, proj, 0, 0, 256, 256, 1, 3))
          << "zoom " << zoom << " offset " << off << " of " << sw << "×" << sh;
    }
  }
  // The first event holds a copied offset within the scaled image.
  QDisplay* view = qdisplay_new_without_window(im, 0x101);
  view->offset_x = 5000;
  view->offset_y = -3;
  qdisplay_complete(view, nullptr, 100, 50);
  EXPECT_EQ(view->offset_x, W - 100);
  EXPECT_EQ(view->offset_y, 0);
}

// An RGBA image whose pixel (x, y) channel c is value(x, y, c).
template <typename Value>
KespImage* image_of(int w, int h, Value value) {
  KespImage* im = qimage_new(w, h, RGB);
  KespLayer* layer = layer_new(im, w, h, RGBA_GIMAGE, "values", 255, 0);
  Bytes row(size_t(w) * 4);
  PixelRegion pr;
  pixel_region_init(&pr, KESP_DRAWABLE(layer)->tiles, 0, 0, w, h, true);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 4; c++) row[size_t(x) * 4 + c] = value(x, y, c);
    pixel_region_set_row(&pr, 0, y, w, row.data());
  }
  kesp_image_add_layer(im, layer, -1);
  return im;
}

// Keeps the renderer's vector form switched as asked for one scope.
struct VectorForm {
  explicit VectorForm(bool on) { render_use_vector(on); }
  ~VectorForm() { render_use_vector(true); }
};

// Keeps the renderer's half-size copy at 1:2 switched as asked for one scope.
struct HalfCopy {
  explicit HalfCopy(bool on) { render_use_half_copy(on); }
  ~HalfCopy() { render_use_half_copy(true); }
};

// The vector blend computes the tables' division itself: every (alpha,
// value) pair over both checks of every check type, in both forms, equals
// the tables' formula. Blocks of widths that are no multiple of eight end
// in the scalar tail.
TEST_F(DisplayTest, BothFormsBlendEveryAlphaAndValueLikeTheTables) {
  // Row y holds alpha y; the three channels walk the values three ways.
  KespImage* im = image_of(256, 256, [](int x, int y, int c) {
    return guchar(c == 0 ? x : c == 1 ? 255 - x : c == 2 ? x ^ 0xa5 : y);
  });
  const Bytes proj = projection_pixels(im);
  QDisplay* d = display(im, 0x101, 256, 256);
  struct Block {
    int offset, w;  // offset 16 moves every pixel onto the other check
  } blocks[] = {{0, 256}, {16, 256}, {5, 251}, {3, 13}};
  for (bool vector : {false, true}) {
    VectorForm form(vector);
    for (int type = 0; type < 6; type++) {
      render_setup(type, 2);
      for (const Block& b : blocks) {
        d->offset_x = b.offset;
        render_display_area(d, 0, 0, b.w, 256);
        ASSERT_EQ(staged_block(b.w, 256), oracle_block(d, proj, 0, 0, b.w, 256, type, 4))
            << (vector ? "vector" : "tables") << " type " << type << " offset " << b.offset;
      }
    }
  }
}

// Random pixels at the zooms with a fast fetch (1:1 copies tile rows, 1:2
// takes even pixels eight at a time, zooming in permutes eight neighbours)
// and one without (1:3): the vector and the table form give the same bytes
// as the oracle, for blocks anywhere, past the right and bottom edges
// included. The edge tiles are 45 × 3 pixels,
// so at 1:2 (even columns and rows only) eight even pixels can end on a
// tile's last pixel of its last row, where reading 16 would overrun it.
TEST_F(DisplayTest, FastFetchAndBlendEqualTheGeneralFormOverRandomPixels) {
  const int W = 301, H = 131;
  guint32 seed = 12345;
  KespImage* im = image_of(W, H, [&](int, int, int) {
    return guchar((seed = seed * 1664525u + 1013904223u) >> 24);
  });
  const Bytes proj = projection_pixels(im);
  QDisplay* d = display(im, 0x101, 256, 256);
  struct Case {
    int zoom, offset_x, offset_y, w, h;
  };
  // At 1:2 from scaled column 143 (source 286), eight even pixels end on
  // the right edge tile's last pixel; row 130 is the last of the bottom one.
  std::vector<Case> cases = {{0x102, 143, 60, 8, 6}, {0x102, 135, 60, 16, 6}};
  GRand* rand = g_rand_new_with_seed(7);
  for (int zoom : {0x101, 0x102, 0x201, 0x103, 0x307}) {
    d->scale = zoom;
    const int sw = qdisplay_scaled_width(d), sh = qdisplay_scaled_height(d);
    for (int k = 0; k < 40; k++)
      cases.push_back({zoom, g_rand_int_range(rand, 0, sw + 40), g_rand_int_range(rand, 0, sh + 10),
                       g_rand_int_range(rand, 1, 257), g_rand_int_range(rand, 1, 65)});
  }
  for (const Case& c : cases) {
    d->scale = c.zoom;
    d->offset_x = c.offset_x;
    d->offset_y = c.offset_y;
    // Vector or table form, each with the half-size copy (at 1:2) or not.
    Bytes forms[4];
    for (int f = 0; f < 4; f++) {
      VectorForm form(f & 1);
      HalfCopy half(f & 2);
      render_display_area(d, 0, 0, c.w, c.h);
      forms[f] = staged_block(c.w, c.h);
    }
    for (int f = 1; f < 4; f++)
      ASSERT_EQ(forms[f], forms[0])
          << "form " << f << " zoom " << (c.zoom >> 8) << ":" << (c.zoom & 0xff) << " offset "
          << c.offset_x << "," << c.offset_y << " " << c.w << "×" << c.h;
    ASSERT_EQ(forms[0],
              oracle_block(d, proj, 0, 0, c.w, c.h, transparency_type, transparency_size + 2));
  }
  g_rand_free(rand);
}

// At 1:2 the renderer reads the projection's half-size copy once it is
// current, the tiles before: after the layer changes and the displays'
// refresh rebuilds part of the projection, every later redraw shows the new
// projection, there and nowhere else.
TEST_F(DisplayTest, TheHalfCopyShowsWhatTheProjectionHoldsAfterAnEdit) {
  const int W = 301, H = 131;
  KespImage* im = image_of(W, H, [](int x, int y, int c) { return guchar(c == 3 ? 200 : x * 3 + y * 5 + c); });
  QDisplay* d = display(im, 0x102, 256, 256);
  const int sw = qdisplay_scaled_width(d), sh = qdisplay_scaled_height(d);
  for (int i = 0; i < 3; i++) {
    render_display_area(d, 0, 0, sw, sh);
    ASSERT_EQ(staged_block(sw, sh), oracle_block(d, projection_pixels(im), 0, 0, sw, sh, 1, 3));
  }
  // A stretch across two tiles, from an odd column and row.
  KespDrawable* layer = KESP_DRAWABLE(im->layers->data);
  PixelRegion pr;
  pixel_region_init(&pr, layer->tiles, 51, 33, 90, 40, true);
  const guchar red[4] = {255, 0, 0, 255};
  color_region(&pr, red);
  kesp_image_invalidate(im, 51, 33, 90, 40, 0, 0, W, H);
  const Bytes want = oracle_block(d, projection_pixels(im), 0, 0, sw, sh, 1, 3);
  Bytes after;
  for (int i = 0; i < 3; i++) {
    render_display_area(d, 0, 0, sw, sh);
    after = staged_block(sw, sh);
    EXPECT_EQ(after, want) << "redraw " << i;
  }
  // The general form agrees.
  HalfCopy off(false);
  render_display_area(d, 0, 0, sw, sh);
  EXPECT_EQ(staged_block(sw, sh), after);
}

// ---- Update areas ----

TEST_F(DisplayTest, AreasMergeWhenTheBoundingBoxWastesLittle) {
  using R = UpdateRect;
  struct Case {
    const char* what;
    std::vector<R> added;
    std::vector<R> result;
  } cases[] = {
      {"neighbours", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}},
      {"far apart", {{0, 0, 10, 10}, {100, 100, 110, 110}}, {{0, 0, 10, 10}, {100, 100, 110, 110}}},
      {"kept ones reverse before the new",
       {{0, 0, 10, 10}, {100, 100, 110, 110}, {200, 0, 210, 10}},
       {{100, 100, 110, 110}, {0, 0, 10, 10}, {200, 0, 210, 10}}},
      {"grown rectangle meets a later one",
       {{0, 0, 10, 10}, {40, 0, 50, 10}, {10, 0, 40, 10}},
       {{0, 0, 50, 10}}},
      {"diagonal neighbours waste too much", {{0, 0, 10, 10}, {10, 10, 20, 20}},
       {{0, 0, 10, 10}, {10, 10, 20, 20}}},
      {"inside", {{0, 0, 50, 50}, {10, 10, 20, 20}}, {{0, 0, 50, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GSList* list = nullptr;
    for (const R& r : c.added) list = qdisplay_area_list_add(list, r);
    EXPECT_EQ(rects(list), c.result);
    qdisplay_area_list_free(list);
  }
}

TEST_F(DisplayTest, AreasAreClampedAndEmptyOnesAreSkipped) {
  KespImage* im = patterned_image(100, 80);
  QDisplay* d = display(im, 0x101, 100, 80);
  qdisplay_add_update_area(d, -10, 70, 30, 30);
  EXPECT_EQ(rects(d->update_areas), (std::vector<UpdateRect>{{0, 70, 20, 80}}));
  qdisplay_add_update_area(d, 500, 500, 10, 10);  // wholly outside: empty
  EXPECT_EQ(rects(d->update_areas).back(), (UpdateRect{100, 80, 100, 80}));
  qdisplay_flush_now(d);
  EXPECT_EQ(drawn, (std::vector<Put>{{d, 0, 70, 20, 10}}));
  qdisplay_expose_clamped(d, 200, 0, 5, 5);
  EXPECT_EQ(d->display_areas, nullptr);
  qdisplay_expose_area(d, 200, 0, 5, 5);
  EXPECT_EQ(rects(d->display_areas), (std::vector<UpdateRect>{{100, 0, 100, 5}}));
}

// 600 × 300 in 256 × 128 chunks, left to right and top to bottom, one chunk
// per idle call; then the whole canvas equals the oracle.
TEST_F(DisplayTest, IdleRenderingTakesChunksInOrder) {
  KespImage* im = patterned_image(600, 300);
  QDisplay* d = display(im, 0x101, 600, 300);
  qdisplays_update_area(im, 0, 0, 600, 300);
  qdisplays_flush();
  EXPECT_TRUE(drawn.empty());  // nothing before the program is idle
  std::vector<Put> order;
  for (int i = 0; i < 20 && d->idle.active; i++) {
    size_t before = drawn.size();
    g_main_context_iteration(nullptr, FALSE);
    ASSERT_LE(drawn.size(), before + 1);
  }
  const std::vector<Put> expected = {
      {d, 0, 0, 256, 128},   {d, 256, 0, 256, 128},   {d, 512, 0, 88, 128},
      {d, 0, 128, 256, 128}, {d, 256, 128, 256, 128}, {d, 512, 128, 88, 128},
      {d, 0, 256, 256, 44},  {d, 256, 256, 256, 44},  {d, 512, 256, 88, 44}};
  EXPECT_EQ(drawn, expected);
  EXPECT_FALSE(d->idle.active);
  EXPECT_EQ(d->idle.idle_tag, 0u);
  const Bytes proj = projection_pixels(im);
  EXPECT_EQ(rasters[d].pixels, oracle_block(d, proj, 0, 0, 600, 300, transparency_type,
                                            transparency_size + 2));
}

TEST_F(DisplayTest, ANewFlushWhileRenderingRequeuesTheRestOfTheArea) {
  KespImage* im = patterned_image(600, 300);
  QDisplay* d = display(im, 0x101, 600, 300);
  qdisplay_add_update_area(d, 0, 0, 600, 300);
  qdisplay_flush(d);
  iterate_until_drawn(drawn, 4);  // the first row and the first chunk of the second
  ASSERT_EQ(drawn.size(), 4u);
  qdisplay_add_update_area(d, 0, 0, 10, 10);  // already drawn: merged with the rest
  qdisplay_flush(d);
  iterate();
  std::vector<Put> rest(drawn.begin() + 4, drawn.end());
  // The new area comes first; the rest, (0, 128)-(600, 300), follows and
  // starts its current row again from the left.
  ASSERT_GE(rest.size(), 2u);
  EXPECT_EQ(rest[0], (Put{d, 0, 0, 10, 10}));
  EXPECT_EQ(rest[1], (Put{d, 0, 128, 256, 128}));
  EXPECT_EQ(rest.size(), 1u + 6u);
  EXPECT_EQ(rest.back(), (Put{d, 512, 256, 88, 44}));
  EXPECT_FALSE(d->idle.active);
}

TEST_F(DisplayTest, FlushDrawsEveryDisplayOfTheImageAndWaitsForTheFirstEvent) {
  KespImage* im = patterned_image(40, 30);
  QDisplay* a = display(im, 0x101, 40, 30);
  QDisplay* b = display(im, 0x201, 80, 60);
  QDisplay* waiting = qdisplay_new_without_window(im, 0x101);  // no event yet
  rasters[waiting].resize(40, 30);
  qdisplays_update_area(im, 5, 5, 10, 10);
  qdisplays_flush_now();
  EXPECT_EQ(drawn, (std::vector<Put>{{a, 5, 5, 10, 10}, {b, 10, 10, 20, 20}}));
  EXPECT_NE(waiting->update_areas, nullptr);  // kept for later
  EXPECT_EQ(std::count(shell_calls.begin(), shell_calls.end(), "lc flush"), 1);
  EXPECT_EQ(std::count(shell_calls.begin(), shell_calls.end(), "tool 0"), 2);  // paused around
  EXPECT_EQ(std::count(shell_calls.begin(), shell_calls.end(), "tool 1"), 2);  // each redraw
  drawn.clear();
  qdisplay_complete(waiting, nullptr, 40, 30);
  qdisplays_flush_now();
  EXPECT_EQ(drawn, (std::vector<Put>{{waiting, 5, 5, 10, 10}}));

  // A flush from inside a flush is refused; the outer one goes on.
  on_lc_flush = [] { qdisplays_flush(); };
  qdisplays_flush();
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "qdisplays_flush() called recursively."));
  // Starting background rendering with nothing to render only warns.
  qdisplay_area_list_free(a->update_areas);
  a->update_areas = nullptr;
  qdisplays_finish_idle_render();
}

TEST_F(DisplayTest, UpdateFullRendersOnceAndRedrawsTheOtherViews) {
  KespImage* im = patterned_image(40, 30);
  QDisplay* a = display(im, 0x101, 40, 30);
  QDisplay* b = display(im, 0x101, 50, 40);
  qdisplays_update_full(im);
  EXPECT_EQ(rects(a->update_areas), (std::vector<UpdateRect>{{0, 0, 40, 30}}));
  EXPECT_EQ(b->update_areas, nullptr);
  EXPECT_EQ(rects(b->display_areas), (std::vector<UpdateRect>{{0, 0, 50, 40}}));
  qdisplays_flush();
  qdisplays_finish_idle_render();
  EXPECT_FALSE(a->idle.active);
  const Bytes proj = projection_pixels(im);
  EXPECT_EQ(rasters[a].pixels, oracle_block(a, proj, 0, 0, 40, 30, 1, 3));
}

// An image smaller than the canvas sits in the middle; the margins get the
// canvas background and the image equals the oracle, at 3:7 too.
TEST_F(DisplayTest, MarginsAroundASmallImageTakeTheBackground) {
  KespImage* im = patterned_image(70, 50);
  for (int zoom : {0x101, 0x307, 0x301}) {
    drawn.clear();
    QDisplay* d = display(im, zoom, 300, 200);
    int sw = qdisplay_scaled_width(d), sh = qdisplay_scaled_height(d);
    ASSERT_EQ(d->disp_xoffset, (300 - sw) / 2);
    ASSERT_EQ(d->disp_yoffset, (200 - sh) / 2);
    qdisplay_expose_full(d);
    qdisplay_flush(d);
    // One block: the oracle's columns depend on where blocks start.
    ASSERT_EQ(drawn.size(), 1u);
    const Bytes proj = projection_pixels(im);
    Bytes inner = oracle_block(d, proj, 0, 0, sw, sh, 1, 3);
    const Raster& r = rasters[d];
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 300; x++) {
        int ix = x - d->disp_xoffset, iy = y - d->disp_yoffset;
        const guchar* want = (ix >= 0 && ix < sw && iy >= 0 && iy < sh)
                                 ? &inner[(size_t(iy) * sw + ix) * 3]
                                 : kBackground;
        ASSERT_EQ(memcmp(r.at(x, y), want, 3), 0) << "zoom " << zoom << " at " << x << "," << y;
      }
    qdisplay_remove_and_delete(d);
    im = patterned_image(70, 50);
  }
}
