/*
 * Runs the load, save, save-as, overwrite and revert commands, from the menu entry through the
 * file dialog to the plug-in procedure that reads or writes the image. The two dialogs are built
 * on first use, then hidden and shown again, and their widgets, chosen handlers and preview live
 * in one shared state record. An OK click takes the names from the dialog and passes them to
 * file_open or file_save_image, which find a handler, call its procedure and bring the undo
 * history, dirty state and file name into line. Failures go to the shell, which is handed a
 * callback that makes the dialog usable again. A dialog has to be prepared before it is presented,
 * and file_dialogs_reset drops the whole state.
 */
#include "files/file_dialogs.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/settings.h"
#include "files/file_ops.h"
#include "files/files_ports.h"
#include "files/thumbnail.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/kesp_set.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "pdb/plug_in_def.h"
#include "pdb/pdb_ports.h"
#include "pdb/procedural_db.h"

namespace {

// The button shows either the preview or the label. This record holds its own reference to both,
// so the one that is out of the button stays alive.
struct Preview {
  GtkWidget* frame = nullptr;
  GtkWidget* button = nullptr;
  GtkWidget* preview = nullptr;  // GtkPreview
  GtkWidget* label = nullptr;    // "generate\npreview"
  GtkWidget* info = nullptr;
  char* filename = nullptr;      // the file last shown
};

// Widget pointers are null until their dialog is first opened. Both dialogs are kept for reuse, so
// values set here carry over from one showing to the next.
struct State {
  GtkWidget* load = nullptr;
  GtkWidget* save = nullptr;
  GtkWidget* load_options = nullptr;
  GtkWidget* save_options = nullptr;
  GtkWidget* load_menu = nullptr;  // option menus
  GtkWidget* save_menu = nullptr;
  Preview preview;
  // Null means that no type was picked, and the handler is then looked up from the file name.
  PlugInProcDef* chosen_load = nullptr;
  PlugInProcDef* chosen_save = nullptr;
  // Set without taking a reference, so it can point to an image that has since been closed. Pass
  // it through image_alive before using it.
  KespImage* save_dialog_image = nullptr;
};
State st;

// Passes the dialog along with a callback that makes it sensitive again. Callers that disabled the
// dialog before a save rely on this after a failure, because they do not enable it themselves.
void report(const char* text, GtkWidget* dialog) {
  auto sensitive = [](gpointer d) {
    if (d) gtk_widget_set_sensitive(GTK_WIDGET(d), TRUE);
  };
  files_ports().shell.report_failure(text, sensitive, dialog);
}

// File names need not be valid UTF-8, so the name is converted for showing. The raw bytes are
// still what the file operations use.
void report_name(const char* prefix, const char* raw, GtkWidget* dialog) {
  GCharPtr shown(g_filename_display_name(raw));
  GCharPtr text(g_strconcat(prefix, shown.get(), nullptr));
  report(text.get(), dialog);
}

void document_add(const char* filename) {
  files_ports().shell.document_add(filename);
}

// The image is still open: the Save dialog may outlive the image it was
// opened for.
bool image_alive(KespImage* image) { return image && image_set && kesp_set_have(image_set, image); }

// Returns null when no display is active, which each command checks for.
KespImage* active_image() {
  QDisplay* d = model_ports().display.active();
  return d ? kesp_display_image(d) : nullptr;
}

// The text belongs to the entry and lasts until the entry changes. Callers copy it before they
// alter the entry or start a load or save.
const char* entry_text(GtkWidget* dialog) {
  return gtk_entry_get_text(GTK_ENTRY(GTK_FILE_SELECTION(dialog)->selection_entry));
}

// The dialog moves into a directory: its name becomes the path with a "/".
void enter_directory(GtkWidget* dialog, const char* path) {
  // "/tmp/a" becomes "/tmp/a/", while "/tmp/a/" is kept. The final slash makes the file selection
  // open the directory instead of taking "a" as a file name in "/tmp". The length test keeps an
  // empty path from being read at index -1.
  size_t n = strlen(path);
  char* s = (n && path[n - 1] == '/') ? g_strdup(path) : g_strconcat(path, "/", nullptr);
  gtk_file_selection_set_filename(GTK_FILE_SELECTION(dialog), s);
  g_free(s);
}

// ---- the type menus

const char* menu_label(PlugInProcDef* def) {
  // Takes the part after the last slash, so "<Load>/PNG" gives "PNG"; a path without a slash is
  // used whole. The result points into the handler's own string and must not be freed.
  const char* path = def->menu_path ? def->menu_path : def->db_info.name;
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The fixed first entry is connected with null data, so null here means going back to automatic
// detection.
void on_load_item(GtkWidget*, gpointer def) {
  if (def)
    load_type_menu_callback(static_cast<PlugInProcDef*>(def));
  else
    load_type_automatic_callback(nullptr, nullptr, 0);
}
void on_save_item(GtkWidget*, gpointer def) {
  if (def)
    save_type_menu_callback(static_cast<PlugInProcDef*>(def));
  else
    save_type_by_extension_callback(nullptr, nullptr, 0);
}

// A menu of the fixed entry and one entry per handler with a menu path, in
// list order; each item keeps its handler as "handler".
GtkWidget* type_menu(GSList* handlers, const char* fixed, GCallback activate) {
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* item = gtk_menu_item_new_with_label(fixed);
  // No "handler" data is set on this item, which is how update_save_menu recognizes it and leaves
  // it alone.
  g_signal_connect(item, "activate", activate, nullptr);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  for (GSList* l = handlers; l; l = l->next) {
    auto* def = static_cast<PlugInProcDef*>(l->data);
    if (!def->menu_path) continue;
    item = gtk_menu_item_new_with_label(menu_label(def));
    // The item stores the bare pointer, so the handler has to outlive the menu.
    g_object_set_data(G_OBJECT(item), "handler", def);
    g_signal_connect(item, "activate", activate, def);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  return menu;
}

// The options frame: "Determine file type:" over the type menu.
GtkWidget* options_frame(const char* title, GtkWidget** option_menu, GtkWidget* menu) {
  GtkWidget* frame = gtk_frame_new(title);
  GtkWidget* vbox = gtk_vbox_new(FALSE, 4);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 5);
  gtk_container_add(GTK_CONTAINER(frame), vbox);
  GtkWidget* label = gtk_label_new(_("Determine file type:"));
  gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, 0);
  *option_menu = gtk_option_menu_new();
  gtk_option_menu_set_menu(GTK_OPTION_MENU(*option_menu), menu);
  gtk_box_pack_start(GTK_BOX(vbox), *option_menu, FALSE, FALSE, 0);
  return frame;
}

// ---- the preview of the Load dialog

void preview_set_button_child(bool show_preview) {
  // A button holds one child, so the old one must come out before the new one goes in. Removing it
  // drops the container's reference, and the widget survives through the one taken in
  // preview_frame.
  Preview& p = st.preview;
  GtkWidget* want = show_preview ? p.preview : p.label;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(p.button));
  if (child == want) return;
  if (child) gtk_container_remove(GTK_CONTAINER(p.button), child);
  gtk_container_add(GTK_CONTAINER(p.button), want);
  gtk_widget_show(want);
}

