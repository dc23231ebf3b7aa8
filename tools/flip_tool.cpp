/*
 * Adds the orientation choice, the Control key and the cursor of the Flip tool to a tool made by
 * transform_core_new. The core calls back flip_trans_func, which turns the tiles cut for the
 * transform into flipped ones. The options record is shared by successive flip tools, and its type
 * field decides both the flip and the cursor shape. The orientation is changed by activating a
 * radio button, so the type and the dialog stay in step.
 */
#include "tools/flip_tool.h"

#include <gdk/gdkkeysyms.h>

#include "base/intl.h"
#include "display/cursor_util.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "tools/tools.h"
#include "tools/transform_core.h"

namespace {

FlipOptions* options = nullptr;

// type_w is indexed by the orientation value itself, so the FlipType values must be 0 and 1, in
// the order of the labels.
void flip_options_reset() {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->type_w[options->type_d]), TRUE);
}

FlipOptions* flip_options_new() {
  auto* o = g_new0(FlipOptions, 1);
  tool_options_init(&o->tool_options, _("Flip Tool Options"), flip_options_reset);
  o->type = o->type_d = FLIP_HORIZONTAL;
  static const char* labels[] = {N_("Horizontal"), N_("Vertical")};
  static const int values[] = {FLIP_HORIZONTAL, FLIP_VERTICAL};
  GtkWidget* frame =
      tool_options_radio_buttons_new(N_("Tool Toggle"), &o->type, o->type_w, labels, values, 2);
  gtk_box_pack_start(GTK_BOX(o->tool_options.main_vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show(frame);
  return o;
}

void* flip_trans_func(Tool* tool, QDisplay*, int state) {
  auto* tc = static_cast<TransformCore*>(tool->private_);
  switch (state) {
    case TRANSFORM_INIT:
      // No information dialog for this tool.
      transform_info = nullptr;
      return nullptr;
    case TRANSFORM_FINISH:
      return flip_tiles(tc->cut_tiles, int(tc->trans_info[0]), options->type);
    default:
      return nullptr;
  }
}

// The event's type is not looked at: each Control event switches to the other orientation, so a
// press and its release together end where they began.
void flip_modifier_key(Tool*, GdkEventKey* event, QDisplay*) {
  if (event->keyval != GDK_Control_L && event->keyval != GDK_Control_R) return;
  const int other = options->type == FLIP_HORIZONTAL ? FLIP_VERTICAL : FLIP_HORIZONTAL;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options->type_w[other]), TRUE);
}

void flip_cursor_update(Tool*, GdkEventMotion* event, QDisplay* display) {
  int cursor = GDK_TOP_LEFT_ARROW;
  KespImage* image = display->image;
  if (KespLayer* layer = kesp_image_get_active_layer(image)) {
    int x, y;
    qdisplay_untransform_coords(display, int(event->x), int(event->y), &x, &y, TRUE, FALSE);
    KespDrawable* d = KESP_DRAWABLE(layer);
    // Bounds are half open: a layer at offset 10 with width 5 covers columns 10 to 14. An empty
    // selection counts as the whole layer; otherwise even a partly selected pixel gets the arrow.
    if (x >= d->offset_x && x < d->offset_x + d->width && y >= d->offset_y &&
        y < d->offset_y + d->height &&
        (qimage_mask_is_empty(image) || qimage_mask_value(image, x, y) != 0))
      cursor = options->type == FLIP_HORIZONTAL ? GDK_SB_H_DOUBLE_ARROW : GDK_SB_V_DOUBLE_ARROW;
  }
  qdisplay_install_tool_cursor(display, cursor);
}

}  // namespace

Tool* flip_tool_new() {
  if (!options) {
    options = flip_options_new();
    tools_register(FLIP, &options->tool_options);
    // Runs just for the first tool, so an orientation chosen later survives a change of tools.
    flip_options_reset();
  } else {
    tools_register(FLIP, &options->tool_options);
  }
  Tool* tool = transform_core_new(FLIP, FALSE);
  auto* tc = static_cast<TransformCore*>(tool->private_);
  tc->trans_func = flip_trans_func;
  tc->trans_info[0] = -1.0;
  tool->modifier_key_func = flip_modifier_key;
  tool->cursor_update_func = flip_cursor_update;
  return tool;
}

void flip_tool_free(Tool* tool) { transform_core_free(tool); }

FlipOptions* flip_options() { return options; }
