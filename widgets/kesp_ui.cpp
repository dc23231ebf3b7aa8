/*
 * Builds GTK dialog parts from tables: action-area buttons, nested menus and rows of pixmap
 * buttons, plus labels that rewrap when they are resized. The builders walk a table, create and
 * show the widgets, connect the callbacks and store the widget pointers in the entries. For pixmap
 * buttons with extended callbacks the table entry is also the handlers' data: the press handler
 * records the modifier keys there, and the click handler that follows picks a callback by them and
 * clears the record. Such a table must therefore live as long as its buttons.
 */
#include "widgets/kesp_ui.h"

#include "base/intl.h"

// The check messages of these builders name their module, not the source file.
#define OPS_RETURN_IF_FAIL(expr)                                                      \
  do {                                                                                \
    if (!(expr)) {                                                                    \
      g_log(G_LOG_DOMAIN, G_LOG_LEVEL_CRITICAL,                                       \
            "file %s: line %d (%s): assertion `%s' failed.", "ops_buttons", __LINE__, \
            __func__, #expr);                                                         \
      return;                                                                         \
    }                                                                                 \
  } while (0)

#define OPS_RETURN_VAL_IF_FAIL(expr, val)                                             \
  do {                                                                                \
    if (!(expr)) {                                                                    \
      g_log(G_LOG_DOMAIN, G_LOG_LEVEL_CRITICAL,                                       \
            "file %s: line %d (%s): assertion `%s' failed.", "ops_buttons", __LINE__, \
            __func__, #expr);                                                         \
      return (val);                                                                   \
    }                                                                                 \
  } while (0)

void action_area_build(GtkDialog* dialog, ActionAreaButton* buttons, int count,
                       int default_index) {
  GtkWidget* area = dialog->action_area;
  gtk_container_set_border_width(GTK_CONTAINER(area), 2);
  gtk_box_set_homogeneous(GTK_BOX(area), FALSE);

  GtkWidget* button_box;
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  if (!children) {
    button_box = gtk_hbutton_box_new();
    gtk_box_set_spacing(GTK_BOX(button_box), 4);
    gtk_box_pack_end(GTK_BOX(area), button_box, FALSE, FALSE, 0);
    gtk_widget_show(button_box);
  } else {
    // The first child is taken to be a box, so a second call for the same dialog adds its buttons
    // to the ones already there.
    button_box = GTK_WIDGET(children->data);
  }
  // The list is a copy made for the caller; freeing it leaves the child widgets alone.
  g_list_free(children);

  for (int i = 0; i < count; i++) {
    GtkWidget* button = gtk_button_new_with_label(_(buttons[i].label));
    // A widget can take the default only with this flag set and inside a window, so flag and
    // packing both come before the grab below.
    GTK_WIDGET_SET_FLAGS(button, GTK_CAN_DEFAULT);
    gtk_box_pack_start(GTK_BOX(button_box), button, FALSE, FALSE, 0);
    if (buttons[i].callback)
      g_signal_connect(button, "clicked", G_CALLBACK(buttons[i].callback), buttons[i].data);
    if (i == default_index) gtk_widget_grab_default(button);
    gtk_widget_show(button);
    buttons[i].widget = button;
  }
}

// Calls itself for submenus, which share the accelerator group. A null table gives an empty menu.
GtkWidget* menu_build_from_items(MenuItemEntry* items, GtkAccelGroup* accel_group) {
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), accel_group);

  for (MenuItemEntry* e = items; e && e->label; e++) {
    GtkWidget* item;
    // Only the first character is tested. A separator skips the accelerator but still goes through
    // the callback and submenu steps below.
    if (e->label[0] == '-') {
      item = gtk_menu_item_new();
    } else {
      item = gtk_menu_item_new_with_label(_(e->label));
      if (e->accelerator_key && accel_group)
        gtk_widget_add_accelerator(item, "activate", accel_group, e->accelerator_key,
                                   GdkModifierType(e->accelerator_mods),
                                   GtkAccelFlags(GTK_ACCEL_VISIBLE | GTK_ACCEL_LOCKED));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    if (e->callback) g_signal_connect(item, "activate", G_CALLBACK(e->callback), e->callback_data);
    if (e->sub_menu)
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item),
                                menu_build_from_items(e->sub_menu, accel_group));
    gtk_widget_show(item);
    e->widget = item;
  }
  return menu;
}

