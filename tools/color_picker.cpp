/*
 * Picks the colour under the pointer on press, motion and release, and reports it in a window.
 * Each of these handlers turns the event into image coordinates, color_picker_pick stores the
 * result in col_value and sample_type and passes it to the palette, and color_picker_info_update
 * turns those two into the texts the window's labels show. A press has to come first: it builds
 * the window when needed, sets the palette mode for the rest of the drag and starts the outline,
 * which motion pauses and resumes and the release stops. The results, the texts, the options and
 * the window are shared by the whole program, not kept per tool.
 */
#include "tools/color_picker.h"

#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/settings.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_update.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "resources/palettes.h"
#include "tools/draw_core.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "widgets/info_dialog.h"

// The alpha entry is written only for types that carry alpha and otherwise keeps its older value,
// so test sample_type before reading it.
int col_value[5] = {0, 0, 0, 0, 0};
int sample_type = RGB_GIMAGE;
InfoDialog* color_picker_info = nullptr;
KespDrawable* picker_drawable = nullptr;

namespace {

constexpr int kCursorPipette = 160;

// Each option has its current value, a default ending in _d that a reset returns to, and the
// object ending in _w that edits it. For the radius that object is the adjustment, not the scale.
struct ColorPickerOptions {
  ToolOptions tool_options;
  gboolean sample_merged, sample_merged_d;
  GtkWidget* sample_merged_w;
  gboolean sample_average, sample_average_d;
  GtkWidget* sample_average_w;
  double average_radius, average_radius_d;
  GtkObject* average_radius_w;
};

// The centre is written by press and motion and read by color_picker_draw.
struct ColorPicker {
  DrawCore* core;
  int centre_x, centre_y;  // drawable coordinates
};

ColorPickerOptions* color_picker_options = nullptr;
// Palette mode for motion and release picks, set by the press after its own pick: 1 for a drag
// begun with Shift, else 2.
int update_type = 2;
// Eight bytes hold the longest number or hex triplet, "#rrggbb" and its terminator. The window's
// labels are built on these buffers, so they must outlive it.
char texts[7][8];
// The display the window was built for: a press on another rebuilds it.
QDisplay* picker_display = nullptr;

// Works from the type alone because a merged pick has a composite type but perhaps no drawable to
// ask.
gboolean has_alpha_type(int type) {
  return type == RGBA_GIMAGE || type == GRAYA_GIMAGE || type == INDEXEDA_GIMAGE;
}

// Sets the widgets rather than the fields; their signal handlers hold the fields' addresses and
// store the values, so the options panel and the fields stay in step.
void color_picker_options_reset() {
  ColorPickerOptions* o = color_picker_options;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->sample_merged_w), o->sample_merged_d);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->sample_average_w), o->sample_average_d);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->average_radius_w), o->average_radius_d);
}

