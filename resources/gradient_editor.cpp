/*
 * Runs the gradient editor window: a list of gradients with buttons to make, copy, rename, delete,
 * save and export them, above a preview strip and a segment control. Picking a row makes its
 * gradient the global current_gradient, and ed_refresh redraws the strips from it. List rows match
 * gradients_list by position, so an insertion or deletion changes both, holds lists_out_of_step up
 * while the rows change, and hands the same position to the selection dialogs. The rename, delete
 * and export dialogs answer later, so each remembers its gradient and checks it again before
 * acting.
 */
#include "resources/gradient_editor.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "base/file_write.h"
#include "base/flags.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/settings.h"
#include "resources/gradient_select.h"
#include "resources/resource_files.h"
#include "widgets/kesp_ui.h"
#include "widgets/widgets_ports.h"

// Null until gradient_editor_create has built and realized the window. ed_insert_gradient_row
// needs that window to make the row pictures.
GradientEditor* gradient_editor = nullptr;

namespace {

// The second comment line of a POV-Ray file: the project's address.
constexpr const char* kProjectAddress = "https://kesp.example.org/";

// The position doubles as the row number in the editor's list. The search compares addresses and
// does not look inside the gradient, so it can be asked about one that has been freed; -1 means it
// is not listed.
int gradient_index(Gradient* gradient) { return g_slist_index(gradients_list, gradient); }

// A row of -1 turns into the largest unsigned number, which lies past the end of the list, so the
// result is null just as for a row that is too high.
Gradient* gradient_at(int row) {
  return static_cast<Gradient*>(g_slist_nth_data(gradients_list, guint(row)));
}

// The list rows changed places: the remembered row is no longer valid.
void forget_row(GradientEditor* ed) {
  // The null makes ed_update_current_row look the gradient up again the next time it runs.
  ed->list_gradient = nullptr;
  ed->list_row = -1;
}

// A name no other gradient has and whose file in the first gradient
// directory does not exist yet: name, else name#2, name#3, ...
std::string unique_name(const char* name, Gradient* self) {
  // A candidate is taken if another gradient bears it or its file already exists. The gradient
  // being renamed is left out of both tests, so that its own name and its own file do not stand in
  // its way.
  auto taken = [self](const std::string& candidate) {
    for (GSList* l = gradients_list; l; l = l->next) {
      auto* g = static_cast<Gradient*>(l->data);
      if (g != self && strcmp(g->name, candidate.c_str()) == 0) return true;
    }
    GCharPtr file(build_user_filename(candidate.c_str(), gradient_path));
    // Without a path for the file, the names in the list alone decide.
    return file && (!self || !self->filename || strcmp(self->filename, file.get()) != 0) &&
           g_file_test(file.get(), G_FILE_TEST_EXISTS);
  };
  std::string candidate = name;
  // The number is put after the original name and not after the last candidate. With "Sky" and
  // "Sky#2" taken, the tries are "Sky", "Sky#2" and "Sky#3", and the last is returned.
  for (long long n = 2; taken(candidate); n++) candidate = std::string(name) + "#" + std::to_string(n);
  return candidate;
}

// A typed name that can become a file name; FALSE, with a message, else.
bool name_is_usable(const char* name) {
  if (resource_name_is_safe(name)) return true;
  g_message(_("\"%s\" can not be the name of a gradient: a name may not be empty, start with "
              "\".\", or hold \"/\" or control characters."),
            name);
  return false;
}

// A missing file is no error: a new gradient gets its file name at once but is merely marked
// dirty, so it can be deleted before anything was written.
void remove_file(const char* filename) {
  if (filename && unlink(filename) != 0 && errno != ENOENT)
    g_message(_("Could not delete \"%s\": %s"), filename, g_strerror(errno));
}

// Puts a new gradient into the list, the editor's list and every selection
// dialog, and makes it current.
void insert_new_gradient(GradientEditor* ed, Gradient* grad, bool copy) {
  // The list comes first, because selecting the new row below runs ed_list_select_callback, which
  // finds the gradient by its position in gradients_list. The insertion may also shift later
  // gradients, hence the forgotten row.
  const int pos = gradients_insert(grad);
  forget_row(ed);
  // With the flag up ed_update_current_row returns at once. Otherwise a redraw started by the
  // selection could send the new position to selection dialogs that have no such row yet.
  ed->lists_out_of_step = TRUE;
  gtk_clist_freeze(GTK_CLIST(ed->list));
  ed_insert_gradient_row(ed->gc, ed->list, pos, grad, TRUE);
  gtk_clist_thaw(GTK_CLIST(ed->list));
  gtk_clist_moveto(GTK_CLIST(ed->list), pos, 0, 0.5, 0.0);
  // The selection has usually done this already; setting it here makes the refresh show the new
  // gradient even if no signal came.
  current_gradient = grad;
  ed_refresh(ed, REDRAW_PREVIEW | RESET_CONTROL);
  ed->lists_out_of_step = FALSE;
  if (copy)
    gradient_select_insert_copy_all(pos, grad);
  else
    gradient_select_insert_all(pos, grad);
  // Now that the selection dialogs have the row too, the update held back by the flag can go out.
  ed_update_current_row(ed);
}

// Makes a gradient with a name and a file path but without setting its segments, which the caller
// has to attach. It starts dirty because nothing has been written yet; the path may be null when
// there is nowhere to write.
Gradient* named_gradient(const char* name) {
  Gradient* grad = grad_new_gradient();
  grad->name = g_strdup(name);
  grad->dirty = TRUE;
  grad->filename = build_user_filename(name, gradient_path);
  return grad;
}

// ---- list selection, hiding ----

void ed_list_select_callback(GtkWidget*, gint row, gint, GdkEventButton*, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  Gradient* grad = gradient_at(row);
  if (!grad) return;
  if (grad != current_gradient) {
    // A pending dialog was opened for the gradient that stops being current.
    segment_dialogs_cancel(ed);
    if (ed->delete_dialog) gtk_widget_destroy(ed->delete_dialog);
  }
  current_gradient = grad;
  // Runs for the current gradient too, so selecting its row again resets the segment control.
  ed_refresh(ed, REDRAW_PREVIEW | RESET_CONTROL);
}

// TRUE tells GTK+ that the delete event is dealt with, so the window is hidden rather than
// destroyed and gradient_editor stays valid. The Close button comes here as well, with a null
// event.
gint ed_hide_callback(GtkWidget*, GdkEvent*, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  if (GTK_WIDGET_VISIBLE(ed->window)) gtk_widget_hide(ed->window);
  return TRUE;
}

void ed_close_callback(GtkWidget* w, gpointer data) { ed_hide_callback(w, nullptr, data); }

// ---- New, Copy, Rename ----

void ed_do_new_gradient_callback(GtkWidget*, gpointer data, gpointer call_data) {
  // The answer text belongs to this callback and is freed at the end, whether or not the name was
  // usable.
  auto* ed = static_cast<GradientEditor*>(data);
  auto* text = static_cast<char*>(call_data);
  if (!text) {
    g_message("ed_do_new_gradient_callback(): oops, received NULL in call_data");
    return;
  }
  if (name_is_usable(text)) {
    Gradient* grad = grad_create_default_gradient();
    const std::string name = unique_name(text, nullptr);
    // The default gradient comes with a name of its own, which is released before the unique one
    // replaces it.
    g_free(grad->name);
    grad->name = g_strdup(name.c_str());
    grad->dirty = TRUE;
    grad->filename = build_user_filename(grad->name, gradient_path);
    insert_new_gradient(ed, grad, false);
  }
  g_free(text);
}

void ed_new_button_callback(GtkWidget*, gpointer data) {
  widgets_ports().query.name_box(_("New gradient"), _("Enter a name for the new gradient"),
                                   _("untitled"), ed_do_new_gradient_callback, data);
}

void ed_do_copy_gradient_callback(GtkWidget*, gpointer data, gpointer call_data) {
  auto* ed = static_cast<GradientEditor*>(data);
  auto* text = static_cast<char*>(call_data);
  if (!text) {
    g_message("ed_do_copy_gradient_callback(): oops, received NULL in call_data");
    return;
  }
  // The source is the gradient that is current when the answer arrives; with none, the text is
  // simply freed.
  if (current_gradient && name_is_usable(text)) {
    Gradient* grad = named_gradient(unique_name(text, nullptr).c_str());
    GradientSegment* prev = nullptr;
    for (GradientSegment* orig = current_gradient->segments; orig; orig = orig->next) {
      // The whole segment is copied first and its links are set afterwards, because the copied
      // pointers still lead to the neighbours in the source. For segments A and B the copies are
      // linked to each other: the first has no prev, the second points back to the first, and the
      // last has no next.
      GradientSegment* seg = seg_new_segment();
      *seg = *orig;
      seg->prev = prev;
      seg->next = nullptr;
      if (prev)
        prev->next = seg;
      else
        grad->segments = seg;
      prev = seg;
    }
    insert_new_gradient(ed, grad, true);
  }
  g_free(text);
}

void ed_copy_button_callback(GtkWidget*, gpointer data) {
  if (!current_gradient) return;
  // This is a proposal and need not be free: unique_name settles clashes when the answer comes.
  // Copying "Sky" twice with the proposed name gives "Sky copy" and then "Sky copy#2".
  char* name = g_strdup_printf(_("%s copy"), current_gradient->name);
  widgets_ports().query.name_box(_("Copy gradient"), _("Enter a name for the copied gradient"),
                                   name, ed_do_copy_gradient_callback, data);
  g_free(name);
}

// The query of a rename remembers its gradient; a gradient deleted or freed
// meanwhile is recognised by being absent from the list.
struct RenameRequest {
  GradientEditor* ed;
  Gradient* grad;
};

void ed_do_rename_gradient_callback(GtkWidget*, gpointer data, gpointer call_data) {
  // The request belongs to the query box and goes with it.
  auto* request = static_cast<RenameRequest*>(data);
  GradientEditor* ed = request->ed;
  Gradient* grad = request->grad;
  GCharPtr text(static_cast<char*>(call_data));  // the query box's answer, ours to free
  if (!text) {
    g_message("ed_do_rename_gradient_callback(): oops, received NULL in call_data");
    return;
  }
  // The gradient may be gone by now, so its address is looked up before any of its fields is read.
  const int row = gradient_index(grad);
  if (row < 0) {
    g_message("ed_do_rename_gradient_callback(): oops, can't find gradient to rename");
    return;
  }
  // An unchanged name ends here, without writing the file again.
  if (strcmp(text.get(), grad->name) == 0 || !name_is_usable(text.get())) return;
  // Passing the gradient itself lets it keep its own file name. If another gradient is called
  // "Sea", renaming "Sky" to "Sea" gives "Sea#2".
  const std::string name = unique_name(text.get(), grad);
  GCharPtr filename(build_user_filename(name.c_str(), gradient_path));
  if (filename) {
    // The old file goes only once the gradient is safe under its new name.
    if (!grad_save_gradient(grad, filename.get())) {
      g_message(_("The gradient \"%s\" keeps its name: it could not be written as \"%s\"."),
                grad->name, name.c_str());
      return;
    }
    // If both paths are the same, the file there is the one just written, so it must not be
    // removed.
    if (grad->filename && strcmp(grad->filename, filename.get()) != 0) remove_file(grad->filename);
  } else {
    // Nowhere to write it: the old file (if any) stays until it can be.
    grad->dirty = TRUE;
  }
  g_free(grad->name);
  grad->name = g_strdup(name.c_str());
  // The path changes if there is a new one, or if there was no old one to lose. With an old file
  // and nowhere to write, the old path is kept so that the gradient still knows its file.
  if (filename || !grad->filename) {
    g_free(grad->filename);
    grad->filename = filename.release();
  }
  gtk_clist_set_text(GTK_CLIST(ed->list), row, 1, grad->name);
  ed_refresh(ed, REDRAW_PREVIEW | RESET_CONTROL);
  gradient_select_rename_all(row, grad);
}

void ed_rename_button_callback(GtkWidget*, gpointer data) {
  if (!current_gradient) return;
  // The gradient is remembered now, since another one may be current when the answer comes.
  auto* request = g_new0(RenameRequest, 1);
  request->ed = static_cast<GradientEditor*>(data);
  request->grad = current_gradient;
  GtkWidget* box = widgets_ports().query.name_box(
      _("Rename gradient"), _("Enter a new name for the gradient"), current_gradient->name,
      ed_do_rename_gradient_callback, request);
  // The box takes over the request and frees it when it goes, with or without an answer. If there
  // is no box, nobody else would free it.
  if (box)
    g_object_set_data_full(G_OBJECT(box), "kesp-rename-request", request, g_free);
  else
    g_free(request);
}

// ---- Delete ----

void delete_dialog_destroyed(GtkWidget*, gpointer data) {
  // Runs however the dialog ends, be it by Delete, Cancel, the window manager or a change of
  // gradient, so the fields and the editor's sensitivity are reset in one place.
  auto* ed = static_cast<GradientEditor*>(data);
  ed->delete_dialog = nullptr;
  ed->delete_gradient = nullptr;
  ed_set_busy(ed, FALSE);
}

void ed_cancel_delete_callback(GtkWidget*, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  if (ed->delete_dialog) gtk_widget_destroy(ed->delete_dialog);
}

void ed_do_delete_gradient_callback(GtkWidget*, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  // Read before the dialog is destroyed, because that empties the field.
  Gradient* grad = ed->delete_gradient;
  gtk_widget_destroy(ed->delete_dialog);  // clears delete_gradient, editor sensitive again
  // Only the gradient the user was asked about, and only while current.
  if (!grad || grad != current_gradient || num_gradients <= 1) return;
  const int old_row = gradient_index(grad);
  if (old_row < 0) kesp_fatal_error("ed_do_delete_gradient_callback(): aieee, could not find gradient to delete!");
  // num_gradients is still the old count here. Of five gradients, deleting row 4 moves to row 3,
  // while deleting row 1 stays at row 1, where the former row 2 now stands. As at least two
  // gradients exist, the result is not negative.
  const int new_row = old_row == num_gradients - 1 ? old_row - 1 : old_row;
  segment_dialogs_cancel(ed);
  // The list and its count are separate globals and have to change together.
  gradients_list = g_slist_remove(gradients_list, grad);
  num_gradients--;
  remove_file(grad->filename);
  forget_row(ed);
  ed->lists_out_of_step = TRUE;
  // The successor becomes current before the rows change, so that a selection signal sent by them
  // does not meet the removed gradient as the current one.
  current_gradient = gradient_at(new_row);
  gtk_clist_remove(GTK_CLIST(ed->list), old_row);
  gtk_clist_select_row(GTK_CLIST(ed->list), new_row, -1);
  gtk_clist_moveto(GTK_CLIST(ed->list), new_row, 0, 0.5, 0.0);
  ed->lists_out_of_step = FALSE;
  // The selection dialogs get the position from before the removal, which is where the gradient
  // still stands in their lists.
  gradient_select_delete_all(old_row, grad);
  ed_refresh(ed, REDRAW_PREVIEW | RESET_CONTROL);
  if (ed->pov_gradient == grad) ed->pov_gradient = nullptr;
  // Comes last, because the calls above still use the pointer.
  grad_free_gradient(grad);
}

void ed_delete_button_callback(GtkWidget*, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  // The last gradient can not be deleted, and a second question is not opened over the first.
  if (num_gradients <= 1 || !current_gradient || ed->delete_dialog) return;
  GtkWidget* dialog = gtk_dialog_new();
  ed->delete_dialog = dialog;
  ed->delete_gradient = current_gradient;
  gtk_window_set_wmclass(GTK_WINDOW(dialog), "delete_gradient", "Kesp");
  gtk_window_set_title(GTK_WINDOW(dialog), _("Delete gradient"));
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_MOUSE);
  gtk_container_set_border_width(GTK_CONTAINER(dialog), 0);
  gtk_signal_connect(GTK_OBJECT(dialog), "destroy", GTK_SIGNAL_FUNC(delete_dialog_destroyed), ed);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 6);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), vbox, FALSE, FALSE, 0);
  GtkWidget* label = gtk_label_new(_("Are you sure you want to delete"));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, 0);
  // The name also serves as a file name and so may not be valid UTF-8, which a GTK+ label needs.
  GCharPtr display(g_filename_display_name(current_gradient->name));
  GCharPtr text(g_strdup_printf(_("\"%s\" from the list and from disk?"), display.get()));
  label = gtk_label_new(text.get());
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, 0);

  ActionAreaButton buttons[] = {{N_("Delete"), ed_do_delete_gradient_callback, ed, nullptr},
                                {N_("Cancel"), ed_cancel_delete_callback, ed, nullptr}};
  action_area_build(GTK_DIALOG(dialog), buttons, 2, 0);
  gtk_widget_show_all(dialog);
  // The editor takes no input while the question is open; delete_dialog_destroyed lifts this
  // again.
  ed_set_busy(ed, TRUE);
}

