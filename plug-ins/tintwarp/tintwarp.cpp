// tintwarp: every red, green and blue byte of the selection's bounding box
// through its own sine, cosine or identity curve, with a dialog that shows
// the result on a preview of the selection as the settings change.
#include <gtk/gtk.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "libs/kesp116/kesp116.h"
#include "libs/kesp116/kesp116_drawable.h"
#include "libs/kesp116/kesp116_run_mode.h"
#include "plug-ins/tintwarp/tintwarp_core.h"
#include "plug-ins/toolkit/plug_in_toolkit.h"

namespace {

constexpr const char* PROC_NAME = "plug_in_tintwarp";

// Static storage, because run hands the caller a pointer to it that is used after run has
// returned.
PlugInParam values[1];

// One run's state: the drawable, its selection bounds, the preview with its
// one-tile cache, and the dialog's flags and widgets.
struct MapRun {
  // Changed directly by the dialog's callbacks, so the preview and the final pass read the same
  // values.
  MapSettings settings = MAP_DEFAULTS;
  KespPlugInDrawable* drawable = nullptr;
  int tile_width = 64, tile_height = 64;
  int width = 0, height = 0, bpp = 0;
  // x2 and y2 lie one past the last column and row, so a width is x2 - x1.
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0, sel_width = 0, sel_height = 0;
  // Both must be above 1 when the preview is built, since its sampling steps divide by pw - 1 and
  // ph - 1.
  int pw = 2, ph = 2;
  std::vector<guchar> preview_src, preview_out;
  // The one tile held for preview_get_pixel, or null. The column and row below count only while it
  // is set.
  KespTile* tile = nullptr;
  int tile_col = -1, tile_row = -1;
  // One flag per radio button, three to a channel. The buttons' handlers keep the addresses of
  // these fields, so they must outlive the dialog.
  gint do_redsinus = 0, do_redcosinus = 0, do_rednone = 0;
  gint do_greensinus = 0, do_greencosinus = 0, do_greennone = 0;
  gint do_bluesinus = 0, do_bluecosinus = 0, do_bluenone = 0;
  GtkWidget* maindlg = nullptr;
  GtkWidget* logodlg = nullptr;
  GtkWidget* preview = nullptr;
  GtkTooltips* tips = nullptr;
  // Becomes TRUE only through on_ok; closing the dialog in another way leaves it FALSE.
  gint run = FALSE;
};
// Global because several GTK callbacks get no pointer to the run and reach it here.
MapRun state;

// Maps the box row by row. Rows are read through one region and written through another, opened
// for the shadow copy, and the drawable gets the result in the merge after the loop. The order
// flush, merge, update matters: the merge needs the written rows, and the update announces the
// merged area.
void map_drawable(MapRun& m) {
  const int w = m.x2 - m.x1;
  std::vector<guchar> src(size_t(w) * size_t(m.bpp)), dest(src.size());
  KespPixelRgn src_rgn, dest_rgn;
  kesp_pixel_rgn_init(&src_rgn, m.drawable, 0, 0, m.width, m.height, FALSE, FALSE);
  kesp_pixel_rgn_init(&dest_rgn, m.drawable, 0, 0, m.width, m.height, TRUE, TRUE);
  for (int y = m.y1; y < m.y2; y++) {
    kesp_pixel_rgn_get_row(&src_rgn, src.data(), m.x1, y, w);
    map_line(src.data(), dest.data(), w, m.bpp, m.settings);
    kesp_pixel_rgn_set_row(&dest_rgn, dest.data(), m.x1, y, w);
    // Tests y itself, not the distance from y1: with y1 = 5 and y2 = 105 the first report comes at
    // y = 10, as 5 / 100 = 0.05. The divisor cannot be zero inside the loop.
    if (y % 10 == 0) kesp_progress_update(double(y - m.y1) / double(m.y2 - m.y1));
  }
  kesp_drawable_flush(m.drawable);
  kesp_drawable_merge_shadow(m.drawable->id, TRUE);
  kesp_drawable_update(m.drawable->id, m.x1, m.y1, guint(w), guint(m.y2 - m.y1));
}

// ---- Preview ----

void preview_get_pixel(MapRun& m, int x, int y, guchar* pixel) {
  // A point outside the drawable reads as four zero bytes, so the caller's buffer must hold four
  // whatever the drawable's bpp.
  if (x < 0 || y < 0 || x >= m.width || y >= m.height) {
    memset(pixel, 0, 4);
    return;
  }
  const int col = x / m.tile_width, row = y / m.tile_height;
  // Neighbouring samples mostly fall in the same tile, so a tile is fetched only when the column
  // or row changes. Testing the pointer too covers the first call and a cache that map_dialog has
  // released.
  if (col != m.tile_col || row != m.tile_row || !m.tile) {
    // Each tile referenced here is given back before the next replaces it; FALSE marks it as
    // unchanged, since the preview only reads.
    if (m.tile) kesp_tile_unref(m.tile, FALSE);
    m.tile = kesp_drawable_get_tile(m.drawable, FALSE, row, col);
    kesp_tile_ref(m.tile);
    m.tile_col = col;
    m.tile_row = row;
  }
  // A line inside the tile is ewidth pixels long, which can be less than tile_width at the
  // drawable's right edge. With 64 x 64 tiles, ewidth 36 and bpp 3, pixel (70, 3) lies at (3 * 36
  // + 6) * 3 = 342.
  const size_t offset =
      (size_t(y % m.tile_height) * m.tile->ewidth + size_t(x % m.tile_width)) * m.tile->bpp;
  memcpy(pixel, m.tile->data + offset, m.tile->bpp);
}

// Samples the box at pw x ph points without averaging. The steps are chosen so that the first
// sample falls on x1 and the last on x2 - 1: for x1 = 10, x2 = 111 and pw = 51 the step is 100 /
// 50 = 2, and i = 50 reads column 110.
void preview_build_source(MapRun& m) {
  m.preview_src.assign(size_t(m.pw) * size_t(m.ph) * 3, 0);
  m.preview_out.assign(m.preview_src.size(), 0);
  const double dx = double(m.x2 - 1 - m.x1) / double(m.pw - 1);
  const double dy = double(m.y2 - 1 - m.y1) / double(m.ph - 1);
  // Four bytes leave room for alpha, which the three-byte copy below drops.
  guchar pixel[4];
  for (int j = 0; j < m.ph; j++)
    for (int i = 0; i < m.pw; i++) {
      preview_get_pixel(m, int(m.x1 + i * dx), int(m.y1 + j * dy), pixel);
      memcpy(&m.preview_src[(size_t(j) * size_t(m.pw) + size_t(i)) * 3], pixel, 3);
    }
}

// Maps the kept source afresh on each call, so changes of the settings do not add up on an already
// mapped picture. The rows lie without gaps, which lets map_line take the whole preview as one
// line of pw * ph pixels.
void preview_redraw(MapRun& m) {
  map_line(m.preview_src.data(), m.preview_out.data(), m.pw * m.ph, 3, m.settings);
  // map_dialog clears this pointer once the widget is gone; without a widget there is nothing to
  // draw on.
  if (!m.preview) return;
  for (int j = 0; j < m.ph; j++)
    gtk_preview_draw_row(GTK_PREVIEW(m.preview), &m.preview_out[size_t(j) * size_t(m.pw) * 3], 0,
                         j, m.pw);
  gtk_widget_queue_draw(m.preview);
}

// ---- Dialog ----

void set_tip(MapRun& m, GtkWidget* widget, const char* tip) {
  gtk_tooltips_set_tip(m.tips, widget, tip, nullptr);
}

// Called for the button that goes off as well as for the one that goes on. Each call updates one
// flag, then derives all three modes from the nine flags.
void on_radio_toggled(GtkWidget* button, gpointer flag) {
  MapRun& m = state;
  *static_cast<gint*>(flag) = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) ? 1 : 0;
  auto mode = [](gint sinus, gint cosinus, gint none, int32_t old) -> int32_t {
    // While a choice moves from one button to another, all three flags of a channel can be 0 for a
    // moment; old then keeps the mode until the second call.
    return sinus ? MAP_SINE : cosinus ? MAP_COSINE : none ? MAP_NONE : old;
  };
  m.settings.redmode = mode(m.do_redsinus, m.do_redcosinus, m.do_rednone, m.settings.redmode);
  m.settings.greenmode =
      mode(m.do_greensinus, m.do_greencosinus, m.do_greennone, m.settings.greenmode);
  m.settings.bluemode = mode(m.do_bluesinus, m.do_bluecosinus, m.do_bluenone, m.settings.bluemode);
  preview_redraw(m);
}

