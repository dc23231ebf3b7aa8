/*
 * Implements a name field in which Enter, loss of focus, the browse dialog's choice and the setter
 * all end in entry_step. That step normalises the text, writes it back to the entry and to an
 * existing dialog, refreshes the existence picture and then emits the signal, so listeners find
 * these parts in agreement. The dialog is made at the first browse and the picture when the widget
 * is realized; until then their pointers are null and the shared code skips them.
 */
#include "widgets/file_selection.h"

#include <string.h>
#include <sys/stat.h>

#include "base/check.h"
#include "base/glib_ptr.h"
#include "base/intl.h"

namespace {

guint filename_changed_signal = 0;
GtkHBoxClass* parent_class = nullptr;

// The first string gives width, height, colour count and characters per pixel, so each picture row
// must stay 18 characters long.
const char* tick_xpm[] = {
    "18 18 3 1",          "  c None",           ". c #000000",        "g c #00C000",
    "                  ", "                  ", "              .   ", "             .g.  ",
    "            .ggg. ", "           .gggg. ", "          .gggg.  ", "   .     .gggg.   ",
    "  .gg.  ..ggg.    ", " .ggg.  .ggg.     ", "  .gggg.gggg.     ", "   .ggggggg.      ",
    "    .gggggg.      ", "     .ggg.        ", "      .g.         ", "       .          ",
    "                  ", "                  "};

const char* cross_xpm[] = {
    "18 18 3 1",          "  c None",           ". c #000000",        "r c #E00000",
    "                  ", "                  ", "    .        .    ", "   .r.      .r.   ",
    "  .rrr.    .rrr.  ", "   .rrr.  .rrr.   ", "    .rrr..rrr.    ", "     .rrrrrr.     ",
    "      .rrrr.      ", "      .rrrr.      ", "     .rrrrrr.     ", "    .rrr..rrr.    ",
    "   .rrr.  .rrr.   ", "  .rrr.    .rrr.  ", "   .r.      .r.   ", "    .        .    ",
    "                  ", "                  "};

void entry_step(KespFileSelection* gfs);

void activate_callback(GtkWidget*, gpointer data) { entry_step(KESP_FILE_SELECTION(data)); }

// Hands the event on: the entry's own focus-out handling (cursor blink,
// input method) must run too.
gboolean focus_out_callback(GtkWidget*, GdkEvent*, gpointer data) {
  entry_step(KESP_FILE_SELECTION(data));
  return FALSE;
}

// Sets the picture for the text now in the entry. Before the widget is realized there is no
// picture and nothing to do; realize_callback calls this again after making one.
void check_filename(KespFileSelection* gfs) {
  if (!gfs->check_valid || !gfs->file_exists) return;
  const char* name = gtk_entry_get_text(GTK_ENTRY(gfs->entry));
  struct stat st;
  bool exists = false;
  // stat follows symbolic links, so a link to a directory passes in directory mode. A failed call,
  // as for an empty name, gives the cross, whatever the reason.
  if (stat(name, &st) == 0) exists = gfs->dir_only ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
  if (exists)
    gtk_pixmap_set(GTK_PIXMAP(gfs->file_exists), gfs->yes_pixmap, gfs->yes_mask);
  else
    gtk_pixmap_set(GTK_PIXMAP(gfs->file_exists), gfs->no_pixmap, gfs->no_mask);
}

void entry_step(KespFileSelection* gfs) {
  // A separate copy is needed: the entry owns the string it returns, and setting new text replaces
  // it.
  GCharPtr text(kesp_file_selection_normalize(gtk_entry_get_text(GTK_ENTRY(gfs->entry))));
  // With its own handlers blocked, replacing the text cannot lead back into this function. Blocks
  // are counted, so each one needs its matching unblock.
  g_signal_handlers_block_by_func(gfs->entry, (gpointer)activate_callback, gfs);
  g_signal_handlers_block_by_func(gfs->entry, (gpointer)focus_out_callback, gfs);
  gtk_entry_set_text(GTK_ENTRY(gfs->entry), text.get());
  g_signal_handlers_unblock_by_func(gfs->entry, (gpointer)focus_out_callback, gfs);
  g_signal_handlers_unblock_by_func(gfs->entry, (gpointer)activate_callback, gfs);
  if (gfs->file_selection)
    gtk_file_selection_set_filename(GTK_FILE_SELECTION(gfs->file_selection), text.get());
  check_filename(gfs);
  gtk_editable_set_position(GTK_EDITABLE(gfs->entry), -1);
  gtk_signal_emit(GTK_OBJECT(gfs), filename_changed_signal);
}

// The chosen name takes the way of a typed one: into the entry, then through entry_step, which
// hands the normalised form back to the dialog. The dialog stays open.
void dialog_select(GtkWidget*, gpointer data) {
  KespFileSelection* gfs = KESP_FILE_SELECTION(data);
  const char* name = gtk_file_selection_get_filename(GTK_FILE_SELECTION(gfs->file_selection));
  gtk_entry_set_text(GTK_ENTRY(gfs->entry), name);
  entry_step(gfs);
}

// Runs for the close button and also for "unmap", which hiding itself causes; the nested call
// finds the dialog already hidden and changes nothing. The null test covers the unmap that comes
// while the dialog is being destroyed.
void dialog_close(GtkWidget*, gpointer data) {
  KespFileSelection* gfs = KESP_FILE_SELECTION(data);
  if (gfs->file_selection) gtk_widget_hide(gfs->file_selection);
}

// TRUE stops the toolkit's default answer to a close request, which would destroy the dialog while
// file_selection still points to it.
gboolean dialog_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
  dialog_close(widget, data);
  return TRUE;
}

