// The gradient editor's segment menu: endpoint colours (loaded, saved,
// chosen in a colour dialog), blending and colouring types, and the segment
// operations with their split and replicate dialogs. The arithmetic is the
// segment engine's (gradient_segments.h).
//
// Every action acts on the current gradient's selection at the moment it
// runs, and none runs during a drag on the control strip: the drag holds
// drag_segment, which an operation could free. Each dialog is tied to the
// gradient and selection it was opened for; segment_dialogs_cancel (called
// before another gradient becomes current) cancels it, and a dialog whose
// gradient is no longer current cancels itself rather than act on another.
#include <gdk/gdkkeysyms.h>

#include "base/intl.h"
#include "resources/gradient_editor.h"
#include "resources/gradient_editor_parts.h"
#include "resources/gradient_segments.h"
#include "resources/palettes.h"

namespace {

// An open endpoint colour dialog.
struct EndpointDialog {
  // The editor outlives the dialog: endpoint_close still uses it after the dialog widget is
  // destroyed.
  GradientEditor* ed;
  gboolean left;
  GtkWidget* dialog;
  Gradient* grad;     // the gradient it was opened for
  SegmentRun sel;     // that gradient's selection then
  double other[4];    // the endpoint that stays
};

// An open split or replicate dialog.
struct ValueDialog {
  GradientEditor* ed;
  gboolean replicate;
  GtkWidget* dialog;
  Gradient* grad;
  // The segments selected at opening, kept as bare pointers. value_dialog_apply runs run_in on
  // them before use, because the gradient's list may have changed since.
  SegmentRun sel;
};

// What the menu keeps beside the editor record, on the editor window.
struct MenuState {
  GtkWidget* left_load_items[3];
  GtkWidget* right_load_items[3];
  gboolean syncing;  // radio items set by the refresh, not by the user
  EndpointDialog* endpoint[2];  // left, right
  // Null while no split or replicate dialog is open. action_allowed tests this and both endpoint
  // entries, so one open dialog keeps the others from opening and holds back the segment actions.
  ValueDialog* value;
};

// Makes the state on first use, zeroed, so no dialog counts as open and syncing is off. The window
// owns it and g_free runs when the window is finalized, so callers must not free it. ed->window
// must already exist.
MenuState* menu_state(GradientEditor* ed) {
  auto* st = static_cast<MenuState*>(g_object_get_data(G_OBJECT(ed->window), "kesp-segment-menu"));
  if (!st) {
    st = g_new0(MenuState, 1);
    g_object_set_data_full(G_OBJECT(ed->window), "kesp-segment-menu", st, g_free);
  }
  return st;
}

// Compares pointers only and never looks inside grad, so it can be asked about a gradient that may
// already be gone. endpoint_cancel asks this before run_in, which does read the gradient.
gboolean gradient_listed(Gradient* grad) { return g_slist_find(gradients_list, grad) != nullptr; }

// Tells whether sel is still a forward run of grad's list. Only grad's own segments are read;
// sel's pointers are merely compared, so they may be stale. With segments A B C D, the run B to C
// sets in at B and returns true at C, while C to B meets last first and returns false.
gboolean run_in(Gradient* grad, SegmentRun sel) {
  bool in = false;
  for (GradientSegment* s = grad->segments; s; s = s->next) {
    if (s == sel.first) in = true;
    if (s == sel.last) return in;
  }
  return FALSE;
}

// Segment actions run only on a live selection, outside drags and dialogs.
gboolean action_allowed(GradientEditor* ed) {
  // The menu's shortcuts can reach the handlers without the menu being popped up, so the check
  // sits in each action and not just in the menu's sensitivity. The null test has to come first,
  // as the rest reads ed.
  if (!ed || ed->drag_mode != CONTROL_DRAG_NONE) return FALSE;
  MenuState* st = menu_state(ed);
  if (st->endpoint[0] || st->endpoint[1] || st->value) return FALSE;
  return ed_selection_valid(ed);
}

// The common end of a finished edit. The live preview of an endpoint dialog does not come through
// here, because a cancelled dialog must leave the dirty flag as it found it.
void edited(GradientEditor* ed, int flags) {
  current_gradient->dirty = TRUE;
  ed_refresh(ed, flags);
}

GradientEditor* editor_of(gpointer data) { return static_cast<GradientEditor*>(data); }

// ---- Menu items ----

GtkWidget* new_accel_label(const char* text, GtkWidget* item) {
  // The label is tied to its item so that it can show the item's shortcut beside the text. That is
  // why items are built empty and given this label instead of being created with a text.
  GtkWidget* label = gtk_accel_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  return label;
}

void add_key(GradientEditor* ed, GtkWidget* item, guint key, guint mods) {
  // A key of 0 means no shortcut, as for the saved colour slots.
  if (key)
    gtk_widget_add_accelerator(item, "activate", ed->accel_group, key, GdkModifierType(mods),
                               GTK_ACCEL_VISIBLE);
}

// Builds a text item and connects handler with the editor as its data. label_out receives the
// label where the text must change later between its one-segment and several-segments wording;
// pass null for a fixed text.
GtkWidget* segment_menu_label_item(GradientEditor* ed, GtkWidget* menu, const char* text,
                                   GtkWidget** label_out, guint key, guint mods,
                                   GtkSignalFunc handler) {
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* label = new_accel_label(text, item);
  gtk_container_add(GTK_CONTAINER(item), label);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  add_key(ed, item, key, mods);
  if (handler) gtk_signal_connect(GTK_OBJECT(item), "activate", handler, ed);
  if (label_out) *label_out = label;
  return item;
}

// Like segment_menu_label_item, with a colour swatch before the text. The index is stored on the
// item, so one callback can serve a whole submenu and ask item_index which entry was chosen.
GtkWidget* segment_menu_swatch_item(GradientEditor* ed, GtkWidget* menu, const char* text,
                                    GtkWidget** swatch_out, GtkWidget** label_out, guint key,
                                    guint mods, GtkSignalFunc handler, int index) {
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* box = gtk_hbox_new(FALSE, 4);
  gtk_container_add(GTK_CONTAINER(item), box);
  GtkWidget* swatch = gtk_preview_new(GTK_PREVIEW_COLOR);
  gtk_preview_set_dither(GTK_PREVIEW(swatch), GDK_RGB_DITHER_MAX);
  gtk_preview_size(GTK_PREVIEW(swatch), kSwatchWidth, kSwatchHeight);
  gtk_box_pack_start(GTK_BOX(box), swatch, FALSE, FALSE, 0);
  GtkWidget* label = new_accel_label(text, item);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  add_key(ed, item, key, mods);
  g_object_set_data(G_OBJECT(item), "kesp-index", GINT_TO_POINTER(index));
  if (handler) gtk_signal_connect(GTK_OBJECT(item), "activate", handler, ed);
  if (swatch_out) *swatch_out = swatch;
  if (label_out) *label_out = label;
  return item;
}

void append_separator(GtkWidget* menu) {
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

// Appends an item that opens a new, empty submenu and returns the submenu, not the item. Callers
// that need to change the item's text take its label through label_out.
GtkWidget* submenu_item(GtkWidget* menu, const char* text, GtkWidget** label_out = nullptr) {
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* label = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_container_add(GTK_CONTAINER(item), label);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  GtkWidget* sub = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
  if (label_out) *label_out = label;
  return sub;
}

// Gives 0 for an item that carries no index, since missing object data reads as null.
int item_index(GtkWidget* item) {
  return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "kesp-index"));
}