// ---- Save, Refresh ----

void ed_save_grads_callback(GtkWidget*, gpointer) { gradients_save_all(FALSE); }

void ed_refresh_button_callback(GtkWidget*, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  // Every gradient is freed and read again: nothing may keep one.
  segment_dialogs_cancel(ed);
  if (ed->delete_dialog) gtk_widget_destroy(ed->delete_dialog);
  ed->pov_gradient = nullptr;
  forget_row(ed);
  gtk_clist_freeze(GTK_CLIST(ed->list));
  gtk_clist_clear(GTK_CLIST(ed->list));
  gtk_clist_thaw(GTK_CLIST(ed->list));
  // The selection dialogs are emptied before the gradients are freed, so that no row is left
  // standing for a freed one.
  gradient_select_clear_all();
  gradients_save_and_free();
  gradients_init(FALSE);
  // Filling the list selects the current row and so triggers a refresh, while the selection
  // dialogs are still empty. The flag holds back updates to them until gradient_select_refill_all
  // gives them rows again.
  ed->lists_out_of_step = TRUE;
  const int row = ed_fill_gradient_list(ed->gc, ed->list, current_gradient);
  ed_refresh(ed, REDRAW_PREVIEW | RESET_CONTROL);
  ed->lists_out_of_step = FALSE;
  // There is nothing to scroll to when the current gradient was not found in the list.
  if (row != -1) gtk_clist_moveto(GTK_CLIST(ed->list), row, 0, 0.5, 0.0);
  gradient_select_refill_all();
}

