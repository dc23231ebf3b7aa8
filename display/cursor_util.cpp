/*
 * Draws the program's own cursors as small pixel grids, packs them into bitmaps on first request
 * and puts them, or the font shapes, on windows. The packed bitmaps and the GDK cursors made from
 * them stay in a static table, so later requests only look them up. Each display records a tool
 * cursor and an override, and both reach its canvas through change_win_cursor. The busy calls
 * install the watch as the override on the listed displays, and a pending flag keeps its idle
 * removal from being queued twice.
 */
#include "display/cursor_util.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "display/qdisplay.h"
#include "widgets/widgets_ports.h"

namespace {

// The pictures are drawn once into a grid: 1 black, 2 white, 0 none. Every
// empty pixel next to a black one turns white, so the shapes are outlined.
struct Picture {
  int w, h;
  std::vector<guchar> px;
  Picture(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_, 0) {}
  void black(int x, int y) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = 1;
  }
  void art(int x0, int y0, std::initializer_list<const char*> rows) {
    int y = y0;
    for (const char* r : rows) {
      for (int x = 0; r[x]; x++)
        if (r[x] == '#') black(x0 + x, y);
      y++;
    }
  }
  // Call it after the black pixels are drawn, since black added later gets no outline. Only black
  // neighbours count, diagonals included, so the white edge stays one pixel thick.
  void outline() {
    std::vector<guchar> out = px;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        if (px[size_t(y) * w + x]) continue;
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++) {
            int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < w && ny < h && px[size_t(ny) * w + nx] == 1)
              out[size_t(y) * w + x] = 2;
          }
      }
    px = out;
  }
};

// The tip sits at (1, 1), the hot spot of the arrow types, which leaves row and column 0 free for
// the white outline.
void arrow(Picture& p) {
  p.art(1, 1, {"#", "##", "###", "####", "#####", "######", "#######", "########", "#####",
               "## ##", "#   ##", "    ##", "     ##", "     ##"});
}

void dashed_rect(Picture& p, int x1, int y1, int x2, int y2, bool cut_corners) {
  // Dashes are two pixels on and two off, counted from the corner: from 1 to 9 this blackens x =
  // 1, 2, 5, 6 and 9.
  for (int x = x1; x <= x2; x++)
    if (((x - x1) & 3) < 2) {
      // The horizontal and the vertical pass both reach the corner pixels, so both must skip them
      // for the cut to show.
      if (!(cut_corners && (x == x1 || x == x2))) p.black(x, y1), p.black(x, y2);
    }
  for (int y = y1; y <= y2; y++)
    if (((y - y1) & 3) < 2) {
      if (!(cut_corners && (y == y1 || y == y2))) p.black(x1, y), p.black(x2, y);
    }
}

void plus(Picture& p, int x, int y) { p.art(x, y, {"  #  ", "  #  ", "#####", "  #  ", "  #  "}); }
void minus(Picture& p, int x, int y) { p.art(x, y, {"#####"}); }

void ring(Picture& p, double cx, double cy, double r) {
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      double d = hypot(x - cx, y - cy);
      // The band is 1.5 wide to leave no gaps in the circle: radius 11 takes the distances from 10
      // to 11.5.
      if (d >= r - 1.0 && d <= r + 0.5) p.black(x, y);
    }
}