// ---- Loading and saving endpoint colours ----

void load_endpoint(GradientEditor* ed, gboolean left, int item) {
  // Item numbers follow the Load from submenu: 0 to 2 are the fixed entries and 3 to 12 the saved
  // colours, so item 5 is saved slot 2.
  if (!action_allowed(ed)) return;
  SegmentRun sel = ed_selection(ed);
  double fg[4], c[4], keep[4];
  ed_fetch_foreground(fg);
  if (left) {
    left_load_color(current_gradient, sel, item, fg, ed->saved_colors, c);
    // The opposite endpoint is read before the blend writes to the selection. Passing it back
    // unchanged keeps that end fixed while the blend runs from the loaded colour to it.
    selection_right_endpoint(sel, keep);
    selection_blend_endpoints(sel, c, keep, TRUE, TRUE);
  } else {
    right_load_color(current_gradient, sel, item, fg, ed->saved_colors, c);
    selection_left_endpoint(sel, keep);
    selection_blend_endpoints(sel, keep, c, TRUE, TRUE);
  }
  // Colours alone are edited here, so the strip is not redrawn; the operations that can move or
  // replace segments ask for REDRAW_CONTROL too.
  edited(ed, REDRAW_PREVIEW);
}

void left_load_callback(GtkWidget* item, gpointer data) {
  load_endpoint(editor_of(data), TRUE, item_index(item));
}
void right_load_callback(GtkWidget* item, gpointer data) {
  load_endpoint(editor_of(data), FALSE, item_index(item));
}

// Copies the endpoint into a saved slot, 0 to 9; another slot number is ignored. The gradient
// itself is not changed, so it is neither marked dirty nor redrawn. The menu's swatches and labels
// catch up in segment_menu_refresh, which runs before each popup.
void save_endpoint(GradientEditor* ed, gboolean left, int slot) {
  if (!action_allowed(ed) || slot < 0 || slot >= GRAD_NUM_SAVED_COLORS) return;
  if (left)
    selection_left_endpoint(ed_selection(ed), ed->saved_colors[slot]);
  else
    selection_right_endpoint(ed_selection(ed), ed->saved_colors[slot]);
}

void left_save_callback(GtkWidget* item, gpointer data) {
  save_endpoint(editor_of(data), TRUE, item_index(item));
}
void right_save_callback(GtkWidget* item, gpointer data) {
  save_endpoint(editor_of(data), FALSE, item_index(item));
}

// Stores the colour and updates the four places that show it: Load from and Save to, on the left
// and the right side. c may be the slot itself, as in the refresh loops, where the copy changes
// nothing and only the widgets are brought up to date. The menu items must exist.
void saved_color_store(GradientEditor* ed, int slot, const double c[4]) {
  for (int k = 0; k < 4; k++) ed->saved_colors[slot][k] = c[k];
  const std::string text = saved_color_label(c);
  // The load arrays start with the three fixed entries, so slot 0 is found at index 3 there but at
  // index 0 in the save arrays.
  GtkWidget* swatches[4] = {ed->left_load_swatches[3 + slot], ed->right_load_swatches[3 + slot],
                            ed->left_save_swatches[slot], ed->right_save_swatches[slot]};
  GtkWidget* labels[4] = {ed->left_load_labels[3 + slot], ed->right_load_labels[3 + slot],
                          ed->left_save_labels[slot], ed->right_save_labels[slot]};
  for (int i = 0; i < 4; i++) {
    swatch_render(swatches[i], c[0], c[1], c[2], c[3]);
    gtk_label_set_text(GTK_LABEL(labels[i]), text.c_str());
  }
}