// ---- POV-Ray export ----

void pov_dialog_destroyed(GtkWidget*, gpointer data) {
  // Serves the OK and Cancel paths as well as a window closed by the user, and makes the editor
  // usable again.
  auto* ed = static_cast<GradientEditor*>(data);
  ed->pov_dialog = nullptr;
  ed->pov_gradient = nullptr;
  ed_set_busy(ed, FALSE);
}

void ed_cancel_save_pov_callback(GtkWidget*, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  if (ed->pov_dialog) gtk_widget_destroy(ed->pov_dialog);
}

void ed_do_save_pov_callback(GtkWidget*, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  // The gradient the selection was opened for (deleted or reloaded
  // meanwhile: nothing to export).
  Gradient* grad = ed->pov_gradient;
  // The string is GTK+'s own: it is not freed here and should not be kept.
  const char* filename = gtk_file_selection_get_filename(GTK_FILE_SELECTION(ed->pov_dialog));
  if (grad && gradient_index(grad) >= 0 && filename) ed_save_pov(grad, filename);
  // The selection closes even after a failed export, which ed_save_pov has by then reported.
  gtk_widget_destroy(ed->pov_dialog);
}

void ed_pov_button_callback(GtkWidget*, gpointer data) {
  auto* ed = static_cast<GradientEditor*>(data);
  if (!current_gradient || ed->pov_dialog) return;
  GtkWidget* filesel = gtk_file_selection_new(_("Save as POV-Ray"));
  ed->pov_dialog = filesel;
  // The export uses this gradient and not the one current when OK is pressed.
  ed->pov_gradient = current_gradient;
  gtk_window_set_position(GTK_WINDOW(filesel), GTK_WIN_POS_MOUSE);
  GtkFileSelection* fs = GTK_FILE_SELECTION(filesel);
  gtk_signal_connect(GTK_OBJECT(fs->ok_button), "clicked", GTK_SIGNAL_FUNC(ed_do_save_pov_callback),
                     ed);
  gtk_signal_connect(GTK_OBJECT(fs->cancel_button), "clicked",
                     GTK_SIGNAL_FUNC(ed_cancel_save_pov_callback), ed);
  gtk_signal_connect(GTK_OBJECT(filesel), "destroy", GTK_SIGNAL_FUNC(pov_dialog_destroyed), ed);
  gtk_widget_show(filesel);
  ed_set_busy(ed, TRUE);
}

