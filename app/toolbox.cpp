/*
 * Builds the main window from the rows of tool_info and turns character images into the pixmaps it
 * shows. toolbox_create realizes the containers before filling them, because create_pixmap takes
 * colormap and depth from a GdkWindow. Each button is stored in its row's tool_widget, and a
 * button that becomes active passes the row's tool_id to tools_select. The window, the tooltips
 * and the two area widgets sit in file-level pointers that the accessors return as they stand. The
 * window's destroy signal finishes the program's exit; toolbox_free detaches that handler first,
 * then releases what the window does not own.
 */
#include "app/toolbox.h"

#include <gtk/gtk.h>

#include "app/app_procs.h"
#include "app/color_area.h"
#include "app/dialog_handler.h"
#include "app/indicator_area.h"
#include "app/menus.h"
#include "app/session.h"
#include "base/check.h"
#include "base/flags.h"
#include "base/intl.h"
#include "base/settings.h"
#include "dialogs/devices.h"
#include "tools/tool_icons.h"
#include "tools/tools.h"

namespace {
GtkWidget* toolbox = nullptr;
// Carries a reference of our own, taken in toolbox_create and dropped in toolbox_free.
GtkTooltips* tool_tips = nullptr;
GtkWidget* color_area_widget = nullptr;
GtkWidget* indicator_widget = nullptr;

// The colour-area icons, 13 × 13.
const char* default_colors_icon[13] = {
    "aaaaaaaaa....",
    "aaaaaaaaa....",
    "aaaaaaaaa....",
    "aaaaaaaaa....",
    "aaaaaaaaaaaaa",
    "aaaaaaaaahhha",
    "aaaaaaaaahhha",
    "aaaaaaaaahhha",
    "aaaaaaaaahhha",
    "....ahhhhhhha",
    "....ahhhhhhha",
    "....ahhhhhhha",
    "....aaaaaaaaa",
};

// Drawn without a mask, so the "." pixels come out in the default style's background colour.
const char* swap_colors_icon[13] = {
    ".............",
    ".............",
    "..aaaaa......",
    "..aa.........",
    "..a.a........",
    "..a..a.......",
    "..a...a...a..",
    ".......a..a..",
    "........a.a..",
    ".........aa..",
    "......aaaaa..",
    ".............",
    ".............",
};

// The eight gray levels of the pictures ("a" to "h"), in the colormap of
// the window the picture is drawn for.
struct Grays {
  // The colormap the pixel values in level belong to. One set is kept, so a picture for another
  // colormap allocates all eight again.
  GdkColormap* colormap = nullptr;
  GdkColor level[8];
};
Grays grays;

void allocate_grays(GdkColormap* colormap) {
  if (grays.colormap == colormap) return;
  // Multiples of 255/7, rounded: 2 × 255/7 = 72.86 gives 73.
  static const int levels[8] = {0, 36, 73, 109, 146, 182, 219, 255};
  for (int i = 0; i < 8; i++) {
    GdkColor& c = grays.level[i];
    // GdkColor channels have 16 bits, so the level fills both bytes: 36 (0x24) becomes 0x2424 and
    // 255 becomes 0xFFFF, full white.
    c.red = c.green = c.blue = guint16(levels[i] << 8 | levels[i]);
    gdk_colormap_alloc_color(colormap, &c, FALSE, TRUE);
  }
  grays.colormap = colormap;
}

// Returning TRUE stops GTK's default answer, which would destroy the window even if app_exit came
// back without quitting.
gboolean toolbox_delete(GtkWidget*, GdkEvent*, gpointer) {
  app_exit(FALSE);
  return TRUE;
}
// The pointer is cleared first, so a toolbox_free that runs from here on skips the window and
// releases only the rest.
void toolbox_destroy(GtkWidget*, gpointer) {
  toolbox = nullptr;
  app_exit_finish();
}
// A change within the group toggles two buttons, the one going up and the one going down; the test
// of active lets only the second select its tool. A tool_id of -1 selects nothing.
void toolbox_button_toggled(GtkWidget* button, gpointer tool_type) {
  int type = GPOINTER_TO_INT(tool_type);
  if (type != -1 && GTK_TOGGLE_BUTTON(button)->active) tools_select(type);
}
// GDK sends the double-click event after the first click is complete, so the tool is already
// selected when its options open. FALSE lets the button handle the press as usual.
gboolean toolbox_button_press(GtkWidget*, GdkEventButton* event, gpointer) {
  if (event->type == GDK_2BUTTON_PRESS && event->button == 1) tool_options_dialog_show();
  return FALSE;
}

// Another device moved over the toolbox becomes the current one.
gboolean toolbox_check_device(GtkWidget*, GdkEvent* event, gpointer) {
  devices_check_change(event);
  return FALSE;
}

// Only when every device shows a pointer of its own: the extension events
// would otherwise hide a pointer the device does not draw.
void toolbox_watch_devices(GtkWidget* window) {
  for (GList* l = gdk_devices_list(); l; l = l->next)
    if (!gdk_device_get_has_cursor(GDK_DEVICE(l->data))) return;
  g_signal_connect(window, "motion_notify_event", G_CALLBACK(toolbox_check_device), nullptr);
  // GTK accepts an event mask only before the widget is realized, so toolbox_create must call this
  // before gtk_widget_realize.
  gtk_widget_set_events(window, GDK_POINTER_MOTION_MASK);
  gtk_widget_set_extension_events(window, GDK_EXTENSION_EVENTS_CURSOR);
}

void create_tools(GtkWidget* box) {
  GtkWidget* table = gtk_table_new(8, 3, TRUE);
  gtk_box_pack_start(GTK_BOX(box), table, TRUE, TRUE, 0);
  gtk_widget_realize(table);
  // Each new radio button becomes the head of the group list, so the list is fetched again after
  // every creation. The first button starts active, but its handler is not connected yet and no
  // tool is selected by that.
  GSList* group = nullptr;
  int n = 0;
  for (int i = 0; i < num_tools; i++) {
    ToolInfo& row = tool_info[i];
    GtkWidget* button = gtk_radio_button_new(group);
    group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
    row.tool_widget = button;
    if (!row.icon_data) {
      // Never placed: ours until toolbox_free.
      g_object_ref_sink(button);
      // "clicked" also comes when the button is already down, where "toggled" would stay silent.
      // GTK updates active before this handler runs.
      g_signal_connect(button, "clicked", G_CALLBACK(toolbox_button_toggled),
                       GINT_TO_POINTER(row.tool_id));
      continue;
    }
    // Draws the radio button as a plain button that stays down, without the round indicator.
    gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(button), FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(button), 0);
    // The cell follows n, which counts placed buttons, not i, so rows without a picture leave no
    // gap: n = 7 goes to column 1, row 2.
    gtk_table_attach(GTK_TABLE(table), button, guint(n % 3), guint(n % 3 + 1), guint(n / 3),
                     guint(n / 3 + 1), GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL),
                     GtkAttachOptions(GTK_EXPAND | GTK_SHRINK | GTK_FILL), 0, 0);
    n++;
    GtkWidget* alignment = gtk_alignment_new(0.5, 0.5, 0.0, 0.0);
    gtk_container_set_border_width(GTK_CONTAINER(alignment), 0);
    gtk_container_add(GTK_CONTAINER(button), alignment);
    GtkWidget* pixmap = create_pixmap_widget(table->window, row.icon_data, 22, 22);
    gtk_container_add(GTK_CONTAINER(alignment), pixmap);
    g_signal_connect(button, "toggled", G_CALLBACK(toolbox_button_toggled),
                     GINT_TO_POINTER(row.tool_id));
    g_signal_connect(button, "button_press_event", G_CALLBACK(toolbox_button_press),
                     GINT_TO_POINTER(row.tool_id));
    gtk_tooltips_set_tip(tool_tips, button, row.tool_desc ? _(row.tool_desc) : nullptr,
                         row.help_data);
    gtk_widget_show(pixmap);
    gtk_widget_show(alignment);
    gtk_widget_show(button);
  }
  gtk_widget_show(table);
}