// ---- Blending and colouring types ----

void set_types(GradientEditor* ed, gboolean blending, int value) {
  if (!action_allowed(ed)) return;
  SegmentRun sel = ed_selection(ed);
  // The end test comes after the assignment, so the last segment is included and a selection of
  // one segment runs the body once. The loop relies on sel.last being reachable from sel.first,
  // hence the selection check above.
  for (GradientSegment* s = sel.first;; s = s->next) {
    if (blending)
      s->type = value;
    else
      s->color = value;
    if (s == sel.last) break;
  }
  edited(ed, REDRAW_PREVIEW);
}

// A radio change emits "toggled" for the item switched off as well as the one switched on; only
// the active one may set the type. Changes made by sync_radio are skipped through syncing.
void blending_item_callback(GtkWidget* item, gpointer data) {
  GradientEditor* ed = editor_of(data);
  if (menu_state(ed)->syncing || !GTK_CHECK_MENU_ITEM(item)->active) return;
  set_types(ed, TRUE, item_index(item));
}

void coloring_item_callback(GtkWidget* item, gpointer data) {
  GradientEditor* ed = editor_of(data);
  if (menu_state(ed)->syncing || !GTK_CHECK_MENU_ITEM(item)->active) return;
  set_types(ed, FALSE, item_index(item));
}

// Makes the radio group show the selection's type. The last entry, "(Varies)", is shown and made
// active for a mixed selection. No real type is active then, so picking any of them is a change
// and emits "toggled". The selection must be valid.
void sync_radio(GradientEditor* ed, GtkWidget** items, int count, gboolean blending) {
  SegmentRun sel = ed_selection(ed);
  GtkWidget* varies = items[count - 1];
  MenuState* st = menu_state(ed);
  // Setting an item active emits "toggled" before the call returns. Without this flag the
  // callbacks would run set_types and mark the gradient dirty merely because the menu was
  // refreshed.
  st->syncing = TRUE;
  if (segment_types_uniform(sel, blending)) {
    const int value = blending ? sel.first->type : sel.first->color;
    // The clamp keeps an out-of-range type inside the array and off the "(Varies)" entry. With the
    // 6 blending items the index stays within 0 to 4, so a type of 7 would select item 4.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(items[CLAMP(value, 0, count - 2)]), TRUE);
    gtk_widget_hide(varies);
  } else {
    gtk_widget_show(varies);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(varies), TRUE);
  }
  st->syncing = FALSE;
}

// Reads both outer endpoints and blends between those same colours, so the change falls on what
// lies between them. The two flags choose whether the colours, the opacity or both are rewritten.
void blend_endpoints(GradientEditor* ed, gboolean colors, gboolean opacity) {
  if (!action_allowed(ed)) return;
  double c0[4], c1[4];
  selection_left_endpoint(ed_selection(ed), c0);
  selection_right_endpoint(ed_selection(ed), c1);
  selection_blend_endpoints(ed_selection(ed), c0, c1, colors, opacity);
  edited(ed, REDRAW_PREVIEW);
}

void blend_colors_callback(GtkWidget*, gpointer data) { blend_endpoints(editor_of(data), TRUE, FALSE); }
void blend_opacity_callback(GtkWidget*, gpointer data) { blend_endpoints(editor_of(data), FALSE, TRUE); }

// ---- Operations without a dialog ----

// Runs op on the current selection, which it may replace (false: nothing
// changed), then marks the gradient and redraws.
template <typename Op>
void operate(gpointer data, Op op) {
  GradientEditor* ed = editor_of(data);
  if (!action_allowed(ed)) return;
  // op works on this copy, so when it reports no change the editor's selection, the dirty flag and
  // the display stay as they are.
  SegmentRun sel = ed_selection(ed);
  if (!op(current_gradient, &sel)) return;
  // Must come before the redraw: op may have freed or replaced segments, and the refresh has to
  // find the new selection instead of the old pointers.
  ed->sel_first = sel.first, ed->sel_last = sel.last;
  edited(ed, REDRAW_PREVIEW | REDRAW_CONTROL);
}

void split_midpoints_callback(GtkWidget*, gpointer data) {
  operate(data, [](Gradient* g, SegmentRun* sel) {
    segments_split_midpoints(g, sel);
    return true;
  });
}

void delete_selection_callback(GtkWidget*, gpointer data) {
  // The engine's result decides whether anything is marked or redrawn, unlike the operations that
  // return true unconditionally.
  operate(data, [](Gradient* g, SegmentRun* sel) { return bool(segments_delete(g, sel)); });
}

void recenter_callback(GtkWidget*, gpointer data) {
  operate(data, [](Gradient*, SegmentRun* sel) {
    segments_recenter(*sel);
    return true;
  });
}

void redistribute_callback(GtkWidget*, gpointer data) {
  operate(data, [](Gradient*, SegmentRun* sel) {
    segments_redistribute(*sel);
    return true;
  });
}

void flip_callback(GtkWidget*, gpointer data) {
  operate(data, [](Gradient* g, SegmentRun* sel) {
    segments_flip(g, sel);
    return true;
  });
}

// ---- The split and replicate dialogs ----

void value_dialog_close(ValueDialog* vd) {
  GradientEditor* ed = vd->ed;
  menu_state(ed)->value = nullptr;
  gtk_widget_destroy(vd->dialog);
  ed_set_busy(ed, FALSE);
  g_free(vd);
}