// Draws the given RGB pixels if there are any, otherwise the stored thumbnail, otherwise nothing.
// The thumbnail file is read in every case because the caption depends on it even when fresh
// pixels are drawn.
void load_preview_show(const char* filename, const guchar* rgb, int w, int h) {
  Preview& p = st.preview;
  GCharPtr thumbname(thumbnail_name(filename));
  const bool stale = thumbnail_out_of_date(filename, thumbname.get());
  int tw = 0, th = 0;
  char* info = nullptr;
  guchar* thumb = thumbnail_read(thumbname.get(), &tw, &th, &info);

  GCharPtr base(g_path_get_basename(filename));
  GCharPtr shown(g_filename_display_name(base.get()));
  gtk_frame_set_label(GTK_FRAME(p.frame), shown.get());
  // The old name is freed before the new one is copied, so the argument must not be p.filename
  // itself. preview_generate_callback passes its own copy for this reason.
  g_free(p.filename);
  p.filename = g_strdup(filename);

  bool drawn = false;
  // The pixels are packed at 3 bytes each with no row padding, so row y starts at y * w * 3.
  if (rgb) {
    gtk_preview_size(GTK_PREVIEW(p.preview), w, h);
    for (int y = 0; y < h; y++)
      gtk_preview_draw_row(GTK_PREVIEW(p.preview), const_cast<guchar*>(rgb + size_t(y) * w * 3),
                           0, y, w);
    drawn = true;
  } else if (thumb) {
    GPtr<guchar[]> row(static_cast<guchar*>(g_malloc(size_t(tw) * 3)));
    gtk_preview_size(GTK_PREVIEW(p.preview), tw, th);
    for (int y = 0; y < th; y++) {
      for (int x = 0; x < tw; x++) {
        // A thumbnail byte holds 3 bits of red, 3 of green and 2 of blue, each spread over 0 to
        // 255. For 182 (binary 10110110) red and green are 5, giving 5 * 255 / 7 = 182, and blue
        // is 2, giving 2 * 85 = 170.
        guchar b = thumb[y * tw + x];
        row[x * 3] = guchar(((b >> 5) * 255) / 7);
        row[x * 3 + 1] = guchar((((b >> 2) & 7) * 255) / 7);
        row[x * 3 + 2] = guchar((b & 3) * 85);
      }
      gtk_preview_draw_row(GTK_PREVIEW(p.preview), row.get(), 0, y, tw);
    }
    drawn = true;
  }
  // Without a thumbnail the picture must have come from the RGB pixels, so the caption tells why
  // no file is there. An outdated thumbnail is still shown, and its warning takes precedence over
  // the stored information.
  if (drawn) {
    const char* text;
    if (!thumb)
      text = thumbnail_mode == 0   ? "(thumbnail saving is disabled)"
             : thumbnail_mode == 1 ? "(could not write thumbnail file)"
                                   : "(thumbnail file not written)";
    else if (stale)
      text = "(this thumbnail may be out of date)";
    else
      text = info ? info : "(no information)";
    gtk_label_set_text(GTK_LABEL(p.info), text);
    gtk_widget_show(p.preview);
    gtk_widget_queue_draw(p.preview);
  } else {
    gtk_widget_hide(p.preview);
    gtk_label_set_text(GTK_LABEL(p.info), "no preview available");
  }
  // With nothing drawn, the "generate preview" label returns to the button and offers to make one.
  preview_set_button_child(drawn);
  g_free(thumb);
  g_free(info);
}