// A row of a label, a scale and an entry bound to one stretch factor.
struct ScaleEntry {
  // Points into the run's settings and is not owned.
  double* value;
  double min, max;
  GtkObject* adjustment;
  GtkWidget* entry;
  // Kept so that the scale and the entry can each set the other without setting off its handler.
  gulong scale_handler, entry_handler;
};

void show_value(ScaleEntry* se) {
  gchar text[G_ASCII_DTOSTR_BUF_SIZE];
  // Always writes a point as the decimal mark, whatever the locale, to match g_ascii_strtod in
  // on_entry_changed.
  g_ascii_formatd(text, sizeof text, "%0.2f", *se->value);
  // Unblocked, the new text would be parsed back and the value replaced by its two shown decimals:
  // 1.236 would become 1.24.
  g_signal_handler_block(se->entry, se->entry_handler);
  gtk_entry_set_text(GTK_ENTRY(se->entry), text);
  g_signal_handler_unblock(se->entry, se->entry_handler);
}

// Stores the scale's full value; only the text in the entry is rounded.
void on_scale_changed(GtkAdjustment* adjustment, gpointer data) {
  ScaleEntry* se = static_cast<ScaleEntry*>(data);
  *se->value = gtk_adjustment_get_value(adjustment);
  show_value(se);
  preview_redraw(state);
}

