/*
 * Builds the one options page the four transform tools share and makes or frees the tool of the
 * chosen type. The widgets' handlers write the user's choices into the record behind options, and
 * the accessors read them from there. The first transform_tool_new builds the page, registers it
 * for the four types and resets it, in that order. Later choices of another type come in through
 * type_toggled, which asks for the new tool with tools_select.
 */
#include "tools/transform_tool.h"

#include <math.h>

#include "base/intl.h"
#include "tools/perspective_tool.h"
#include "tools/rotate_tool.h"
#include "tools/scale_tool.h"
#include "tools/shear_tool.h"
#include "tools/tools.h"
#include "tools/transform_core.h"
#include "tools/transform/transform_resampler.h"

namespace {

TransformOptions* options = nullptr;
// The page's reset right after it is made switches these on, before any
// transform tool exists: that first notification is not the user's.
gboolean ignore_show_grid = TRUE;
gboolean ignore_showpath = TRUE;

void type_toggled(GtkWidget* w, gpointer data) {
  int type = GPOINTER_TO_INT(data);
  (void)w;
  // Switching radio buttons notifies for both of them. The one going off carries the type still
  // recorded and is turned away here, so one click selects one tool.
  if (!options || type == options->transform_type) return;
  // Stored before the selection because transform_tool_new picks the constructor from this field.
  options->transform_type = type;
  tools_select(type);
}

void direction_toggled(GtkWidget* w, gpointer data) {
  // The button going off notifies as well; only the one that ends up active may write its value.
  if (GTK_TOGGLE_BUTTON(w)->active) options->direction = GPOINTER_TO_INT(data);
}

void show_grid_toggled(GtkWidget* w, gpointer) {
  // Nothing is lost by skipping the update: transform_options_new has already stored TRUE in the
  // field.
  if (ignore_show_grid) {
    ignore_show_grid = FALSE;
    return;
  }
  tool_options_toggle_update(w, &options->show_grid);
  transform_core_grid_density_changed();
}

void showpath_toggled(GtkWidget* w, gpointer) {
  if (ignore_showpath) {
    ignore_showpath = FALSE;
    return;
  }
  // The core is called on both sides of the change: with 1 while showpath still has its old value,
  // with 0 once it has the new one.
  transform_core_showpath_changed(1);
  tool_options_toggle_update(w, &options->showpath);
  transform_core_showpath_changed(0);
}

void grid_density_changed(GtkAdjustment* adj, gpointer) {
  // Each step of density halves the spacing: 0 gives 128 pixels, 2 gives 32 and 5 gives 4. Adding
  // 0.5 rounds, so a power that comes out just under 32 does not become 31.
  options->grid_size = int(pow(2.0, 7.0 - adj->value) + 0.5);
  transform_core_grid_density_changed();
}

// The inverse of grid_density_changed: a spacing of 32 gives 7 - 5 = 2. The lower limit of 1 keeps
// zero and negative sizes away from the logarithm.
double density_of(int grid_size) { return 7.0 - log2(double(MAX(1, grid_size))); }

GtkWidget* check(GtkWidget* box, const char* label, gboolean active, GCallback callback,
                 gpointer data) {
  GtkWidget* b = gtk_check_button_new_with_label(_(label));
  // Set before the callback is connected, so the starting state reaches no handler.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), active);
  gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
  g_signal_connect(b, "toggled", callback, data);
  gtk_widget_show(b);
  return b;
}

}  // namespace

// The fallbacks in these accessors repeat the defaults stored by transform_options_new; a default
// changed in one place has to change in the other.
gboolean transform_tool_smoothing() { return options ? options->smoothing : TRUE; }
gboolean transform_tool_showpath() { return options ? options->showpath : TRUE; }
gboolean transform_tool_clip() { return options ? options->clip : FALSE; }
int transform_tool_direction() { return options ? options->direction : TRANSFORM_TRADITIONAL; }
int transform_tool_grid_size() { return options ? options->grid_size : 32; }
gboolean transform_tool_show_grid() { return options ? options->show_grid : TRUE; }
TransformOptions* transform_options() { return options; }

