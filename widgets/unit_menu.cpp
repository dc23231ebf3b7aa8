/*
 * Offers units in an option menu, with a dialog for the user-defined ones behind "More...". A pick
 * in the menu arrives in activate_callback, one in the dialog in select_callback; both go through
 * kesp_unit_menu_set_unit, which changes the shown entry silently, and then emit "unit_changed"
 * themselves. The menu holds at most one user unit, at the index kesp_unit_menu_position computes,
 * so the code that builds or replaces entries must agree with that arithmetic. Labels come from
 * kesp_unit_menu_format_label, whose single buffer each call overwrites.
 */
#include "widgets/unit_menu.h"

#include <string.h>

#include "base/check.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kespunit.h"
#include "widgets/kesp_ui.h"

// The conditions of the checks are reported as written.
#pragma GCC diagnostic ignored "-Wparentheses"

namespace {

guint unit_changed_signal = 0;
GtkOptionMenuClass* parent_class = nullptr;

// Key under which a menu item carries its unit number. Separators carry nothing and read as 0,
// which is no user unit.
const char* const kDataKey = "kesp_unit_menu";

bool is_user_unit(int unit) {
  return unit >= kesp_unit_get_number_of_built_in_units() && unit != UNIT_PERCENT &&
         unit != KESP_UNIT_MENU_MORE;
}

// Does nothing when no dialog is open, so callers need not ask. The pointers are cleared before
// the destroy, so that a call made while the dialog is going down finds it gone.
void close_selection(KespUnitMenu* gum) {
  if (!gum->selection) return;
  GtkWidget* dialog = gum->selection;
  gum->selection = nullptr;
  gum->clist = nullptr;
  gtk_widget_destroy(dialog);
}

void close_callback(GtkWidget*, gpointer data) { close_selection(KESP_UNIT_MENU(data)); }

// TRUE keeps GTK from running its default delete handling, as close_selection has destroyed the
// dialog already.
gboolean delete_callback(GtkWidget*, GdkEvent*, gpointer data) {
  close_selection(KESP_UNIT_MENU(data));
  return TRUE;
}

// The clist's selection holds row numbers, and the row data holds the unit. With an empty list
// nothing is selected and the button has no effect. The row must be read before close_selection
// destroys the list.
void select_callback(GtkWidget*, gpointer data) {
  KespUnitMenu* gum = KESP_UNIT_MENU(data);
  if (!gum->selection || !GTK_CLIST(gum->clist)->selection) return;
  const int row = GPOINTER_TO_INT(GTK_CLIST(gum->clist)->selection->data);
  const int unit = GPOINTER_TO_INT(gtk_clist_get_row_data(GTK_CLIST(gum->clist), row));
  kesp_unit_menu_set_unit(gum, unit);
  gtk_signal_emit(GTK_OBJECT(gum), unit_changed_signal);
  close_selection(gum);
}

void create_selection(KespUnitMenu* gum) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(dialog), "unit_selection", "Kesp");
  gtk_window_set_title(GTK_WINDOW(dialog), _("Unit Selection"));
  gtk_window_set_policy(GTK_WINDOW(dialog), FALSE, TRUE, FALSE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_MOUSE);
  g_signal_connect(dialog, "delete_event", G_CALLBACK(delete_callback), gum);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 2);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), vbox, TRUE, TRUE, 0);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 8);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, TRUE, TRUE, 0);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_ALWAYS);
  gtk_box_pack_start(GTK_BOX(hbox), scrolled, TRUE, TRUE, 0);

  gchar* titles[2] = {const_cast<gchar*>(_("Unit ")), const_cast<gchar*>(_("Factor"))};
  GtkWidget* clist = gtk_clist_new_with_titles(2, titles);
  gtk_clist_set_column_auto_resize(GTK_CLIST(clist), 0, TRUE);
  gtk_clist_set_column_auto_resize(GTK_CLIST(clist), 1, TRUE);
  gtk_clist_column_titles_show(GTK_CLIST(clist));
  gtk_clist_set_shadow_type(GTK_CLIST(clist), GTK_SHADOW_IN);
  gtk_clist_set_selection_mode(GTK_CLIST(clist), GTK_SELECTION_BROWSE);
  gtk_widget_set_size_request(clist, 200, 150);
  gtk_container_add(GTK_CONTAINER(scrolled), clist);

  const int count = kesp_unit_get_number_of_units();
  // Rows follow the unit numbers without gaps, starting at the first user unit. The preselection
  // below depends on this: with 5 built-in units, unit 7 stands in row 7 - 5 = 2.
  for (int unit = kesp_unit_get_number_of_built_in_units(); unit < count; unit++) {
    // The label buffer is reused by the next call: copy the first column.
    GCharPtr name(g_strdup(kesp_unit_menu_format_label(gum->format, unit)));
    gchar* row_texts[2] = {name.get(),
                           const_cast<gchar*>(kesp_unit_menu_format_label("(%f)", unit))};
    const int row = gtk_clist_append(GTK_CLIST(clist), row_texts);
    gtk_clist_set_row_data(GTK_CLIST(clist), row, GINT_TO_POINTER(unit));
  }

  ActionAreaButton buttons[] = {{N_("Select"), select_callback, gum, nullptr},
                                {N_("Close"), close_callback, gum, nullptr}};
  action_area_build(GTK_DIALOG(dialog), buttons, 2, 1);

  gum->selection = dialog;
  gum->clist = clist;
  gtk_widget_show_all(dialog);

  if (is_user_unit(gum->unit)) {
    const int row = gum->unit - kesp_unit_get_number_of_built_in_units();
    gtk_clist_select_row(GTK_CLIST(clist), row, 0);
    gtk_clist_moveto(GTK_CLIST(clist), row, 0, 0.0, 0.0);
  }
}