void on_entry_changed(GtkWidget* entry, gpointer data) {
  ScaleEntry* se = static_cast<ScaleEntry*>(data);
  // Text without a number gives 0, so with a minimum of 0 an emptied entry sets the factor to 0.
  const double v = g_ascii_strtod(gtk_entry_get_text(GTK_ENTRY(entry)), nullptr);
  // Written as a negation so that NaN is refused too. Refused text stays in the entry and the last
  // accepted value holds: typing 200 with a maximum of 128 stops at 20.
  if (!(v >= se->min && v <= se->max)) return;
  *se->value = v;
  // Otherwise on_scale_changed would rewrite the entry during typing, turning a first "1" into
  // "1.00".
  g_signal_handler_block(se->adjustment, se->scale_handler);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(se->adjustment), v);
  g_signal_handler_unblock(se->adjustment, se->scale_handler);
  preview_redraw(state);
}

// Builds one row across all four table columns. The value must outlive the widgets, since both
// handlers write through the pointer.
void scale_entry_new(MapRun& m, GtkWidget* table, int row, const char* name, double* value,
                     double min, double max, const char* tip) {
  ScaleEntry* se = g_new0(ScaleEntry, 1);
  se->value = value;
  se->min = min;
  se->max = max;
  GtkWidget* hbox = gtk_hbox_new(FALSE, 4);
  gtk_table_attach(GTK_TABLE(table), hbox, 0, 4, guint(row), guint(row + 1),
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  GtkWidget* label = gtk_label_new(name);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 0);
  // For the range 0 to 128 one step is exactly 1.
  const double step = (max - min) / 128.0;
  // The page size of 0 lets the slider reach max itself, as GTK takes the page size off the upper
  // end.
  se->adjustment = gtk_adjustment_new(*value, min, max, step, step, 0.0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(se->adjustment));
  gtk_widget_set_size_request(scale, 200, -1);
  gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
  gtk_scale_set_digits(GTK_SCALE(scale), 3);
  // Reports each move during a drag, so the preview follows the slider.
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_CONTINUOUS);
  gtk_box_pack_start(GTK_BOX(hbox), scale, TRUE, TRUE, 0);
  se->entry = gtk_entry_new();
  gtk_widget_set_size_request(se->entry, 45, -1);
  gtk_box_pack_start(GTK_BOX(hbox), se->entry, FALSE, FALSE, 0);
  se->scale_handler =
      g_signal_connect(se->adjustment, "value_changed", G_CALLBACK(on_scale_changed), se);
  se->entry_handler = g_signal_connect(se->entry, "changed", G_CALLBACK(on_entry_changed), se);
  // Must come after both connects, because it blocks the entry's handler by the id stored just
  // above.
  show_value(se);
  set_tip(m, scale, tip);
  set_tip(m, se->entry, tip);
  // The row's box owns the ScaleEntry from here and frees it when the box itself goes.
  g_object_set_data_full(G_OBJECT(hbox), "scale-entry", se, g_free);
  gtk_widget_show_all(hbox);
}