// Packs a sunken frame into box and returns the alignment inside it, where the caller adds its one
// child. The zero scales keep the child at its own size, centred.
GtkWidget* framed(GtkWidget* box) {
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 0);
  gtk_widget_realize(frame);
  GtkWidget* alignment = gtk_alignment_new(0.5, 0.5, 0.0, 0.0);
  gtk_container_set_border_width(GTK_CONTAINER(alignment), 3);
  gtk_container_add(GTK_CONTAINER(frame), alignment);
  gtk_widget_show(alignment);
  gtk_widget_show(frame);
  return alignment;
}

void create_color_area(GtkWidget* box) {
  GtkWidget* alignment = framed(box);
  GdkPixmap* default_pixmap =
      create_pixmap(box->window, nullptr, default_colors_icon, 13, 13);
  GdkPixmap* swap_pixmap = create_pixmap(box->window, nullptr, swap_colors_icon, 13, 13);
  color_area_widget = color_area_create(54, 42, default_pixmap, swap_pixmap);
  // Ends the references that create_pixmap gave us.
  g_object_unref(default_pixmap);
  g_object_unref(swap_pixmap);
  gtk_container_add(GTK_CONTAINER(alignment), color_area_widget);
  gtk_tooltips_set_tip(tool_tips, color_area_widget,
                       _("Foreground & background colors.  The black and white squares reset "
                         "colors.  The arrows swap colors. Double click to select a color from "
                         "a colorrequester."),
                       nullptr);
  gtk_widget_show(color_area_widget);
}