// Picking the current unit again does nothing. "More..." leaves gum->unit as it is and emits no
// signal; it opens the dialog unless one is open already.
void activate_callback(GtkWidget* item, gpointer data) {
  KespUnitMenu* gum = KESP_UNIT_MENU(data);
  const int unit = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kDataKey));
  if (unit == gum->unit) return;
  if (unit == KESP_UNIT_MENU_MORE) {
    // The option menu never stays on "More...".
    gtk_option_menu_set_history(
        GTK_OPTION_MENU(gum),
        kesp_unit_menu_position(gum->unit, gum->show_pixels, gum->show_percent));
    if (!gum->selection) create_selection(gum);
    return;
  }
  close_selection(gum);
  kesp_unit_menu_set_unit(gum, unit);
  gtk_signal_emit(GTK_OBJECT(gum), unit_changed_signal);
}

GtkWidget* unit_item(KespUnitMenu* gum, const char* label, int unit) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  g_object_set_data(G_OBJECT(item), kDataKey, GINT_TO_POINTER(unit));
  g_signal_connect(item, "activate", G_CALLBACK(activate_callback), gum);
  gtk_widget_show(item);
  return item;
}

GtkWidget* separator() {
  GtkWidget* item = gtk_menu_item_new();
  gtk_widget_show(item);
  return item;
}

// The dialog is a window of its own whose callbacks refer to this menu, so it has to go first.
// Clearing format leaves nothing to free twice if destroy runs again.
void kesp_unit_menu_destroy(GtkObject* object) {
  KespUnitMenu* gum = KESP_UNIT_MENU(object);
  close_selection(gum);
  g_free(gum->format);
  gum->format = nullptr;
  if (GTK_OBJECT_CLASS(parent_class)->destroy) GTK_OBJECT_CLASS(parent_class)->destroy(object);
}

void kesp_unit_menu_class_init(KespUnitMenuClass* klass) {
  GtkObjectClass* object_class = GTK_OBJECT_CLASS(klass);
  parent_class = static_cast<GtkOptionMenuClass*>(gtk_type_class(gtk_option_menu_get_type()));
  unit_changed_signal =
      gtk_signal_new("unit_changed", GTK_RUN_FIRST, GTK_CLASS_TYPE(object_class),
                     GTK_SIGNAL_OFFSET(KespUnitMenuClass, unit_changed), gtk_marshal_NONE__NONE,
                     GTK_TYPE_NONE, 0);
  klass->unit_changed = nullptr;
  object_class->destroy = kesp_unit_menu_destroy;
}

void kesp_unit_menu_init(GTypeInstance* instance, gpointer) {
  KespUnitMenu* gum = reinterpret_cast<KespUnitMenu*>(instance);
  gum->selection = nullptr;
  gum->clist = nullptr;
  gum->format = nullptr;
  gum->unit = UNIT_PIXEL;
  gum->show_pixels = FALSE;
  gum->show_percent = FALSE;
}

}  // namespace

