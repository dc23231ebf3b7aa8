/*
 * Keeps one about window and its animation as file-level state shared by the GTK callbacks and a
 * single GLib timeout. about_dialog_create builds the widgets when there is no window, and
 * start_showing resets the animation; the first expose of the logo area then starts the timeout.
 * From there about_dialog_timer moves the state on, first through the dissolve and then through
 * the endless round of names, replacing its own timeout when the pace changes. Hiding, unmapping
 * or destroying the window stops it. The logo pixmap and dissolve map are made once and outlive
 * the window, while scroll_pixmap goes with it.
 */
#include "dialogs/about_dialog.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "base/file_read.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/version.h"
#include "dialogs/about_logo.h"

namespace {

const char* const kWebAddress = "https://kesp.example.org/";

// Who helped; shown in a shuffled order.
const char* const kNames[] = {
    "Ada Brennick", "Olek Varga",   "Mira Soltane", "Teodor Hask", "Yuna Palvik",
    "Ibsen Rowl",   "Carmela Dunt", "Piet Ostrova", "Lio Marchek", "Sanne Quill",
};
const int kNumNames = G_N_ELEMENTS(kNames);

GtkWidget* about_dialog = nullptr;
GtkWidget* logo_area = nullptr;
GtkWidget* scroll_area = nullptr;
GdkPixmap* logo_pixmap = nullptr;
int logo_width = 0, logo_height = 0;
guchar* dissolve_map = nullptr;
gboolean do_animation = FALSE;
gboolean do_scrolling = FALSE;
int scroll_state = 0;
int frame = 0;
// Pixels the current name has moved left from the strip's right edge; its text is drawn at x =
// width - offset.
int offset = 0;
GdkPixmap* scroll_pixmap = nullptr;
// Source id of the running timeout; 0 means none, which tells the expose handler to start one.
guint timer = 0;
int name_widths[kNumNames];
int font_height = 0;
int shuffle[kNumNames];
int cur_position = 0;
int cur_name = 0;

// Starts the one timeout anew; the running one (possibly the caller's own)
// goes, so there is never more than one.
void restart_timer(guint interval) {
  if (timer) g_source_remove(timer);
  timer = g_timeout_add(interval, about_dialog_timer, nullptr);
}
void stop_timer() {
  if (timer) g_source_remove(timer);
  timer = 0;
}

PangoLayout* name_layout(GtkWidget* widget, const char* text) {
  return gtk_widget_create_pango_layout(widget, text);
}

// Clearing the pointers makes the next about_dialog_create build a new window. The timer has to
// stop because its callback draws into these areas, and scroll_pixmap was sized for this window's
// strip.
gboolean about_dialog_destroy(GtkWidget*, gpointer) {
  about_dialog = nullptr;
  logo_area = scroll_area = nullptr;
  stop_timer();
  if (scroll_pixmap) g_object_unref(scroll_pixmap);
  scroll_pixmap = nullptr;
  return FALSE;
}
gboolean about_dialog_unmap(GtkWidget*, GdkEvent*, gpointer) {
  stop_timer();
  return FALSE;
}
gboolean about_dialog_button(GtkWidget* widget, GdkEventButton*, gpointer) {
  stop_timer();
  frame = 0;
  gtk_widget_hide(widget);
  return FALSE;
}
// Where the logo's top-left corner lies in the logo area: centred, since the
// labels below make the window (and so the area) wider than the logo.
GdkPoint logo_origin() {
  // An area 400 wide with a logo 300 wide gives x = 50; MAX holds the origin at 0 when the area is
  // the smaller one.
  return {MAX(0, (logo_area->allocation.width - logo_width) / 2),
          MAX(0, (logo_area->allocation.height - logo_height) / 2)};
}

gboolean about_dialog_logo_expose(GtkWidget* widget, GdkEventExpose* event, gpointer) {
  if (do_animation) {
    // Started here because by now the area is on screen and can be drawn on. The direct call draws
    // a step at once instead of 75 ms later; its result can be dropped, since a step that ends its
    // timeout has already replaced it through restart_timer.
    if (!timer) {
      restart_timer(75);
      about_dialog_timer(nullptr);
    }
  } else if (logo_pixmap) {
    const GdkPoint o = logo_origin();
    const GdkRectangle logo = {o.x, o.y, logo_width, logo_height};
    GdkRectangle r;
    if (gdk_rectangle_intersect(&event->area, &logo, &r))
      gdk_draw_drawable(widget->window, widget->style->black_gc, logo_pixmap, r.x - o.x, r.y - o.y,
                        r.x, r.y, r.width, r.height);
  }
  return FALSE;
}

void start_showing() {
  // The expose event arrives later from the main loop, so the state set below is in place before
  // the first tick.
  gtk_widget_show(about_dialog);
  do_animation = TRUE;
  do_scrolling = FALSE;
  scroll_state = 0;
  frame = 0;
  offset = 0;
  for (int i = 0; i < kNumNames; i++) shuffle[i] = i;
  // Swapping slots, even one with itself, keeps each index in the table exactly once, so no name
  // is lost or doubled.
  for (int i = 0; i < kNumNames; i++) {
    int a = rand() % kNumNames, b = rand() % kNumNames;
    int t = shuffle[a];
    shuffle[a] = shuffle[b];
    shuffle[b] = t;
  }
}
}  // namespace