// The flags must come in the order of the labels: sine, cosine, none. The array may be a local of
// the caller, since only the addresses in it are kept.
GtkWidget* channel_frame(MapRun& m, const char* title, const char* colour, gint* flags[3]) {
  GtkWidget* frame = gtk_frame_new(title);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
  GtkWidget* vbox = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 4);
  gtk_container_add(GTK_CONTAINER(frame), vbox);
  const char* labels[3] = {"Sine", "Cosine", "None"};
  gchar* tips[3] = {
      g_strdup_printf("Use sine-function for %s component", colour),
      g_strdup_printf("Use cosine-function for %s component", colour),
      g_strdup_printf("%c%s channel: use linear mapping instead of any trigonometrical function",
                      g_ascii_toupper(colour[0]), colour + 1)};
  // An empty group starts a new set; passing on the group of each new button is what makes the
  // three exclude one another.
  GSList* group = nullptr;
  for (int i = 0; i < 3; i++) {
    GtkWidget* b = gtk_radio_button_new_with_label(group, labels[i]);
    group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
    gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, FALSE, 0);
    // Set before this button's handler is connected. Switching on a later button can still call
    // the handler of an earlier one, so the flags must already hold the current modes.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), *flags[i]);
    g_signal_connect(b, "toggled", G_CALLBACK(on_radio_toggled), flags[i]);
    set_tip(m, b, tips[i]);
    // The tooltips keep their own copy of the text.
    g_free(tips[i]);
  }
  gtk_widget_show_all(frame);
  return frame;
}

// Ends the loop in map_dialog however the main window was destroyed, by OK, Cancel or the window
// manager.
void on_destroy(GtkWidget*, gpointer) { gtk_main_quit(); }
void on_ok(GtkWidget*, gpointer) {
  state.run = TRUE;
  gtk_widget_destroy(state.maindlg);
}
// Lets the next click on About build a new box instead of raising a destroyed one.
void on_logo_destroyed(GtkWidget*, gpointer) { state.logodlg = nullptr; }

