/*
 * Shows the device records of devices.cpp as a table, one row per device present when the window
 * is built. The row's widgets and its device id sit at the same index of the vectors in deviceD,
 * and device_status_update finds a row by searching the ids. A refresh joins the stored record
 * with the live device's mode, then redraws icon, colour, brush and pattern. A button press on a
 * brush or pattern cell opens a popup and the release closes it. The internal helpers use deviceD
 * without testing it, so they may run only while the window exists.
 */
#include "dialogs/device_status.h"

#include <algorithm>

#include "base/check.h"
#include "base/flags.h"
#include "base/intl.h"
#include "base/settings.h"
#include "dialogs/devices.h"
#include "dialogs/dialogs_ports.h"
#include "resources/brushes.h"
#include "resources/patterns.h"
#include "resources/select_popup.h"
#include "tools/tools.h"
#include "widgets/kesp_ui.h"
#include "widgets/widgets_ports.h"

DeviceStatusDialog* deviceD = nullptr;

namespace {

constexpr int N = DEVICE_PREVIEW_SIZE;
// These are the kind numbers that callers of device_popup_close and device_popup_window pass, so
// the values must stay 1 and 2.
enum { KIND_BRUSH = 1, KIND_PATTERN = 2 };

// select_popup_show gets the addresses of these pointers. They are kept outside
// DeviceStatusDialog, so deleting that record does not touch them.
GtkWidget* brush_popup = nullptr;
GtkWidget* brush_popup_preview = nullptr;
GtkWidget* pattern_popup = nullptr;
GtkWidget* pattern_popup_preview = nullptr;

// The shell's tooltips, or ours when the shell has none.
GtkTooltips* tooltips() {
  if (GtkTooltips* t = dialogs_ports().tool_tips()) return t;
  // Made at the first call that needs it; sinking the floating reference makes this static the
  // owner for the rest of the run.
  static GtkTooltips* own = [] {
    GtkTooltips* t = gtk_tooltips_new();
    g_object_ref_sink(t);
    return t;
  }();
  return own;
}

KespBrush* find_brush(const char* name) {
  return name && brush_list ? kesp_brush_list_find_by_name(brush_list, name) : nullptr;
}
Pattern* find_pattern(const char* name) {
  return name ? pattern_list_find_by_name(patterns_list, name) : nullptr;
}

// A mask or pattern as packed preview pixels: brushes dark on white (one
// byte), patterns as RGB (grey widened).
std::vector<guchar> brush_pixels(TempBuf* mask) {
  const guchar* src = temp_buf_data(mask);
  std::vector<guchar> out(size_t(mask->width) * size_t(mask->height));
  // Inverted, so a mask value of 255 becomes black and 0 becomes the white of the preview's
  // background. Just the first byte of each mask pixel is used.
  for (size_t i = 0; i < out.size(); i++) out[i] = guchar(255 - src[i * size_t(mask->bytes)]);
  return out;
}
std::vector<guchar> pattern_pixels(TempBuf* mask) {
  const guchar* src = temp_buf_data(mask);
  const size_t n = size_t(mask->width) * size_t(mask->height);
  std::vector<guchar> out(n * 3);
  for (size_t i = 0; i < n; i++) {
    const guchar* p = src + i * size_t(mask->bytes);
    // With one or two bytes per pixel the first is repeated as red, green and blue; a second byte
    // is ignored.
    const bool grey = mask->bytes < 3;
    out[i * 3] = p[0];
    out[i * 3 + 1] = grey ? p[0] : p[1];
    out[i * 3 + 2] = grey ? p[0] : p[2];
  }
  return out;
}

// Draws pixels (w × h, bpp 1 or 3) centred into a white 20 × 20 preview;
// larger ones show their top-left corner.
void draw_centred(GtkWidget* preview, const guchar* pixels, int width, int height, int bpp) {
  // Starting from all 255 gives the white margin. A 7 × 30 item is cut to w = 7, h = 20 and placed
  // at left = (20 - 7) / 2 = 6, top = 0.
  std::vector<guchar> buf(size_t(N * N * bpp), 255);
  const int w = std::min(width, N), h = std::min(height, N);
  const int top = std::clamp((N - h) / 2, 0, N), left = (N - w) / 2;
  // The source steps by its full width while w pixels are copied, so an item 50 wide loses its
  // right 30 columns instead of being sheared.
  for (int r = 0; r < h && top + r < N; r++)
    std::copy_n(pixels + size_t(r) * size_t(width) * size_t(bpp), size_t(w * bpp),
                buf.begin() + (size_t(top + r) * N + size_t(left)) * size_t(bpp));
  for (int r = 0; r < N; r++)
    gtk_preview_draw_row(GTK_PREVIEW(preview), buf.data() + size_t(r) * N * size_t(bpp), 0, r, N);
}

// Null pixels are fine here: a height of 0 means the copy loop never runs and just the white
// buffer is drawn.
void clear_preview(GtkWidget* preview, int bpp) { draw_centred(preview, nullptr, 0, 0, bpp); }

// A row's brush (bpp 1) or pattern (bpp 3) preview: white with the item
// centred, and its name as the tooltip. Nothing when the record names none;
// blank when the list lacks the name.
template <typename Item>
void draw_row_item(GtkWidget* preview, bool has_item, Item* item, int bpp,
                   std::vector<guchar> (*pixels)(TempBuf*)) {
  if (no_interface || no_data || !has_item) return;
  if (!item) return clear_preview(preview, bpp);
  gtk_tooltips_set_tip(tooltips(), preview, item->name, nullptr);
  const std::vector<guchar> px = pixels(item->mask);
  draw_centred(preview, px.data(), item->mask->width, item->mask->height, bpp);
}

// The caller must have checked the row, as it indexes the vector directly.
void device_update_brush(int row, const DeviceInfo& info) {
  draw_row_item(deviceD->brushes[size_t(row)], info.has_brush, find_brush(info.brush.c_str()), 1,
                brush_pixels);
}

void device_update_pattern(int row, const DeviceInfo& info) {
  draw_row_item(deviceD->patterns[size_t(row)], info.has_pattern,
                find_pattern(info.pattern.c_str()), 3, pattern_pixels);
}

// The tool's icon; a blank one when the shell draws none.
GdkPixmap* tool_pixmap(int type) {
  // Callers unref the result after giving it to a pixmap widget, so both paths have to yield a
  // reference that the caller owns.
  if (GdkPixmap* p = dialogs_ports().tool_pixmap(deviceD->shell, type)) return p;
  GdkPixmap* blank = gdk_pixmap_new(deviceD->shell->window, 22, 22, -1);
  gdk_draw_rectangle(blank, deviceD->shell->style->bg_gc[GTK_STATE_NORMAL], TRUE, 0, 0, 22, 22);
  return blank;
}

gboolean device_preview_events(GtkWidget* widget, GdkEvent* event, int row, int kind) {
  if (event->type == GDK_BUTTON_PRESS && event->button.button == 1) {
    // The record is looked up by id at each press. A DeviceInfo pointer kept since the row was
    // built could dangle, because devices_info is a vector that may grow.
    const DeviceInfo* info = deviceD ? device_info_find(deviceD->ids[size_t(row)]) : nullptr;
    if (!info) {
      g_message("%s", _("Failed to find device_info\n"));
      return FALSE;
    }
    // The release then reaches the preview even off it.
    gdk_pointer_grab(widget->window, FALSE,
                     GdkEventMask(GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK |
                                  GDK_POINTER_MOTION_HINT_MASK),
                     nullptr, nullptr, event->button.time);
    const int x = int(event->button.x), y = int(event->button.y);
    if (kind == KIND_BRUSH && info->has_brush) {
      KespBrush* b = find_brush(info->brush.c_str());
      if (b && (b->mask->width > N || b->mask->height > N))
        brush_popup_open(row, x, y, info->brush.c_str());
    } else if (kind == KIND_PATTERN && info->has_pattern) {
      Pattern* p = find_pattern(info->pattern.c_str());
      if (p && (p->mask->width > N || p->mask->height > N))
        pattern_popup_open(row, x, y, info->pattern.c_str());
    }
  } else if (event->type == GDK_BUTTON_RELEASE && event->button.button == 1) {
    // The press grabs the pointer even if the item was small and no popup opened, so the ungrab is
    // not tied to a popup. device_popup_close accepts a popup that was never made.
    gdk_display_pointer_ungrab(gtk_widget_get_display(widget), event->button.time);
    device_popup_close(kind);
  }
  return FALSE;
}

// The row number travels in the signal's data pointer, put there by preview_cell.
gboolean brush_preview_events(GtkWidget* w, GdkEvent* e, gpointer row) {
  return device_preview_events(w, e, GPOINTER_TO_INT(row), KIND_BRUSH);
}
gboolean pattern_preview_events(GtkWidget* w, GdkEvent* e, gpointer row) {
  return device_preview_events(w, e, GPOINTER_TO_INT(row), KIND_PATTERN);
}

// The one place that deletes the record, whether the window manager or device_status_free destroys
// the shell. With deviceD null again, the other entry points do nothing and create_device_status
// builds a new window.
void device_status_destroy_callback(GtkWidget*, gpointer) {
  delete deviceD;
  deviceD = nullptr;
}

void devices_close_callback(GtkWidget*, gpointer window) { gtk_widget_hide(GTK_WIDGET(window)); }

void write_rc_callback(GtkWidget*, gpointer) { devices_write_rc(); }

GtkWidget* preview_cell(GtkPreviewType type, int row, int column, GCallback events) {
  GtkWidget* p = gtk_preview_new(type);
  gtk_preview_size(GTK_PREVIEW(p), N, N);
  // GTK wants the event mask before the widget is realized. Without the button bits the "event"
  // handler would not see the presses that open a popup.
  gtk_widget_set_events(p, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                               GDK_BUTTON1_MOTION_MASK | GDK_ENTER_NOTIFY_MASK |
                               GDK_LEAVE_NOTIFY_MASK);
  // The colour cell passes no handler, as it has nothing to enlarge.
  if (events) g_signal_connect(p, "event", events, GINT_TO_POINTER(row));
  gtk_table_attach(GTK_TABLE(deviceD->table), p, guint(column), guint(column + 1), guint(row),
                   guint(row + 1), GtkAttachOptions(0), GtkAttachOptions(0), 2, 2);
  return p;
}

// Fills one table row from left to right: name, tool icon, colour, brush, pattern. The row's
// widgets other than the label stay hidden until the update at the end shows them.
void add_row(int row, const DeviceInfo& info) {
  GtkTable* table = GTK_TABLE(deviceD->table);
  const guint r = guint(row);
  deviceD->ids[r] = info.device_id;

  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_OUT);
  gtk_table_attach(table, frame, 0, 1, r, r + 1, GTK_FILL, GTK_FILL, 2, 0);
  GtkWidget* label = gtk_label_new(info.name.c_str());
  gtk_misc_set_padding(GTK_MISC(label), 2, 0);
  gtk_container_add(GTK_CONTAINER(frame), label);
  gtk_widget_show(label);
  deviceD->frames[r] = frame;