void load_row_selected_callback(GtkTreeSelection*, gpointer) {
  if (!st.load) return;
  const char* name = gtk_file_selection_get_filename(GTK_FILE_SELECTION(st.load));
  // Selecting a directory, or a name that is not a regular file, leaves the last preview as it
  // was.
  if (!name || !g_file_test(name, G_FILE_TEST_IS_REGULAR)) return;
  gtk_widget_set_sensitive(st.preview.frame, TRUE);
  // The name lies in a buffer owned by GTK that later calls can overwrite, so a copy is handed on.
  // The temporary lives until the call returns.
  load_preview_show(GCharPtr(g_strdup(name)).get(), nullptr, 0, 0);
}

void preview_generate_callback(GtkWidget*, gpointer) {
  Preview& p = st.preview;
  if (!p.filename) {
    g_warning("Tried to generate thumbnail for NULL filename.");
    return;
  }
  // The load below can take long and runs a plug-in, so the cursors show it and the dialog takes
  // no clicks meanwhile. Both are undone at the end, on failure as well.
  model_ports().display.add_busy_cursors();
  gtk_widget_set_sensitive(st.load, FALSE);
  GCharPtr filename(g_strdup(p.filename));
  GCharPtr base(g_path_get_basename(filename.get()));
  // This goes through the same handler choice as a real open, so a type picked in the menu applies
  // to the preview too.
  KespImage* image = file_load_image(filename.get(), base.get(), RUN_NONINTERACTIVE);
  if (!image) {
    gtk_label_set_text(GTK_LABEL(p.info), "(could not make preview)");
  } else {
    TempBuf* buf = thumbnail_tempbuf_make(image);
    int w = 0, h = 0;
    GPtr<guchar[]> rgb(buf ? make_RGBbuf_from_tempbuf(buf, &w, &h) : nullptr);
    // The thumbnail must be written before load_preview_show, which reads the file back for its
    // caption. In the other order the caption would describe the previous file or say that there
    // is none.
    if (buf && thumbnail_mode != 0) thumbnail_write(image, filename.get(), buf);
    // If no buffer could be made, rgb is null and the sizes are 0, and the stored thumbnail is
    // tried instead.
    load_preview_show(filename.get(), rgb.get(), w, h);
    // The image was loaded for its thumbnail alone and goes away again. It is counted once before
    // qimage_delete, the same pairing that file_revert_callback uses.
    image->ref_count++;
    qimage_delete(image);
  }
  gtk_widget_set_sensitive(st.load, TRUE);
  model_ports().display.remove_busy_cursors();
}

GtkWidget* preview_frame() {
  Preview& p = st.preview;
  p.frame = gtk_frame_new(_("Preview"));
  GtkWidget* vbox = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 5);
  gtk_container_add(GTK_CONTAINER(p.frame), vbox);
  p.button = gtk_button_new();
  gtk_box_pack_start(GTK_BOX(vbox), p.button, FALSE, FALSE, 0);
  g_signal_connect(p.button, "clicked", G_CALLBACK(preview_generate_callback), nullptr);
  p.preview = gtk_preview_new(GTK_PREVIEW_COLOR);
  // Without this reference, taking the widget out of the button would destroy it.
  // file_dialogs_reset releases it, and the label's as well.
  g_object_ref_sink(p.preview);  // moves in and out of the button
  p.label = gtk_label_new("generate\npreview");
  g_object_ref_sink(p.label);
  p.info = gtk_label_new("No selection.");
  gtk_box_pack_start(GTK_BOX(vbox), p.info, FALSE, FALSE, 0);
  return p.frame;
}