// Uses the same 54 × 42 as the colour area, so the two frames match.
void create_indicator_area(GtkWidget* box) {
  GtkWidget* alignment = framed(box);
  indicator_widget = indicator_area_create(54, 42);
  gtk_container_add(GTK_CONTAINER(alignment), indicator_widget);
}

// Must run after the window is gone. Placed buttons died with it, so their pointers are cleared
// without being touched; buttons without a picture still live by the reference from create_tools
// and are destroyed here. icon_data tells the two kinds apart and must not change in between.
void tool_buttons_destroy() {
  for (int i = 0; i < num_tools; i++) {
    GtkWidget* b = tool_info[i].tool_widget;
    if (!b) continue;
    tool_info[i].tool_widget = nullptr;
    if (!tool_info[i].icon_data) {
      gtk_widget_destroy(b);
      g_object_unref(b);
    }
  }
}
}  // namespace

GdkPixmap* create_pixmap(GdkWindow* parent, GdkBitmap** mask, const char** data, int width,
                         int height) {
  GdkColormap* colormap = gdk_drawable_get_colormap(parent);
  GdkVisual* visual = gdk_colormap_get_visual(colormap);
  allocate_grays(colormap);
  // A copy, because the allocation writes a pixel value for this colormap into it and the shared
  // default style must keep its own.
  GdkColor background = gtk_widget_get_default_style()->bg[GTK_STATE_NORMAL];
  gdk_colormap_alloc_color(colormap, &background, FALSE, TRUE);

  GdkImage* image = gdk_image_new(GDK_IMAGE_FASTEST, visual, width, height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      char c = data[y][x];
      // Any character outside "a" to "h" gets the background colour, while the mask below leaves
      // out only ".".
      guint32 pixel =
          c >= 'a' && c <= 'h' ? grays.level[c - 'a'].pixel : background.pixel;
      gdk_image_put_pixel(image, x, y, pixel);
    }
  // Depth -1 takes the depth of parent, which must match the image drawn into it.
  GdkPixmap* pixmap = gdk_pixmap_new(parent, width, height, -1);
  GdkGC* gc = gdk_gc_new(pixmap);
  gdk_draw_image(pixmap, gc, image, 0, 0, 0, 0, width, height);
  g_object_unref(gc);
  g_object_unref(image);

  if (mask) {
    *mask = gdk_pixmap_new(parent, width, height, 1);
    GdkGC* mgc = gdk_gc_new(*mask);
    // Only the first member, pixel, counts for a one-bit drawable: 0 clears, 1 sets.
    GdkColor clear = {0, 0, 0, 0}, set = {1, 0, 0, 0};
    gdk_gc_set_foreground(mgc, &clear);
    // A new pixmap has undefined contents, so every bit is cleared before the opaque ones are set.
    gdk_draw_rectangle(*mask, mgc, TRUE, 0, 0, width, height);
    gdk_gc_set_foreground(mgc, &set);
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width;) {
        if (data[y][x] == '.') {
          x++;
          continue;
        }
        // Each run of opaque pixels becomes one line. In "..aaaaa......" start is 2 and x stops at
        // 7, so the line covers 2 to 6, both ends included.
        int start = x;
        while (x < width && data[y][x] != '.') x++;
        gdk_draw_line(*mask, mgc, start, y, x - 1, y);
      }
    g_object_unref(mgc);
  }
  return pixmap;
}