GtkType kesp_unit_menu_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespUnitMenu");
    info.object_size = sizeof(KespUnitMenu);
    info.class_size = sizeof(KespUnitMenuClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_unit_menu_class_init);
    info.object_init_func = kesp_unit_menu_init;
    type = gtk_type_unique(gtk_option_menu_get_type(), &info);
  }
  return type;
}

// Index of a unit's menu entry, where b is the place of unit 1. With both extra entries b is 3
// (pixels 0, percent 1, separator 2), with one it is 2, with none 0. Unit 4 then lands on b + 3, a
// separator takes b + 4 and the user unit b + 5. That 5 is fixed, so it holds only for four
// built-in units after pixels.
int kesp_unit_menu_position(int unit, gboolean show_pixels, gboolean show_percent) {
  if (unit == UNIT_PIXEL) return 0;
  if (unit == UNIT_PERCENT) return show_pixels ? 1 : 0;
  const int b = ((show_pixels && show_percent) ? 1 : 0) + ((show_pixels || show_percent) ? 2 : 0);
  if (unit < kesp_unit_get_number_of_built_in_units()) return b - 1 + unit;
  return b + 5;
}

GtkWidget* kesp_unit_menu_new(const char* format, int unit, gboolean show_pixels,
                              gboolean show_percent, gboolean show_custom) {
  kesp_return_val_if_fail(
      (unit >= UNIT_PIXEL) && (unit < kesp_unit_get_number_of_units ()) || (unit == UNIT_PERCENT),
      nullptr);
  // A unit the menu has no entry for would show another unit's entry.
  kesp_return_val_if_fail((show_pixels || (unit != UNIT_PIXEL)) &&
                              (show_percent || (unit != UNIT_PERCENT)),
                          nullptr);
  if (is_user_unit(unit)) show_custom = TRUE;

  KespUnitMenu* gum = KESP_UNIT_MENU(gtk_type_new(kesp_unit_menu_get_type()));
  gum->format = g_strdup(format ? format : "");
  gum->show_pixels = show_pixels;
  gum->show_percent = show_percent;
  // The dialog closes with its menu.
  g_signal_connect(gum, "unmap", G_CALLBACK(close_callback), gum);

  GtkWidget* menu = gtk_menu_new();
  GtkMenuShell* shell = GTK_MENU_SHELL(menu);
  if (show_pixels)
    gtk_menu_shell_append(shell,
                          unit_item(gum, kesp_unit_menu_format_label(format, UNIT_PIXEL),
                                    UNIT_PIXEL));
  if (show_percent)
    gtk_menu_shell_append(shell,
                          unit_item(gum, kesp_unit_menu_format_label(format, UNIT_PERCENT),
                                    UNIT_PERCENT));
  // kesp_unit_menu_position counts on this order of entries, and on this separator being there
  // only when pixels or percent stand above it.
  if (show_pixels || show_percent) gtk_menu_shell_append(shell, separator());
  for (int u = UNIT_INCH; u < kesp_unit_get_number_of_built_in_units(); u++)
    gtk_menu_shell_append(shell, unit_item(gum, kesp_unit_menu_format_label(format, u), u));
  if (is_user_unit(unit)) {
    gtk_menu_shell_append(shell, separator());
    gtk_menu_shell_append(shell, unit_item(gum, kesp_unit_menu_format_label(format, unit), unit));
  }
  if (show_custom) {
    gtk_menu_shell_append(shell, separator());
    gtk_menu_shell_append(shell, unit_item(gum, _("More..."), KESP_UNIT_MENU_MORE));
  }

  gtk_option_menu_set_menu(GTK_OPTION_MENU(gum), menu);
  gum->unit = unit;
  gtk_option_menu_set_history(GTK_OPTION_MENU(gum),
                              kesp_unit_menu_position(unit, show_pixels, show_percent));
  return GTK_WIDGET(gum);
}