void relabel(GtkWidget* button, const char* label) {
  gtk_button_set_use_stock(GTK_BUTTON(button), FALSE);
  gtk_button_set_label(GTK_BUTTON(button), label);
}

// Opens the dialog at the name now in the entry. Later calls reuse the same dialog and refresh
// only its name; title and mode are taken when it is made.
void browse_callback(GtkWidget*, gpointer data) {
  KespFileSelection* gfs = KESP_FILE_SELECTION(data);
  GCharPtr text(g_strdup(gtk_entry_get_text(GTK_ENTRY(gfs->entry))));
  if (!gfs->file_selection) {
    GtkWidget* dialog;
    if (gfs->dir_only) {
      dialog = gtk_file_selection_new(gfs->title ? gfs->title : "");
      // Only directories can be chosen.
      gtk_widget_hide(GTK_FILE_SELECTION(dialog)->fileop_del_file);
      gtk_widget_hide(GTK_FILE_SELECTION(dialog)->file_list->parent);
    } else {
      dialog = gtk_file_selection_new(_("Select File"));
    }
    GtkFileSelection* fs = GTK_FILE_SELECTION(dialog);
    relabel(fs->ok_button, _("Select"));
    relabel(fs->cancel_button, _("Close"));
    g_signal_connect(fs->ok_button, "clicked", G_CALLBACK(dialog_select), gfs);
    g_signal_connect(fs->selection_entry, "activate", G_CALLBACK(dialog_select), gfs);
    g_signal_connect(fs->cancel_button, "clicked", G_CALLBACK(dialog_close), gfs);
    g_signal_connect(dialog, "unmap", G_CALLBACK(dialog_close), gfs);
    g_signal_connect(dialog, "delete_event", G_CALLBACK(dialog_delete), gfs);
    gfs->file_selection = dialog;
  }
  gtk_file_selection_set_filename(GTK_FILE_SELECTION(gfs->file_selection), text.get());
  // A dialog already open may lie behind other windows, and showing it again would not bring it
  // forward.
  if (GTK_WIDGET_VISIBLE(gfs->file_selection))
    gdk_window_raise(gfs->file_selection->window);
  else
    gtk_widget_show(gfs->file_selection);
}

// The pictures need a realized window to be created for. A box has no window of its own, so the
// parent's window and background colour serve.
void realize_callback(GtkWidget* widget, gpointer) {
  KespFileSelection* gfs = KESP_FILE_SELECTION(widget);
  GtkWidget* parent = widget->parent;
  // Made once: a widget realized again keeps its picture.
  if (!gfs->check_valid || gfs->file_exists || !parent || !GTK_WIDGET_REALIZED(parent)) return;
  GtkStyle* style = gtk_widget_get_style(parent);
  gfs->yes_pixmap = gdk_pixmap_create_from_xpm_d(parent->window, &gfs->yes_mask,
                                                 &style->bg[GTK_STATE_NORMAL],
                                                 const_cast<gchar**>(tick_xpm));
  gfs->no_pixmap = gdk_pixmap_create_from_xpm_d(parent->window, &gfs->no_mask,
                                                &style->bg[GTK_STATE_NORMAL],
                                                const_cast<gchar**>(cross_xpm));
  gfs->file_exists = gtk_pixmap_new(gfs->no_pixmap, gfs->no_mask);
  // Entry and button are packed from the end, so packing from the start puts the picture left of
  // both.
  gtk_box_pack_start(GTK_BOX(gfs), gfs->file_exists, FALSE, FALSE, 0);
  check_filename(gfs);
  gtk_widget_show(gfs->file_exists);
}

void unref(gpointer* object) {
  if (*object) g_object_unref(*object);
  *object = nullptr;
}

// GTK may run destroy more than once on an object, so each resource's pointer is cleared when it
// is released.
void kesp_file_selection_destroy(GtkObject* object) {
  KespFileSelection* gfs = KESP_FILE_SELECTION(object);
  if (gfs->file_selection) {
    GtkWidget* dialog = gfs->file_selection;
    // Cleared before the dialog goes, so that dialog_close, called by its unmap, does not try to
    // hide a widget under destruction.
    gfs->file_selection = nullptr;
    gtk_widget_destroy(dialog);
  }
  g_free(gfs->title);
  gfs->title = nullptr;
  unref(reinterpret_cast<gpointer*>(&gfs->yes_pixmap));
  unref(reinterpret_cast<gpointer*>(&gfs->yes_mask));
  unref(reinterpret_cast<gpointer*>(&gfs->no_pixmap));
  unref(reinterpret_cast<gpointer*>(&gfs->no_mask));
  if (GTK_OBJECT_CLASS(parent_class)->destroy) GTK_OBJECT_CLASS(parent_class)->destroy(object);
}