  // A pixmap widget has no window of its own, so the event box around it is what can carry the
  // tool's tooltip.
  GtkWidget* box = gtk_event_box_new();
  // A placeholder: for an enabled device the update below replaces it with the icon of the
  // recorded tool.
  GdkPixmap* pixmap = tool_pixmap(0);
  GtkWidget* icon = gtk_pixmap_new(pixmap, nullptr);
  g_object_unref(pixmap);
  gtk_container_add(GTK_CONTAINER(box), icon);
  gtk_table_attach(table, box, 1, 2, r, r + 1, GtkAttachOptions(0), GtkAttachOptions(0), 2, 2);
  deviceD->tools[r] = icon;
  deviceD->eventboxes[r] = box;

  deviceD->colors[r] = preview_cell(GTK_PREVIEW_COLOR, row, 2, nullptr);
  deviceD->brushes[r] = preview_cell(GTK_PREVIEW_GRAYSCALE, row, 3, G_CALLBACK(brush_preview_events));
  deviceD->patterns[r] =
      preview_cell(GTK_PREVIEW_COLOR, row, 4, G_CALLBACK(pattern_preview_events));
  // This searches deviceD->ids for the row just made, so num_devices, the id and the row's widgets
  // must all be stored before this call.
  device_status_update(info.device_id);
}