// The ASCII formatter writes a decimal point in every locale. A decimal comma would be read as the
// separator between colour components. 0.5 becomes "0.500000".
void append_number(GString* text, double v) {
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  g_string_append(text, g_ascii_formatd(buffer, sizeof buffer, "%f", v));
}

void append_pov_entry(GString* text, double pos, double r, double g, double b, double a) {
  g_string_append(text, "\t[");
  append_number(text, pos);
  g_string_append(text, " color rgbt <");
  // The fourth component of rgbt is transmittance, the opposite of alpha: an opaque alpha of 1.0
  // is written as 0.0, and an alpha of 0.25 as 0.75.
  const double values[4] = {r, g, b, 1.0 - a};
  for (int i = 0; i < 4; i++) {
    if (i) g_string_append(text, ", ");
    append_number(text, values[i]);
  }
  g_string_append(text, ">]\n");
}

}  // namespace

// ---- the window ----

GtkWidget* ed_gradient_list_new(GtkWidget* box) {
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_ALWAYS);
  gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);
  // Column 0 holds the picture and column 1 the name. The functions that insert, redraw and rename
  // rows rely on these numbers.
  const char* titles[2] = {_("Gradient"), _("Name")};
  GtkWidget* list = gtk_clist_new_with_titles(2, const_cast<char**>(titles));
  gtk_clist_set_shadow_type(GTK_CLIST(list), GTK_SHADOW_IN);
  gtk_clist_set_row_height(GTK_CLIST(list), 18);
  gtk_clist_set_column_width(GTK_CLIST(list), 0, 52);
  gtk_clist_column_titles_show(GTK_CLIST(list));
  gtk_container_add(GTK_CONTAINER(scrolled), list);
  return list;
}