// ---- the dialogs

gboolean on_delete(GtkWidget* w, GdkEvent*, gpointer) { return file_dialog_dismiss(w); }
void on_cancel(GtkWidget*, gpointer dialog) { file_dialog_dismiss(GTK_WIDGET(dialog)); }
// Both dialogs share this handler and are told apart by their window pointer.
void on_ok(GtkWidget*, gpointer dialog) {
  if (dialog == st.load)
    file_open_ok_callback(GTK_WIDGET(dialog), nullptr);
  else
    file_save_ok_callback(GTK_WIDGET(dialog), nullptr);
}

// Shows the existing dialog again (false: it is visible, nothing to do),
// or makes it.
bool dialog_prepare(GtkWidget** dialog, const char* title, const char* wmclass) {
  if (*dialog) {
    // An earlier operation may have left the dialog insensitive, so it is made usable even when it
    // is already visible.
    gtk_widget_set_sensitive(*dialog, TRUE);
    if (gtk_widget_get_visible(*dialog)) return false;
    // Reopening starts in the working directory with no file name, not with the last one used.
    gtk_file_selection_set_filename(GTK_FILE_SELECTION(*dialog), "./");
    gtk_window_set_title(GTK_WINDOW(*dialog), title);
    return true;
  }
  *dialog = gtk_file_selection_new(title);
  GtkWidget* w = *dialog;
  gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_MOUSE);
  gtk_window_set_wmclass(GTK_WINDOW(w), wmclass, "Kesp");
  GtkFileSelection* fs = GTK_FILE_SELECTION(w);
  g_signal_connect(fs->cancel_button, "clicked", G_CALLBACK(on_cancel), w);
  // on_delete returns TRUE, so closing the window hides it and does not destroy it. The stored
  // pointer therefore stays valid for the next opening.
  g_signal_connect(w, "delete_event", G_CALLBACK(on_delete), nullptr);
  g_signal_connect(fs->ok_button, "clicked", G_CALLBACK(on_ok), w);
  // Ties the dialog's destruction to the end of the outermost main loop.
  gtk_quit_add_destroy(1, GTK_OBJECT(w));
  return true;
}

void set_menus_for_dialog(gboolean sensitive, bool with_display) {
  plug_in_ui_menus_set_sensitive_translated("<Toolbox>", "/File/Open", sensitive);
  plug_in_ui_menus_set_sensitive_translated("<Image>", "/File/Open", sensitive);
  // Disabling covers the save entries unconditionally. Enabling skips them when there is no
  // display, since there would be no image to save.
  if (!sensitive || with_display) {
    plug_in_ui_menus_set_sensitive_translated("<Image>", "/File/Save", sensitive);
    plug_in_ui_menus_set_sensitive_translated("<Image>", "/File/Save as", sensitive);
  }
}

// The save entries a base type allows (bit 1 RGB, 2 GRAY, 4 INDEXED).
void update_save_menu(int base_type) {
  // A handler with image_types_val 5 takes RGB and INDEXED. For a GRAY image the bit is 2 and 5 &
  // 2 is 0, so its entry is greyed out. A base type other than RGB and GRAY counts as INDEXED.
  const int bit = base_type == RGB ? 1 : base_type == GRAY ? 2 : 4;
  GtkWidget* menu = gtk_option_menu_get_menu(GTK_OPTION_MENU(st.save_menu));
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = items; l; l = l->next) {
    auto* def = static_cast<PlugInProcDef*>(g_object_get_data(G_OBJECT(l->data), "handler"));
    // Handlers of type EXTENSION keep their entry whatever the base type is. The others are set in
    // both directions, because the menu is reused for images of different types.
    if (!def || def->db_info.proc_type == EXTENSION) continue;
    gtk_widget_set_sensitive(GTK_WIDGET(l->data), (def->image_types_val & bit) != 0);
  }
  g_list_free(items);
}

// ---- overwrite

struct Overwrite {
  char* filename;
  char* raw;
};

// The strings come from g_strdup and the record from new, so each needs its matching release.
void overwrite_free(gpointer data) {
  auto* o = static_cast<Overwrite*>(data);
  g_free(o->filename);
  g_free(o->raw);
  delete o;
}