ColorPickerOptions* color_picker_options_new() {
  auto* o = g_new0(ColorPickerOptions, 1);
  tool_options_init(&o->tool_options, _("Color Picker Options"), color_picker_options_reset);
  o->sample_merged = o->sample_merged_d = FALSE;
  o->sample_average = o->sample_average_d = FALSE;
  o->average_radius = o->average_radius_d = 1.0;
  GtkWidget* vbox = o->tool_options.main_vbox;

  o->sample_merged_w = gtk_check_button_new_with_label(_("Sample Merged"));
  gtk_box_pack_start(GTK_BOX(vbox), o->sample_merged_w, FALSE, FALSE, 0);
  g_signal_connect(o->sample_merged_w, "toggled", G_CALLBACK(tool_options_toggle_update),
                   &o->sample_merged);
  gtk_widget_show(o->sample_merged_w);

  GtkWidget* table = gtk_table_new(2, 2, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 2);
  gtk_box_pack_start(GTK_BOX(vbox), table, FALSE, FALSE, 0);
  o->sample_average_w = gtk_check_button_new_with_label(_("Sample Average"));
  gtk_table_attach(GTK_TABLE(table), o->sample_average_w, 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  g_signal_connect(o->sample_average_w, "toggled", G_CALLBACK(tool_options_toggle_update),
                   &o->sample_average);
  gtk_widget_show(o->sample_average_w);
  GtkWidget* label = gtk_label_new(_("Radius:"));
  gtk_misc_set_alignment(GTK_MISC(label), 1.0, 1.0);
  gtk_table_attach(GTK_TABLE(table), label, 0, 1, 1, 2, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show(label);
  // The page size of 0 lets the value reach the upper end. A radius of 1 averages 3 × 3 pixels and
  // 15 averages 31 × 31.
  o->average_radius_w = gtk_adjustment_new(o->average_radius_d, 1.0, 15.0, 2.0, 2.0, 0.0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(o->average_radius_w));
  gtk_scale_set_digits(GTK_SCALE(scale), 0);
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  // The value changes once the slider has rested for a moment, not at each step of its movement.
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DELAYED);
  gtk_table_attach(GTK_TABLE(table), scale, 1, 2, 0, 2, GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                   GTK_FILL, 0, 0);
  g_signal_connect(o->average_radius_w, "value_changed",
                   G_CALLBACK(tool_options_double_adjustment_update), &o->average_radius);
  gtk_widget_show(scale);
  // Matches the check button, which starts off.
  gtk_widget_set_sensitive(scale, FALSE);
  gtk_widget_set_sensitive(label, FALSE);
  // A chain under one key: the check button leads to the scale and the scale to its label, so one
  // toggle can reach both.
  gtk_object_set_data(GTK_OBJECT(o->sample_average_w), "set_sensitive", scale);
  gtk_object_set_data(GTK_OBJECT(scale), "set_sensitive", label);
  gtk_widget_show(table);
  return o;
}

// The dialog stays in color_picker_info, and the next update shows it again.
void close_callback(GtkWidget*, gpointer data) {
  info_dialog_popdown(static_cast<InfoDialog*>(data));
}

// Clears the three together, so the next press finds no window and builds one. Does nothing
// harmful when there is none.
void free_info() {
  if (color_picker_info) info_dialog_free(color_picker_info);
  color_picker_info = nullptr;
  picker_drawable = nullptr;
  picker_display = nullptr;
}

// The rows depend on the drawable's type, which is why a press on another drawable rebuilds the
// window. Types that are neither RGB nor indexed get the intensity row.
void build_info(KespDrawable* drawable, QDisplay* d) {
  free_info();
  InfoDialog* info = info_dialog_new(_("Color Picker"));
  switch (kesp_drawable_type(drawable)) {
    case RGB_GIMAGE: case RGBA_GIMAGE:
      info_dialog_add_label(info, _("Red:"), texts[TEXT_RED]);
      info_dialog_add_label(info, _("Green:"), texts[TEXT_GREEN]);
      info_dialog_add_label(info, _("Blue:"), texts[TEXT_BLUE]);
      info_dialog_add_label(info, _("Alpha:"), texts[TEXT_ALPHA]);
      info_dialog_add_label(info, _("Hex Triplet:"), texts[TEXT_HEX]);
      break;
    case INDEXED_GIMAGE: case INDEXEDA_GIMAGE:
      info_dialog_add_label(info, _("Index:"), texts[TEXT_INDEX]);
      info_dialog_add_label(info, _("Alpha:"), texts[TEXT_ALPHA]);
      info_dialog_add_label(info, _("Red:"), texts[TEXT_RED]);
      info_dialog_add_label(info, _("Green:"), texts[TEXT_GREEN]);
      info_dialog_add_label(info, _("Blue:"), texts[TEXT_BLUE]);
      info_dialog_add_label(info, _("Hex Triplet"), texts[TEXT_HEX]);
      break;
    default:
      info_dialog_add_label(info, _("Intensity:"), texts[TEXT_INTENSITY]);
      info_dialog_add_label(info, _("Alpha:"), texts[TEXT_ALPHA]);
      info_dialog_add_label(info, _("Hex Triplet:"), texts[TEXT_HEX]);
      break;
  }
  GtkWidget* close = gtk_button_new_with_label(_("Close"));
  GTK_WIDGET_SET_FLAGS(close, GTK_CAN_DEFAULT);
  g_signal_connect(close, "clicked", G_CALLBACK(close_callback), info);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(info->shell)->action_area), close, TRUE, TRUE, 0);
  gtk_widget_grab_default(close);
  gtk_widget_show(close);
  color_picker_info = info;
  picker_drawable = drawable;
  picker_display = d;
}