// The label is translated here, so callers pass it marked with N_ and untranslated. A separate
// label widget is used so that its text can be aligned inside the button. A null handler leaves
// the button without an action.
GtkWidget* ed_make_button(const char* label, float xalign, float yalign, GtkSignalFunc handler,
                          gpointer data) {
  GtkWidget* button = gtk_button_new();
  GtkWidget* text = gtk_label_new(_(label));
  gtk_misc_set_alignment(GTK_MISC(text), xalign, yalign);
  gtk_container_add(GTK_CONTAINER(button), text);
  gtk_widget_show(text);
  if (handler) gtk_signal_connect(GTK_OBJECT(button), "clicked", handler, data);
  return button;
}

namespace {

// Creates the widgets and stores in the record those that other functions need later. The list is
// left empty and the window hidden; gradient_editor_create fills the one and shows the other.
void build_window(GradientEditor* ed) {
  ed->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_wmclass(GTK_WINDOW(ed->window), "gradient_editor", "Kesp");
  gtk_window_set_title(GTK_WINDOW(ed->window), _("Gradient Editor"));
  gtk_container_set_border_width(GTK_CONTAINER(ed->window), 0);
  gtk_signal_connect(GTK_OBJECT(ed->window), "delete_event", GTK_SIGNAL_FUNC(ed_hide_callback), ed);

  GtkWidget* top = gtk_vbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(ed->window), top);

  GtkWidget* table = gtk_table_new(2, 2, FALSE);
  // Packed from the end, so the hint and the Close button stay at the bottom although the main box
  // is added later.
  gtk_box_pack_end(GTK_BOX(top), table, FALSE, FALSE, 0);
  gtk_table_attach(GTK_TABLE(table), gtk_hseparator_new(), 0, 1, 0, 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  ed->hint = gtk_label_new("");
  gtk_misc_set_alignment(GTK_MISC(ed->hint), 0.0, 0.5);
  gtk_table_attach(GTK_TABLE(table), ed->hint, 0, 1, 1, 2, GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                   GTK_FILL, 8, 2);
  GtkWidget* close = ed_make_button(N_("Close"), 0.5, 0.5, GTK_SIGNAL_FUNC(ed_close_callback), ed);
  // 45 pixels wide, or as wide as its label needs.
  GtkRequisition need;
  gtk_widget_size_request(close, &need);
  gtk_widget_set_size_request(close, MAX(45, need.width), -1);
  gtk_table_attach(GTK_TABLE(table), close, 1, 2, 0, 2, GTK_FILL, GTK_FILL, 0, 0);

  GtkWidget* main_box = gtk_vbox_new(FALSE, 0);
  gtk_container_set_border_width(GTK_CONTAINER(main_box), 8);
  gtk_box_pack_start(GTK_BOX(top), main_box, TRUE, TRUE, 0);
  GtkWidget* label = gtk_label_new(_("Gradients: "));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(main_box), label, FALSE, FALSE, 0);

  GtkWidget* row = gtk_hbox_new(FALSE, 8);
  gtk_box_pack_start(GTK_BOX(main_box), row, TRUE, TRUE, 0);
  ed->list = ed_gradient_list_new(row);
  gtk_signal_connect(GTK_OBJECT(ed->list), "select_row", GTK_SIGNAL_FUNC(ed_list_select_callback),
                     ed);

  GtkWidget* buttons = gtk_vbox_new(FALSE, 0);
  gtk_box_pack_end(GTK_BOX(row), buttons, FALSE, FALSE, 0);
  // The label and handler of each button in the column; all of them get the editor as their data.
  struct {
    const char* label;
    GtkSignalFunc handler;
  } actions[] = {{N_("New gradient"), GTK_SIGNAL_FUNC(ed_new_button_callback)},
                 {N_("Copy gradient"), GTK_SIGNAL_FUNC(ed_copy_button_callback)},
                 {N_("Delete gradient"), GTK_SIGNAL_FUNC(ed_delete_button_callback)},
                 {N_("Save as POV-Ray"), GTK_SIGNAL_FUNC(ed_pov_button_callback)},
                 {N_("Save Gradients"), GTK_SIGNAL_FUNC(ed_save_grads_callback)},
                 {N_("Rename Gradient"), GTK_SIGNAL_FUNC(ed_rename_button_callback)},
                 {N_("Refresh gradients"), GTK_SIGNAL_FUNC(ed_refresh_button_callback)}};
  for (const auto& a : actions)
    gtk_box_pack_start(GTK_BOX(buttons), ed_make_button(a.label, 0.0, 0.5, a.handler, ed), FALSE,
                       FALSE, 0);

