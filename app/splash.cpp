/*
 * Builds the start-up window, draws its title texts or splash picture, and shows progress messages
 * while the program starts. Creation reads only the picture's header, because the drawing area
 * must be sized before the pixels are needed; splash_load then reads the pixels into a pixmap, and
 * startup_show_splash switches the drawing over to it. The expose handler picks texts or picture
 * from startup_show_mode. All functions share one set of widget pointers, which are null while no
 * window exists. Status texts arrive through a sink that is registered last in creation and
 * removed first in destruction.
 */
#include "app/splash.h"

#include <string.h>

#include "base/file_read.h"
#include "base/flags.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/startup_status.h"

int startup_show_mode = 0;
int startup_label_max_chars = 0;

namespace {

GtkWidget* win = nullptr;
GtkWidget* area = nullptr;
GtkWidget* label1 = nullptr;
GtkWidget* label2 = nullptr;
GtkWidget* progress = nullptr;
// Null until splash_load succeeds, so it also serves as the mark that the picture is loaded.
GdkPixmap* splash = nullptr;
int splash_width = 0, splash_height = 0;
int area_width = 0, area_height = 0;
char* last_second = nullptr;  // the second text as given, before shortening

const char kCredit[] = "the KESP developers";
const int kMaxSplashSide = 4096;

char* splash_path() { return g_strdup_printf("%s/kesp1_1_splash.ppm", kesp_data_directory()); }

// The picture is read as a regular file of at most a 4096 x 4096 PPM.
FILE* splash_open() {
  // Room for the largest pixel block, 4096 * 4096 * 3 = 50331648 bytes, plus 4096 bytes for the
  // header lines.
  constexpr size_t kBound = size_t(kMaxSplashSide) * kMaxSplashSide * 3 + 4096;
  int error = 0;
  // The temporary GCharPtr lives until the end of the full expression, so the path stays valid
  // during the call and is freed after it.
  return kesp_file_fopen_regular(GCharPtr(splash_path()).get(), kBound, KESP_READ_REGULAR, &error);
}

// A null text or a fraction outside 0..1 leaves that part of the window as it is.
void status_sink(const char* first, const char* second, double fraction) {
  if (no_interface || no_splash || !win) return;
  if (first && strcmp(first, gtk_label_get_text(GTK_LABEL(label1))) != 0)
    gtk_label_set_text(GTK_LABEL(label1), first);
  // Compared with the saved full text, not with the label: the label may hold a shortened form,
  // which would differ from the same message every time.
  if (second && (!last_second || strcmp(second, last_second) != 0)) {
    g_free(last_second);
    last_second = g_strdup(second);
    gtk_label_set_text(GTK_LABEL(label2), startup_shorten_label(second, startup_label_max_chars));
  }
  if (fraction >= 0.0 && fraction <= 1.0 &&
      fraction != gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(progress)))
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress), fraction);
  while (gtk_events_pending()) gtk_main_iteration();
  // Pending events were handled just above because the caller may be busy for a while; the flush
  // gets the drawing to the X server before control returns.
  gdk_flush();
}

// TRUE stops GTK's default handling, which would destroy the window and leave the pointers above
// dangling.
gboolean ignore_delete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

// The height is a share of the area and gives the text's baseline: 0.25 of 110 is y = 27. A font
// that failed to load draws nothing.
void draw_centred(GtkWidget* w, GdkFont* font, const char* text, double at) {
  if (!font) return;
  int width = gdk_string_width(font, text);
  gdk_draw_string(w->window, font, w->style->fg_gc[GTK_STATE_NORMAL], (area_width - width) / 2,
                  int(at * area_height), text);
}

}  // namespace

const char* startup_shorten_label(const char* text, int max_chars) {
  // Counts UTF-8 characters, not bytes. With max_chars 5, "/usr/lib/x" (10) becomes "usr/lib/x"
  // (9), then "lib/x" (5) and stops. A last component that is too long is returned as it is.
  while (int(g_utf8_strlen(text, -1)) > max_chars) {
    const char* slash = strchr(text, '/');
    if (!slash) break;
    text = slash + 1;
  }
  return text;
}