void value_dialog_apply(GtkWidget*, gpointer data) {
  auto* vd = static_cast<ValueDialog*>(data);
  // Everything needed later is copied out now, because value_dialog_close frees vd. The part count
  // is read from the editor, where value_scale_changed keeps it. The run is then checked against
  // the current gradient, since it was recorded at opening.
  GradientEditor* ed = vd->ed;
  Gradient* grad = vd->grad;
  SegmentRun sel = vd->sel;
  const gboolean replicate = vd->replicate;
  value_dialog_close(vd);
  // Only on the gradient and selection it was opened for.
  if (grad != current_gradient || !run_in(grad, sel) || ed->drag_mode != CONTROL_DRAG_NONE) return;
  if (replicate)
    segments_replicate(grad, &sel, ed->replicate_times);
  else
    segments_split_uniform(grad, &sel, ed->split_parts);
  ed->sel_first = sel.first, ed->sel_last = sel.last;
  edited(ed, REDRAW_PREVIEW | REDRAW_CONTROL);
}

void value_dialog_cancel(GtkWidget*, gpointer data) {
  value_dialog_close(static_cast<ValueDialog*>(data));
}

gint value_dialog_delete(GtkWidget*, GdkEvent*, gpointer data) {
  value_dialog_close(static_cast<ValueDialog*>(data));
  // TRUE stops GTK from destroying the window itself, which value_dialog_close has already done.
  return TRUE;
}

void value_scale_changed(GtkAdjustment* adj, gpointer data) {
  auto* vd = static_cast<ValueDialog*>(data);
  // Adding 0.5 before truncating rounds to the nearest whole number: 2.4 becomes 2 and 2.6 becomes
  // 3.
  const int value = int(adj->value + 0.5);
  if (vd->replicate)
    vd->ed->replicate_times = value;
  else
    vd->ed->split_parts = value;
}

void value_dialog_open(GradientEditor* ed, gboolean replicate) {
  if (!action_allowed(ed)) return;
  // Read once at opening; it only chooses between the wordings for one segment and for several.
  const gboolean one = ed->sel_first == ed->sel_last;
  auto* vd = g_new0(ValueDialog, 1);
  vd->ed = ed;
  vd->replicate = replicate;
  vd->grad = current_gradient;
  vd->sel = ed_selection(ed);
  // The count must match the scale's starting value, because "value_changed" is not emitted until
  // the scale moves. If it is left alone, OK uses this 2 and not the count of an earlier dialog.
  if (replicate)
    ed->replicate_times = 2;
  else
    ed->split_parts = 2;

  const char* title = replicate ? (one ? _("Replicate segment") : _("Replicate selection"))
                                : (one ? _("Split segment uniformly") : _("Split segments uniformly"));
  GtkWidget* dialog = gtk_dialog_new();
  vd->dialog = dialog;
  gtk_window_set_wmclass(GTK_WINDOW(dialog), replicate ? "replicate_segment" : "split_segment",
                         "Kesp");
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_MOUSE);
  gtk_signal_connect(GTK_OBJECT(dialog), "delete_event", GTK_SIGNAL_FUNC(value_dialog_delete), vd);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 8);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), vbox, FALSE, FALSE, 0);
  const char* lines[2];
  if (replicate) {
    lines[0] = _("Please select the number of times");
    lines[1] = one ? _("you want to replicate the selected segment")
                   : _("you want to replicate the selection");
  } else {
    lines[0] = _("Please select the number of uniform parts");
    lines[1] = one ? _("in which you want to split the selected segment")
                   : _("in which you want to split the segments in the selection");
  }
  for (const char* line : lines) {
    GtkWidget* label = gtk_label_new(line);
    gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
    gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, 0);
  }
  // The upper bound of 21 includes the page size of 1, so the scale runs from 2 to 20.
  GtkObject* adj = gtk_adjustment_new(2.0, 2.0, 21.0, 1.0, 1.0, 1.0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adj));
  gtk_scale_set_digits(GTK_SCALE(scale), 0);
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  gtk_box_pack_start(GTK_BOX(vbox), scale, FALSE, FALSE, 4);
  gtk_signal_connect(adj, "value_changed", GTK_SIGNAL_FUNC(value_scale_changed), vd);
  g_object_set_data(G_OBJECT(dialog), "kesp-scale", scale);

  // N_ only marks the text for translation; ed_make_button does the translating.
  GtkWidget* ok = ed_make_button(replicate ? N_("Replicate") : N_("Split"), 0.5, 0.5,
                                 GTK_SIGNAL_FUNC(value_dialog_apply), vd);
  GTK_WIDGET_SET_FLAGS(ok, GTK_CAN_DEFAULT);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->action_area), ok, TRUE, TRUE, 0);
  gtk_widget_grab_default(ok);
  GtkWidget* cancel = ed_make_button(N_("Cancel"), 0.5, 0.5, GTK_SIGNAL_FUNC(value_dialog_cancel), vd);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->action_area), cancel, TRUE, TRUE, 0);

  // From here on action_allowed refuses further actions until value_dialog_close clears the entry.
  menu_state(ed)->value = vd;
  gtk_widget_show_all(dialog);
  ed_set_busy(ed, TRUE);
}

void split_uniform_dialog(GtkWidget*, gpointer data) { value_dialog_open(editor_of(data), FALSE); }
void replicate_dialog(GtkWidget*, gpointer data) { value_dialog_open(editor_of(data), TRUE); }