// The logo as it is stored: a palette of 256 entries (blue, green, red) and
// 200 x 72 indices, the last index being the top-left pixel.
constexpr int LOGO_W = 200, LOGO_H = 72;
void logo_data(std::vector<guchar>* palette, std::vector<guchar>* indices) {
  palette->resize(256 * 3);
  for (int i = 0; i < 256; i++) {
    MapSettings s = MAP_DEFAULTS;
    // Before the transform, red and green rise with the index while blue falls: entry 10 starts as
    // 10, 10, 245.
    int16_t r = int16_t(i), g = int16_t(i), b = int16_t(255 - i);
    transform(&r, &g, &b, s);
    (*palette)[size_t(i) * 3] = guchar(b);
    (*palette)[size_t(i) * 3 + 1] = guchar(g);
    (*palette)[size_t(i) * 3 + 2] = guchar(r);
  }
  // Filled back to front: pixel (0, 0) goes to index 14399 and pixel (199, 71) to index 0. The
  // mask wraps the ramp, so x = 199 gives 255 in row 0 and 1 in row 1.
  indices->resize(size_t(LOGO_W) * LOGO_H);
  for (int y = 0; y < LOGO_H; y++)
    for (int x = 0; x < LOGO_W; x++)
      (*indices)[size_t(LOGO_W) * LOGO_H - 1 - (size_t(y) * LOGO_W + size_t(x))] =
          guchar((x * 255 / (LOGO_W - 1) + y * 2) & 255);
}

void tintwarp_logo_dialog(GtkWidget*, gpointer) {
  MapRun& m = state;
  // At most one information box exists; a second click brings the open one to the front.
  if (m.logodlg) {
    gtk_widget_show(m.logodlg);
    gdk_window_raise(m.logodlg->window);
    return;
  }
  m.logodlg = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(m.logodlg), "About Tint Warp");
  gtk_window_set_position(GTK_WINDOW(m.logodlg), GTK_WIN_POS_MOUSE);
  g_signal_connect(m.logodlg, "destroy", G_CALLBACK(on_logo_destroyed), nullptr);
  GtkWidget* ok = gtk_button_new_with_label("OK");
  GTK_WIDGET_SET_FLAGS(ok, GTK_CAN_DEFAULT);
  // Swapped, so that the click passes the box, not the button, to gtk_widget_destroy.
  g_signal_connect_swapped(ok, "clicked", G_CALLBACK(gtk_widget_destroy), m.logodlg);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(m.logodlg)->action_area), ok, TRUE, TRUE, 0);
  gtk_widget_grab_default(ok);
  set_tip(m, ok, "This closes the information box");
  GtkWidget* hbox = gtk_hbox_new(FALSE, 10);
  gtk_container_set_border_width(GTK_CONTAINER(hbox), 10);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(m.logodlg)->vbox), hbox, TRUE, TRUE, 0);
  GtkWidget* logo = gtk_preview_new(GTK_PREVIEW_COLOR);
  gtk_preview_size(GTK_PREVIEW(logo), LOGO_W, LOGO_H);
  std::vector<guchar> palette, indices, row(size_t(LOGO_W) * 3);
  logo_data(&palette, &indices);
  const size_t count = indices.size();
  for (int y = 0; y < LOGO_H; y++) {
    for (int x = 0; x < LOGO_W; x++) {
      // Undoes the reversed storage, and the lines below turn blue, green, red into the red,
      // green, blue that GtkPreview expects.
      const guchar idx = indices[count - 1 - (size_t(y) * LOGO_W + size_t(x))];
      row[size_t(x) * 3] = palette[size_t(idx) * 3 + 2];
      row[size_t(x) * 3 + 1] = palette[size_t(idx) * 3 + 1];
      row[size_t(x) * 3 + 2] = palette[size_t(idx) * 3];
    }
    gtk_preview_draw_row(GTK_PREVIEW(logo), row.data(), 0, y, LOGO_W);
  }
  gtk_box_pack_start(GTK_BOX(hbox), logo, FALSE, FALSE, 0);
  GtkWidget* label = gtk_label_new(
      "Tint Warp\n\nA colour transformation plug-in:\nred, green and blue each through\n"
      "a sine, cosine or linear curve.");
  gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 0);
  gtk_widget_show_all(m.logodlg);
}