void overwrite_yes(GtkWidget*, gpointer box) {
  auto* o = static_cast<Overwrite*>(g_object_get_data(G_OBJECT(box), "names"));
  // The names belong to the box and are freed with it, so they are copied out before it is
  // destroyed.
  std::string filename = o->filename, raw = o->raw;
  gtk_widget_destroy(GTK_WIDGET(box));
  KespImage* image = st.save_dialog_image;
  // The image may have been closed while the question was on the screen. The save is then dropped
  // and the dialog becomes usable again.
  if (!image_alive(image)) {
    st.save_dialog_image = nullptr;
    gtk_widget_set_sensitive(st.save, TRUE);
    return;
  }
  // The type chosen in the menu holds for an overwrite as for a new file.
  kesp_image_set_save_proc(image, st.chosen_save ? &st.chosen_save->db_info : nullptr);
  if (file_save_image(image, filename.c_str(), raw.c_str(), RUN_INTERACTIVE)) {
    // Cleared on success alone. After a failure the dialog keeps its image, so the user can try
    // again from it.
    st.save_dialog_image = nullptr;
    file_dialog_dismiss(st.save);
    gtk_widget_set_sensitive(st.save, TRUE);
  } else {
    report_name(_("Save failed: "), raw.c_str(), st.save);
  }
}

void overwrite_no(GtkWidget*, gpointer box) {
  gtk_widget_destroy(GTK_WIDGET(box));
  // The dialog was disabled when the question was asked. It can be gone by now, because
  // file_dialogs_reset clears the pointer.
  if (st.save) gtk_widget_set_sensitive(st.save, TRUE);
}

gboolean overwrite_delete(GtkWidget* box, GdkEvent*, gpointer) {
  overwrite_no(nullptr, box);
  // The box has already been destroyed, so GTK's default handling must not run on it.
  return TRUE;
}

void file_overwrite_query(const char* filename, const char* raw) {
  GtkWidget* box = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(box), "file_exists", "Kesp");
  gtk_window_set_title(GTK_WINDOW(box), _("File Exists!"));
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_MOUSE);
  // Attaching the names with a destroy function frees them whichever way the box goes away: Yes,
  // No or the window's close button.
  g_object_set_data_full(G_OBJECT(box), "names", new Overwrite{g_strdup(filename), g_strdup(raw)},
                         overwrite_free);
  g_signal_connect(box, "delete_event", G_CALLBACK(overwrite_delete), nullptr);
  GtkWidget* yes = gtk_button_new_with_label(_("Yes"));
  GtkWidget* no = gtk_button_new_with_label(_("No"));
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(box)->action_area), yes, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(box)->action_area), no, TRUE, TRUE, 0);
  g_signal_connect(yes, "clicked", G_CALLBACK(overwrite_yes), box);
  g_signal_connect(no, "clicked", G_CALLBACK(overwrite_no), box);
  g_object_set_data(G_OBJECT(box), "yes", yes);
  g_object_set_data(G_OBJECT(box), "no", no);
  GCharPtr shown(g_filename_display_name(filename));
  GCharPtr text(g_strdup_printf(_("%s exists, overwrite?"), shown.get()));
  GtkWidget* label = gtk_label_new(text.get());
  gtk_misc_set_padding(GTK_MISC(label), 10, 10);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(box)->vbox), label, TRUE, FALSE, 0);
  gtk_widget_show_all(box);
}

// Tests whether a load handler claims the start of the name: the prefix "x:" matches "x:pic" but
// not "pic". An empty prefix would match every name.
bool has_handler_prefix(const char* name) {
  for (GSList* l = load_handlers; l; l = l->next)
    for (GSList* p = static_cast<PlugInProcDef*>(l->data)->prefixes_list; p; p = p->next) {
      const char* prefix = static_cast<const char*>(p->data);
      if (strncmp(name, prefix, strlen(prefix)) == 0) return true;
    }
  return false;
}

// The caller has dealt with directories and regular files before it asks, so the last text covers
// whatever else remains.
const char* irregular_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "named pipe";
  if (S_ISSOCK(mode)) return "socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "device";
  return "not a regular file";
}

}  // namespace

PlugInProcDef* file_chosen_load_handler() { return st.chosen_load; }
PlugInProcDef* file_chosen_save_handler() { return st.chosen_save; }
GtkWidget* file_load_dialog_window() { return st.load; }
GtkWidget* file_save_dialog_window() { return st.save; }
GtkWidget* file_load_type_option_menu() { return st.load_menu; }
GtkWidget* file_save_type_option_menu() { return st.save_menu; }

// With null stored, file_load_image finds the handler from the name; the save counterpart does the
// same unless the image has its own save procedure.
void load_type_automatic_callback(GtkWidget*, gpointer, guint) { st.chosen_load = nullptr; }
void save_type_by_extension_callback(GtkWidget*, gpointer, guint) { st.chosen_save = nullptr; }