gboolean splash_read_header(FILE* fp, int* width, int* height, gboolean need_maxval) {
  char line[1024];
  if (!fgets(line, sizeof line, fp) || strcmp(line, "P6\n") != 0) return FALSE;
  // Skipped unread, so a file without a comment line loses its size line here and fails at the
  // next check.
  if (!fgets(line, sizeof line, fp)) return FALSE;  // the comment line
  if (!fgets(line, sizeof line, fp)) return FALSE;
  int w = 0, h = 0;
  char extra;
  // The extra %c must find nothing: " %c" skips the newline, so "300 110" gives 2, while "300 110
  // 255" gives 3 and is refused.
  if (sscanf(line, "%d %d %c", &w, &h, &extra) != 2) return FALSE;
  if (w < 1 || h < 1 || w > kMaxSplashSide || h > kMaxSplashSide) return FALSE;
  if (need_maxval && (!fgets(line, sizeof line, fp) || strcmp(line, "255\n") != 0)) return FALSE;
  *width = w;
  *height = h;
  return TRUE;
}

// Leaves the stored size alone on failure, so the zeros set by startup_window_create remain and
// the area takes its minimum size.
gboolean splash_read_size(GtkWidget*) {
  if (splash) return TRUE;
  FILE* fp = splash_open();
  if (!fp) return FALSE;
  int w, h;
  gboolean ok = splash_read_header(fp, &w, &h, FALSE);
  fclose(fp);
  if (ok) {
    splash_width = w;
    splash_height = h;
  }
  return ok;
}

gboolean splash_load(GtkWidget*) {
  if (splash) return TRUE;
  if (!win) return FALSE;
  FILE* fp = splash_open();
  if (!fp) return FALSE;
  int w, h;
  if (!splash_read_header(fp, &w, &h, TRUE)) {
    fclose(fp);
    return FALSE;
  }
  // Rows are packed without padding, as in the file: a picture 300 wide has 900 bytes a row, the
  // same stride given to gdk_draw_rgb_image below.
  gsize row = gsize(w) * 3;
  GPtr<guchar[]> pixels(static_cast<guchar*>(g_malloc(row * gsize(h))));
  for (int y = 0; y < h; y++) {
    // A file that ends early is refused before any shared state changes, so the texts stay; the
    // buffer frees itself on return.
    if (fread(&pixels[row * gsize(y)], 1, row, fp) != row) {
      fclose(fp);
      return FALSE;
    }
  }
  fclose(fp);
  // The picture belongs to the area's display, so the picture fits the size
  // that the window was given for it.
  if (w > area_width || h > area_height) return FALSE;
  // Stored again because the file is read anew and may differ from the one measured at creation;
  // centring uses these values.
  splash_width = w;
  splash_height = h;
  // Realizing creates win->window, from which the pixmap takes its depth (-1).
  gtk_widget_realize(win);
  splash = gdk_pixmap_new(win->window, w, h, -1);
  GdkGC* gc = gdk_gc_new(splash);
  gdk_draw_rgb_image(splash, gc, 0, 0, w, h, GDK_RGB_DITHER_NORMAL, pixels.get(), int(row));
  g_object_unref(gc);
  return TRUE;
}

void startup_show_splash() {
  if (!win || !splash) return;
  // Set before drawing, so that later exposes repaint the picture too.
  startup_show_mode = 2;
  startup_draw_splash();
}

void startup_draw_texts(GtkWidget* w) {
  if (!w) w = area;
  if (!w || !w->window) return;
  GdkFont* big = gdk_font_load("-Adobe-Helvetica-Bold-R-Normal--*-140-*-*-*-*-*-*");
  GdkFont* small = gdk_font_load("-Adobe-Helvetica-Bold-R-Normal--*-120-*-*-*-*-*-*");
  draw_centred(w, big, "The KESP", 0.25);
  draw_centred(w, small, "1.1.5", 0.45);
  draw_centred(w, small, "brought to you by", 0.65);
  draw_centred(w, small, kCredit, 0.8);
  if (big) gdk_font_unref(big);
  if (small) gdk_font_unref(small);
}