GtkWidget* create_pixmap_widget(GdkWindow* parent, const char** data, int width, int height) {
  GdkBitmap* mask = nullptr;
  GdkPixmap* pixmap = create_pixmap(parent, &mask, data, width, height);
  GtkWidget* widget = gtk_pixmap_new(pixmap, mask);
  // The widget holds references of its own to both, so ours can go.
  g_object_unref(pixmap);
  g_object_unref(mask);
  return widget;
}

const char** tool_pixmap_data(int type) {
  // The variants are mapped before the lookup, so they show ROTATE's picture whatever their own
  // rows hold. Types outside the table, such as -1, end at the default icon, so the result is not
  // null for them.
  if (type >= SCALE && type <= PERSPECTIVE) type = ROTATE;
  const char** data = type >= 0 && type < num_tools ? tool_info[type].icon_data : nullptr;
  return data ? data : default_tool_icon;
}

GdkPixmap* create_tool_pixmap(GtkWidget* parent, int type) {
  kesp_return_val_if_fail(parent && parent->window, nullptr);
  return create_pixmap(parent->window, nullptr, tool_pixmap_data(type), 22, 22);
}

void toolbox_create() {
  toolbox = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  dialog_register_toolbox(toolbox);
  gtk_window_set_wmclass(GTK_WINDOW(toolbox), "toolbox", "Kesp");
  gtk_window_set_title(GTK_WINDOW(toolbox), _("The KESP"));
  session_set_window_geometry(toolbox, &toolbox_session_info, TRUE);
  g_signal_connect(toolbox, "delete_event", G_CALLBACK(toolbox_delete), nullptr);
  g_signal_connect(toolbox, "destroy", G_CALLBACK(toolbox_destroy), nullptr);
  toolbox_watch_devices(toolbox);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 1);
  gtk_container_add(GTK_CONTAINER(toolbox), vbox);
  gtk_widget_show(vbox);
  // Creates the GdkWindow while the toolbox is still hidden; it appears only once it is filled, at
  // the end.
  gtk_widget_realize(toolbox);

  tool_tips = gtk_tooltips_new();
  g_object_ref_sink(tool_tips);
  // The tooltips object is made even when tips are off, since create_tools and create_color_area
  // register their texts with it.
  if (!show_tool_tips) gtk_tooltips_disable(tool_tips);

  GtkWidget* menubar = nullptr;
  GtkAccelGroup* accel_group = nullptr;
  menus_get_toolbox_menu(&menubar, &accel_group);
  gtk_box_pack_start(GTK_BOX(vbox), menubar, FALSE, TRUE, 0);
  gtk_widget_show(menubar);
  gtk_window_add_accel_group(GTK_WINDOW(toolbox), accel_group);

  GtkWidget* inner = gtk_vbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(vbox), inner, TRUE, TRUE, 0);
  gtk_widget_show(inner);
  gtk_widget_realize(inner);

  create_tools(inner);
  create_color_area(inner);
  if (show_indicators && !no_data) create_indicator_area(inner);

  gtk_widget_show(toolbox);
}

GtkWidget* toolbox_window() { return toolbox; }
GtkTooltips* toolbox_tool_tips() { return tool_tips; }
GtkWidget* toolbox_color_area() { return color_area_widget; }
GtkWidget* toolbox_indicator_area() { return indicator_widget; }

void toolbox_free() {
  if (toolbox) {
    // Cleared before the destruction, so code that runs during it gets null from toolbox_window.
    GtkWidget* w = toolbox;
    toolbox = nullptr;
    // The geometry can be read only while the window exists.
    session_get_window_geometry(w, &toolbox_session_info);
    // Without this, destroying the window would run toolbox_destroy and with it app_exit_finish.
    g_signal_handlers_disconnect_by_func(w, (gpointer)toolbox_destroy, nullptr);
    gtk_widget_destroy(w);
  }
  tool_buttons_destroy();
  color_area_free();
  indicator_area_free();
  color_area_widget = indicator_widget = nullptr;
  if (tool_tips) g_object_unref(tool_tips);
  tool_tips = nullptr;
}