// Replaces the last extension with the handler's first one, or adds it if there is none. With
// "png", "a.tar.gz" becomes "a.tar.png" and "photo" becomes "photo.png".
void file_name_set_extension(PlugInProcDef* handler, GtkWidget* dialog) {
  if (!handler || !handler->extensions_list || !dialog) return;
  const char* text = entry_text(dialog);
  if (!text || !*text) return;
  const char* dot = strrchr(text, '.');
  // A name whose last dot is its first character, such as ".profile", has no stem before the dot
  // and is left alone.
  if (dot == text) return;
  // The stem is copied because text points into the entry, which is about to be changed.
  std::string stem = dot ? std::string(text, dot) : std::string(text);
  std::string name = stem + "." + static_cast<const char*>(handler->extensions_list->data);
  gtk_entry_set_text(GTK_ENTRY(GTK_FILE_SELECTION(dialog)->selection_entry), name.c_str());
}

void load_type_menu_callback(PlugInProcDef* handler) {
  // The dialog may not exist yet. The name is then left out and the choice is still recorded.
  file_name_set_extension(handler, st.load);
  st.chosen_load = handler;
}
void save_type_menu_callback(PlugInProcDef* handler) {
  file_name_set_extension(handler, st.save);
  st.chosen_save = handler;
}

gboolean file_dialog_present(GtkWidget* dialog) {
  // While a dialog is up, the open and save entries are disabled; file_dialog_dismiss enables them
  // again. Show and dismiss dialogs through this pair to keep the menus in step.
  set_menus_for_dialog(FALSE, false);
  gtk_widget_show(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  return TRUE;
}

// Hides the dialog and keeps it for the next opening. It can run several times in a row, as it
// does when several selected files are opened.
gboolean file_dialog_dismiss(GtkWidget* dialog) {
  gtk_widget_hide(dialog);
  set_menus_for_dialog(TRUE, model_ports().display.active() != nullptr);
  return TRUE;
}

// ---- load and save

KespImage* file_load_image(const char* filename, const char* raw, int run_mode) {
  // A type chosen in the menu wins over detection by name. This holds for previews and reverts
  // too, since they load through here.
  PlugInProcDef* handler = st.chosen_load ? st.chosen_load
                                          : file_handler_find(load_handlers, raw, filename);
  if (!handler) return nullptr;
  ProcedureRecord* proc = procedural_db_lookup(handler->db_info.name);
  // A load procedure takes at least the run mode, the full name and the name as typed, in that
  // order. Further arguments keep their declared type and stay zero.
  if (!proc || proc->num_args < 3) return nullptr;
  Argument* args = g_new0(Argument, proc->num_args);
  for (int i = 0; i < proc->num_args; i++) args[i].arg_type = proc->args[i].arg_type;
  args[0].value.pdb_int = run_mode;
  args[1].value.pdb_pointer = const_cast<char*>(filename);
  args[2].value.pdb_pointer = const_cast<char*>(raw);
  Argument* r = procedural_db_execute(handler->db_info.name, args);
  g_free(args);  // the names stay the caller's
  KespImage* image = nullptr;
  // The first result is the status and the declared values follow it, so the image ID is at index
  // 1 and num_values + 1 results are destroyed. Index 1 may be read only if the procedure declares
  // a value.
  if (r && r[0].value.pdb_int == PDB_SUCCESS && proc->num_values >= 1)
    image = pdb_id_to_image(r[1].value.pdb_int);
  if (r) procedural_db_destroy_args(r, proc->num_values + 1);
  return image;
}

gboolean file_save_image(KespImage* image, const char* filename, const char* raw, int run_mode) {
  KespDrawable* drawable = kesp_image_active_drawable(image);
  if (!drawable) return FALSE;
  // A procedure set on the image comes first; both save dialog paths set it from the type menu.
  // Null means finding the handler by name.
  ProcedureRecord* proc = kesp_image_get_save_proc(image);
  if (!proc) {
    PlugInProcDef* handler = file_handler_find(save_handlers, raw, filename);
    if (!handler) return FALSE;
    proc = procedural_db_lookup(handler->db_info.name);
  }
  // A save procedure takes at least five arguments: run mode, image ID, drawable ID, full name and
  // name as typed.
  if (!proc || proc->num_args < 5) return FALSE;
  Argument* args = g_new0(Argument, proc->num_args);
  for (int i = 0; i < proc->num_args; i++) args[i].arg_type = proc->args[i].arg_type;
  args[0].value.pdb_int = run_mode;
  args[1].value.pdb_int = pdb_image_to_id(image);
  args[2].value.pdb_int = drawable_ID(drawable);
  args[3].value.pdb_pointer = const_cast<char*>(filename);
  args[4].value.pdb_pointer = const_cast<char*>(raw);
  Argument* r = procedural_db_execute(proc->name, args);
  // Frees the array alone, because the two names in it belong to the caller.
  g_free(args);
  const bool ok = r && r[0].value.pdb_int == PDB_SUCCESS;
  if (r) procedural_db_destroy_args(r, proc->num_values + 1);
  // A failed save returns before the steps below, so the image stays dirty and keeps its old file
  // name.
  if (!ok) return FALSE;
  kesp_image_clean_all(image);
  document_add(filename);
  thumbnail_write_after_save(image, filename);
  kesp_image_set_filename(image, filename);
  return TRUE;
}

int file_open(const char* filename, const char* raw) {
  KespImage* image = file_load_image(filename, raw, RUN_INTERACTIVE);
  if (!image) return 0;
  // Loading may leave undo steps and a dirty mark behind. Both are cleared before the display
  // opens, so the new image starts unmodified with nothing to undo.
  kesp_image_enable_undo(image);
  undo_free(image);
  kesp_image_clean_all(image);
  QDisplay* display = model_ports().display.open(image, 0x101);
  if (display) files_ports().shell.display_opened(display);
  document_add(filename);
  return 1;
}

// ---- the commands

void file_open_callback(GtkWidget*, gpointer, guint) {
  // A dialog that is already visible is left with its current selection and preview.
  if (!dialog_prepare(&st.load, _("Load Image"), "load_image")) return;
  GtkFileSelection* fs = GTK_FILE_SELECTION(st.load);
  // Built once for the life of the dialog. The type menu lists the handlers registered at this
  // moment; later ones do not appear until the dialog is made anew.
  if (!st.load_options) {
    gtk_file_selection_set_select_multiple(fs, TRUE);
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(fs->file_list));
    g_signal_connect(sel, "changed", G_CALLBACK(load_row_selected_callback), nullptr);

    st.load_options = gtk_hbox_new(TRUE, 1);
    GtkWidget* menu = type_menu(load_handlers, _("Automatic"), G_CALLBACK(on_load_item));
    GtkWidget* frame = options_frame(_("Open Options"), &st.load_menu, menu);
    gtk_box_pack_start(GTK_BOX(st.load_options), frame, TRUE, TRUE, 5);
    gtk_box_pack_start(GTK_BOX(st.load_options), preview_frame(), TRUE, TRUE, 5);
    gtk_box_pack_end(GTK_BOX(fs->main_vbox), st.load_options, FALSE, FALSE, 5);
    gtk_widget_show_all(st.load_options);
  }
  // The preview may still show a file from the last time, so it returns to its empty state on
  // every opening. The frame stays insensitive until a regular file is selected.
  Preview& p = st.preview;
  gtk_frame_set_label(GTK_FRAME(p.frame), _("Preview"));
  gtk_label_set_text(GTK_LABEL(p.info), "No selection.");
  preview_set_button_child(false);
  gtk_widget_hide(p.preview);
  gtk_widget_set_sensitive(p.frame, FALSE);
  gtk_widget_show(st.load_options);
  file_dialog_present(st.load);
}