// ---- Endpoint colour dialogs ----

void endpoint_close(EndpointDialog* d) {
  GradientEditor* ed = d->ed;
  menu_state(ed)->endpoint[d->left ? 0 : 1] = nullptr;
  gtk_widget_destroy(d->dialog);
  ed_set_busy(ed, FALSE);
  g_free(d);
}

// Returns the address of the editor's field, not the backup itself, so that callers can also set
// the field to null once the backup is used up.
GradientSegment** backup_of(EndpointDialog* d) {
  return d->left ? &d->ed->left_backup : &d->ed->right_backup;
}

// The chosen colour blended over the dialog's selection.
void endpoint_apply(EndpointDialog* d) {
  // Four values, the last being the opacity. The other end comes from the colour saved at opening,
  // so repeated previews keep blending towards the same fixed endpoint. The dirty flag is left to
  // the callers.
  double c[4];
  gtk_color_selection_get_color(
      GTK_COLOR_SELECTION(GTK_COLOR_SELECTION_DIALOG(d->dialog)->colorsel), c);
  if (d->left)
    selection_blend_endpoints(d->sel, c, d->other, TRUE, TRUE);
  else
    selection_blend_endpoints(d->sel, d->other, c, TRUE, TRUE);
}

// Puts the selection and dirty flag back as they were at the opening, in
// the dialog's own gradient, also when another one is current by now.
void endpoint_cancel(EndpointDialog* d) {
  GradientEditor* ed = d->ed;
  GradientSegment** backup = backup_of(d);
  const int dirty = d->left ? ed->left_backup_dirty : ed->right_backup_dirty;
  // The listing test comes first because run_in reads the gradient. If the gradient has left the
  // list or no longer holds the run, there is nothing to restore into and the backup is just
  // freed.
  if (gradient_listed(d->grad) && run_in(d->grad, d->sel)) {
    SegmentRun sel = d->sel;
    // Compared before the restore, which may put other segments in place of the selected ones. The
    // editor's selection is moved along only if it was this very run; any other selection is left
    // alone.
    const bool editor_selection = ed->sel_first == sel.first && ed->sel_last == sel.last;
    selection_restore(d->grad, &sel, *backup);
    if (editor_selection) ed->sel_first = sel.first, ed->sel_last = sel.last;
    d->grad->dirty = dirty;
  } else {
    selection_backup_free(*backup);
  }
  *backup = nullptr;
  // Kept aside because endpoint_close frees d. The redraw is needed only when the restored
  // gradient is the one on display.
  Gradient* grad = d->grad;
  endpoint_close(d);
  if (grad == current_gradient) ed_refresh(ed, REDRAW_PREVIEW | REDRAW_CONTROL);
}

// Shows the colour live in the gradient itself, with the backup as the way back. The dirty flag is
// not set until OK. After endpoint_cancel d is freed, hence the immediate return.
void endpoint_changed(GtkWidget*, gpointer data) {
  auto* d = static_cast<EndpointDialog*>(data);
  if (d->grad != current_gradient) {
    endpoint_cancel(d);
    return;
  }
  endpoint_apply(d);
  ed_refresh(d->ed, REDRAW_PREVIEW);
}

void endpoint_ok(GtkWidget*, gpointer data) {
  auto* d = static_cast<EndpointDialog*>(data);
  if (d->grad != current_gradient) {
    endpoint_cancel(d);
    return;
  }
  GradientEditor* ed = d->ed;
  // Applied again at OK because the dialog may use delayed updates, so the last colour picked need
  // not have come through endpoint_changed yet.
  endpoint_apply(d);
  d->grad->dirty = TRUE;
  GradientSegment** backup = backup_of(d);
  // With OK the change is final and the old segments are no longer needed. The field is cleared as
  // well, so no pointer to the freed backup remains.
  selection_backup_free(*backup);
  *backup = nullptr;
  endpoint_close(d);
  ed_refresh(ed, REDRAW_PREVIEW);
}

void endpoint_cancel_clicked(GtkWidget*, gpointer data) {
  endpoint_cancel(static_cast<EndpointDialog*>(data));
}

gint endpoint_delete(GtkWidget*, GdkEvent*, gpointer data) {
  endpoint_cancel(static_cast<EndpointDialog*>(data));
  return TRUE;
}

// Builds and shows the colour dialog for either endpoint; data is handed to all four handlers. The
// returned widget belongs to the caller's record and is destroyed by endpoint_close.
GtkWidget* endpoint_dialog_create(GradientEditor* ed, const char* title, const double c[4],
                                  GtkSignalFunc changed, GtkSignalFunc ok, GtkSignalFunc cancel,
                                  GtkSignalFunc close, gpointer data) {
  GtkWidget* dialog = gtk_color_selection_dialog_new(title);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_MOUSE);
  GtkColorSelectionDialog* csd = GTK_COLOR_SELECTION_DIALOG(dialog);
  gtk_widget_hide(csd->help_button);
  GtkColorSelection* colorsel = GTK_COLOR_SELECTION(csd->colorsel);
  gtk_color_selection_set_has_opacity_control(colorsel, TRUE);
  // Follows Instant update: continuous reports the colour while the pointer drags, delayed waits
  // until it rests for a moment.
  gtk_color_selection_set_update_policy(
      colorsel, ed->instant_update ? GTK_UPDATE_CONTINUOUS : GTK_UPDATE_DELAYED);
  // The double form: the endpoint's colour is not rounded to 16 bits.
  gtk_color_selection_set_color(colorsel, const_cast<double*>(c));
  // Connected after the starting colour is set, so that setting it cannot call the handler. At
  // this point d->dialog is still null and endpoint_apply could not read a colour from it.
  gtk_signal_connect(GTK_OBJECT(colorsel), "color_changed", changed, data);
  gtk_signal_connect(GTK_OBJECT(csd->ok_button), "clicked", ok, data);
  gtk_signal_connect(GTK_OBJECT(csd->cancel_button), "clicked", cancel, data);
  gtk_signal_connect(GTK_OBJECT(dialog), "delete_event", close, data);
  gtk_widget_show(dialog);
  return dialog;
}