gboolean about_dialog_load_logo(GtkWidget* window) {
  if (logo_pixmap) return TRUE;
  char* name = g_strdup_printf("%s/kesp_logo.ppm", kesp_data_directory());
  // A regular file of at most a 4096 x 4096 PPM.
  constexpr size_t kBound = size_t(4096) * 4096 * 3 + 4096;
  int error = 0;
  FILE* fp = kesp_file_fopen_regular(name, kBound, KESP_READ_REGULAR, &error);
  g_free(name);
  if (!fp) return FALSE;
  int w, h;
  guchar* pixels = about_logo_read_header(fp, &w, &h) ? about_logo_read_pixels(fp, w, h) : nullptr;
  fclose(fp);
  if (!pixels) return FALSE;
  // gdk_pixmap_new takes its depth (the -1) from an existing GDK window, which the widget has once
  // it is realized.
  gtk_widget_realize(window);
  logo_pixmap = gdk_pixmap_new(window->window, w, h, -1);
  GdkGC* gc = gdk_gc_new(logo_pixmap);
  gdk_draw_rgb_image(logo_pixmap, gc, 0, 0, w, h, GDK_RGB_DITHER_NORMAL, pixels, w * 3);
  g_object_unref(gc);
  g_free(pixels);
  logo_width = w;
  logo_height = h;
  // Rounded up so that an odd side keeps its last cell: 101 x 50 gives 51 * 25 = 1275.
  // about_dissolve_cells indexes the map by the same counts.
  const int cells = ((w + 1) / 2) * ((h + 1) / 2);
  dissolve_map = static_cast<guchar*>(g_malloc(size_t(cells)));
  srand(unsigned(time(nullptr)));
  for (int i = 0; i < cells; i++) dissolve_map[i] = guchar(rand() % 16);
  return TRUE;
}

void about_dialog_create(GtkWidget*) {
  if (!about_dialog) {
    about_dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_type_hint(GTK_WINDOW(about_dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_wmclass(GTK_WINDOW(about_dialog), "about_dialog", "Kesp");
    gtk_window_set_title(GTK_WINDOW(about_dialog), _("About the KESP"));
    gtk_window_set_policy(GTK_WINDOW(about_dialog), FALSE, FALSE, FALSE);
    gtk_window_set_position(GTK_WINDOW(about_dialog), GTK_WIN_POS_CENTER);
    g_signal_connect(about_dialog, "destroy", G_CALLBACK(about_dialog_destroy), nullptr);
    g_signal_connect(about_dialog, "unmap_event", G_CALLBACK(about_dialog_unmap), nullptr);
    g_signal_connect(about_dialog, "button_press_event", G_CALLBACK(about_dialog_button),
                     nullptr);
    gtk_widget_add_events(about_dialog, GDK_BUTTON_PRESS_MASK);

    // Loading realizes the window, so the window manager class has to be set before it. Without a
    // logo the unfinished window is destroyed and about_dialog is left null for the next call.
    if (!about_dialog_load_logo(about_dialog)) {
      gtk_widget_destroy(about_dialog);
      about_dialog = nullptr;
      return;
    }

    GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 1);
    gtk_container_add(GTK_CONTAINER(about_dialog), vbox);

    GtkWidget* frame_widget = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame_widget), GTK_SHADOW_IN);
    gtk_box_pack_start(GTK_BOX(vbox), frame_widget, TRUE, TRUE, 0);
    logo_area = gtk_drawing_area_new();
    gtk_widget_set_size_request(logo_area, logo_width, logo_height);
    gtk_widget_add_events(logo_area, GDK_EXPOSURE_MASK);
    g_signal_connect(logo_area, "expose_event", G_CALLBACK(about_dialog_logo_expose), nullptr);
    GdkColor black = {0, 0, 0, 0};
    gtk_widget_modify_bg(logo_area, GTK_STATE_NORMAL, &black);
    gtk_container_add(GTK_CONTAINER(frame_widget), logo_area);

    // The large sans font of the version and author lines.
    PangoFontDescription* big = pango_font_description_from_string(_("Sans 14"));
    char* version = g_strdup_printf("%s%s%s", _("Version "), KESP_VERSION, _(" brought to you by"));
    GtkWidget* label = gtk_label_new(version);
    g_free(version);
    gtk_widget_modify_font(label, big);
    gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, TRUE, 0);
    label = gtk_label_new(_("The KESP Development Team"));
    gtk_widget_modify_font(label, big);
    gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, TRUE, 0);
    pango_font_description_free(big);

    GtkWidget* alignment = gtk_alignment_new(0.5, 0.5, 0.0, 0.0);
    gtk_box_pack_start(GTK_BOX(vbox), alignment, FALSE, TRUE, 0);
    frame_widget = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame_widget), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(alignment), frame_widget);
    scroll_area = gtk_drawing_area_new();
    int widest = 0;
    // The timer uses these widths to find where a name stands centred and when it has left; the
    // widest one plus 10 pixels sets the strip's width.
    for (int i = 0; i < kNumNames; i++) {
      PangoLayout* layout = name_layout(frame_widget, kNames[i]);
      PangoRectangle logical;
      pango_layout_get_pixel_extents(layout, nullptr, &logical);
      name_widths[i] = logical.width;
      widest = MAX(widest, logical.width);
      font_height = MAX(font_height, logical.height);
      g_object_unref(layout);
    }
    gtk_widget_set_size_request(scroll_area, widest + 10, font_height);
    gtk_widget_add_events(scroll_area, GDK_BUTTON_PRESS_MASK);
    GdkColor white = {0, 65535, 65535, 65535};
    gtk_widget_modify_bg(scroll_area, GTK_STATE_NORMAL, &white);
    gtk_container_add(GTK_CONTAINER(frame_widget), scroll_area);

    char* visit = g_strdup_printf(_("Please visit %s for more information"), kWebAddress);
    label = gtk_label_new(visit);
    g_free(visit);
    gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, TRUE, 0);
    gtk_widget_show_all(vbox);
  }
  // A window just built is not visible yet, because show_all covered the vbox and not the window,
  // so it takes this branch too.
  if (!GTK_WIDGET_VISIBLE(about_dialog)) {
    start_showing();
  } else if (about_dialog->window) {
    gdk_window_raise(about_dialog->window);
  }
}

