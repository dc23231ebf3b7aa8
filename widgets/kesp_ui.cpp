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
    button_box = GTK_WIDGET(children->data);
  }
  g_list_free(children);

  for (int i = 0; i < count; i++) {
    GtkWidget* button = gtk_button_new_with_label(_(buttons[i].label));
    GTK_WIDGET_SET_FLAGS(button, GTK_CAN_DEFAULT);
    gtk_box_pack_start(GTK_BOX(button_box), button, FALSE, FALSE, 0);
    if (buttons[i].callback)
      g_signal_connect(button, "clicked", G_CALLBACK(buttons[i].callback), buttons[i].data);
    if (i == default_index) gtk_widget_grab_default(button);
    gtk_widget_show(button);
    buttons[i].widget = button;
  }
}

GtkWidget* menu_build_from_items(MenuItemEntry* items, GtkAccelGroup* accel_group) {
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), accel_group);

  for (MenuItemEntry* e = items; e && e->label; e++) {
    GtkWidget* item;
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

GtkWidget* ops_button_box_new(GtkWidget* parent, GtkTooltips* tooltips, OpsButton* ops_buttons,
                              int ops_type) {
  gtk_widget_realize(parent);
  GtkStyle* style = gtk_widget_get_style(parent);

  GtkWidget* row = gtk_hbox_new(FALSE, 1);
  GSList* group = nullptr;

  for (OpsButton* b = ops_buttons; b && b->xpm_data; b++) {
    GdkBitmap* mask = nullptr;
    GdkPixmap* pixmap = gdk_pixmap_create_from_xpm_d(parent->window, &mask,
                                                     &style->bg[GTK_STATE_NORMAL],
                                                     const_cast<gchar**>(b->xpm_data));
    GtkWidget* picture = gtk_pixmap_new(pixmap, mask);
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
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
        gtk_container_set_border_width(GTK_CONTAINER(button), 0);
        gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(button), FALSE);
        break;
      default:
        g_error("ops_button_box_new:: unknown type %d\n", ops_type);
    }
    gtk_container_add(GTK_CONTAINER(button), box);

    if (!b->ext_callbacks) {
      if (b->callback) g_signal_connect(button, "clicked", G_CALLBACK(b->callback), nullptr);
    } else {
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

void ops_button_box_set_insensitive(OpsButton* ops_buttons) {
  OpsButton* ops_button = ops_buttons;
  OPS_RETURN_IF_FAIL(ops_button != NULL);
  for (; ops_button->widget; ops_button++) gtk_widget_set_sensitive(ops_button->widget, FALSE);
}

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
  return FALSE;
}

void ops_button_extended_callback(GtkWidget* widget, gpointer client_data) {
  OPS_RETURN_IF_FAIL(client_data != NULL);
  OpsButton* ops_button = static_cast<OpsButton*>(client_data);
  const int m = ops_button->modifier;
  if (m > OPS_BUTTON_MODIFIER_NONE && m <= OPS_BUTTON_MODIFIER_SHIFT_CTRL &&
      ops_button->ext_callbacks[m - 1])
    ops_button->ext_callbacks[m - 1](widget, nullptr);
  else if (ops_button->callback)
    ops_button->callback(widget, nullptr);
  ops_button->modifier = OPS_BUTTON_MODIFIER_NONE;
}