// Opens the dialog for one side of the current selection. The dirty flag and the backup are taken
// before any colour changes, since endpoint_cancel puts back exactly these. c becomes the dialog's
// starting colour and d->other the end that stays.
void endpoint_dialog_open(GradientEditor* ed, gboolean left) {
  if (!action_allowed(ed)) return;
  auto* d = g_new0(EndpointDialog, 1);
  d->ed = ed;
  d->left = left;
  d->grad = current_gradient;
  d->sel = ed_selection(ed);
  double c[4];
  if (left) {
    ed->left_backup_dirty = current_gradient->dirty;
    ed->left_backup = selection_backup(d->sel);
    selection_left_endpoint(d->sel, c);
    selection_right_endpoint(d->sel, d->other);
  } else {
    ed->right_backup_dirty = current_gradient->dirty;
    ed->right_backup = selection_backup(d->sel);
    selection_right_endpoint(d->sel, c);
    selection_left_endpoint(d->sel, d->other);
  }
  // Registered before the dialog is created, so segment actions are already refused while it is
  // being built and shown.
  menu_state(ed)->endpoint[left ? 0 : 1] = d;
  d->dialog = endpoint_dialog_create(
      ed, left ? _("Left endpoint's color") : _("Right endpoint's color"), c,
      GTK_SIGNAL_FUNC(endpoint_changed), GTK_SIGNAL_FUNC(endpoint_ok),
      GTK_SIGNAL_FUNC(endpoint_cancel_clicked), GTK_SIGNAL_FUNC(endpoint_delete), d);
  ed_set_busy(ed, TRUE);
}

void left_dialog_callback(GtkWidget*, gpointer data) { left_color_dialog_open(editor_of(data)); }
void right_dialog_callback(GtkWidget*, gpointer data) { right_color_dialog_open(editor_of(data)); }

}  // namespace

void left_color_dialog_open(GradientEditor* ed) { endpoint_dialog_open(ed, TRUE); }
void right_color_dialog_open(GradientEditor* ed) { endpoint_dialog_open(ed, FALSE); }

// Returns the open dialog for that side, or null. The pointer is valid only until the dialog
// closes.
GtkWidget* segment_endpoint_dialog(GradientEditor* ed, gboolean left) {
  EndpointDialog* d = menu_state(ed)->endpoint[left ? 0 : 1];
  return d ? d->dialog : nullptr;
}

GtkWidget* segment_value_dialog(GradientEditor* ed) {
  ValueDialog* vd = menu_state(ed)->value;
  return vd ? vd->dialog : nullptr;
}

void segment_dialogs_cancel(GradientEditor* ed) {
  // The window is tested as well because menu_state keeps its data there.
  if (!ed || !ed->window) return;
  // Closing a dialog clears its entry in st while this function runs. That is harmless, as st
  // belongs to the window and the loop already holds its own copy of each pointer. An endpoint
  // dialog can undo its colours only while its gradient is still listed, so this must run before
  // the list is emptied.
  MenuState* st = menu_state(ed);
  for (EndpointDialog* d : st->endpoint)
    if (d) endpoint_cancel(d);
  if (st->value) value_dialog_close(st->value);
}

// Scales the palette's bytes to 0..1, so 255 gives 1.0 and 51 gives 0.2. The palette supplies no
// opacity, so the colour counts as fully opaque.
void ed_fetch_foreground(double c[4]) {
  guchar r, g, b;
  palette_get_foreground(&r, &g, &b);
  c[0] = r / 255.0;
  c[1] = g / 255.0;
  c[2] = b / 255.0;
  c[3] = 1.0;
}

void swatch_render(GtkWidget* swatch, double r, double g, double b, double a) {
  // Three bytes per pixel, rows without padding, so row y starts at y * kSwatchWidth * 3. Drawing
  // rows only fills the preview's own buffer; the queued redraw brings it to the screen.
  guchar rgb[kSwatchWidth * kSwatchHeight * 3];
  swatch_render_rgb(rgb, r, g, b, a);
  for (int y = 0; y < kSwatchHeight; y++)
    gtk_preview_draw_row(GTK_PREVIEW(swatch), rgb + y * kSwatchWidth * 3, 0, y, kSwatchWidth);
  gtk_widget_queue_draw(swatch);
}

// Passes on to the overload that takes the colour array. It has to run before segment_menu_create,
// which already shows the saved colours.
void ed_load_default_colors(GradientEditor* ed) { ed_load_default_colors(ed->saved_colors); }

namespace {

// The menu's labels that name one segment or several.
void set_segment_labels(GradientEditor* ed, gboolean one) {
  // The order must match the SegmentLabel values, because the same index picks both the widget and
  // its text.
  GtkWidget* labels[LABEL_COUNT] = {ed->control_blending_label, ed->control_coloring_label,
                                    ed->control_splitm_label,   ed->control_splitu_label,
                                    ed->control_delete_label,   ed->control_recenter_label,
                                    ed->control_redistribute_label, ed->control_flip_label,
                                    ed->control_replicate_label};
  for (int i = 0; i < LABEL_COUNT; i++)
    gtk_label_set_text(GTK_LABEL(labels[i]), _(segment_label_text(SegmentLabel(i), one)));
}

}  // namespace