// The popup of a kind, made once: a raised frame around a preview.
void popup_open(int kind, int row, int x, int y, TempBuf* mask) {
  const bool brush = kind == KIND_BRUSH;
  const std::vector<guchar> px = brush ? brush_pixels(mask) : pattern_pixels(mask);
  GtkWidget* preview = deviceD->brushes[size_t(row)];
  if (!brush) preview = deviceD->patterns[size_t(row)];
  // x and y are relative to the preview that was pressed, so its window is passed along with them.
  // Brushes go as one byte per pixel, patterns as three, matching the pixel vector built above.
  select_popup_show(brush ? &brush_popup : &pattern_popup,
                    brush ? &brush_popup_preview : &pattern_popup_preview, preview->window, x, y,
                    px.data(), mask->width, mask->height, brush ? 1 : 3);
}

bool valid_row(int row) { return deviceD && row >= 0 && row < deviceD->num_devices; }

}  // namespace

void create_device_status() {
  if (deviceD) {
    // Close merely hides the shell, so a later call ends up here: a mapped window is raised, a
    // hidden one shown again.
    if (GTK_WIDGET_MAPPED(deviceD->shell))
      gdk_window_raise(deviceD->shell->window);
    else
      gtk_widget_show(deviceD->shell);
    return;
  }
  deviceD = new DeviceStatusDialog;
  deviceD->shell = gtk_dialog_new();
  widgets_ports().dialogs.add(deviceD->shell);
  gtk_window_set_wmclass(GTK_WINDOW(deviceD->shell), "devicestatus", "Kesp");
  gtk_window_set_title(GTK_WINDOW(deviceD->shell), _("Device Status"));
  gtk_window_set_policy(GTK_WINDOW(deviceD->shell), FALSE, FALSE, TRUE);
  widgets_ports().places.restore(deviceD->shell, WINDOW_PLACE_DEVICE_STATUS);
  // Realized before any row is added, because tool_pixmap creates its blank icon from the shell's
  // window and style.
  gtk_widget_realize(deviceD->shell);

  // Pointers into devices_info hold as long as nothing is appended to it. Adding rows may rewrite
  // the current device's record in place but does not add records.
  std::vector<const DeviceInfo*> present;
  for (const DeviceInfo& d : devices_info)
    if (d.is_present) present.push_back(&d);
  const int n = int(present.size());
  deviceD->num_devices = n;
  // Five columns: name, tool, colour, brush, pattern. With no device present the table still has
  // one empty row.
  deviceD->table = gtk_table_new(guint(std::max(n, 1)), 5, FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(deviceD->table), 3);
  gtk_container_add(GTK_CONTAINER(GTK_DIALOG(deviceD->shell)->vbox), deviceD->table);
  gtk_widget_realize(deviceD->table);
  gtk_widget_show(deviceD->table);
  // Sized before the loop below, since add_row stores widgets and ids by index instead of
  // appending.
  for (auto* list : {&deviceD->frames, &deviceD->tools, &deviceD->colors, &deviceD->brushes,
                     &deviceD->patterns, &deviceD->eventboxes})
    list->assign(size_t(n), nullptr);
  deviceD->ids.assign(size_t(n), 0);
  for (int i = 0; i < n; i++) add_row(i, *present[size_t(i)]);

  ActionAreaButton buttons[] = {{_("Save"), write_rc_callback, nullptr, nullptr},
                                {_("Close"), devices_close_callback, deviceD->shell, nullptr}};
  action_area_build(GTK_DIALOG(deviceD->shell), buttons, 2, 1);

  deviceD->current = guint32(-1);
  device_status_update_current();
  gtk_widget_show(deviceD->shell);
  g_signal_connect(deviceD->shell, "destroy", G_CALLBACK(device_status_destroy_callback), nullptr);
}