// Shows the dialog and blocks until it is destroyed; TRUE means OK was pressed. The settings
// change while it is open, also when it ends in Cancel, so the caller must not apply them on
// FALSE.
gboolean map_dialog(MapRun& m) {
  // Tooltips black on a light yellow, set by a style since the toolkit has
  // no call for their colours.
  gtk_rc_parse_string(
      "style \"tintwarp-tips\" { bg[NORMAL] = \"#f0e5e6e98c8b\" fg[NORMAL] = \"#000000000000\" }\n"
      "widget \"gtk-tooltip*\" style \"tintwarp-tips\"\n"
      "widget \"gtk-tooltips*\" style \"tintwarp-tips\"\n");

  int red, green, blue, gray;
  // The default visual and colormap apply to widgets made later, so this comes before the first
  // window.
  kesp_color_cube(&red, &green, &blue, &gray);
  gtk_preview_set_gamma(kesp_display_gamma());
  gtk_preview_set_install_cmap(kesp_install_colormap());
  gtk_preview_set_color_cube(guint(red), guint(green), guint(blue), guint(gray));
  gtk_widget_set_default_visual(gtk_preview_get_visual());
  gtk_widget_set_default_colormap(gtk_preview_get_cmap());

  // Sampled once: the drawable does not change while the dialog is open, and each redraw starts
  // from this copy.
  preview_build_source(m);
  const MapSettings& s = m.settings;
  // All nine flags are set before any radio button exists, because a single toggle recomputes the
  // modes of all three channels.
  m.do_redsinus = s.redmode == MAP_SINE;
  m.do_redcosinus = s.redmode == MAP_COSINE;
  m.do_rednone = s.redmode == MAP_NONE;
  m.do_greensinus = s.greenmode == MAP_SINE;
  m.do_greencosinus = s.greenmode == MAP_COSINE;
  m.do_greennone = s.greenmode == MAP_NONE;
  m.do_bluesinus = s.bluemode == MAP_SINE;
  m.do_bluecosinus = s.bluemode == MAP_COSINE;
  m.do_bluenone = s.bluemode == MAP_NONE;

  m.tips = gtk_tooltips_new();
  // Takes over the floating reference, so the tooltips live until the unref after the main loop.
  g_object_ref_sink(m.tips);
  m.maindlg = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(m.maindlg), "tintwarp");
  gtk_window_set_position(GTK_WINDOW(m.maindlg), GTK_WIN_POS_MOUSE);
  g_signal_connect(m.maindlg, "destroy", G_CALLBACK(on_destroy), nullptr);

  // A null callback stands for a button that just destroys the main dialog.
  struct Button {
    const char* label;
    const char* tip;
    GCallback callback;
  } buttons[] = {
      {"OK", "Accept settings and apply filter on image", G_CALLBACK(on_ok)},
      {"Cancel", "Reject any changes and close plug-in", nullptr},
      {"About...", "Show information about this plug-in and the author",
       G_CALLBACK(tintwarp_logo_dialog)},
  };
  for (const Button& b : buttons) {
    GtkWidget* w = gtk_button_new_with_label(b.label);
    GTK_WIDGET_SET_FLAGS(w, GTK_CAN_DEFAULT);
    if (b.callback)
      g_signal_connect(w, "clicked", b.callback, nullptr);
    else
      g_signal_connect_swapped(w, "clicked", G_CALLBACK(gtk_widget_destroy), m.maindlg);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(m.maindlg)->action_area), w, TRUE, TRUE, 0);
    set_tip(m, w, b.tip);
    if (b.callback == G_CALLBACK(on_ok)) gtk_widget_grab_default(w);
    gtk_widget_show(w);
  }

  // Row 0 holds the preview and the three channel frames; rows 1 to 3 hold the stretch factors.
  GtkWidget* table = gtk_table_new(4, 4, FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(table), 6);
  gtk_table_set_row_spacings(GTK_TABLE(table), 4);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(m.maindlg)->vbox), table, TRUE, TRUE, 0);

  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  gtk_table_attach(GTK_TABLE(table), frame, 0, 1, 0, 1, GTK_EXPAND, GTK_EXPAND, 0, 0);
  m.preview = gtk_preview_new(GTK_PREVIEW_COLOR);
  gtk_preview_size(GTK_PREVIEW(m.preview), m.pw, m.ph);
  gtk_container_add(GTK_CONTAINER(frame), m.preview);
  gtk_widget_show_all(frame);
  preview_redraw(m);

  gint* red_flags[3] = {&m.do_redsinus, &m.do_redcosinus, &m.do_rednone};
  gint* green_flags[3] = {&m.do_greensinus, &m.do_greencosinus, &m.do_greennone};
  gint* blue_flags[3] = {&m.do_bluesinus, &m.do_bluecosinus, &m.do_bluenone};
  gtk_table_attach(GTK_TABLE(table), channel_frame(m, "Red:", "red", red_flags), 1, 2, 0, 1,
                   GTK_FILL, GTK_FILL, 4, 0);
  gtk_table_attach(GTK_TABLE(table), channel_frame(m, "Green:", "green", green_flags), 2, 3, 0, 1,
                   GTK_FILL, GTK_FILL, 4, 0);
  gtk_table_attach(GTK_TABLE(table), channel_frame(m, "Blue:", "blue", blue_flags), 3, 4, 0, 1,
                   GTK_FILL, GTK_FILL, 4, 0);

  scale_entry_new(m, table, 1, "R", &m.settings.redstretch, 0.0, 128.0,
                  "Change intensity of the red channel");
  scale_entry_new(m, table, 2, "G", &m.settings.greenstretch, 0.0, 128.0,
                  "Change intensity of the green channel");
  scale_entry_new(m, table, 3, "B", &m.settings.bluestretch, 0.0, 128.0,
                  "Change intensity of the blue channel");

  gtk_widget_show(table);
  gtk_widget_show(m.maindlg);
  gtk_main();
  // The information box is a window of its own and can still be open when the main dialog closes.
  if (m.logodlg) gtk_widget_destroy(m.logodlg);
  g_object_unref(m.tips);
  m.preview = nullptr;
  gdk_flush();
  // Released here, while the drawable it came from is still attached; run detaches that later.
  if (m.tile) kesp_tile_unref(m.tile, FALSE);
  m.tile = nullptr;
  m.preview_src.clear();
  m.preview_out.clear();
  return m.run;
}