  GtkWidget* zoom_row = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(main_box), zoom_row, FALSE, FALSE, 4);
  gtk_box_pack_start(GTK_BOX(zoom_row),
                     ed_make_button(N_("Zoom all"), 0.5, 0.5, GTK_SIGNAL_FUNC(ed_zoom_reset_callback), ed),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(zoom_row),
                     ed_make_button(N_("Zoom -"), 0.5, 0.5, GTK_SIGNAL_FUNC(ed_zoom_minus_callback), ed),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(zoom_row),
                     ed_make_button(N_("Zoom +"), 0.5, 0.5, GTK_SIGNAL_FUNC(ed_zoom_plus_callback), ed),
                     FALSE, FALSE, 0);
  // The value runs from 0 to 1 in steps of 0.05, or 0.75 for a page. The page size of 1.0 equals
  // the whole range, so the full gradient is in view, in keeping with the starting zoom of 1.
  ed->scroll = gtk_adjustment_new(0.0, 0.0, 1.0, 0.05, 0.75, 1.0);
  // Scrolling sends "value_changed", whereas a new range or page size sends "changed"; both alter
  // the visible part.
  gtk_signal_connect(ed->scroll, "value_changed", GTK_SIGNAL_FUNC(ed_scroll_changed), ed);
  gtk_signal_connect(ed->scroll, "changed", GTK_SIGNAL_FUNC(ed_scroll_changed), ed);
  ed->scrollbar = gtk_hscrollbar_new(GTK_ADJUSTMENT(ed->scroll));
  gtk_range_set_update_policy(GTK_RANGE(ed->scrollbar), GTK_UPDATE_CONTINUOUS);
  gtk_box_pack_start(GTK_BOX(zoom_row), ed->scrollbar, TRUE, TRUE, 4);
  ed->instant_toggle = gtk_check_button_new_with_label(_("Instant update"));
  // Set before the handler is connected, so it does not run here. The record's instant_update
  // starts at 1 to match.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ed->instant_toggle), TRUE);
  gtk_signal_connect(GTK_OBJECT(ed->instant_toggle), "toggled",
                     GTK_SIGNAL_FUNC(ed_instant_toggle_callback), ed);
  gtk_box_pack_end(GTK_BOX(zoom_row), ed->instant_toggle, FALSE, FALSE, 0);

  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(main_box), frame, FALSE, FALSE, 0);
  GtkWidget* strips = gtk_vbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(frame), strips);
  ed->preview = gtk_preview_new(GTK_PREVIEW_COLOR);
  gtk_preview_set_dither(GTK_PREVIEW(ed->preview), GDK_RGB_DITHER_MAX);
  gtk_preview_size(GTK_PREVIEW(ed->preview), GRAD_PREVIEW_WIDTH, GRAD_PREVIEW_HEIGHT);
  // The hint mask makes GDK send fewer motion events and wait for the pointer to be queried before
  // it sends more.
  gtk_widget_set_events(ed->preview, GDK_EXPOSURE_MASK | GDK_LEAVE_NOTIFY_MASK |
                                         GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK |
                                         GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  gtk_signal_connect(GTK_OBJECT(ed->preview), "event", GTK_SIGNAL_FUNC(ed_preview_event_handler), ed);
  gtk_box_pack_start(GTK_BOX(strips), ed->preview, FALSE, FALSE, 0);
  ed->control = gtk_drawing_area_new();
  gtk_drawing_area_size(GTK_DRAWING_AREA(ed->control), GRAD_PREVIEW_WIDTH, GRAD_CONTROL_HEIGHT);
  gtk_widget_set_events(ed->control, GDK_EXPOSURE_MASK | GDK_LEAVE_NOTIFY_MASK |
                                         GDK_POINTER_MOTION_MASK | GDK_POINTER_MOTION_HINT_MASK |
                                         GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                         GDK_BUTTON1_MOTION_MASK);
  gtk_signal_connect(GTK_OBJECT(ed->control), "event", GTK_SIGNAL_FUNC(control_event_handler), ed);
  gtk_box_pack_start(GTK_BOX(strips), ed->control, FALSE, FALSE, 0);

  // Shows the contents but not the window itself, so that the editor can be created hidden.
  gtk_widget_show_all(top);
}

}  // namespace

void gradient_editor_create(gboolean show) {
  // A second call builds nothing. It raises a visible window and shows a hidden one, whatever the
  // argument says.
  if (GradientEditor* ed = gradient_editor) {
    if (GTK_WIDGET_VISIBLE(ed->window)) {
      gdk_window_raise(ed->window->window);
    } else {
      gtk_widget_show(ed->window);
      if (current_gradient) gradients_set_active_by_name(current_gradient->name);
    }
    return;
  }
  // Started without data: the gradients are read now. What stands in the
  // list (the built-in default) goes first, so that it is not listed twice.
  if (no_data) {
    gradients_free();
    gradients_init(FALSE);
  }
  auto* ed = g_new0(GradientEditor, 1);
  // g_new0 has set everything to zero, so just the fields that start otherwise are set here. The
  // row starts at -1 because 0 is a real row.
  ed->zoom = 1;
  ed->instant_update = 1;
  ed->list_row = -1;
  ed->split_parts = 2;
  ed->replicate_times = 2;
  build_window(ed);
  ed_load_default_colors(ed);
  segment_menu_create(ed);
  // Realizing creates the underlying window without showing it. The graphics context needs that
  // window, and so do the row pictures, which reach it through gradient_editor; both have to be in
  // place before the list is filled.
  gtk_widget_realize(ed->window);
  ed->gc = gdk_gc_new(ed->window->window);
  // The list's rows select through the editor from now on.
  gradient_editor = ed;
  const int row = ed_fill_gradient_list(ed->gc, ed->list, current_gradient);
  if (show) gtk_widget_show(ed->window);
  if (row != -1) gtk_clist_moveto(GTK_CLIST(ed->list), row, 0, 0.0, 0.0);
}