void device_status_update(guint32 device_id) {
  // While select_device or devices_restore applies a record, a call arriving here would run
  // devices_save_current_info and overwrite that record with half-applied settings.
  if (!deviceD || suppress_update) return;
  // The active brush, pattern, tool and colour live outside the record, so the current device's
  // record has to be brought up to date before it is read. Other devices' records already hold
  // what was saved when they were left.
  if (device_id == current_device) devices_save_current_info();
  const DeviceInfo* info = device_info_find(device_id);
  kesp_return_if_fail(info != NULL);
  // Kept in a local because live points into it. The mode has to come from here: for a device that
  // is present, devices_rc_update passes the mode to the layer and does not store it in the
  // record.
  const std::vector<DeviceLayerDevice> live_devices = devices_layer().list();
  const DeviceLayerDevice* live = nullptr;
  for (const DeviceLayerDevice& d : live_devices)
    if (d.id == device_id) live = &d;
  kesp_return_if_fail(live != NULL);
  // Ends at num_devices when no id matches, as for a device that was not there when the window was
  // built; the check below then stops before the vectors are indexed.
  int i = 0;
  while (i < deviceD->num_devices && deviceD->ids[size_t(i)] != device_id) i++;
  kesp_return_if_fail(i < deviceD->num_devices);
  const size_t r = size_t(i);

  // The return skips the drawing, but the row keeps its index and id, so a later update after
  // enabling shows it again.
  if (live->mode == 0) {  // disabled: the whole row goes
    for (GtkWidget* w : {deviceD->frames[r], deviceD->tools[r], deviceD->eventboxes[r],
                         deviceD->colors[r], deviceD->brushes[r], deviceD->patterns[r]})
      gtk_widget_hide(w);
    return;
  }
  gtk_widget_show(deviceD->frames[r]);
  GdkPixmap* pixmap = tool_pixmap(info->tool);
  gtk_pixmap_set(GTK_PIXMAP(deviceD->tools[r]), pixmap, nullptr);
  // The pixmap widget holds its own reference after the set, so the one from tool_pixmap is
  // dropped to avoid leaking an icon per refresh.
  g_object_unref(pixmap);
  gtk_widget_queue_draw(deviceD->tools[r]);
  gtk_widget_show(deviceD->tools[r]);
  gtk_widget_show(deviceD->eventboxes[r]);
  // The range test comes first, as the record's tool may lie outside the table. Such a tool gets a
  // null tip, and the null is kept away from the translation call.
  const char* tip = info->tool >= 0 && info->tool < num_tools ? tool_info[info->tool].tool_desc
                                                              : nullptr;
  gtk_tooltips_set_tip(tooltips(), deviceD->eventboxes[r], tip ? _(tip) : nullptr, nullptr);

  // A device with no recorded settings shows its name and tool icon alone; the other three cells
  // have not been shown yet.
  if (!info->has_tool_settings) return;
  // One line of 20 equal pixels, 60 bytes, is built once and drawn 20 times to fill the square.
  std::vector<guchar> colour(size_t(N) * 3);
  for (int x = 0; x < N; x++) std::copy_n(info->foreground, 3, colour.begin() + x * 3);
  for (int y = 0; y < N; y++)
    gtk_preview_draw_row(GTK_PREVIEW(deviceD->colors[r]), colour.data(), 0, y, N);
  gtk_widget_queue_draw(deviceD->colors[r]);
  gtk_widget_show(deviceD->colors[r]);
  char text[32];
  g_snprintf(text, sizeof text, "[%3d,%3d,%3d]", info->foreground[0], info->foreground[1],
             info->foreground[2]);
  gtk_tooltips_set_tip(tooltips(), deviceD->colors[r], text, nullptr);
  device_update_brush(i, *info);
  gtk_widget_queue_draw(deviceD->brushes[r]);
  gtk_widget_show(deviceD->brushes[r]);
  device_update_pattern(i, *info);
  gtk_widget_queue_draw(deviceD->patterns[r]);
  gtk_widget_show(deviceD->patterns[r]);
}

