/*
 * A vbox widget that edits a ";"-separated list of directories: picture buttons and a file
 * selection above a list. Each list item carries its directory string, and the path is put
 * together from the items on request. The field selected_item steers the editing: when set, a
 * change in the entry rewrites that item; when null, it appends a new one. Handlers that change
 * the list or the entry themselves first block the editor's own handlers, and user changes end
 * with "path_changed". Instances must come from kesp_path_editor_new, which adds the file
 * selection the handlers use.
 */
#include "widgets/path_editor.h"

#include <string.h>

#include "base/check.h"
#include "base/glib_ptr.h"
#include "widgets/file_selection.h"

namespace {

// Filled in when the class is initialized, which happens before the first editor exists.
guint path_changed_signal = 0;
// Key under which a list item keeps its own copy of its directory.
const char* const kDataKey = "kesp_path_editor";

const char* new_xpm[] = {
    "16 16 4 1",        "  c None",         ". c #000000",      "w c #FFFFFF",
    ": c #808080",      "                ", "   ......       ", "   .ww.w.       ",
    "   .ww.ww.      ", "   .ww....:     ", "   .wwwwww.:    ", "   .wwwwwww.:   ",
    "   .wwwwwww.:   ", "   .wwwwwww.:   ", "   .wwwwwww.:   ", "   .wwwwwww.:   ",
    "   .wwwwwww.:   ", "   .wwwwwww.:   ", "   .........:   ", "    :::::::::   ",
    "                "};

const char* up_xpm[] = {
    "16 16 3 1",        "  c None",         ". c #000000",      ": c #808080",
    "                ", "                ", "                ", "       .        ",
    "      ...       ", "     .....      ", "    .......     ", "   .........    ",
    "  ...........   ", " .............  ", "  ::::::::::::: ", "                ",
    "                ", "                ", "                ", "                "};

const char* down_xpm[] = {
    "22 18 3 1",
    "  c None",
    ". c #000000",
    ": c #808080",
    "                      ",
    "                      ",
    "                      ",
    "                      ",
    "    .............     ",
    "     ...........:     ",
    "      .........:      ",
    "       .......:       ",
    "        .....:        ",
    "         ...:         ",
    "          .:          ",
    "                      ",
    "                      ",
    "                      ",
    "                      ",
    "                      ",
    "                      ",
    "                      "};

const char* delete_xpm[] = {
    "16 16 9 1",        "  c None",         ". c #000000",      "a c #A0A0A0",
    "b c #C0C0C0",      "c c #B0B0B0",      "d c #707070",      ": c #808080",
    "e c #909090",      "f c #D0D0D0",      "                ", "      ....      ",
    "  ....aaaa....  ", "  .bbbbbbbbbb.  ", "  ............  ", "   .cdcdcdcd.   ",
    "   .cdcdcdcd.   ", "   .cdcdcdcd.   ", "   .cdcdcdcd.   ", "   .cdcdcdcd.   ",
    "   .cdcdcdcd.   ", "   .cdcdcdcd.   ", "   .cdcdcdcd.   ", "   ..........   ",
    "    ::::::::    ", "                "};

void select_callback(GtkWidget* item, gpointer data);
void deselect_callback(GtkWidget* item, gpointer data);
void entry_callback(GtkWidget* widget, gpointer data);

// The string belongs to the item and is gone once the item is destroyed or its directory replaced.
const char* item_directory(GtkWidget* item) {
  return static_cast<const char*>(g_object_get_data(G_OBJECT(item), kDataKey));
}

int item_position(KespPathEditor* gpe, GtkWidget* item) {
  return gtk_list_child_position(GTK_LIST(gpe->dir_list), item);
}

// The copy is freed along with the item. Both handlers get the editor as data, which is what
// block_item matches on.
GtkWidget* make_item(KespPathEditor* gpe, const char* directory) {
  GtkWidget* item = gtk_list_item_new_with_label(directory);
  g_object_set_data_full(G_OBJECT(item), kDataKey, g_strdup(directory), g_free);
  g_signal_connect(item, "select", G_CALLBACK(select_callback), gpe);
  g_signal_connect(item, "deselect", G_CALLBACK(deselect_callback), gpe);
  gtk_widget_show(item);
  return item;
}

// Matching on the data alone catches "select" and "deselect" together, while handlers with other
// data still run. Blocks are counted, so each needs its unblock if the item is to be used further.
void block_item(KespPathEditor* gpe, GtkWidget* item) {
  g_signal_handlers_block_matched(item, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, gpe);
}

void unblock_item(KespPathEditor* gpe, GtkWidget* item) {
  g_signal_handlers_unblock_matched(item, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, gpe);
}

// Shows a directory in the entry without writing it back.
void show_directory(KespPathEditor* gpe, const char* directory) {
  // Otherwise a "filename_changed" from setting the name would reach entry_callback, which would
  // rewrite the selected item or append a new one.
  g_signal_handlers_block_by_func(gpe->file_selection, (gpointer)entry_callback, gpe);
  kesp_file_selection_set_filename(gpe->file_selection, directory);
  g_signal_handlers_unblock_by_func(gpe->file_selection, (gpointer)entry_callback, gpe);
}

// Leaves null behind, so it can be called again at any time.
void forget_new_base(KespPathEditor* gpe) {
  g_free(gpe->new_base);
  gpe->new_base = nullptr;
}

void emit_path_changed(KespPathEditor* gpe) {
  gtk_signal_emit(GTK_OBJECT(gpe), path_changed_signal);
}

// The item becomes the one that the entry edits. The buttons depend on position and count: of 3
// items, the first can only go down and the last only up. Callers that change the count therefore
// do so before selecting.
void select_callback(GtkWidget* item, gpointer data) {
  KespPathEditor* gpe = KESP_PATH_EDITOR(data);
  // selected_item still names the previous item here, so an unblocked change of the entry would
  // overwrite that item's directory.
  show_directory(gpe, item_directory(item));
  gpe->selected_item = item;
  forget_new_base(gpe);
  const int pos = item_position(gpe, item);
  gtk_widget_set_sensitive(gpe->delete_button, TRUE);
  gtk_widget_set_sensitive(gpe->up_button, pos > 0);
  gtk_widget_set_sensitive(gpe->down_button, pos < gpe->number_of_items - 1);
  gtk_widget_set_sensitive(gpe->file_selection, TRUE);
}

// The selected item stays selected until another is chosen or "new" is
// pressed.
void deselect_callback(GtkWidget* item, gpointer data) {
  KespPathEditor* gpe = KESP_PATH_EDITOR(data);
  // When another item or none is the selected one, the deselection stands.
  if (item != gpe->selected_item) return;
  // With select_callback blocked, the item is highlighted again without resetting the text in the
  // entry.
  block_item(gpe, item);
  gtk_list_select_child(GTK_LIST(gpe->dir_list), item);
  unblock_item(gpe, item);
}

void new_callback(GtkWidget*, gpointer data) {
  KespPathEditor* gpe = KESP_PATH_EDITOR(data);
  if (gpe->selected_item) {
    GtkWidget* item = gpe->selected_item;
    // selected_item is still set at this point, so without the block deselect_callback would
    // select the item again.
    block_item(gpe, item);
    gtk_list_unselect_child(GTK_LIST(gpe->dir_list), item);
    unblock_item(gpe, item);
  }
  gpe->selected_item = nullptr;
  // These three act on a selected item, and there is none until the entry is accepted.
  gtk_widget_set_sensitive(gpe->delete_button, FALSE);
  gtk_widget_set_sensitive(gpe->up_button, FALSE);
  gtk_widget_set_sensitive(gpe->down_button, FALSE);
  KespFileSelection* gfs = KESP_FILE_SELECTION(gpe->file_selection);
  // The whole file selection is insensitive until first used, and delete_callback turns off its
  // entry and browse button one by one when the list runs empty; all three are turned on again.
  gtk_widget_set_sensitive(gpe->file_selection, TRUE);
  gtk_widget_set_sensitive(gfs->entry, TRUE);
  gtk_widget_set_sensitive(gfs->browse_button, TRUE);
  // The entry still shows the directory that was selected; accepting it
  // unedited (Enter, or only leaving the entry) must not add it again.
  forget_new_base(gpe);
  gpe->new_base = kesp_file_selection_get_filename(gpe->file_selection);
  // Focusing an entry selects its text: put the cursor at the end after.
  gtk_widget_grab_focus(gfs->entry);
  gtk_editable_set_position(GTK_EDITABLE(gfs->entry), -1);
}

// Serves both arrow buttons and tells them apart by the widget. At either end of the list nothing
// happens.
void move_callback(GtkWidget* button, gpointer data) {
  KespPathEditor* gpe = KESP_PATH_EDITOR(data);
  GtkWidget* item = gpe->selected_item;
  if (!item) return;
  const int pos = item_position(gpe, item);
  const int new_pos = button == gpe->up_button ? pos - 1 : pos + 1;
  if (new_pos < 0 || new_pos >= gpe->number_of_items) return;

  GtkList* list = GTK_LIST(gpe->dir_list);
  // Removing the item deselects it; deselect_callback would try to select it in the middle of the
  // move.
  block_item(gpe, item);
  GList* items = g_list_append(nullptr, item);
  gtk_list_remove_items_no_unref(list, items);  // keeps a reference for us
  g_list_free(items);
  // The position counts the list without the item: moving A down in A B C leaves B C, and
  // inserting at 1 gives B A C. The list takes over the nodes passed here, whereas those given to
  // the removal above were ours to free.
  gtk_list_insert_items(list, g_list_append(nullptr, item), new_pos);
  g_object_unref(item);
  unblock_item(gpe, item);
  // Done after unblocking, so that select_callback runs and sets the arrow buttons for the new
  // position.
  gtk_list_select_child(list, item);
  emit_path_changed(gpe);
}

void delete_callback(GtkWidget*, gpointer data) {
  KespPathEditor* gpe = KESP_PATH_EDITOR(data);
  GtkWidget* item = gpe->selected_item;
  if (!item) return;
  // Must be read before the removal, since it decides which item is selected next.
  const int pos = item_position(gpe, item);
  GtkList* list = GTK_LIST(gpe->dir_list);
  // Removing it deselects it: it must not select itself again.
  block_item(gpe, item);
  gpe->selected_item = nullptr;
  GList* items = g_list_append(nullptr, item);
  // This drops the list's reference, so the item is not touched afterwards and its handlers are
  // not unblocked.
  gtk_list_remove_items(list, items);
  g_list_free(items);
  gpe->number_of_items--;

  // The arrow buttons are already off, as a lone item has no neighbours. Only "new" can start the
  // list again.
  if (gpe->number_of_items == 0) {
    KespFileSelection* gfs = KESP_FILE_SELECTION(gpe->file_selection);
    show_directory(gpe, "");
    gtk_widget_set_sensitive(gpe->delete_button, FALSE);
    gtk_widget_set_sensitive(gfs->entry, FALSE);
    gtk_widget_set_sensitive(gfs->browse_button, FALSE);
    emit_path_changed(gpe);
    return;
  }
  // Selects the item that moved into the gap, or the new last one: deleting position 2 of 3
  // selects position 1. select_callback then sets selected_item again.
  gtk_list_select_item(list, pos < gpe->number_of_items ? pos : gpe->number_of_items - 1);
  emit_path_changed(gpe);
}

// Runs when the file selection reports a new name. Empty text is ignored, so a selected item keeps
// its directory. Without a selected item, text equal to new_base is ignored as well.
void entry_callback(GtkWidget* widget, gpointer data) {
  KespPathEditor* gpe = KESP_PATH_EDITOR(data);
  GCharPtr directory(kesp_file_selection_get_filename(widget));
  if (!*directory ||
      (!gpe->selected_item && gpe->new_base && strcmp(directory.get(), gpe->new_base) == 0))
    return;
  if (!gpe->selected_item) {
    GtkWidget* item = make_item(gpe, directory.get());
    // Counted before the selection below, because select_callback compares the position with the
    // count.
    gpe->number_of_items++;
    gtk_list_append_items(GTK_LIST(gpe->dir_list), g_list_append(nullptr, item));
    // select_callback makes this the selected item and drops new_base, so further edits change it
    // instead of adding more.
    gtk_list_select_child(GTK_LIST(gpe->dir_list), item);
  } else {
    GtkWidget* item = gpe->selected_item;
    gtk_label_set_text(GTK_LABEL(GTK_BIN(item)->child), directory.get());
    // Label and stored string must change together, as the path is read from the stored one.
    // release() hands the string to the item, and the old one is freed.
    g_object_set_data_full(G_OBJECT(item), kDataKey, directory.release(), g_free);
  }
  emit_path_changed(gpe);
}

void realize_callback(GtkWidget* widget, gpointer) {
  KespPathEditor* gpe = KESP_PATH_EDITOR(widget);
  // The pixmaps are created for the parent's window, so it must be realized. The child of
  // new_button stands for all four, since they are filled together.
  GtkWidget* parent = widget->parent;
  // Made once: an editor realized again keeps its pictures.
  if (!parent || !GTK_WIDGET_REALIZED(parent) || gtk_bin_get_child(GTK_BIN(gpe->new_button)))
    return;
  GtkStyle* style = gtk_widget_get_style(parent);
  const struct {
    GtkWidget* button;
    const char** xpm;
  } pictures[] = {{gpe->new_button, new_xpm},
                  {gpe->up_button, up_xpm},
                  {gpe->down_button, down_xpm},
                  {gpe->delete_button, delete_xpm}};
  for (const auto& p : pictures) {
    GdkBitmap* mask = nullptr;
    GdkPixmap* pixmap = gdk_pixmap_create_from_xpm_d(parent->window, &mask,
                                                     &style->bg[GTK_STATE_NORMAL],
                                                     const_cast<gchar**>(p.xpm));
    GtkWidget* picture = gtk_pixmap_new(pixmap, mask);
    // The picture keeps its own references.
    g_object_unref(pixmap);
    if (mask) g_object_unref(mask);
    gtk_container_add(GTK_CONTAINER(p.button), picture);
    gtk_widget_show(picture);
    // picture_button leaves the buttons hidden; they appear here, once they have a picture.
    gtk_widget_show(p.button);
  }
}

// GTK may run "destroy" more than once for an object; new_base is null after the first time. The
// vbox's own handler then destroys the children.
void kesp_path_editor_destroy(GtkObject* object) {
  forget_new_base(KESP_PATH_EDITOR(object));
  GtkObjectClass* parent_class = GTK_OBJECT_CLASS(gtk_type_class(gtk_vbox_get_type()));
  if (parent_class->destroy) parent_class->destroy(object);
}

void kesp_path_editor_class_init(KespPathEditorClass* klass) {
  GtkObjectClass* object_class = GTK_OBJECT_CLASS(klass);
  path_changed_signal =
      gtk_signal_new("path_changed", GTK_RUN_FIRST, GTK_CLASS_TYPE(object_class),
                     GTK_SIGNAL_OFFSET(KespPathEditorClass, path_changed), gtk_marshal_NONE__NONE,
                     GTK_TYPE_NONE, 0);
  klass->path_changed = nullptr;
  object_class->destroy = kesp_path_editor_destroy;
}

// The button has no child yet and is not shown: realize_callback does both.
GtkWidget* picture_button(KespPathEditor* gpe, GtkWidget* box, GCallback callback) {
  GtkWidget* button = gtk_button_new();
  gtk_box_pack_start(GTK_BOX(box), button, TRUE, TRUE, 0);
  g_signal_connect(button, "clicked", callback, gpe);
  return button;
}

void kesp_path_editor_init(GTypeInstance* instance, gpointer) {
  KespPathEditor* gpe = reinterpret_cast<KespPathEditor*>(instance);
  // Stays null until kesp_path_editor_new, which has the title it needs.
  gpe->file_selection = nullptr;
  gpe->selected_item = nullptr;
  gpe->number_of_items = 0;
  gpe->new_base = nullptr;

  gpe->upper_hbox = gtk_hbox_new(FALSE, 2);
  gtk_box_pack_start(GTK_BOX(gpe), gpe->upper_hbox, FALSE, TRUE, 0);
  gtk_widget_show(gpe->upper_hbox);

  GtkWidget* button_box = gtk_hbox_new(TRUE, 0);
  gtk_box_pack_start(GTK_BOX(gpe->upper_hbox), button_box, FALSE, TRUE, 0);
  gtk_widget_show(button_box);
  gpe->new_button = picture_button(gpe, button_box, G_CALLBACK(new_callback));
  gpe->up_button = picture_button(gpe, button_box, G_CALLBACK(move_callback));
  gpe->down_button = picture_button(gpe, button_box, G_CALLBACK(move_callback));
  gpe->delete_button = picture_button(gpe, button_box, G_CALLBACK(delete_callback));
  gtk_widget_set_sensitive(gpe->up_button, FALSE);
  gtk_widget_set_sensitive(gpe->down_button, FALSE);
  gtk_widget_set_sensitive(gpe->delete_button, FALSE);

  GtkObject* hadj = gtk_adjustment_new(0.0, 0.0, 1.0, 0.1, 0.2, 1.0);
  GtkObject* vadj = gtk_adjustment_new(0.0, 0.0, 1.0, 0.1, 0.2, 1.0);
  GtkWidget* scrolled =
      gtk_scrolled_window_new(GTK_ADJUSTMENT(hadj), GTK_ADJUSTMENT(vadj));
  gtk_box_pack_start(GTK_BOX(gpe), scrolled, TRUE, TRUE, 2);
  gtk_widget_show(scrolled);

  gpe->dir_list = gtk_list_new();
  // Single mode allows an empty selection, which new_callback relies on.
  gtk_list_set_selection_mode(GTK_LIST(gpe->dir_list), GTK_SELECTION_SINGLE);
  // A GtkList does not scroll by itself, hence the viewport.
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), gpe->dir_list);
  gtk_widget_show(gpe->dir_list);

  g_signal_connect(gpe, "realize", G_CALLBACK(realize_callback), nullptr);
}

}  // namespace