// Image and drawable positions of an event.
void event_positions(GdkEventButton* event, QDisplay* d, int* ix, int* iy, int* dx, int* dy) {
  qdisplay_untransform_coords(d, int(event->x), int(event->y), ix, iy, FALSE, FALSE);
  // The final TRUE asks for drawable coordinates; color_picker_draw passes the same flag when it
  // turns the centre back into canvas coordinates.
  qdisplay_untransform_coords(d, int(event->x), int(event->y), dx, dy, FALSE, TRUE);
}

// Looks up the active drawable and the options at each pick, so a change made between two events
// counts from the next one.
gboolean pick_at(QDisplay* d, int x, int y, int mode) {
  ColorPickerOptions* o = color_picker_options;
  return color_picker_pick(d->image, kesp_image_active_drawable(d->image), x, y,
                           o->sample_merged, o->sample_average, o->average_radius, mode);
}

void color_picker_button_press(Tool* tool, GdkEventButton* event, QDisplay* d) {
  auto* cp = static_cast<ColorPicker*>(tool->private_);
  KespDrawable* drawable = kesp_image_active_drawable(d->image);
  // Leaves before the grab and the state change, so no drag begins. This holds for Sample Merged
  // too, as the window needs a drawable's type.
  if (!drawable) return;
  // Kept between drags on one display and drawable, rebuilt for another.
  if (!color_picker_info || picker_display != d || picker_drawable != drawable)
    build_info(drawable, d);
  int ix, iy;
  event_positions(event, d, &ix, &iy, &cp->centre_x, &cp->centre_y);
  // The grab keeps the drag's events coming to the canvas when the pointer leaves it. Motion
  // arrives as hints, so color_picker_motion asks tools_motion_pointer for the position.
  gdk_pointer_grab(d->canvas->window, FALSE,
                   GdkEventMask(GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK |
                                GDK_BUTTON_RELEASE_MASK),
                   nullptr, nullptr, event->time);
  tool->display = d;
  tool->state = ACTIVE;
  gboolean valid;
  // With Shift this pick adds a palette entry (mode 0) and the later ones replace it (mode 1);
  // keeping mode 0 would add an entry at every motion.
  if (event->state & GDK_SHIFT_MASK) {
    valid = pick_at(d, ix, iy, 0);
    update_type = 1;
  } else {
    valid = pick_at(d, ix, iy, 2);
    update_type = 2;
  }
  color_picker_info_update(tool, valid);
  // Drawing reads tool->display and the centre, so both are set before the outline starts.
  draw_core_start(cp->core, d->canvas->window, tool);
}

void color_picker_motion(Tool* tool, GdkEventMotion* event, QDisplay* d) {
  if (tool->state != ACTIVE) return;
  auto* cp = static_cast<ColorPicker*>(tool->private_);
  int x, y;
  tools_motion_pointer(event, d, &x, &y);
  // The outline is taken off before the centre moves, while color_picker_draw still knows where it
  // was drawn.
  draw_core_pause(cp->core, tool);
  int ix, iy;
  qdisplay_untransform_coords(d, x, y, &ix, &iy, FALSE, FALSE);
  qdisplay_untransform_coords(d, x, y, &cp->centre_x, &cp->centre_y, FALSE, TRUE);
  gboolean valid = pick_at(d, ix, iy, update_type);
  color_picker_info_update(tool, valid);
  draw_core_resume(cp->core, tool);
}

void color_picker_button_release(Tool* tool, GdkEventButton* event, QDisplay* d) {
  if (tool->state != ACTIVE) return;
  auto* cp = static_cast<ColorPicker*>(tool->private_);
  gdk_pointer_ungrab(event->time);
  // Pushes the ungrab out to the server before the pick and the window update take their time.
  gdk_flush();
  int ix, iy, dx, dy;
  // The drawable position goes into locals: the centre must keep its old value until
  // draw_core_stop has removed the outline.
  event_positions(event, d, &ix, &iy, &dx, &dy);
  gboolean valid = pick_at(d, ix, iy, update_type);
  color_picker_info_update(tool, valid);
  draw_core_stop(cp->core, tool);
  // Tells color_picker_free that the outline is already stopped.
  tool->state = INACTIVE;
}

void color_picker_cursor_update(Tool*, GdkEventMotion* event, QDisplay* d) {
  int x, y;
  qdisplay_untransform_coords(d, int(event->x), int(event->y), &x, &y, FALSE, FALSE);
  // The pipette appears where a layer is found under the pointer, the arrow elsewhere.
  qdisplay_install_tool_cursor(
      d, kesp_image_pick_correlate_layer(d->image, x, y) ? kCursorPipette : kCursorArrow);
}

