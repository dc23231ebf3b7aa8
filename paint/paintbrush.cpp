/*
 * Paints dabs for two kinds of stroke that meet in paintbrush_motion: interactive ones, whose
 * paint function reads the options record, and point lists, whose paint function reads the
 * file-wide non_gui. Each dab settles a colour and an opacity, fills the core's canvas with the
 * colour and pastes it onto the drawable. The option widgets write into the record through their
 * signal handlers, so a changed setting takes effect at the next dab. Reset goes through the same
 * handlers and depends on the order in which they fire.
 */
#include "paint/paintbrush.h"

#include <math.h>

#include "base/intl.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "paint/paint_core.h"
#include "paint/paint_tools.h"
#include "tools/tools.h"

namespace {

PaintbrushOptions* options = nullptr;
// "Incremental" as it was before the gradient forced it on.
gboolean incremental_save = FALSE;

// What the stroke in progress of paintbrush_stroke paints with.
struct NonGuiStroke {
  double fade_out;
  // Used as given, without the exp() applied to the slider value; 0 turns the gradient off.
  double gradient_length;
  gboolean incremental;
  int gradient_type;
} non_gui;

void* paintbrush_paint_func(PaintCore* pc, KespDrawable* drawable, int state) {
  if (state != PAINT_MOTION || !options) return nullptr;
  // exp() spreads the slider's 1 to 50 over about 1.1 to 148; the default 10 gives about 2.7. The
  // result is above 0 whenever the gradient is on, which leaves 0 free to mean no gradient.
  const double length = options->use_gradient ? exp(options->gradient_length / 10) : 0;
  paintbrush_motion(pc, drawable, options->fade_out, length, options->incremental,
                    options->gradient_type);
  return nullptr;
}

// Paints on every call, whatever the state. The settings come from non_gui because the signature
// has no parameter to carry them.
void* paintbrush_non_gui_paint_func(PaintCore* pc, KespDrawable* drawable, int) {
  paintbrush_motion(pc, drawable, non_gui.fade_out, non_gui.gradient_length, non_gui.incremental,
                    non_gui.gradient_type);
  return nullptr;
}

GtkWidget* value_scale(GtkObject* adjustment) {
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adjustment));
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  // The adjustment changes when a drag ends, not at each step of it, so the option fields follow
  // on release.
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_DISCONTINUOUS);
  gtk_widget_show(scale);
  return scale;
}

GtkWidget* label_at(const char* text, float xalign, float yalign) {
  GtkWidget* label = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), xalign, yalign);
  gtk_widget_show(label);
  return label;
}

// One link of the chain the toggle mechanism walks for a key.
void chain(GtkWidget* from, const char* key, GtkWidget* to) {
  gtk_object_set_data(GTK_OBJECT(from), key, to);
}