GtkType kesp_path_editor_get_type() {
  static GtkType type = 0;
  // The type is registered at the first call and the same id returned later.
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespPathEditor");
    info.object_size = sizeof(KespPathEditor);
    info.class_size = sizeof(KespPathEditorClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_path_editor_class_init);
    info.object_init_func = kesp_path_editor_init;
    type = gtk_type_unique(gtk_vbox_get_type(), &info);
  }
  return type;
}

// "a;b;" gives a and b, and "a;;b" keeps the empty part in the middle. Null or "" gives an empty
// vector. The caller frees the result with g_strfreev.
char** kesp_path_editor_split(const char* path) {
  char** parts = g_strsplit(path ? path : "", ";", -1);
  // Nothing follows a final ";".
  const guint n = g_strv_length(parts);
  if (n > 0 && parts[n - 1][0] == '\0') {
    // The null ends the vector one place earlier, so g_strfreev would miss this string; it is
    // freed here.
    g_free(parts[n - 1]);
    parts[n - 1] = nullptr;
  }
  return parts;
}

GtkWidget* kesp_path_editor_new(const char* filesel_title, const char* path) {
  kesp_return_val_if_fail((filesel_title != NULL), nullptr);
  kesp_return_val_if_fail((path != NULL), nullptr);

  KespPathEditor* gpe = KESP_PATH_EDITOR(gtk_type_new(kesp_path_editor_get_type()));
  gpe->file_selection = kesp_file_selection_new(filesel_title, "", TRUE, TRUE);
  // Unusable until an item is selected or "new" is pressed.
  gtk_widget_set_sensitive(gpe->file_selection, FALSE);
  gtk_box_pack_start(GTK_BOX(gpe->upper_hbox), gpe->file_selection, TRUE, TRUE, 0);
  g_signal_connect(gpe->file_selection, "filename_changed", G_CALLBACK(entry_callback), gpe);
  gtk_widget_show(gpe->file_selection);

  char** directories = kesp_path_editor_split(path);
  GList* items = nullptr;
  for (char** d = directories; *d; d++) {
    // make_item copies the string, so the vector can be freed below. Nothing is selected and no
    // "path_changed" is sent while the list is filled.
    items = g_list_append(items, make_item(gpe, *d));
    gpe->number_of_items++;
  }
  g_strfreev(directories);
  // The list widget takes over the nodes, so they are not freed here.
  if (items) gtk_list_append_items(GTK_LIST(gpe->dir_list), items);
  return GTK_WIDGET(gpe);
}

// Joins the directories in list order, without a final ";": items a and b give "a;b". The caller
// frees the string. An empty list gives null, while a failed check gives an allocated "".
char* kesp_path_editor_get_path(KespPathEditor* gpe) {
  kesp_return_val_if_fail(gpe != NULL, g_strdup(""));
  kesp_return_val_if_fail(KESP_IS_PATH_EDITOR(gpe), g_strdup(""));
  GString* path = nullptr;
  for (GList* l = GTK_LIST(gpe->dir_list)->children; l; l = l->next) {
    const char* directory = item_directory(GTK_WIDGET(l->data));
    if (!path) {
      path = g_string_new(directory);
    } else {
      g_string_append_c(path, ';');
      g_string_append(path, directory);
    }
  }
  return path ? g_string_free(path, FALSE) : nullptr;
}