// A loaded picture is never larger than the area, so the offsets are not negative: 200 wide in an
// area of 300 starts at x = 50.
void startup_draw_splash(GtkWidget* w) {
  if (!w) w = area;
  if (!w || !w->window || !splash) return;
  gdk_draw_drawable(w->window, w->style->black_gc, splash, 0, 0, (area_width - splash_width) / 2,
                    (area_height - splash_height) / 2, splash_width, splash_height);
}

gboolean startup_expose(GtkWidget* w, GdkEventExpose*, gpointer) {
  if (startup_show_mode == 2)
    startup_draw_splash(w);
  else
    startup_draw_texts(w);
  return FALSE;
}

void startup_window_create() {
  if (no_interface || no_splash || win) return;
  win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_type_hint(GTK_WINDOW(win), GDK_WINDOW_TYPE_HINT_DIALOG);
  g_signal_connect(win, "delete_event", G_CALLBACK(ignore_delete), nullptr);
  gtk_window_set_wmclass(GTK_WINDOW(win), "kesp_startup", "Kesp");
  gtk_window_set_title(GTK_WINDOW(win), _("KESP Startup"));

  // Destroying a window keeps the mode and picture size, so a new window must clear them.
  startup_show_mode = 0;
  splash_width = splash_height = 0;
  if (!no_splash_image && splash_read_size(win)) startup_show_mode = 1;

  GtkWidget* vbox = gtk_vbox_new(FALSE, 4);
  gtk_container_add(GTK_CONTAINER(win), vbox);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, TRUE, 0);
  area = gtk_drawing_area_new();
  g_signal_connect(area, "expose_event", G_CALLBACK(startup_expose), nullptr);
  gtk_box_pack_start(GTK_BOX(hbox), area, TRUE, FALSE, 0);
  // The minimum leaves room for the texts: a 400 x 90 picture gives an area of 400 x 110.
  area_width = MAX(splash_width, 300);
  area_height = MAX(splash_height, 110);
  gtk_widget_set_size_request(area, area_width, area_height);

  label1 = gtk_label_new("");
  gtk_box_pack_start_defaults(GTK_BOX(vbox), label1);
  label2 = gtk_label_new("");
  gtk_box_pack_start_defaults(GTK_BOX(vbox), label2);
  progress = gtk_progress_bar_new();
  gtk_box_pack_start_defaults(GTK_BOX(vbox), progress);

  gtk_widget_show_all(vbox);
  gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);
  gtk_window_set_policy(GTK_WINDOW(win), FALSE, TRUE, FALSE);
  gtk_widget_show(win);

  // Estimate from the credit line's width in the window's font.
  GdkFont* font = gtk_style_get_font(win->style);
  // Scales the credit's 19 characters to the area, less 5 percent: at 100 pixels in an area of
  // 300, 0.95 * 19 * 3 gives 54. Without a measured width, 300 / 8 gives 37.
  int credit_width = font ? gdk_string_width(font, kCredit) : 0;
  int chars = int(strlen(kCredit));
  if (credit_width > 0)
    startup_label_max_chars = int(0.95 * chars * (double(area_width) / credit_width));
  else
    startup_label_max_chars = area_width / 8;

  startup_set_status_sink(status_sink);
}

gboolean startup_window_exists() { return win != nullptr; }

void startup_window_destroy() {
  if (!win) return;
  // Removed first, since the sink writes to widgets that are about to go. Destroying the window
  // takes its children along, but the pixmap is a separate reference and is released here.
  startup_set_status_sink(nullptr);
  gtk_widget_destroy(win);
  if (splash) g_object_unref(splash);
  win = area = label1 = label2 = progress = nullptr;
  splash = nullptr;
  g_free(last_second);
  last_second = nullptr;
}

// The pointers are borrowed and go stale once the window is destroyed.
StartupWindowParts startup_window_parts() {
  return {win, area, label1, label2, progress, area_width, area_height, splash_width, splash_height};
}