PaintbrushOptions* paintbrush_options_new() {
  // The handlers connected below keep pointers into this record, so it must neither move nor be
  // freed while the widgets live.
  auto* o = g_new0(PaintbrushOptions, 1);
  paint_options_init(&o->paint_options, PAINTBRUSH, paintbrush_options_reset);
  o->fade_out = o->fade_out_d = 0;
  o->use_gradient = o->use_gradient_d = FALSE;
  o->gradient_length = o->gradient_length_d = 10;
  o->gradient_type = o->gradient_type_d = 3;
  o->incremental = o->incremental_d = FALSE;

  GtkWidget* vbox = o->paint_options.tool_options.main_vbox;
  GtkWidget* table = gtk_table_new(4, 2, FALSE);
  gtk_table_set_col_spacing(GTK_TABLE(table), 0, 6);
  gtk_table_set_row_spacing(GTK_TABLE(table), 0, 2);
  gtk_box_pack_start(GTK_BOX(vbox), table, FALSE, FALSE, 0);

  gtk_table_attach(GTK_TABLE(table), label_at(_("Fade Out:"), 1.0, 1.0), 0, 1, 0, 1, GTK_FILL,
                   GTK_FILL, 0, 0);
  o->fade_out_w = gtk_adjustment_new(o->fade_out_d, 0.0, 1000.0, 1.0, 1.0, 0.0);
  gtk_table_attach_defaults(GTK_TABLE(table), value_scale(o->fade_out_w), 1, 2, 0, 1);
  g_signal_connect(o->fade_out_w, "value_changed",
                   G_CALLBACK(tool_options_double_adjustment_update), &o->fade_out);

  o->use_gradient_w = gtk_check_button_new_with_label(_("Gradient"));
  gtk_table_attach(GTK_TABLE(table), o->use_gradient_w, 0, 1, 1, 2, GTK_FILL, GTK_FILL, 0, 0);
  g_signal_connect(o->use_gradient_w, "toggled", G_CALLBACK(paintbrush_gradient_toggle_update),
                   &o->use_gradient);
  gtk_widget_show(o->use_gradient_w);

  GtkWidget* length_label = label_at(_("Length:"), 1.0, 1.0);
  gtk_table_attach(GTK_TABLE(table), length_label, 0, 1, 2, 3, GTK_FILL, GTK_FILL, 0, 0);
  o->gradient_length_w = gtk_adjustment_new(o->gradient_length_d, 1.0, 50.0, 1.1, 0.1, 0.0);
  GtkWidget* length_scale = value_scale(o->gradient_length_w);
  GtkWidget* align = gtk_alignment_new(0.5, 1.0, 1.0, 0.0);
  gtk_container_add(GTK_CONTAINER(align), length_scale);
  // The scale spans the rows of the check button and the length label; the alignment keeps its
  // natural height and puts it at the bottom, level with the label.
  gtk_table_attach_defaults(GTK_TABLE(table), align, 1, 2, 1, 3);
  gtk_widget_show(align);
  g_signal_connect(o->gradient_length_w, "value_changed",
                   G_CALLBACK(tool_options_double_adjustment_update), &o->gradient_length);

  static const char* type_labels[4] = {N_("Once Forward"), N_("Once Backward"),
                                       N_("Loop Sawtooth"), N_("Loop Triangle")};
  static const int type_values[4] = {0, 1, 2, 3};
  GtkWidget* frame = tool_options_radio_buttons_new(_("Gradient Type"), &o->gradient_type,
                                                    o->gradient_type_w, type_labels, type_values, 4);
  // The default type doubles as an index into the buttons, which works because type_values[i]
  // equals i; it must stay within 0 to 3.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->gradient_type_w[o->gradient_type_d]), TRUE);
  gtk_table_attach_defaults(GTK_TABLE(table), frame, 0, 2, 3, 4);
  gtk_widget_show(frame);
  gtk_widget_show(table);

  o->incremental_w = gtk_check_button_new_with_label(_("Incremental"));
  gtk_box_pack_start(GTK_BOX(vbox), o->incremental_w, FALSE, FALSE, 0);
  g_signal_connect(o->incremental_w, "toggled", G_CALLBACK(tool_options_toggle_update),
                   &o->incremental);
  gtk_widget_show(o->incremental_w);

  // The gradient's own controls follow it; "Incremental" goes the other way.
  chain(o->use_gradient_w, "set_sensitive", length_label);
  // A widget holds one pointer per key, and a second one would replace the first, so the
  // gradient's controls are linked one after another instead of all from the check button.
  chain(length_label, "set_sensitive", align);
  chain(align, "set_sensitive", frame);
  chain(o->use_gradient_w, "inverse_sensitive", o->incremental_w);
  // Nothing toggles the gradient button while the controls are built, so the starting sensitivity
  // is set by hand from the same default.
  gtk_widget_set_sensitive(length_label, o->use_gradient_d);
  gtk_widget_set_sensitive(align, o->use_gradient_d);
  gtk_widget_set_sensitive(frame, o->use_gradient_d);
  gtk_widget_set_sensitive(o->incremental_w, !o->use_gradient_d);
  return o;
}

}  // namespace

void paintbrush_gradient_toggle_update(GtkWidget* toggle, gpointer data) {
  tool_options_toggle_update(toggle, data);
  if (!options) return;
  if (options->use_gradient) {
    // Must come before the next call: switching the button on fires its handler, which overwrites
    // options->incremental.
    incremental_save = options->incremental;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->incremental_w), TRUE);
  } else {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->incremental_w), incremental_save);
  }
}