void color_picker_control(Tool* tool, int action, QDisplay*) {
  auto* cp = static_cast<ColorPicker*>(tool->private_);
  switch (action) {
    case TOOL_PAUSE: draw_core_pause(cp->core, tool); break;
    case TOOL_RESUME: draw_core_resume(cp->core, tool); break;
    case TOOL_HALT: draw_core_stop(cp->core, tool); break;
    default: break;
  }
}

// A length in image pixels as canvas pixels along one axis.
int screen_length(QDisplay* d, double length, double image_res, double monitor_res) {
  // With dot_for_dot the resolutions cancel out and only the zoom counts: 3 pixels at 2:1 give 6.
  // Otherwise 10 pixels at image resolution 100 on a monitor of 50 give 5 at 1:1. Fractions are
  // cut off.
  const double r = d->dot_for_dot ? image_res : monitor_res;
  return int(length * SCALEDEST(d->scale) * r / (SCALESRC(d->scale) * image_res));
}

void color_picker_draw(Tool* tool) {
  // A single-pixel pick has no square to outline.
  if (!color_picker_options->sample_average) return;
  auto* cp = static_cast<ColorPicker*>(tool->private_);
  QDisplay* d = tool->display;
  KespImage* im = d->image;
  int cx, cy;
  qdisplay_transform_coords(d, cp->centre_x, cp->centre_y, &cx, &cy, TRUE);
  const double radius = color_picker_options->average_radius;
  const int rx = screen_length(d, radius, im->xresolution, monitor_xres);
  const int ry = screen_length(d, radius, im->yresolution, monitor_yres);
  // The canvas size of one image pixel. The square reaches from the centre pixel less the radius
  // to the far edge of the centre pixel plus the radius: at 4:1 with radius 1, rx and cw are 4 and
  // the width is 12, three pixels.
  const int cw = screen_length(d, 1.0, im->xresolution, monitor_xres);
  const int ch = screen_length(d, 1.0, im->yresolution, monitor_yres);
  gdk_draw_rectangle(cp->core->win, cp->core->gc, FALSE, cx - rx, cy - ry, 2 * rx + cw,
                     2 * ry + ch);
  // The inner rectangle is 2 canvas pixels further in on each side; a half-width of at least 2
  // keeps its size from going negative.
  if (rx > 1 && ry > 1)
    gdk_draw_rectangle(cp->core->win, cp->core->gc, FALSE, cx - rx + 2, cy - ry + 2,
                       2 * rx + cw - 4, 2 * ry + ch - 4);
}

}  // namespace

gboolean color_picker_pick(KespImage* image, KespDrawable* drawable, int x, int y,
                           gboolean merged, gboolean average, double radius, int palette_mode) {
  // A merged pick reads the composite and can do without a drawable.
  if (!drawable && !merged) return FALSE;
  gboolean indexed;
  if (!merged) {
    int ox, oy;
    kesp_drawable_offsets(drawable, &ox, &oy);
    x -= ox;
    y -= oy;
    sample_type = kesp_drawable_type(drawable);
    indexed = kesp_drawable_indexed(drawable);
  } else {
    sample_type = kesp_image_composite_type(image);
    indexed = FALSE;
  }
  // One reader for both sources. It gives null where the source has no pixel; otherwise the caller
  // owns the buffer, and GPtr frees it.
  auto read = [&](int px, int py) {
    return merged ? kesp_image_get_color_at(image, px, py)
                  : kesp_drawable_get_color_at(drawable, px, py);
  };
  const gboolean alpha = has_alpha_type(sample_type);
  GPtr<guchar[]> color(read(x, y));
  // The picked point itself must exist, even for an average. As it lies inside the square, count
  // is then at least 1 for the division below, given a radius of 0 or more.
  if (!color) return FALSE;
  if (average) {
    const int r = int(radius);
    long sum[4] = {0, 0, 0, 0};
    long count = 0;
    for (int i = x - r; i <= x + r; i++)
      for (int j = y - r; j <= y + r; j++) {
        GPtr<guchar[]> c(read(i, j));
        if (!c) continue;
        for (int b = 0; b < (alpha ? 4 : 3); b++) sum[b] += c[b];
        count++;
      }
    // Divides by the pixels found, not by the square's area: radius 1 at the corner (0, 0) of an
    // image finds 4 of 9 and divides by 4. The result is rounded down.
    for (int b = 0; b < (alpha ? 4 : 3); b++) color[b] = guchar(sum[b] / count);
    // A mean colour has no palette index of its own.
    indexed = FALSE;
  }
  // The buffer's order is red, green, blue, alpha, index; the last two are taken just where they
  // apply.
  col_value[PICK_RED] = color[0];
  col_value[PICK_GREEN] = color[1];
  col_value[PICK_BLUE] = color[2];
  if (alpha) col_value[PICK_ALPHA] = color[3];
  if (indexed) col_value[PICK_INDEX] = color[4];
  palette_set_active_color(col_value[PICK_RED], col_value[PICK_GREEN], col_value[PICK_BLUE],
                           palette_mode);
  return TRUE;
}