namespace {
// Runs at each size allocation of the label. With 200 pixels given and a padding of 5 on each
// side, the text is wrapped at 190 pixels.
void wrap_to_allocation(GtkWidget* label, GtkAllocation* allocation, gpointer) {
  int xpad, ypad;
  gtk_misc_get_padding(GTK_MISC(label), &xpad, &ypad);
  // At least 1, because Pango reads a width of -1 as "do not wrap".
  const int width = MAX(1, allocation->width - 2 * xpad);
  PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
  // Ends the cycle: the size request below causes another allocation, which finds the width
  // already set and stops here. Pango counts in units of 1/PANGO_SCALE pixel.
  if (pango_layout_get_width(layout) == width * PANGO_SCALE) return;
  // The label lays its lines out again for this width and asks for the
  // height they need.
  pango_layout_set_width(layout, width * PANGO_SCALE);
  int w, h;
  pango_layout_get_pixel_size(layout, &w, &h);
  // The requisition includes the padding, so it is added before comparing. Asking only on a
  // difference avoids needless resizes.
  if (h + 2 * ypad != label->requisition.height) gtk_widget_set_size_request(label, -1, h + 2 * ypad);
}
}  // namespace

void label_wrap_to_allocation(GtkWidget* label, int width) {
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_widget_set_size_request(label, width, -1);
  g_signal_connect(label, "size-allocate", G_CALLBACK(wrap_to_allocation), nullptr);
}

// Blends in 8-bit RGB. With a background of 200, a black channel becomes 200 + (0 - 200) * 35 /
// 100 = 130, and a white one 200 + 55 * 35 / 100 = 219. The result lies between background and
// pixel, so it fits a byte.
GdkPixmap* ops_button_faded_pixmap(GdkPixmap* pixmap, GdkColormap* colormap, const GdkColor& bg) {
  int width, height;
  gdk_drawable_get_size(pixmap, &width, &height);
  GdkPixbuf* pixels =
      gdk_pixbuf_get_from_drawable(nullptr, pixmap, colormap, 0, 0, 0, 0, width, height);
  if (!pixels) return nullptr;
  // Rows may be padded, so they are stepped by the stride; an alpha channel, if present, is
  // skipped over and kept.
  const int channels = gdk_pixbuf_get_n_channels(pixels), stride = gdk_pixbuf_get_rowstride(pixels);
  // GdkColor has 16 bits per channel, the pixbuf 8.
  const int back[3] = {bg.red >> 8, bg.green >> 8, bg.blue >> 8};
  guchar* row = gdk_pixbuf_get_pixels(pixels);
  for (int y = 0; y < height; y++, row += stride)
    for (int x = 0; x < width; x++)
      for (int c = 0; c < 3; c++) {
        guchar* p = row + x * channels + c;
        *p = guchar(back[c] + (int(*p) - back[c]) * OPS_BUTTON_FADE_PERCENT / 100);
      }
  GdkPixmap* faded = gdk_pixmap_new(pixmap, width, height, -1);
  gdk_draw_pixbuf(faded, nullptr, pixels, 0, 0, 0, 0, width, height, GDK_RGB_DITHER_NONE, 0, 0);
  g_object_unref(pixels);
  return faded;
}