void file_open_ok_callback(GtkWidget*, gpointer) {
  GtkWidget* dialog = st.load;
  GtkFileSelection* fs = GTK_FILE_SELECTION(dialog);
  std::string raw = entry_text(dialog);
  if (raw.empty()) return;
  std::string filename = gtk_file_selection_get_filename(fs);
  // OK on a directory moves into it and opens nothing.
  if (g_file_test(filename.c_str(), G_FILE_TEST_IS_DIR)) {
    enter_directory(dialog, filename.c_str());
    return;
  }
  // The other selected rows, as full names in the dialog's directory.
  gchar** selections = gtk_file_selection_get_selections(fs);
  gtk_widget_set_sensitive(dialog, FALSE);
  // A name that does not exist stays the full name in the dialog's
  // directory (never one in the working directory), unless a handler's
  // prefix claims it as typed.
  const std::string full = filename;
  // Typing "x:pic" gives a full name inside the directory that does not exist. If a handler has
  // the prefix "x:", the typed text itself is opened; without one the full name is kept and the
  // open fails on it.
  if (!g_file_test(filename.c_str(), G_FILE_TEST_EXISTS) && has_handler_prefix(raw.c_str()))
    filename = raw;
  if (file_open(filename.c_str(), raw.c_str()))
    file_dialog_dismiss(dialog);
  else
    report_name(_("Open failed: "), raw.c_str(), dialog);
  gtk_widget_set_sensitive(dialog, TRUE);

  for (gchar** s = selections; s && *s; s++) {
    // Compared with the full name and not with filename, which may have been replaced by the typed
    // text above.
    if (full == *s) continue;  // the first file, opened above
    if (g_file_test(*s, G_FILE_TEST_IS_DIR)) continue;
    // These rows have no typed text of their own, so the base name serves as the raw name. A file
    // that fails is reported and the remaining ones are still tried.
    GCharPtr base(g_path_get_basename(*s));
    if (file_open(*s, base.get()))
      file_dialog_dismiss(dialog);
    else
      report_name(_("Open failed: "), base.get(), dialog);
  }
  g_strfreev(selections);
}