// A gradient that is not in the list changes nothing. Otherwise selecting its row normally runs
// ed_list_select_callback, which makes it current and redraws the strips.
void gradient_editor_select(GradientEditor* editor, Gradient* gradient) {
  const int row = gradient_index(gradient);
  if (row < 0) return;
  gtk_clist_select_row(GTK_CLIST(editor->list), row, -1);
  gtk_clist_moveto(GTK_CLIST(editor->list), row, 0, 0.5, 0.0);
  // Already selected rows emit nothing; the gradient becomes current anyway.
  if (current_gradient != gradient) {
    GdkEventButton* none = nullptr;
    ed_list_select_callback(editor->list, row, -1, none, editor);
  }
}

// Adds a row for each gradient in list order and returns the row of the wanted one, or -1 if it is
// not there. A null gradient stands for the current one. The rows are added to what the list
// holds, so a refill needs it cleared first.
int ed_fill_gradient_list(GdkGC* gc, GtkWidget* list, Gradient* gradient) {
  if (!gradient) gradient = current_gradient;
  int found = -1, i = 0;
  gtk_clist_freeze(GTK_CLIST(list));
  for (GSList* l = gradients_list; l; l = l->next, i++) {
    auto* grad = static_cast<Gradient*>(l->data);
    const bool select = grad == gradient;
    if (select) found = i;
    ed_insert_gradient_row(gc, list, i, grad, select);
  }
  gtk_clist_thaw(GTK_CLIST(list));
  return found;
}

void ed_insert_gradient_row(GdkGC* gc, GtkWidget* list, int pos, Gradient* gradient,
                            gboolean select) {
  const char* texts[2] = {"", gradient->name};
  // A negative position appends, so the row actually used is taken from the result and not from
  // the argument.
  const int row = pos < 0 ? gtk_clist_append(GTK_CLIST(list), const_cast<char**>(texts))
                          : gtk_clist_insert(GTK_CLIST(list), pos, const_cast<char**>(texts));
  // The picture is made once and kept with the gradient, so the lists that show it share it. The
  // depth of -1 takes the depth of the editor's window, which must therefore be realized; without
  // it the row has a name and no picture.
  if (!gradient->pixmap && gradient_editor && gradient_editor->window->window)
    gradient->pixmap = gdk_pixmap_new(gradient_editor->window->window, GRAD_LIST_WIDTH,
                                      GRAD_LIST_HEIGHT, -1);
  ed_draw_gradient_row(gc, list, gradient, row);
  if (gradient->pixmap)
    gtk_clist_set_pixmap(GTK_CLIST(list), row, 0, GDK_PIXMAP(gradient->pixmap), nullptr);
  if (select) {
    gtk_clist_select_row(GTK_CLIST(list), row, -1);
    gtk_clist_moveto(GTK_CLIST(list), row, 0, 0.5, 0.0);
  }
}

void ed_draw_gradient_row(GdkGC* gc, GtkWidget* list, Gradient* gradient, int pos) {
  // Without a picture or a graphics context the name alone is brought up to date.
  if (gradient->pixmap && gc) {
    // Three bytes per pixel, for red, green and blue.
    std::vector<guchar> rgb(size_t(GRAD_LIST_WIDTH) * GRAD_LIST_HEIGHT * 3);
    ed_render_gradient_rgb(gradient, rgb.data(), GRAD_LIST_WIDTH, GRAD_LIST_HEIGHT, 0.0, 1.0);
    GdkPixmap* pixmap = GDK_PIXMAP(gradient->pixmap);
    gdk_draw_rgb_image(pixmap, gc, 0, 0, GRAD_LIST_WIDTH, GRAD_LIST_HEIGHT, GDK_RGB_DITHER_NORMAL,
                       rgb.data(), GRAD_LIST_WIDTH * 3);
    GdkColor black = {0, 0, 0, 0};
    gdk_gc_set_rgb_fg_color(gc, &black);
    // An unfilled GDK rectangle covers one pixel more than its width and height, so one is taken
    // off to keep the frame inside the picture.
    gdk_draw_rectangle(pixmap, gc, FALSE, 0, 0, GRAD_LIST_WIDTH - 1, GRAD_LIST_HEIGHT - 1);
  }
  gtk_clist_set_text(GTK_CLIST(list), pos, 1, gradient->name);
}