void segment_menu_create(GradientEditor* ed) {
  ed->accel_group = gtk_accel_group_new();
  // Attaching the group to the window makes the shortcuts work there without the menu being open.
  gtk_window_add_accel_group(GTK_WINDOW(ed->window), ed->accel_group);
  MenuState* st = menu_state(ed);
  GtkWidget* menu = gtk_menu_new();
  ed->control_main_popup = menu;
  gtk_menu_set_accel_group(GTK_MENU(menu), ed->accel_group);

  // The two endpoints, each with its Load from and Save to submenus.
  for (int side = 0; side < 2; side++) {
    const bool left = side == 0;
    segment_menu_swatch_item(ed, menu, left ? _("Left endpoint's color") : _("Right endpoint's color"),
                             left ? &ed->left_swatch : &ed->right_swatch, nullptr,
                             left ? GDK_l : GDK_r, 0,
                             left ? GTK_SIGNAL_FUNC(left_dialog_callback)
                                  : GTK_SIGNAL_FUNC(right_dialog_callback),
                             0);
    GtkWidget* load = submenu_item(menu, _("Load from"));
    // Needed for this submenu because its fixed entries have shortcuts. The Save to items are
    // added with key 0 and go without.
    gtk_menu_set_accel_group(GTK_MENU(load), ed->accel_group);
    (left ? ed->control_left_load_popup : ed->control_right_load_popup) = load;
    GtkWidget** swatches = left ? ed->left_load_swatches : ed->right_load_swatches;
    GtkWidget** labels = left ? ed->left_load_labels : ed->right_load_labels;
    GtkSignalFunc load_cb = left ? GTK_SIGNAL_FUNC(left_load_callback)
                                 : GTK_SIGNAL_FUNC(right_load_callback);
    const char* fixed[3] = {left ? _("Left neighbor's right endpoint") : _("Right neighbor's left endpoint"),
                            left ? _("Right endpoint") : _("Left endpoint"), _("FG color")};
    // The left side gets Ctrl+L, Alt+L and Ctrl+F, the right side Ctrl+R, Alt+R and Alt+F. Plain L
    // and R open the colour dialogs and plain F flips, so the modifiers keep these apart.
    const guint keys[3] = {left ? guint(GDK_l) : guint(GDK_r), left ? guint(GDK_l) : guint(GDK_r),
                           GDK_f};
    const guint mods[3] = {GDK_CONTROL_MASK, GDK_MOD1_MASK,
                           left ? guint(GDK_CONTROL_MASK) : guint(GDK_MOD1_MASK)};
    GtkWidget** items = left ? st->left_load_items : st->right_load_items;
    for (int i = 0; i < 3; i++)
      items[i] = segment_menu_swatch_item(ed, load, fixed[i], &swatches[i], &labels[i], keys[i],
                                          mods[i], load_cb, i);
    append_separator(load);
    for (int i = 0; i < GRAD_NUM_SAVED_COLORS; i++)
      segment_menu_swatch_item(ed, load, "", &swatches[3 + i], &labels[3 + i], 0, 0, load_cb, 3 + i);

    GtkWidget* save = submenu_item(menu, _("Save to"));
    (left ? ed->control_left_save_popup : ed->control_right_save_popup) = save;
    for (int i = 0; i < GRAD_NUM_SAVED_COLORS; i++)
      segment_menu_swatch_item(ed, save, "",
                               left ? &ed->left_save_swatches[i] : &ed->right_save_swatches[i],
                               left ? &ed->left_save_labels[i] : &ed->right_save_labels[i], 0, 0,
                               left ? GTK_SIGNAL_FUNC(left_save_callback)
                                    : GTK_SIGNAL_FUNC(right_save_callback),
                               i);
    append_separator(menu);
  }

  // Blending and colouring types.
  static const char* const blendings[6] = {N_("Linear"), N_("Curved"), N_("Sinusoidal"),
                                           N_("Spherical (increasing)"),
                                           N_("Spherical (decreasing)"), N_("(Varies)")};
  static const char* const colorings[4] = {N_("Plain RGB"), N_("HSV (counter-clockwise hue)"),
                                           N_("HSV (clockwise hue)"), N_("(Varies)")};
  for (int kind = 0; kind < 2; kind++) {
    const bool blending = kind == 0;
    GtkWidget* sub = submenu_item(menu, "", blending ? &ed->control_blending_label
                                                     : &ed->control_coloring_label);
    (blending ? ed->control_blending_popup : ed->control_coloring_popup) = sub;
    GSList* group = nullptr;
    const int n = blending ? 6 : 4;
    for (int i = 0; i < n; i++) {
      GtkWidget* item =
          gtk_radio_menu_item_new_with_label(group, _(blending ? blendings[i] : colorings[i]));
      // Fetched again after each item, because adding a member changes the head of the group's
      // list and the next item must join the current one.
      group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(item));
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), item);
      g_object_set_data(G_OBJECT(item), "kesp-index", GINT_TO_POINTER(i));
      gtk_signal_connect(GTK_OBJECT(item), "toggled",
                         blending ? GTK_SIGNAL_FUNC(blending_item_callback)
                                  : GTK_SIGNAL_FUNC(coloring_item_callback),
                         ed);
      (blending ? ed->control_blending_items : ed->control_coloring_items)[i] = item;
      if (i == n - 1) gtk_widget_set_sensitive(item, FALSE);  // "(Varies)" only shows
    }
  }
  append_separator(menu);

  // The empty texts from here on are placeholders; set_segment_labels fills them in at the end of
  // this function and again at each refresh.
  segment_menu_label_item(ed, menu, "", &ed->control_splitm_label, GDK_s, 0,
                          GTK_SIGNAL_FUNC(split_midpoints_callback));
  segment_menu_label_item(ed, menu, "", &ed->control_splitu_label, GDK_u, 0,
                          GTK_SIGNAL_FUNC(split_uniform_dialog));
  ed->control_delete_menu_item = segment_menu_label_item(
      ed, menu, "", &ed->control_delete_label, GDK_d, 0, GTK_SIGNAL_FUNC(delete_selection_callback));
  segment_menu_label_item(ed, menu, "", &ed->control_recenter_label, GDK_c, 0,
                          GTK_SIGNAL_FUNC(recenter_callback));
  segment_menu_label_item(ed, menu, "", &ed->control_redistribute_label, GDK_c, GDK_CONTROL_MASK,
                          GTK_SIGNAL_FUNC(redistribute_callback));
  append_separator(menu);

  GtkWidget* ops = submenu_item(menu, _("Selection operations"));
  ed->control_sel_ops_popup = ops;
  gtk_menu_set_accel_group(GTK_MENU(ops), ed->accel_group);
  segment_menu_label_item(ed, ops, "", &ed->control_flip_label, GDK_f, 0,
                          GTK_SIGNAL_FUNC(flip_callback));
  segment_menu_label_item(ed, ops, "", &ed->control_replicate_label, GDK_m, 0,
                          GTK_SIGNAL_FUNC(replicate_dialog));
  append_separator(ops);
  ed->control_blend_colors_menu_item =
      segment_menu_label_item(ed, ops, _("Blend endpoints' colors"), nullptr, GDK_b, 0,
                              GTK_SIGNAL_FUNC(blend_colors_callback));
  ed->control_blend_opacity_menu_item =
      segment_menu_label_item(ed, ops, _("Blend endpoints' opacity"), nullptr, GDK_b,
                              GDK_CONTROL_MASK, GTK_SIGNAL_FUNC(blend_opacity_callback));
  // For a menu this shows the items and their submenus, not the menu itself, which appears only
  // when popped up.
  gtk_widget_show_all(menu);
  // The labels and saved slots read well before the first refresh too.
  for (int i = 0; i < GRAD_NUM_SAVED_COLORS; i++) saved_color_store(ed, i, ed->saved_colors[i]);
  // The wording for one segment is a starting state; segment_menu_refresh sets it from the real
  // selection.
  set_segment_labels(ed, TRUE);
}