void device_status_update_current() {
  if (!deviceD) return;
  // Every row is set, so the mark is right even when asked twice.
  for (int i = 0; i < deviceD->num_devices; i++)
    gtk_frame_set_shadow_type(GTK_FRAME(deviceD->frames[size_t(i)]),
                              deviceD->ids[size_t(i)] == current_device ? GTK_SHADOW_IN
                                                                        : GTK_SHADOW_OUT);
  // Set even when no row has this id, in which case the loop has left all frames raised.
  deviceD->current = current_device;
}

void device_status_free() {
  // Comes before the window test, so the settings are written even if the window was never opened.
  if (save_device_status) devices_write_rc();
  if (!deviceD) return;
  // The place has to be recorded while the shell still exists; the next call destroys it and
  // deviceD becomes null.
  widgets_ports().places.record(deviceD->shell, WINDOW_PLACE_DEVICE_STATUS, 0, 0);
  gtk_widget_destroy(deviceD->shell);  // the destroy handler frees the record
}

void brush_popup_open(int row, int x, int y, const char* brush_name) {
  // The lookup by name needs no window, while popup_open reads the row's preview, so both an
  // unknown brush and a bad row end here without a popup.
  KespBrush* brush = find_brush(brush_name);
  if (valid_row(row) && brush) popup_open(KIND_BRUSH, row, x, y, brush->mask);
}

void pattern_popup_open(int row, int x, int y, const char* pattern_name) {
  Pattern* pattern = find_pattern(pattern_name);
  if (valid_row(row) && pattern) popup_open(KIND_PATTERN, row, x, y, pattern->mask);
}

void device_popup_close(int kind) {
  if (GtkWidget* w = device_popup_window(kind)) gtk_widget_hide(w);
}

GtkWidget* device_popup_window(int kind) {
  return kind == KIND_BRUSH ? brush_popup : kind == KIND_PATTERN ? pattern_popup : nullptr;
}