gboolean about_dialog_timer(gpointer) {
  gboolean keep = TRUE;
  // A width of 1 is what GTK reports before the first size allocation, when the logo cannot be
  // centred yet.
  if (do_animation && logo_area && logo_area->allocation.width != 1 && logo_area->window) {
    const GdkPoint o = logo_origin();
    for (const AboutCell& r : about_dissolve_cells(dissolve_map, logo_width, logo_height, frame))
      gdk_draw_drawable(logo_area->window, logo_area->style->black_gc, logo_pixmap, r.x, r.y,
                        o.x + r.x, o.y + r.y, r.width, r.height);
    // Steps 0 to 15 are drawn by now. Scrolling gets a fresh timeout, and FALSE ends the one being
    // served.
    if (++frame == 16) {
      do_animation = FALSE;
      do_scrolling = TRUE;
      frame = 0;
      restart_timer(75);
      return FALSE;
    }
  }
  if (do_scrolling && scroll_area && scroll_area->window) {
    const int width = scroll_area->allocation.width;
    const int height = scroll_area->allocation.height;
    if (!scroll_pixmap) scroll_pixmap = gdk_pixmap_new(scroll_area->window, width, height, -1);
    // State 1 lasts one tick: the centred name is drawn and the next tick is put 700 ms off. State
    // 2 is that late tick, which goes back to 75 ms and lets the name move on.
    if (scroll_state == 1) {
      scroll_state = 2;
      restart_timer(700);
      keep = FALSE;
    } else if (scroll_state == 2) {
      scroll_state = 3;
      restart_timer(75);
      keep = FALSE;
    }
    // The name has passed the left edge. With a strip of 200 and a name of 100, offset 315 exceeds
    // 300 and the next shuffled name starts at 0.
    if (offset > name_widths[cur_name] + width) {
      scroll_state = 0;
      cur_position = (cur_position + 1) % kNumNames;
      cur_name = shuffle[cur_position];
      offset = 0;
    }
    gdk_draw_rectangle(scroll_pixmap, scroll_area->style->white_gc, TRUE, 0, 0, width, height);
    PangoLayout* layout = name_layout(scroll_area, kNames[cur_name]);
    gdk_draw_layout(scroll_pixmap, scroll_area->style->black_gc, width - offset,
                    (height - font_height) / 2, layout);
    g_object_unref(layout);
    gdk_draw_drawable(scroll_area->window, scroll_area->style->black_gc, scroll_pixmap, 0, 0, 0,
                      0, width, height);
    offset += 15;
    // With a strip of 200 and a name of 100 the centre is 150, which puts the text at x = 50. The
    // step from 150 to 165 overshoots, so offset is set back to 150 and the pause begins.
    const int centre = (width + name_widths[cur_name]) / 2;
    if (scroll_state == 0 && offset > centre) {
      offset = centre;
      scroll_state = 1;
    }
  }
  return keep;
}

AboutDialogState about_dialog_state() {
  AboutDialogState s = {};
  s.window = about_dialog;
  s.dissolving = do_animation;
  s.scrolling = do_scrolling;
  s.pause_state = scroll_state;
  s.dissolve_step = frame;
  s.offset = offset;
  s.current_name = cur_name;
  s.timer_running = timer != 0;
  s.credits_width = scroll_area ? scroll_area->allocation.width : 0;
  s.name_width = name_widths[cur_name];
  return s;
}