TransformOptions* transform_options_new() {
  auto* o = g_new0(TransformOptions, 1);
  tool_options_init(&o->tool_options, _("Transform Tool Options"), transform_options_reset);
  o->transform_type = o->transform_type_d = ROTATE;
  o->smoothing = o->smoothing_d = TRUE;
  o->direction = o->direction_d = TRANSFORM_TRADITIONAL;
  o->show_grid = o->show_grid_d = TRUE;
  o->grid_size = o->grid_size_d = 32;
  o->clip = o->clip_d = FALSE;
  o->showpath = o->showpath_d = TRUE;
  // Published before the widgets are made because several of the handlers connected below reach
  // the record through this variable, not through their data argument.
  options = o;

  GtkWidget* hbox = gtk_hbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(o->tool_options.main_vbox), hbox, FALSE, FALSE, 0);
  GtkWidget* left = gtk_vbox_new(FALSE, 2);
  GtkWidget* right = gtk_vbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(hbox), left, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(hbox), right, FALSE, FALSE, 0);

  // Left: the type, smoothing, the path.
  GtkWidget* frame = gtk_frame_new(_("Transform"));
  gtk_box_pack_start(GTK_BOX(left), frame, FALSE, FALSE, 0);
  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 2);
  gtk_container_add(GTK_CONTAINER(frame), vbox);
  const char* type_labels[4] = {N_("Rotation"), N_("Scaling"), N_("Shearing"), N_("Perspective")};
  GSList* group = nullptr;
  // GTK switches on the first button of a new group, so Rotation starts active. The first reset
  // asks for that same button, which changes nothing and so selects no tool while one is being
  // made.
  for (int i = 0; i < 4; i++) {
    GtkWidget* b = gtk_radio_button_new_with_label(group, _(type_labels[i]));
    group = gtk_radio_button_group(GTK_RADIO_BUTTON(b));
    gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, FALSE, 0);
    // Relies on the four tool types being consecutive and in the order of the labels;
    // transform_options_reset uses the same order for its index.
    g_signal_connect(b, "toggled", G_CALLBACK(type_toggled), GINT_TO_POINTER(ROTATE + i));
    gtk_widget_show(b);
    o->transform_type_w[i] = b;
  }
  gtk_widget_show(vbox);
  gtk_widget_show(frame);
  o->smoothing_w = check(left, N_("Smoothing"), o->smoothing_d,
                         G_CALLBACK(tool_options_toggle_update), &o->smoothing);
  // Left off here: the reset switches it on, and that notification is the
  // one ignored.
  o->showpath_w = check(left, N_("Showpath"), FALSE, G_CALLBACK(showpath_toggled), nullptr);

  // Right: the direction, the grid, clipping.
  frame = gtk_frame_new(_("Tool paradigm"));
  gtk_box_pack_start(GTK_BOX(right), frame, FALSE, FALSE, 0);
  vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 2);
  gtk_container_add(GTK_CONTAINER(frame), vbox);
  const char* direction_labels[2] = {N_("Traditional"), N_("Corrective")};
  group = nullptr;
  for (int i = 0; i < 2; i++) {
    GtkWidget* b = gtk_radio_button_new_with_label(group, _(direction_labels[i]));
    group = gtk_radio_button_group(GTK_RADIO_BUTTON(b));
    gtk_box_pack_start(GTK_BOX(vbox), b, FALSE, FALSE, 0);
    g_signal_connect(b, "toggled", G_CALLBACK(direction_toggled), GINT_TO_POINTER(i));
    gtk_widget_show(b);
    o->direction_w[i] = b;
  }
  gtk_widget_show(vbox);
  gtk_widget_show(frame);

  o->show_grid_w = check(right, N_("Show grid"), FALSE, G_CALLBACK(show_grid_toggled), nullptr);
  GtkWidget* grid_box = gtk_hbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(right), grid_box, FALSE, FALSE, 0);
  GtkWidget* label = gtk_label_new(_("Grid density:"));
  gtk_box_pack_start(GTK_BOX(grid_box), label, FALSE, FALSE, 0);
  o->grid_size_w = gtk_adjustment_new(density_of(o->grid_size_d), 0, 5, 1, 1, 0);
  GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(o->grid_size_w), 0, 0);
  // With wrapping, a step up from 5 lands on 0, so the spacing goes from 4 pixels to 128.
  gtk_spin_button_set_wrap(GTK_SPIN_BUTTON(spin), TRUE);
  gtk_box_pack_start(GTK_BOX(grid_box), spin, FALSE, FALSE, 0);
  g_signal_connect(o->grid_size_w, "value_changed", G_CALLBACK(grid_density_changed), nullptr);
  // The check button is still off here and its first notification is dropped, so these two take
  // their state from the default itself.
  gtk_widget_set_sensitive(label, o->show_grid_d);
  gtk_widget_set_sensitive(spin, o->show_grid_d);
  // An object holds one value under a key, so the widgets form a chain: the check button names the
  // spin button, and the spin button names the label.
  gtk_object_set_data(GTK_OBJECT(o->show_grid_w), "set_sensitive", spin);
  gtk_object_set_data(GTK_OBJECT(spin), "set_sensitive", label);
  gtk_widget_show(label);
  gtk_widget_show(spin);
  gtk_widget_show(grid_box);
  o->clip_w = check(right, N_("Clip result"), o->clip_d, G_CALLBACK(tool_options_toggle_update),
                    &o->clip);
  gtk_widget_show(left);
  gtk_widget_show(right);
  gtk_widget_show(hbox);
  return o;
}

// Sets the widgets, not the fields: each widget that really changes notifies its handler, which
// updates the record, and one already at its default stays silent. With another type chosen, going
// back to Rotation therefore also runs tools_select.
void transform_options_reset() {
  TransformOptions* o = options;
  if (!o) return;
  int which = o->transform_type_d == ROTATE ? 0
              : o->transform_type_d == SCALE ? 1
              : o->transform_type_d == SHEAR ? 2
                                            : 3;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->transform_type_w[which]), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->smoothing_w), o->smoothing_d);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->showpath_w), o->showpath_d);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->direction_w[o->direction_d == 0 ? 0 : 1]),
                               TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->show_grid_w), o->show_grid_d);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(o->grid_size_w), density_of(o->grid_size_d));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o->clip_w), o->clip_d);
}

Tool* transform_tool_new() {
  // The reset has to follow the building of the page at once, as it uses up the two notifications
  // that show_grid_toggled and showpath_toggled ignore. Without it the user's first click on
  // either would be lost.
  if (!options) {
    transform_options_new();
    for (int type = ROTATE; type <= PERSPECTIVE; type++) tools_register(type, &options->tool_options);
    transform_options_reset();
  }
  switch (options->transform_type) {
    case ROTATE: return rotate_tool_new();
    case SCALE: return scale_tool_new();
    case SHEAR: return shear_tool_new();
    case PERSPECTIVE: return perspective_tool_new();
    default: return nullptr;
  }
}

void transform_tool_free(Tool* tool) {
  // The options may name the next type already: a type change frees the
  // old tool after choosing the new one.
  switch (tool->type) {
    case SCALE: scale_tool_free(tool); break;
    case SHEAR: shear_tool_free(tool); break;
    case PERSPECTIVE: perspective_tool_free(tool); break;
    default: rotate_tool_free(tool); break;
  }
}