// The order of the arguments is a contract with run, which reads them by position: the stretch
// factors at 3 to 5 and the modes at 6 to 8.
void query() {
  static PlugInParamDef args[] = {
      {PDB_INT32, (gchar*)"run_mode", (gchar*)"Interactive, non-interactive"},
      {PDB_IMAGE, (gchar*)"image", (gchar*)"Input image"},
      {PDB_DRAWABLE, (gchar*)"drawable", (gchar*)"Input drawable"},
      {PDB_INT8, (gchar*)"redstretch", (gchar*)"Red component stretching factor (0-128)"},
      {PDB_INT8, (gchar*)"greenstretch", (gchar*)"Green component stretching factor (0-128)"},
      {PDB_INT8, (gchar*)"bluestretch", (gchar*)"Blue component stretching factor (0-128)"},
      {PDB_INT8, (gchar*)"redmode", (gchar*)"Red application mode (0:SIN;1:COS;2:NONE)"},
      {PDB_INT8, (gchar*)"greenmode", (gchar*)"Green application mode (0:SIN;1:COS;2:NONE)"},
      {PDB_INT8, (gchar*)"bluemode", (gchar*)"Blue application mode (0:SIN;1:COS;2:NONE)"},
  };
  kesp_install_procedure(PROC_NAME, "tintwarp Color Transformation Plug-In",
                         "No help yet. Just try it and you'll see!", "KESP developers",
                         "KESP developers", "1th May 1997", "<Image>/Filters/Colors/Tint Warp",
                         "RGB*", PLUGIN, G_N_ELEMENTS(args), 0, args, nullptr);
}