Tool* tools_new_paintbrush() {
  paint_tool_options(options, paintbrush_options_new, PAINTBRUSH, paintbrush_options_reset);
  return paint_tool_new(PAINTBRUSH, paintbrush_paint_func, TRUE);
}

void tools_free_paintbrush(Tool* tool) { paint_core_free(tool); }

PaintbrushOptions* paintbrush_options() { return options; }

void paintbrush_options_reset() {
  if (!options) return;
  paint_options_reset(&options->paint_options);
  // Only the widgets are set here; their handlers carry the values into the record.
  gtk_adjustment_set_value(GTK_ADJUSTMENT(options->fade_out_w), options->fade_out_d);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(options->gradient_length_w), options->gradient_length_d);
  // Has to precede the "Incremental" reset. Turning the gradient off puts incremental_save back,
  // so with a saved TRUE the button would end up on if the default were applied first.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->use_gradient_w), options->use_gradient_d);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->incremental_w), options->incremental_d);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->gradient_type_w[options->gradient_type_d]),
                               TRUE);
}

void paintbrush_motion(PaintCore* pc, KespDrawable* drawable, double fade_out,
                       double gradient_length, gboolean incremental, int gradient_type) {
  KespImage* image = kesp_drawable_qimage(drawable);
  if (!image) return;
  guchar col[4] = {0, 0, 0, 0};
  kesp_image_get_foreground(image, drawable, col);
  TempBuf* canvas = paint_core_get_paint_area(pc, drawable);
  if (!canvas) return;

  int blend = 255;
  if (fade_out != 0) {
    const double x = pc->distance / fade_out;
    // A Gaussian falloff over the distance painted: at a distance equal to fade_out, blend is
    // int(255 * 0.607) = 154. Beyond about 3.3 times fade_out it truncates to 0 and the dab is
    // dropped.
    blend = int(255 * exp(-x * x / 2));
    if (blend <= 0) return;
  }
  // The last byte of a canvas pixel is its alpha. It is made opaque because fading acts through
  // brush_opacity, not through the colour.
  col[canvas->bytes - 1] = 255;
  int brush_opacity = blend;
  int mode = incremental ? INCREMENTAL : CONTINUOUS;
  if (gradient_length != 0) {
    double r, g, b, a;
    paint_core_get_color_from_gradient(pc, gradient_length, &r, &g, &b, &a, gradient_type);
    // Gradients read from files may hold colours outside 0..1 (or no
    // numbers at all); a byte must come from 0..255.
    auto scaled = [](double v) { return v >= 1 ? 255.0 : v > 0 ? v * 255 : 0.0; };
    const guchar rgb[3] = {guchar(scaled(r)), guchar(scaled(g)), guchar(scaled(b))};
    // The gradient's alpha multiplies the fade: blend 154 with a = 0.5 gives 154 * 127.5 / 255 =
    // 77.
    brush_opacity = int(blend * scaled(a) / 255);
    // The gradient's colour in the drawable's format (gray: its intensity,
    // indexed: the nearest colormap entry); the alpha byte stays 255.
    kesp_image_transform_color(image, drawable, rgb, col, 0);
    mode = INCREMENTAL;
  }
  paint_tool_fill_canvas(canvas, col);
  // Point-list strokes also take opacity and paint mode from the tool's options once those exist;
  // before that, po is null.
  const PaintOptions* po = options ? &options->paint_options : nullptr;
  paint_core_paste_canvas(pc, drawable, brush_opacity, paint_tool_image_opacity(po),
                          paint_tool_paint_mode(po), PRESSURE, mode);
}

gboolean paintbrush_stroke(KespDrawable* drawable, int num_points, const double* points,
                           double fade_out, int method, double gradient_length) {
  non_gui.fade_out = fade_out;
  non_gui.gradient_length = gradient_length;
  // Any method other than INCREMENTAL paints continuously. All four fields are set before the
  // stroke starts, since every dab reads them.
  non_gui.incremental = method == INCREMENTAL;
  non_gui.gradient_type = 3;
  return paint_core_stroke(drawable, num_points, points, paintbrush_non_gui_paint_func);
}