GtkWidget* ops_button_box_new(GtkWidget* parent, GtkTooltips* tooltips, OpsButton* ops_buttons,
                              int ops_type) {
  gtk_widget_realize(parent);
  // Read after realizing, which may replace the style with one attached to the window.
  GtkStyle* style = gtk_widget_get_style(parent);

  GtkWidget* row = gtk_hbox_new(FALSE, 1);
  GSList* group = nullptr;

  for (OpsButton* b = ops_buttons; b && b->xpm_data; b++) {
    GdkBitmap* mask = nullptr;
    GdkPixmap* pixmap = gdk_pixmap_create_from_xpm_d(parent->window, &mask,
                                                     &style->bg[GTK_STATE_NORMAL],
                                                     const_cast<gchar**>(b->xpm_data));
    GtkWidget* picture = gtk_pixmap_new(pixmap, mask);
    // The toolkit's own insensitive picture barely dims a dark drawing, so
    // a greyed button looked as if it could be pressed: it gets the faded
    // copy instead (drawn through the same mask).
    GTK_PIXMAP(picture)->pixmap_insensitive = ops_button_faded_pixmap(
        pixmap, gtk_widget_get_colormap(parent), style->bg[GTK_STATE_INSENSITIVE]);
    // The picture holds its own references to pixmap and mask, so those from the creation are
    // dropped. The faded copy is handed to the picture and not released here.
    g_object_unref(pixmap);
    if (mask) g_object_unref(mask);
    GtkWidget* box = gtk_hbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(box), 0);
    gtk_box_pack_start(GTK_BOX(box), picture, TRUE, TRUE, 3);
    gtk_widget_show(picture);
    gtk_widget_show(box);

    GtkWidget* button;
    switch (ops_type) {
      case OPS_BUTTON_NORMAL:
        button = gtk_button_new();
        break;
      case OPS_BUTTON_RADIO:
        button = gtk_radio_button_new(group);
        // The group list gets a new head with each button, so it is fetched again for the next
        // one. The first button starts the group from null.
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
        gtk_container_set_border_width(GTK_CONTAINER(button), 0);
        // Draws the radio button as a plain push button that stays down, without the round
        // indicator.
        gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(button), FALSE);
        break;
      default:
        // g_error aborts, so the code below never sees an unset button.
        g_error("ops_button_box_new:: unknown type %d\n", ops_type);
    }
    gtk_container_add(GTK_CONTAINER(button), box);

    if (!b->ext_callbacks) {
      if (b->callback) g_signal_connect(button, "clicked", G_CALLBACK(b->callback), nullptr);
    } else {
      // The press event comes before "clicked", so the modifier is known by the time the callback
      // is chosen. A click made from the keyboard has no press event and runs the plain callback.
      g_signal_connect(button, "button_press_event", G_CALLBACK(ops_button_pressed_callback), b);
      g_signal_connect(button, "clicked", G_CALLBACK(ops_button_extended_callback), b);
    }
    if (tooltips) gtk_tooltips_set_tip(tooltips, button, _(b->tooltip), nullptr);

    gtk_box_pack_start(GTK_BOX(row), button, TRUE, TRUE, 0);
    gtk_widget_show(button);
    b->widget = button;
    b->modifier = OPS_BUTTON_MODIFIER_NONE;
  }
  return row;
}

// Stops at the first entry without a widget, not at the null xpm data. The end entry must
// therefore have a null widget too; a table not built yet is left alone.
void ops_button_box_set_insensitive(OpsButton* ops_buttons) {
  OpsButton* ops_button = ops_buttons;
  OPS_RETURN_IF_FAIL(ops_button != NULL);
  for (; ops_button->widget; ops_button++) gtk_widget_set_sensitive(ops_button->widget, FALSE);
}

// The pair is tested before the single keys, or Shift+Control would count as Shift. Alt counts
// only without the other two: Shift+Alt gives Shift.
int ops_button_modifier_from_state(guint state) {
  const bool shift = state & GDK_SHIFT_MASK;
  const bool ctrl = state & GDK_CONTROL_MASK;
  if (shift && ctrl) return OPS_BUTTON_MODIFIER_SHIFT_CTRL;
  if (shift) return OPS_BUTTON_MODIFIER_SHIFT;
  if (ctrl) return OPS_BUTTON_MODIFIER_CTRL;
  if (state & GDK_MOD1_MASK) return OPS_BUTTON_MODIFIER_ALT;
  return OPS_BUTTON_MODIFIER_NONE;
}

gboolean ops_button_pressed_callback(GtkWidget* widget, GdkEventButton* bevent,
                                     gpointer client_data) {
  OPS_RETURN_VAL_IF_FAIL(client_data != NULL, FALSE);
  OpsButton* ops_button = static_cast<OpsButton*>(client_data);
  ops_button->modifier = ops_button_modifier_from_state(bevent->state);
  // FALSE lets the event go on to the button itself, which turns it into a click.
  return FALSE;
}

void ops_button_extended_callback(GtkWidget* widget, gpointer client_data) {
  OPS_RETURN_IF_FAIL(client_data != NULL);
  OpsButton* ops_button = static_cast<OpsButton*>(client_data);
  const int m = ops_button->modifier;
  // Slot m - 1 belongs to modifier m, as NONE has no slot: Alt (3) uses ext_callbacks[2]. An empty
  // slot falls through to the plain callback.
  if (m > OPS_BUTTON_MODIFIER_NONE && m <= OPS_BUTTON_MODIFIER_SHIFT_CTRL &&
      ops_button->ext_callbacks[m - 1])
    ops_button->ext_callbacks[m - 1](widget, nullptr);
  else if (ops_button->callback)
    ops_button->callback(widget, nullptr);
  // Cleared so that a following keyboard click does not reuse this modifier.
  ops_button->modifier = OPS_BUTTON_MODIFIER_NONE;
}