// Emits nothing; the callbacks do so after calling it, so a change made by the program stays
// silent. A built-in unit leaves an existing user entry in the menu.
void kesp_unit_menu_set_unit(KespUnitMenu* menu, int unit) {
  kesp_return_if_fail(menu != NULL);
  kesp_return_if_fail(KESP_IS_UNIT_MENU(menu));
  KespUnitMenu* gum = menu;
  kesp_return_if_fail(((unit >= UNIT_PIXEL) && ((unit > UNIT_PIXEL) || gum->show_pixels) &&
                       (unit < kesp_unit_get_number_of_units ())) ||
                      ((unit == UNIT_PERCENT) && gum->show_percent));
  if (unit == gum->unit) return;

  if (is_user_unit(unit)) {
    const int p = kesp_unit_menu_position(unit, gum->show_pixels, gum->show_percent);
    GtkWidget* menu_widget = gtk_option_menu_get_menu(GTK_OPTION_MENU(gum));
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu_widget));
    // Replace the user unit entry there is, whether or not "More..." follows
    // it, so that user units never pile up.
    GtkWidget* old = GTK_WIDGET(g_list_nth_data(items, guint(p)));
    // Without a user entry, position p holds "More..." or nothing, and neither passes this test.
    const bool has_user_entry =
        old && is_user_unit(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(old), kDataKey)));
    if (has_user_entry) {
      // The separator at p - 1 belongs to the user entry and goes with it. items is a separate
      // list, so its positions still hold while the menu loses children.
      gtk_widget_destroy(GTK_WIDGET(g_list_nth_data(items, guint(p - 1))));
      gtk_widget_destroy(old);
    }
    g_list_free(items);

    // Both are appended and then moved, the separator to p - 1 and the unit to p, so that
    // "More..." and its own separator end up behind them. With pixels and percent shown these
    // places are 7 and 8.
    GtkWidget* sep = separator();
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_widget), sep);
    gtk_menu_reorder_child(GTK_MENU(menu_widget), sep, p - 1);
    GtkWidget* item = unit_item(gum, kesp_unit_menu_format_label(gum->format, unit), unit);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_widget), item);
    gtk_menu_reorder_child(GTK_MENU(menu_widget), item, p);
  }

  gum->unit = unit;
  gtk_option_menu_set_history(GTK_OPTION_MENU(gum),
                              kesp_unit_menu_position(unit, gum->show_pixels, gum->show_percent));
}

int kesp_unit_menu_get_unit(KespUnitMenu* menu) {
  kesp_return_val_if_fail(menu != NULL, UNIT_INCH);
  kesp_return_val_if_fail(KESP_IS_UNIT_MENU(menu), UNIT_INCH);
  return menu->unit;
}

// Expands the % sequences into one static buffer: the result holds until the next call, and text
// beyond 63 characters is cut off. A null format gives an empty string. For abbreviation "cm" and
// factor 2.54, "%a (%f)" becomes "cm (2.540000)".
const char* kesp_unit_menu_format_label(const char* format, int unit) {
  static char buffer[64];
  const size_t limit = sizeof buffer - 1;
  size_t i = 0;
  buffer[0] = '\0';
  if (!format) return buffer;

  while (i < limit && *format) {
    if (*format != '%') {
      buffer[i++] = *format++;
      // The text is terminated after each character, because strlen below measures it and the
      // buffer may still hold the rest of an earlier label.
      buffer[i] = '\0';
      continue;
    }
    format++;
    const char c = *format;
    const char* text = nullptr;
    switch (c) {
      case 'f':
        g_snprintf(buffer + i, sizeof buffer - i, "%f", kesp_unit_get_factor(unit));
        break;
      case 'y':
        text = kesp_unit_get_symbol(unit);
        break;
      case 'a':
        text = kesp_unit_get_abbreviation(unit);
        break;
      case 's':
        text = kesp_unit_get_singular(unit);
        break;
      case 'p':
        text = kesp_unit_get_plural(unit);
        break;
      case '%':
        text = "%";
        break;
      // format stands on the terminator here; going on would step past the end of the string.
      case '\0':
        g_warning(_("unit-menu-format string ended within %%-sequence"));
        return buffer;
      // An unknown sequence is dropped with a warning: text stays null, and only format moves on.
      default:
        g_warning(_("unit-menu-format contains unknownformat sequence '%%%c'"), c);
        break;
    }
    if (text) g_snprintf(buffer + i, sizeof buffer - i, "%s", text);
    i = strlen(buffer);
    format++;
  }
  buffer[i] = '\0';
  return buffer;
}