// Gives the live buffer, so the text changes with the next update. A number out of range gives an
// empty string.
const char* color_picker_text(int which) {
  return which >= 0 && which < 7 ? texts[which] : "";
}

void color_picker_info_update(Tool*, gboolean valid) {
  auto num = [](int field, int v) { g_snprintf(texts[field], sizeof texts[field], "%d", v); };
  // A translation longer than seven bytes is cut to fit.
  auto na = [](int field) { g_strlcpy(texts[field], _("N/A"), sizeof texts[field]); };
  auto hex = [](int r, int g, int b) {
    // For example 255, 128, 0 becomes "#ff8000", which fills the buffer exactly.
    g_snprintf(texts[TEXT_HEX], sizeof texts[TEXT_HEX], "#%.2x%.2x%.2x", r, g, b);
  };
  if (!valid) {
    for (int i = 0; i < 7; i++) na(i);
  } else {
    const gboolean alpha = has_alpha_type(sample_type);
    const int r = col_value[PICK_RED], g = col_value[PICK_GREEN], b = col_value[PICK_BLUE];
    switch (sample_type) {
      case RGB_GIMAGE: case RGBA_GIMAGE:
      case INDEXED_GIMAGE: case INDEXEDA_GIMAGE:
        num(TEXT_RED, r);
        num(TEXT_GREEN, g);
        num(TEXT_BLUE, b);
        if (sample_type == INDEXED_GIMAGE || sample_type == INDEXEDA_GIMAGE)
          num(TEXT_INDEX, col_value[PICK_INDEX]);
        hex(r, g, b);
        break;
      default:
        // Gray types use the red value as the intensity, so 128 gives the triplet "#808080".
        num(TEXT_INTENSITY, r);
        hex(r, r, r);
        break;
    }
    if (alpha) num(TEXT_ALPHA, col_value[PICK_ALPHA]);
    else na(TEXT_ALPHA);
  }
  // The texts are filled even without a window, for color_picker_text. The popup also brings back
  // a window that was closed.
  if (color_picker_info) {
    info_dialog_update(color_picker_info);
    info_dialog_popup(color_picker_info);
  }
}

Tool* color_picker_new() {
  // One set of options serves every tool of this kind and is kept when a tool is freed.
  if (!color_picker_options) color_picker_options = color_picker_options_new();
  tools_register(COLOR_PICKER, &color_picker_options->tool_options);
  auto* cp = g_new0(ColorPicker, 1);
  cp->core = draw_core_new(color_picker_draw);
  auto* tool = g_new0(Tool, 1);
  tool->type = COLOR_PICKER;
  tool->state = INACTIVE;
  tool->scroll_lock = FALSE;
  tool->auto_snap_to = TRUE;
  tool->preserve = TRUE;
  tool->private_ = cp;
  tool->button_press_func = color_picker_button_press;
  tool->button_release_func = color_picker_button_release;
  tool->motion_func = color_picker_motion;
  tool->arrow_keys_func = tools_standard_arrow_keys;
  tool->modifier_key_func = tools_standard_modifier_key;
  tool->cursor_update_func = color_picker_cursor_update;
  tool->control_func = color_picker_control;
  return tool;
}

void color_picker_free(Tool* tool) {
  auto* cp = static_cast<ColorPicker*>(tool->private_);
  // Ends a drag still in progress before its core is freed.
  if (tool->state == ACTIVE) draw_core_stop(cp->core, tool);
  draw_core_free(cp->core);
  free_info();
  g_free(cp);
  tool->private_ = nullptr;
}