void file_save_callback(GtkWidget* w, gpointer data, guint action) {
  KespImage* image = active_image();
  // An image without changes is not written again.
  if (!image || image->dirty == 0) return;
  if (!image->has_filename) {
    file_save_as_callback(w, data, action);
    return;
  }
  char* base = g_path_get_basename(image->filename);
  // A copy is passed because a successful save ends by setting the file name on this same image,
  // which could free the string being read.
  std::string filename = image->filename;
  file_save_image(image, filename.c_str(), base, RUN_WITH_LAST_VALS);
  g_free(base);
}

void file_save_as_callback(GtkWidget*, gpointer, guint) {
  if (!dialog_prepare(&st.save, _("Save Image"), "save_image")) return;
  KespImage* image = active_image();
  if (!image) return;
  // The dialog stays tied to this image even if another display becomes active before OK is
  // clicked.
  st.save_dialog_image = image;
  if (!st.save_options) {
    GtkWidget* menu = type_menu(save_handlers, _("By extension"), G_CALLBACK(on_save_item));
    st.save_options = options_frame(_("Save Options"), &st.save_menu, menu);
    gtk_box_pack_end(GTK_BOX(GTK_FILE_SELECTION(st.save)->main_vbox), st.save_options, FALSE,
                     FALSE, 5);
    gtk_widget_show_all(st.save_options);
  }
  // Runs on every opening, since the reused menu may have been set up for an image of another base
  // type.
  update_save_menu(kesp_image_base_type(image));
  gtk_widget_show(st.save_options);
  file_dialog_present(st.save);
}

void file_save_ok_callback(GtkWidget*, gpointer) {
  GtkWidget* dialog = st.save;
  std::string filename = gtk_file_selection_get_filename(GTK_FILE_SELECTION(dialog));
  std::string raw = entry_text(dialog);
  KespImage* image = st.save_dialog_image;
  if (!image_alive(image)) {
    st.save_dialog_image = nullptr;
    return;
  }
  struct stat s;
  // A name that cannot be examined is treated as a new file and saved without a question; if it
  // cannot be written, the save reports that.
  if (stat(filename.c_str(), &s) != 0) {
    gtk_widget_set_sensitive(dialog, FALSE);
    // Set on every save, so going back to "By extension" also clears a type that an earlier save
    // left on the image.
    kesp_image_set_save_proc(image, st.chosen_save ? &st.chosen_save->db_info : nullptr);
    if (file_save_image(image, filename.c_str(), raw.c_str(), RUN_INTERACTIVE)) {
      file_dialog_dismiss(dialog);
      gtk_widget_set_sensitive(dialog, TRUE);
    } else {
      report_name(_("Save failed: "), raw.c_str(), dialog);
    }
  } else if (S_ISDIR(s.st_mode)) {
    enter_directory(dialog, filename.c_str());
  } else if (S_ISREG(s.st_mode)) {
    // The dialog stays insensitive while the question is open. The answer, or the report after a
    // failed save, makes it usable again.
    gtk_widget_set_sensitive(dialog, FALSE);
    file_overwrite_query(filename.c_str(), raw.c_str());
  } else {
    GCharPtr shown(g_filename_display_name(raw.c_str()));
    GCharPtr text(
        g_strdup_printf(_("%s is an irregular file (%s)"), shown.get(), irregular_kind(s.st_mode)));
    report(text.get(), dialog);
  }
}

void file_revert_callback(GtkWidget*, gpointer, guint) {
  KespImage* old_image = active_image();
  if (!old_image) return;
  if (!old_image->has_filename) {
    g_message("%s", _("Can't revert. No filename associated with this image"));
    return;
  }
  std::string filename = old_image->filename;
  char* base = g_path_get_basename(filename.c_str());
  // The file is loaded as a new image first, so a failed load leaves the old image and its views
  // untouched.
  KespImage* image = file_load_image(filename.c_str(), base, RUN_INTERACTIVE);
  g_free(base);
  if (!image) {
    g_message("%s", _("Revert failed."));
    return;
  }
  undo_free(image);
  kesp_image_clean_all(image);
  image->ref_count++;  // held while the views move over
  files_ports().shell.replace_in_views(old_image, image);
  // Gives up the reference taken above once the views have moved to the new image.
  qimage_delete(image);
}

void file_dialogs_reset() {
  if (st.load) gtk_widget_destroy(st.load);
  if (st.save) gtk_widget_destroy(st.save);
  // Destroying the dialog releases the button's child alone. These references were taken
  // separately and have to be dropped here.
  if (st.preview.preview) g_object_unref(st.preview.preview);
  if (st.preview.label) g_object_unref(st.preview.label);
  g_free(st.preview.filename);
  // Clears the pointers after their targets are gone. The next command builds its dialog from
  // scratch, and both types return to automatic choice.
  st = State{};
}