void ed_render_gradient_rgb(Gradient* gradient, guchar* buffer, int width, int height, double left,
                            double right) {
  // grad_get_color_at takes no gradient and works on the current one, so the wanted gradient is
  // put in its place for the loop and the previous one restored at the end. An early return added
  // in between would leave the wrong gradient current.
  Gradient* previous = current_gradient;
  current_gradient = gradient;
  // Dividing by one less than the width puts the first pixel at left and the last at right: five
  // pixels over 0 to 1 stand 0.25 apart. A single pixel is taken at left, without a division by
  // zero.
  const double dx = width > 1 ? (right - left) / (width - 1) : 0.0;
  // The checkerboard behind transparent parts has just two kinds of row, so both are computed once
  // and copied down the picture.
  std::vector<guchar> rows(size_t(width) * 6);
  guchar* row_a = rows.data();
  guchar* row_b = row_a + size_t(width) * 3;
  double x = left;
  for (int i = 0; i < width; i++, x += dx) {
    double c[4];
    grad_get_color_at(x, &c[0], &c[1], &c[2], &c[3]);
    // The checks are four pixels wide: columns 0 to 3 are even and 4 to 7 odd. The two rows use
    // opposite greys in the same column.
    const bool odd = (i / 4) & 1;
    const double k1 = odd ? 2.0 / 3.0 : 1.0 / 3.0;
    const double k2 = odd ? 1.0 / 3.0 : 2.0 / 3.0;
    for (int ch = 0; ch < 3; ch++) {
      // Blends from the grey towards the colour by its alpha. An alpha of 1 leaves the pure
      // colour, and an alpha of 0 the bare check, 85 for the dark grey and 170 for the light one.
      row_a[i * 3 + ch] = guchar(255.0 * (k1 + (c[ch] - k1) * c[3]));
      row_b[i * 3 + ch] = guchar(255.0 * (k2 + (c[ch] - k2) * c[3]));
    }
  }
  for (int y = 0; y < height; y++)
    memcpy(buffer + size_t(y) * width * 3, ((y / 4) & 1) ? row_b : row_a, size_t(width) * 3);
  current_gradient = previous;
}

void ed_refresh(GradientEditor* editor, int flags) {
  // The preview is redrawn before the control. If both control flags are set, the reset wins and
  // the control is refreshed once.
  if (flags & REDRAW_PREVIEW) ed_preview_refresh(editor, TRUE);
  if (flags & RESET_CONTROL)
    control_refresh(editor, TRUE);
  else if (flags & REDRAW_CONTROL)
    control_refresh(editor, FALSE);
}

void ed_show_hint(GradientEditor* editor, const char* text) {
  // Empty text is not passed to the translation, because gettext answers an empty string with the
  // header of its catalogue.
  gtk_label_set_text(GTK_LABEL(editor->hint), text && text[0] ? _(text) : "");
  gdk_flush();
}

// Redraws the current gradient's picture and name after a change and passes the change on to the
// selection dialogs. It does nothing while the lists are out of step, since a row number would
// then not mean the same place in all of them.
void ed_update_current_row(GradientEditor* editor) {
  Gradient* grad = current_gradient;
  if (!grad || editor->lists_out_of_step) return;
  // The remembered row counts only while it still holds this gradient; otherwise the gradient is
  // looked up again.
  if (editor->list_gradient != grad || gradient_at(editor->list_row) != grad) {
    editor->list_gradient = grad;
    editor->list_row = gradient_index(grad);
  }
  if (editor->list_row < 0) return;
  ed_draw_gradient_row(editor->gc, editor->list, grad, editor->list_row);
  // The picture was changed in place, which the list does not notice by itself.
  gtk_widget_queue_draw(editor->list);
  gradient_select_update_all(editor->list_row, grad);
}

void ed_set_busy(GradientEditor* editor, gboolean busy) {
  // The question and file dialogs are windows of their own and stay usable. Calls are not counted:
  // one FALSE undoes any number of TRUE.
  gtk_widget_set_sensitive(editor->window, !busy);
}

// Builds the text in memory, segment by segment; the caller frees the result with g_free.
char* ed_pov_text(Gradient* gradient) {
  GString* text = g_string_new("/* color_map file created by the KESP */\n");
  // Padding the address to 35 characters brings the end of this comment line under the end of the
  // first.
  g_string_append_printf(text, "/* %-35s*/\n", kProjectAddress);
  g_string_append(text, "color_map {\n");
  for (GradientSegment* seg = gradient->segments; seg; seg = seg->next) {
    // A segment gives three entries, and the middle one has the average of the end colours: red
    // 0.2 and 0.8 give 0.5. Where two segments meet, the position is written twice, once with the
    // colour of each side, so a sharp edge survives.
    append_pov_entry(text, seg->left, seg->r0, seg->g0, seg->b0, seg->a0);
    append_pov_entry(text, seg->middle, (seg->r0 + seg->r1) / 2.0, (seg->g0 + seg->g1) / 2.0,
                     (seg->b0 + seg->b1) / 2.0, (seg->a0 + seg->a1) / 2.0);
    append_pov_entry(text, seg->right, seg->r1, seg->g1, seg->b1, seg->a1);
  }
  g_string_append(text, "} /* color_map */\n");
  return g_string_free(text, FALSE);
}

gboolean ed_save_pov(Gradient* gradient, const char* filename) {
  char* text = ed_pov_text(gradient);
  // Whole or not at all: a full disk leaves no truncated file behind.
  const int err = kesp_file_write_contents(filename, text, strlen(text), 0644);
  g_free(text);
  // The writer returns the error number itself, so freeing the text beforehand can not disturb it.
  if (err) {
    g_message("ed_do_save_pov_callback(): oops, could not open \"%s\": %s", filename,
              g_strerror(err));
    return FALSE;
  }
  return TRUE;
}