void kesp_file_selection_class_init(KespFileSelectionClass* klass) {
  GtkObjectClass* object_class = GTK_OBJECT_CLASS(klass);
  parent_class = static_cast<GtkHBoxClass*>(gtk_type_class(gtk_hbox_get_type()));
  filename_changed_signal =
      gtk_signal_new("filename_changed", GTK_RUN_FIRST, GTK_CLASS_TYPE(object_class),
                     GTK_SIGNAL_OFFSET(KespFileSelectionClass, filename_changed),
                     gtk_marshal_NONE__NONE, GTK_TYPE_NONE, 0);
  klass->filename_changed = nullptr;
  object_class->destroy = kesp_file_selection_destroy;
}

void kesp_file_selection_init(GTypeInstance* instance, gpointer) {
  KespFileSelection* gfs = reinterpret_cast<KespFileSelection*>(instance);
  gfs->title = nullptr;
  gfs->file_selection = nullptr;
  gfs->file_exists = nullptr;
  gfs->check_valid = FALSE;
  gfs->dir_only = FALSE;
  gfs->yes_pixmap = gfs->no_pixmap = nullptr;
  gfs->yes_mask = gfs->no_mask = nullptr;

  gtk_box_set_spacing(GTK_BOX(gfs), 2);
  gtk_box_set_homogeneous(GTK_BOX(gfs), FALSE);

  // Packed from the end first, so the button stands at the far right and the entry, packed next,
  // to its left.
  gfs->browse_button = gtk_button_new_with_label(" ... ");
  gtk_box_pack_end(GTK_BOX(gfs), gfs->browse_button, FALSE, FALSE, 0);
  g_signal_connect(gfs->browse_button, "clicked", G_CALLBACK(browse_callback), gfs);
  gtk_widget_show(gfs->browse_button);

  gfs->entry = gtk_entry_new();
  gtk_box_pack_end(GTK_BOX(gfs), gfs->entry, TRUE, TRUE, 0);
  g_signal_connect(gfs->entry, "activate", G_CALLBACK(activate_callback), gfs);
  g_signal_connect(gfs->entry, "focus_out_event", G_CALLBACK(focus_out_callback), gfs);
  gtk_widget_show(gfs->entry);

  g_signal_connect(gfs, "realize", G_CALLBACK(realize_callback), nullptr);
}

}  // namespace

GtkType kesp_file_selection_get_type() {
  static GtkType type = 0;
  if (!type) {
    GtkTypeInfo info = {};
    info.type_name = const_cast<char*>("KespFileSelection");
    info.object_size = sizeof(KespFileSelection);
    info.class_size = sizeof(KespFileSelectionClass);
    info.class_init_func = reinterpret_cast<GtkClassInitFunc>(kesp_file_selection_class_init);
    info.object_init_func = kesp_file_selection_init;
    type = gtk_type_unique(gtk_hbox_get_type(), &info);
  }
  return type;
}

GtkWidget* kesp_file_selection_new(const char* title, const char* filename, gboolean dir_only,
                                   gboolean check_valid) {
  KespFileSelection* gfs = KESP_FILE_SELECTION(gtk_type_new(kesp_file_selection_get_type()));
  gfs->title = g_strdup(title);
  gfs->dir_only = dir_only;
  gfs->check_valid = check_valid;
  // Comes after the flags are stored. The signal sent here reaches no handler of the caller, who
  // has no widget to connect to yet.
  kesp_file_selection_set_filename(GTK_WIDGET(gfs), filename);
  return GTK_WIDGET(gfs);
}

char* kesp_file_selection_get_filename(GtkWidget* widget) {
  kesp_return_val_if_fail(widget != NULL, g_strdup(""));
  kesp_return_val_if_fail(KESP_IS_FILE_SELECTION(widget), g_strdup(""));
  return g_strdup(gtk_entry_get_text(GTK_ENTRY(KESP_FILE_SELECTION(widget)->entry)));
}

// A null name is taken as an empty one. The signal goes out even when the name is the same as
// before.
void kesp_file_selection_set_filename(GtkWidget* widget, const char* filename) {
  kesp_return_if_fail(widget != NULL);
  kesp_return_if_fail(KESP_IS_FILE_SELECTION(widget));
  KespFileSelection* gfs = KESP_FILE_SELECTION(widget);
  gtk_entry_set_text(GTK_ENTRY(gfs->entry), filename ? filename : "");
  entry_step(gfs);
}

// For example, "  /tmp//  " becomes "/tmp" and "///" becomes "/", since the loop stops at one
// character; slashes inside the name stay. Null gives an empty string.
char* kesp_file_selection_normalize(const char* text) {
  char* s = g_strstrip(g_strdup(text ? text : ""));
  size_t len = strlen(s);
  while (len > 1 && s[len - 1] == '/') s[--len] = '\0';
  // g_strstrip moves the text to the start of the same block.
  return s;
}