Picture draw_own(int type) {
  switch (type) {
    case 158: {
      Picture p(13, 17);
      arrow(p);
      p.art(8, 11, {"####", "#  #", "#  #", "#  #", "#  #"});
      p.outline();
      return p;
    }
    case 159: {
      Picture p(50, 50);
      ring(p, 23, 25, 23);
      ring(p, 23, 25, 11);
      p.outline();
      return p;
    }
    case 160: {
      Picture p(22, 22);
      for (int i = 0; i <= 13; i++) {  // the glass from the tip up to the bulb
        // At i = 0 this blackens (2, 20), the hot spot of this type.
        p.black(2 + i, 20 - i);
        p.black(3 + i, 20 - i);
        if (i > 2) p.black(3 + i, 19 - i);
      }
      for (int y = 0; y < 22; y++)
        for (int x = 0; x < 22; x++)
          if (hypot(x - 17.5, y - 4.5) <= 3.0) p.black(x, y);
      p.outline();
      // Highlights on the bulb.
      p.px[size_t(3) * 22 + 17] = 2;
      p.px[size_t(4) * 22 + 16] = 2;
      return p;
    }
    case 163: {
      Picture p(14, 17);
      for (int y = 1; y <= 14; y++) {
        // The wedge narrows downwards: row 1 gives half = 7 and x from 0 to 13, the full width;
        // row 13 gives 1 and x = 6 and 7; row 14 gives 0, an empty range.
        int half = (15 - y) / 2;
        // Pixels with an odd (x + y) / 2 are black, which makes diagonal stripes two pixels wide:
        // in row 1, x = 1 and 2 are black, 3 and 4 are not.
        for (int x = 7 - half; x <= 6 + half; x++)
          if (((x + y) / 2) & 1) p.black(x, y);
      }
      p.outline();
      // The white stripes inside the wedge stay white though no black is near.
      for (int y = 1; y <= 14; y++) {
        int half = (15 - y) / 2;
        for (int x = 7 - half; x <= 6 + half; x++)
          if (!p.px[size_t(y) * 14 + x]) p.px[size_t(y) * 14 + x] = 2;
      }
      return p;
    }
    case 164: case 165: case 166: {
      Picture p(14, 17);
      dashed_rect(p, 1, 1, 9, 10, type == 165);
      if (type == 164) plus(p, 8, 10);
      if (type == 165) minus(p, 8, 13);
      p.outline();
      return p;
    }
    default: {  // the arrow and its signs
      Picture p(14, 17);
      arrow(p);
      // Type 155 matches no case here and stays the bare arrow.
      switch (type) {
        case 156: plus(p, 8, 10); break;
        case 157: minus(p, 8, 12); break;
        case 161: p.art(8, 10, {" ### ", "#####", "#####", "#####", " ### "}); break;
        case 162: p.art(8, 10, {"#####", "#   #", "#   #", "#   #", "#####"}); break;
        default: break;
      }
      p.outline();
      return p;
    }
  }
}

struct OwnCursor {
  BitmapCursor entry;
  std::vector<guchar> bits, mask;
};
// Static storage starts zeroed, so a null entry.bits marks a cursor not drawn yet. Once filled,
// the entry points into the two vectors beside it, which must then keep their storage.
OwnCursor own[KESP_LAST_CURSOR_ENTRY - KESP_FIRST_OWN_CURSOR];
// Indexed by type minus 155, in step with own: index 4 is type 159, with the centre of its rings.
// A new type needs its row here.
const int hot[][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {23, 25}, {2, 20},
                      {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1},   {1, 1}};

gboolean busy_pending = FALSE;

void critical(int line, const char* function, const char* condition) {
  g_critical("file %s: line %d (%s): assertion `%s' failed.", "cursorutil", line, function, condition);
}

void create_cursor(BitmapCursor* c) {
  GdkColor fg, bg;
  gdk_color_parse("#000000", &fg);
  gdk_color_parse("#FFFFFF", &bg);
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixmap* pixmap = gdk_bitmap_create_from_data(root, (const gchar*)c->bits, c->width, c->height);
  // A failure here or below leaves c->cursor null, so the next request for this type tries again.
  if (!pixmap) return critical(__LINE__, "create_cursor", "pixmap != NULL");
  GdkPixmap* pixmapmsk = gdk_bitmap_create_from_data(root, (const gchar*)c->mask, c->width, c->height);
  if (!pixmapmsk) {
    g_object_unref(pixmap);
    return critical(__LINE__, "create_cursor", "pixmapmsk != NULL");
  }
  c->cursor = gdk_cursor_new_from_pixmap(pixmap, pixmapmsk, &fg, &bg, c->x_hot, c->y_hot);
  // The finished cursor no longer needs its pixmaps, so both references are dropped whether or not
  // it could be made.
  g_object_unref(pixmap);
  g_object_unref(pixmapmsk);
  if (!c->cursor) critical(__LINE__, "create_cursor", "bmcursor->cursor != NULL");
}

GdkWindow* canvas_window(QDisplay* d) { return d->canvas ? d->canvas->window : nullptr; }

}  // namespace