// Brings swatches, texts, radio items and sensitivity in line with the current selection,
// foreground and saved colours. Without a valid selection the menu is left as it was.
void segment_menu_refresh(GradientEditor* ed) {
  if (!ed_selection_valid(ed)) return;
  SegmentRun sel = ed_selection(ed);
  double c[4], fg[4];
  ed_fetch_foreground(fg);
  selection_left_endpoint(sel, c);
  swatch_render(ed->left_swatch, c[0], c[1], c[2], c[3]);
  selection_right_endpoint(sel, c);
  swatch_render(ed->right_swatch, c[0], c[1], c[2], c[3]);
  for (int i = 0; i < 3; i++) {
    // c is reused for each swatch: the three fixed entries are worked out afresh because they
    // depend on the neighbours, the opposite endpoint and the foreground.
    left_load_color(current_gradient, sel, i, fg, ed->saved_colors, c);
    swatch_render(ed->left_load_swatches[i], c[0], c[1], c[2], c[3]);
    right_load_color(current_gradient, sel, i, fg, ed->saved_colors, c);
    swatch_render(ed->right_load_swatches[i], c[0], c[1], c[2], c[3]);
  }
  for (int i = 0; i < GRAD_NUM_SAVED_COLORS; i++) saved_color_store(ed, i, ed->saved_colors[i]);

  const gboolean one = sel.first == sel.last;
  set_segment_labels(ed, one);

  sync_radio(ed, ed->control_blending_items, 6, TRUE);
  sync_radio(ed, ed->control_coloring_items, 4, FALSE);
  // Delete needs a segment left outside the selection. With four segments, selecting 2 to 4 leaves
  // sel.first->prev set and the item usable; selecting all four leaves both links null and
  // disables it.
  gtk_widget_set_sensitive(ed->control_delete_menu_item, sel.first->prev || sel.last->next);
  // Blending between endpoints is offered only for several segments, since a single one has
  // nothing between its two ends.
  gtk_widget_set_sensitive(ed->control_blend_colors_menu_item, !one);
  gtk_widget_set_sensitive(ed->control_blend_opacity_menu_item, !one);
}

void segment_menu_popup(GradientEditor* ed, guint button, guint32 time) {
  if (!ed_selection_valid(ed)) return;
  // Refreshed just before showing, because the selection, the foreground and the saved colours can
  // all have changed since the last time. The button and time go to GTK for its pointer grab.
  segment_menu_refresh(ed);
  gtk_menu_popup(GTK_MENU(ed->control_main_popup), nullptr, nullptr, nullptr, nullptr, button, time);
}