// Fetches the drawable and its bounds, settles the settings according to the run mode, then maps.
// The status starts as success and the error paths replace it.
void run(char*, int nparams, PlugInParam* params, int* nreturn_vals, PlugInParam** return_vals) {
  values[0].type = PDB_STATUS;
  values[0].data.d_status = PDB_SUCCESS;
  *nreturn_vals = 1;
  *return_vals = values;
  if (nparams < 3) {
    values[0].data.d_status = PDB_CALLING_ERROR;
    return;
  }
  MapRun& m = state;
  const int run_mode = params[0].data.d_int32;
  m.drawable = kesp_drawable_get(params[2].data.d_drawable);
  if (!m.drawable) {
    values[0].data.d_status = PDB_EXECUTION_ERROR;
    return;
  }
  m.tile_width = int(kesp_tile_width());
  m.tile_height = int(kesp_tile_height());
  m.width = int(m.drawable->width);
  m.height = int(m.drawable->height);
  m.bpp = int(m.drawable->bpp);
  kesp_drawable_mask_bounds(m.drawable->id, &m.x1, &m.y1, &m.x2, &m.y2);
  m.sel_width = m.x2 - m.x1;
  m.sel_height = m.y2 - m.y1;
  map_preview_size(m.sel_width, m.sel_height, &m.pw, &m.ph);

  // Stored settings count only when their size fits and they pass the check; otherwise the present
  // ones stay.
  auto load = [&m] {
    MapSettings stored;
    if (kesp_procedural_db_get_data_checked(PROC_NAME, &stored, sizeof stored) &&
        map_settings_valid(stored))
      m.settings = stored;
  };
  switch (run_mode) {
    case RUN_INTERACTIVE:
      load();
      // Without a display there is no dialog: the run fails, as the
      // extensions' runs do.
      if (!plug_in_toolkit_start("tintwarp")) {
        values[0].data.d_status = PDB_EXECUTION_ERROR;
        return;
      }
      if (!map_dialog(m)) return;
      break;
    case RUN_NONINTERACTIVE:
      // Three standard arguments and six settings; a script has to give them all.
      if (nparams != 9) {
        values[0].data.d_status = PDB_CALLING_ERROR;
        return;
      }
      m.settings.redstretch = double(gint8(params[3].data.d_int8));
      m.settings.greenstretch = double(gint8(params[4].data.d_int8));
      m.settings.bluestretch = double(gint8(params[5].data.d_int8));
      m.settings.redmode = gint8(params[6].data.d_int8);
      m.settings.greenmode = gint8(params[7].data.d_int8);
      m.settings.bluemode = gint8(params[8].data.d_int8);
      break;
    case RUN_WITH_LAST_VALS:
      load();
      break;
    default:
      break;
  }
  // Checked before the map, which needs red, green and blue in each pixel; other drawables end in
  // an execution error.
  if (kesp_drawable_color(m.drawable->id)) {
    kesp_progress_init("tintwarp: Transforming ...");
    // Room for two rows of tiles, one for the region read and one for the region written. A width
    // of 300 with 64-pixel tiles gives (4 + 1) * 2 = 10.
    kesp_tile_cache_set_size(gulong(m.width / m.tile_width + 1) * 2);
    map_drawable(m);
    if (run_mode != RUN_NONINTERACTIVE) kesp_displays_flush();
    // Only settings confirmed in the dialog are stored for later runs; a script's values do not
    // replace them.
    if (run_mode == RUN_INTERACTIVE)
      kesp_procedural_db_set_data(PROC_NAME, &m.settings, sizeof m.settings);
  } else {
    values[0].data.d_status = PDB_EXECUTION_ERROR;
  }
  kesp_drawable_detach(m.drawable);
  m.drawable = nullptr;
}

}  // namespace

// Only registers the callbacks and hands over control; the library calls query or run as needed.
int main(int argc, char** argv) {
  PLUG_IN_INFO info = {nullptr, nullptr, query, run};
  kesp_set_plug_in_info(&info);
  return kesp_plug_in_main(argc, argv);
}