BitmapCursor* kesp_bitmap_cursor(int type) {
  if (type < KESP_FIRST_OWN_CURSOR || type >= KESP_LAST_CURSOR_ENTRY) return nullptr;
  OwnCursor& o = own[type - KESP_FIRST_OWN_CURSOR];
  if (!o.entry.bits) {
    Picture p = draw_own(type);
    // Rows are padded to whole bytes: a width of 13 takes 2 bytes, 22 takes 3 and 50 takes 7.
    int stride = (p.w + 7) / 8;
    o.bits.assign(size_t(stride) * p.h, 0);
    o.mask.assign(size_t(stride) * p.h, 0);
    for (int y = 0; y < p.h; y++)
      for (int x = 0; x < p.w; x++) {
        guchar v = p.px[size_t(y) * p.w + x];
        // Pixel x = 10 lands in byte 1 of its row as bit 2. Black sets source and mask, white the
        // mask alone, and an empty pixel neither, which leaves it transparent.
        guchar bit = guchar(1 << (x & 7));
        if (v == 1) o.bits[size_t(y) * stride + x / 8] |= bit;
        if (v) o.mask[size_t(y) * stride + x / 8] |= bit;
      }
    const int* h = hot[type - KESP_FIRST_OWN_CURSOR];
    o.entry = {o.bits.data(), o.mask.data(), p.w, p.h, h[0], h[1], nullptr};
  }
  return &o.entry;
}

void change_win_cursor(GdkWindow* window, int type) {
  if (!window) return;
  if (type > 153) return kesp_change_win_cursor(window, type);
  if (type < 0) return;
  GdkCursor* cursor = gdk_cursor_new(GdkCursorType(type));
  gdk_window_set_cursor(window, cursor);
  // The window goes on showing the cursor after this reference is gone.
  gdk_cursor_unref(cursor);
}

void kesp_change_win_cursor(GdkWindow* window, int type) {
  if (type >= KESP_LAST_CURSOR_ENTRY)
    return critical(__LINE__, "kesp_change_win_cursor", "curtype < KESP_LAST_CURSOR_ENTRY");
  // 154 passes that check but names no cursor.
  BitmapCursor* c = kesp_bitmap_cursor(type);
  if (!c) return critical(__LINE__, "kesp_change_win_cursor", "curtype >= KESP_FIRST_OWN_CURSOR");
  // The cursor is made once per type and shared by the windows that use it, so it is not released
  // here.
  if (!c->cursor) create_cursor(c);
  if (window) gdk_window_set_cursor(window, c->cursor);
}

void unset_win_cursor(GdkWindow* window) {
  if (window) gdk_window_set_cursor(window, nullptr);
}

void qdisplay_install_tool_cursor(QDisplay* d, int type) {
  if (type == d->current_cursor) return;
  d->current_cursor = type;
  if (!d->using_override_cursor) change_win_cursor(canvas_window(d), type);
}

void qdisplay_install_override_cursor(QDisplay* d, int type) {
  // The flag must be tested too: override_cursor keeps its old value after a removal, and
  // comparing types alone would skip the next watch.
  if (d->using_override_cursor && d->override_cursor == type) return;
  d->override_cursor = type;
  d->using_override_cursor = TRUE;
  change_win_cursor(canvas_window(d), type);
}

void qdisplay_remove_override_cursor(QDisplay* d) {
  if (!d->using_override_cursor) return;
  d->using_override_cursor = FALSE;
  change_win_cursor(canvas_window(d), d->current_cursor);
}

void kesp_add_busy_cursors() {
  for (GSList* l = qdisplay_list(); l; l = l->next)
    qdisplay_install_override_cursor(static_cast<QDisplay*>(l->data), kCursorWatch);
  widgets_ports().dialogs.busy_cursor(TRUE);
  // Cursor requests wait in an output buffer; without the flush the watch might not appear until
  // the long operation had ended.
  gdk_flush();
}

gboolean kesp_remove_busy_cursors(gpointer) {
  for (GSList* l = qdisplay_list(); l; l = l->next)
    qdisplay_remove_override_cursor(static_cast<QDisplay*>(l->data));
  widgets_ports().dialogs.busy_cursor(FALSE);
  busy_pending = FALSE;
  return FALSE;
}

void kesp_add_busy_cursors_until_idle() {
  if (busy_pending) return;
  kesp_add_busy_cursors();
  // GLib runs lower priorities first, so -100 comes before default sources (0) as well as default
  // idle ones (200).
  g_idle_add_full(-100, kesp_remove_busy_cursors, nullptr, nullptr);
  busy_pending = TRUE;
}
