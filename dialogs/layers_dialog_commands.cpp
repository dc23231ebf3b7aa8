// The "<Layers>" commands, the command buttons, their sensitivity and the
// option dialogs of the layers page.
#include <gdk/gdkkeysyms.h>

#include "base/intl.h"
#include "base/kespunit.h"
#include "dialogs/layers_dialog.h"
#include "dialogs/resize.h"
#include "display/qdisplay_update.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/image_mask.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/undo.h"
#include "pdb/pdb_ports.h"
#include "widgets/kesp_ui.h"
#include "widgets/size_entry.h"

namespace {

void flush_displays() { qdisplays_flush(); }

// ---- Button pictures ----

const char* new_xpm[] = {"12 12 2 1", ". c None", "# c #000000", "............", "..######....",
                         "..#....##...", "..#....#.#..", "..#....####.", "..#.......#.",
                         "..#.......#.", "..#.......#.", "..#.......#.", "..#.......#.",
                         "..#########.", "............"};
const char* raise_xpm[] = {"12 12 2 1", ". c None", "# c #000000", "............", ".....##.....",
                           "....####....", "...######...", "..########..", ".##########.",
                           ".....##.....", ".....##.....", ".....##.....", ".....##.....",
                           ".....##.....", "............"};
const char* lower_xpm[] = {"12 12 2 1", ". c None", "# c #000000", "............", ".....##.....",
                           ".....##.....", ".....##.....", ".....##.....", ".....##.....",
                           ".##########.", "..########..", "...######...", "....####....",
                           ".....##.....", "............"};
const char* duplicate_xpm[] = {"12 12 2 1", ". c None", "# c #000000", "............",
                               "#######.....", "#.....#.....", "#..#######..", "#..#..#..#..",
                               "#..#..#..#..", "####..#..#..", "...#.....#..", "...#.....#..",
                               "...#######..", "............", "............"};
const char* anchor_xpm[] = {"12 12 2 1", ". c None", "# c #000000", ".....##.....", "....#..#....",
                            ".....##.....", ".....##.....", "..########..", ".....##.....",
                            ".....##.....", "#....##....#", ".#...##...#.", "..#..##..#..",
                            "...######...", "............"};
const char* delete_xpm[] = {"12 12 2 1", ". c None", "# c #000000", "............", ".##......##.",
                            "..##....##..", "...##..##...", "....####....", ".....##.....",
                            "....####....", "...##..##...", "..##....##..", ".##......##.",
                            "............", "............"};

// The first slot is the Shift-click variant, as the button's tooltip announces; the other three
// modifier slots stay empty.
KespWidgetCallback raise_ext[4] = {layers_dialog_raise_layer_to_top_callback, nullptr, nullptr,
                                   nullptr};
// Laid out as raise_ext, with Shift in the first slot sending the layer to the bottom.
KespWidgetCallback lower_ext[4] = {layers_dialog_lower_layer_to_bottom_callback, nullptr, nullptr,
                                   nullptr};

// The order must match the BUTTON_ constants, the pictures in lc_button_picture and the
// button_commands list in layers_dialog_set_menu_sensitivity, because those address the entries by
// position. The all-null entry ends the table.
OpsButton layers_ops_buttons[] = {
    {new_xpm, layers_dialog_new_layer_callback, nullptr, N_("New Layer"), nullptr, 0},
    {raise_xpm, layers_dialog_raise_layer_callback, raise_ext, N_("Raise Layer    \n<Shift> To Top"),
     nullptr, 0},
    {lower_xpm, layers_dialog_lower_layer_callback, lower_ext,
     N_("Lower Layer       \n<Shift> To Bottom"), nullptr, 0},
    {duplicate_xpm, layers_dialog_duplicate_layer_callback, nullptr, N_("Duplicate Layer"),
     nullptr, 0},
    {anchor_xpm, layers_dialog_anchor_layer_callback, nullptr, N_("Anchor Layer"), nullptr, 0},
    {delete_xpm, layers_dialog_delete_layer_callback, nullptr, N_("Delete Layer"), nullptr, 0},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};
enum { BUTTON_NEW, BUTTON_RAISE, BUTTON_LOWER, BUTTON_DUPLICATE, BUTTON_ANCHOR, BUTTON_DELETE };

GtkTooltips* tooltips = nullptr;

// ---- Sensitivity ----

const char* const command_paths[LAYERS_N_COMMANDS] = {
    "/New Layer",          "/Stack/Previous Layer", "/Stack/Next Layer",
    "/Stack/Raise Layer",  "/Stack/Lower Layer",    "/Stack/Layer to Top",
    "/Stack/Layer to Bottom", "/Duplicate Layer",   "/Anchor Layer",
    "/Delete Layer",       "/Scale Layer",          "/Resize Layer",
    "/Merge Visible Layers", "/Merge Down",         "/Flatten Image",
    "/Add Layer Mask",     "/Apply Layer Mask",     "/Alpha to Selection",
    "/Mask to Selection",  "/Add Alpha Channel",
};

// Null both when the layers page does not exist and when it shows no image, so one test covers the
// two cases.
KespImage* page_image() { return layersD ? layersD->qimage : nullptr; }

// A null image gives a null layer, so the commands below test just the layer and may then use
// page_image() without a second check.
KespLayer* page_layer() {
  KespImage* image = page_image();
  return image ? kesp_image_get_active_layer(image) : nullptr;
}

// ---- Option dialogs: the common form ----

// What an option dialog holds weakly: its layer and image. When either is
// destroyed the dialog is destroyed (as Cancel); when the dialog goes, the
// watches go and the record is freed.
struct Watch {
  GtkWidget* dialog;
  // A null slot means the caller gave no object or the object has already gone; its handler id is
  // then 0.
  GtkObject* objects[2];
  gulong handlers[2];
  // The query struct of one dialog. It is released with g_free, so it must come from the GLib
  // allocator and hold nothing that needs a destructor.
  gpointer record;
};

// Runs while a watched layer or image is being destroyed. It ends the dialog before any of its
// buttons can use the dead pointer.
void watch_object_gone(GtkObject* object, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  for (int i = 0; i < 2; i++)
    if (w->objects[i] == object) {
      // The slot is emptied before the dialog goes, so watch_dialog_gone does not disconnect the
      // same handler a second time. The other object keeps its slot and is disconnected there.
      g_signal_handler_disconnect(object, w->handlers[i]);
      w->objects[i] = nullptr;
      w->handlers[i] = 0;
    }
  // This emits the dialog's "destroy", which runs watch_dialog_gone and frees w, so w must not be
  // touched afterwards.
  gtk_widget_destroy(w->dialog);
}

// The common end of every dialog made by option_dialog_new, whether by OK, Cancel, the window
// manager or a dying object.
void watch_dialog_gone(GtkWidget*, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  // Objects still alive would otherwise keep a handler whose data is the freed Watch.
  for (int i = 0; i < 2; i++)
    if (w->objects[i]) g_signal_handler_disconnect(w->objects[i], w->handlers[i]);
  g_free(w->record);
  g_free(w);
}

// A dialog at the mouse pointer with its class, a content box of border 2,
// its record freed with it and its objects watched.
}  // namespace

// Takes over record, which the caller allocates with g_new0 and must not free. Either object may
// be null and is then not watched. The dialog comes back unshown; the caller fills *vbox, adds the
// buttons and shows it.
GtkWidget* option_dialog_new(const char* title, const char* wmclass, gpointer record,
                             GtkObject* object1, GtkObject* object2, GtkWidget** vbox) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(dialog), wmclass, "Kesp");
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_MOUSE);
  auto* w = g_new0(Watch, 1);
  w->dialog = dialog;
  w->record = record;
  GtkObject* objects[2] = {object1, object2};
  for (int i = 0; i < 2; i++)
    if (objects[i]) {
      // With an image and a null second object, as for New Layer Options, slot 0 is filled and
      // slot 1 keeps the zeros from g_new0.
      w->objects[i] = objects[i];
      w->handlers[i] = g_signal_connect(objects[i], "destroy", G_CALLBACK(watch_object_gone), w);
    }
  // Connected to the dialog itself, so callbacks only need to destroy the dialog to release both
  // the Watch and the record.
  g_signal_connect(dialog, "destroy", G_CALLBACK(watch_dialog_gone), w);
  *vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(*vbox), 2);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), *vbox, TRUE, TRUE, 0);
  gtk_widget_show(*vbox);
  return dialog;
}

// The Cancel handler. Its data is the dialog widget, while the OK handlers take the query record,
// so the two must not be swapped in a button table.
void destroy_dialog(GtkWidget*, gpointer dialog) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

namespace {

void add_buttons(GtkWidget* dialog, ActionAreaButton* buttons, int count) {
  action_area_build(GTK_DIALOG(dialog), buttons, count, 0);
}

// Radio buttons in a frame; toggling one stores its value in *target.
struct RadioChoice {
  // Marked with N_ where the table is written and translated in radio_frame, so the tables hold
  // the untranslated text.
  const char* label;
  int value;
};
// "toggled" fires for the button going off as well as for the one going on. Changing from White to
// Black calls this twice: White is inactive and is skipped, Black is active and stores its value.
void radio_toggled(GtkWidget* w, gpointer target) {
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)))
    *static_cast<int*>(target) = GPOINTER_TO_INT(gtk_object_get_data(GTK_OBJECT(w), "value"));
}
// The value in *target on entry picks the button that starts active. target must live as long as
// the buttons; the callers point it into the query record, which is freed when the dialog is
// destroyed. A null title gives a frame without a label, and a null data_key leaves out the extra
// copy of the value.
GtkWidget* radio_frame(const char* title, const RadioChoice* choices, int n, int* target,
                       const char* data_key) {
  GtkWidget* frame = gtk_frame_new(title);
  GtkWidget* box = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(box), 2);
  gtk_container_add(GTK_CONTAINER(frame), box);
  GSList* group = nullptr;
  for (int i = 0; i < n; i++) {
    GtkWidget* b = gtk_radio_button_new_with_label(group, _(choices[i].label));
    // Each new button is put at the head of the group's list, so the head has to be read again
    // before the next button joins.
    group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
    gtk_object_set_data(GTK_OBJECT(b), "value", GINT_TO_POINTER(choices[i].value));
    if (data_key) gtk_object_set_data(GTK_OBJECT(b), data_key, GINT_TO_POINTER(choices[i].value));
    gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
    // Done before this button's handler is connected, so building does not write to *target.
    // Activating the fourth choice turns the first one off, and its handler is already connected,
    // but radio_toggled ignores a button going off. If no value matches, the first button stays
    // active while *target keeps its value.
    if (choices[i].value == *target) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), TRUE);
    g_signal_connect(b, "toggled", G_CALLBACK(radio_toggled), target);
    gtk_widget_show(b);
  }
  gtk_widget_show(box);
  gtk_widget_show(frame);
  return frame;
}

// ---- New Layer Options ----

char* last_layer_name = nullptr;
// Offered again by the next New Layer dialog. It changes on OK only, so a choice that was
// cancelled is forgotten.
int last_fill_type = TRANSPARENT_FILL;

// The state of one New Layer dialog, owned by the dialog's Watch and freed with it.
struct NewLayerQuery {
  GtkWidget* dialog_window;
  GtkWidget* name_entry;
  GtkWidget* size_entry;
  // Starts as last_fill_type and is rewritten directly by the radio buttons, so it is current when
  // OK is pressed.
  int fill_type;
  // Filled in when OK is pressed; while the dialog is open the size lives in the size entry.
  int new_width, new_height;
  KespImage* qimage;
};

// Remembers the name and fill type, creates the layer at the entered size, and closes the dialog
// whether or not the layer could be made.
void new_layer_query_ok_callback(GtkWidget*, gpointer data) {
  auto* q = static_cast<NewLayerQuery*>(data);
  g_free(last_layer_name);
  // The entry owns the text it returns and it dies with the dialog, so a copy is kept. The name is
  // stored before the layer is created and is therefore remembered even if creation fails.
  last_layer_name = g_strdup(gtk_entry_get_text(GTK_ENTRY(q->name_entry)));
  last_fill_type = q->fill_type;
  auto* se = KESP_SIZE_ENTRY(q->size_entry);
  // Adding 0.5 before the cast rounds a positive size to the nearest pixel: 99.6 becomes 100.1 and
  // then 100, while 99.4 becomes 99.9 and then 99.
  q->new_width = int(kesp_size_entry_get_refval(se, 0) + 0.5);
  q->new_height = int(kesp_size_entry_get_refval(se, 1) + 0.5);
  KespImage* image = q->qimage;
  // The type is the image's base type with alpha, so the transparent fill has a channel to work
  // with.
  KespLayer* layer = layer_new(image, q->new_width, q->new_height,
                               kesp_image_base_type_with_alpha(image), last_layer_name, 255, 0);
  if (!layer) {
    g_message("%s", _("new_layer_query_ok_callback: could not allocate new layer"));
  } else {
    // The group makes the new layer a single undo step. Start and end must stay paired on this
    // branch.
    undo_push_group_start(image, UNDO_GROUP_PASTE);
    drawable_fill(KESP_DRAWABLE(layer), q->fill_type);
    kesp_image_add_layer(image, layer, -1);
    undo_push_group_end(image);
    flush_displays();
  }
  // Frees q through the dialog's Watch, so this has to be the last use of q.
  gtk_widget_destroy(q->dialog_window);
}

// ---- Edit Layer Attributes ----

struct EditLayerQuery {
  GtkWidget* dialog_window;
  GtkWidget* name_entry;
  KespLayer* layer;
  KespImage* qimage;
};

// Renames the layer, first turning a floating selection into a normal layer.
void edit_layer_query_ok_callback(GtkWidget*, gpointer data) {
  auto* q = static_cast<EditLayerQuery*>(data);
  KespLayer* layer = q->layer;
  // A layer can be out of the image's stack without having been destroyed, and the watch does not
  // see that. A negative index means it is no longer in the stack, and the dialog then closes
  // without a change.
  if (kesp_image_get_layer_index(q->qimage, layer) >= 0) {
    // Comes before the naming so that the name goes to the resulting layer. Pressing OK on a
    // floating selection converts it even when the text was left as it was.
    if (layer_is_floating_sel(layer)) floating_sel_to_layer(layer);
    layer_set_name(layer, gtk_entry_get_text(GTK_ENTRY(q->name_entry)));
    kesp_image_dirty(q->qimage);
    flush_displays();
  }
  gtk_widget_destroy(q->dialog_window);
}

// ---- Add Mask Options, Layer Mask Options ----

struct AddMaskQuery {
  GtkWidget* dialog_window;
  KespLayer* layer;
  // Written by the radio buttons and passed to layer_create_mask on OK.
  int mask_type;
};

// Looks the image up from the layer when OK is pressed, since the query keeps only the layer; a
// layer without an image, or outside its stack, is left alone.
void add_mask_query_ok_callback(GtkWidget*, gpointer data) {
  auto* q = static_cast<AddMaskQuery*>(data);
  KespImage* image = kesp_drawable_qimage(KESP_DRAWABLE(q->layer));
  if (image && kesp_image_get_layer_index(image, q->layer) >= 0) {
    KespLayerMask* mask = layer_create_mask(q->layer, q->mask_type);
    // Once the image accepts the mask it is no longer ours. If the image refuses it, nobody else
    // holds it and it must be deleted here.
    if (!kesp_image_add_layer_mask(image, q->layer, mask)) layer_mask_delete(mask);
    flush_displays();
  }
  gtk_widget_destroy(q->dialog_window);
}

// Shared by the Apply and Discard buttons, which differ only in the mode they hand to
// apply_mask_remove.
struct ApplyMaskQuery {
  GtkWidget* dialog_window;
  KespLayer* layer;
};

// Both modes take the mask off the layer; mode, APPLY or DISCARD, is passed through to the image.
// The dialog closes even if the layer has left the image in the meantime.
void apply_mask_remove(ApplyMaskQuery* q, int mode) {
  KespImage* image = kesp_drawable_qimage(KESP_DRAWABLE(q->layer));
  if (image && kesp_image_get_layer_index(image, q->layer) >= 0) {
    kesp_image_remove_layer_mask(image, q->layer, mode);
    flush_displays();
  }
  gtk_widget_destroy(q->dialog_window);
}
void apply_mask_apply(GtkWidget*, gpointer d) { apply_mask_remove(static_cast<ApplyMaskQuery*>(d), APPLY); }
void apply_mask_discard(GtkWidget*, gpointer d) {
  apply_mask_remove(static_cast<ApplyMaskQuery*>(d), DISCARD);
}

// ---- Scale Layer, Resize Layer ----

struct ResizeLayerQuery {
  KespLayer* layer;
  ResizeDialog* resize;
};

// The widget is reached through q, so it has to be freed before q.
void resize_layer_free(ResizeLayerQuery* q) {
  resize_widget_free(q->resize);
  g_free(q);
}

// Serves both Scale Layer and Resize Layer; the type stored in the dialog decides which operation
// runs.
void resize_layer_ok(GtkWidget*, gpointer data) {
  auto* q = static_cast<ResizeLayerQuery*>(data);
  ResizeDialog* r = q->resize;
  // Returns without freeing anything, so the dialog stays open with its record intact and the user
  // can correct the numbers.
  if (r->width < 1 || r->height < 1) {
    g_message("%s", _("Invalid width or height.  Both must be positive."));
    return;
  }
  KespLayer* layer = q->layer;
  KespImage* image = kesp_drawable_qimage(KESP_DRAWABLE(layer));
  if (image && kesp_image_get_layer_index(image, layer) >= 0) {
    const bool scale = r->type == ScaleWidget;
    // Both the floating selection handling and the size change fall inside this group, so one undo
    // takes them back together.
    undo_push_group_start(image, scale ? UNDO_GROUP_LAYER_SCALE : UNDO_GROUP_LAYER_RESIZE);
    // Read once before the layer changes, so relax and rigor are either both called or both
    // skipped.
    const bool floating = layer_is_floating_sel(layer);
    // A floating selection is attached to another drawable, so it is relaxed before its size
    // changes and made rigid again afterwards. The order of the three steps matters.
    if (floating) floating_sel_relax(layer, TRUE);
    if (scale)
      layer_scale(layer, r->width, r->height, TRUE);
    else
      layer_resize(layer, r->width, r->height, r->offset_x, r->offset_y);
    if (floating) floating_sel_rigor(layer, TRUE);
    undo_push_group_end(image);
    flush_displays();
  }
  // Also reached when the layer has left the image, so OK with a valid size ends the dialog either
  // way.
  resize_layer_free(q);
}

// Given to the widget for two callback slots; each path that ends the dialog must free the query
// exactly once.
void resize_layer_cancel(GtkWidget*, gpointer data) {
  resize_layer_free(static_cast<ResizeLayerQuery*>(data));
}

// Accepts a null image or layer and returns null, which lets the menu callbacks pass page_image()
// and page_layer() untested. Otherwise it returns the shown shell, which belongs to the resize
// widget.
GtkWidget* resize_layer_query(int type, KespImage* image, KespLayer* layer) {
  if (!image || !layer) return nullptr;
  auto* q = g_new0(ResizeLayerQuery, 1);
  q->layer = layer;
  KespDrawable* d = KESP_DRAWABLE(layer);
  // The dialog starts from the layer's present size, with the image's resolution and unit for
  // conversion. q goes along as the data of the callbacks.
  q->resize = resize_widget_new(type, ResizeLayer, GTK_OBJECT(layer), d->width, d->height,
                                image->xresolution, image->yresolution, image->unit, TRUE,
                                resize_layer_ok, resize_layer_cancel, resize_layer_cancel, q);
  gtk_widget_show(q->resize->shell);
  return q->resize->shell;
}

// ---- Layer Merge Options ----

struct MergeLayersQuery {
  GtkWidget* dialog_window;
  KespImage* qimage;
  int merge_visible_only;
  // Preset to EXPAND_AS_NECESSARY and rewritten by the radio buttons.
  int merge_type;
};

// Needs no membership test as the layer dialogs do: it uses only the image, and the Watch closes
// the dialog if that is destroyed.
void merge_query_ok(GtkWidget*, gpointer data) {
  auto* q = static_cast<MergeLayersQuery*>(data);
  kesp_image_merge_visible_layers(q->qimage, q->merge_type);
  flush_displays();
  gtk_widget_destroy(q->dialog_window);
}

}  // namespace

// The command buttons under the list; parent is realized for the pictures.
const char** lc_button_picture(int which) {
  // Indexed by the BUTTON_ constants, so BUTTON_RAISE, 1, gives raise_xpm. An index outside the
  // table gives null.
  static const char** pictures[] = {new_xpm,    raise_xpm,  lower_xpm,
                                    duplicate_xpm, anchor_xpm, delete_xpm};
  return which >= 0 && which < int(G_N_ELEMENTS(pictures)) ? pictures[which] : nullptr;
}

// Hands over the static table itself, not a copy, because the sensitivity code later reads the
// widget fields of the same entries.
GtkWidget* layers_dialog_ops_buttons_new(GtkWidget* parent) {
  return lc_page_buttons_new(parent, &tooltips, layers_ops_buttons, OPS_BUTTON_NORMAL);
}

// Returns null for a number outside the command range, so callers can probe without knowing
// LAYERS_N_COMMANDS.
const char* layers_command_path(int command) {
  return command >= 0 && command < LAYERS_N_COMMANDS ? command_paths[command] : nullptr;
}

// Depends on its arguments alone, so the rules can be evaluated without a window. For an image
// with one layer that has alpha, no mask, no floating selection and no active channel, Duplicate
// and Add Layer Mask are on, while Raise, Lower, Previous, Next and Anchor are off.
gboolean layers_command_sensitive(int command, const LayersSensitivity& s) {
  const bool I = s.image, L = s.layer, F = s.no_floating, C = s.no_channel, A = s.alpha,
             M = s.mask, U = s.above, D = s.below, DA = s.below_alpha;
  switch (command) {
    // Stays on with a floating selection, because the New Layer command then turns that selection
    // into a layer.
    case LAYERS_NEW: return I;
    case LAYERS_PREVIOUS: return F && C && I && L && U;
    case LAYERS_NEXT: return F && C && I && L && D;
    case LAYERS_RAISE:
    // A layer without alpha may not be raised, as it would hide what is under it; it also needs a
    // layer above to pass.
    case LAYERS_TO_TOP: return F && C && I && L && A && U;
    case LAYERS_LOWER:
    // Lowering lifts the layer below over this one, so it is that layer's alpha that counts.
    // Directly above an opaque background, Lower and To Bottom are off.
    case LAYERS_TO_BOTTOM: return F && C && I && L && D && DA;
    case LAYERS_DUPLICATE: return F && C && I && L;
    // The one command that requires a floating selection instead of forbidding or ignoring it.
    case LAYERS_ANCHOR: return !F && C && I && L;
    case LAYERS_DELETE:
    case LAYERS_SCALE:
    // These work on a floating selection too: Delete removes it, and the size commands relax and
    // restore it.
    case LAYERS_RESIZE: return C && I && L;
    case LAYERS_MERGE_VISIBLE:
    case LAYERS_MERGE_DOWN:
    case LAYERS_FLATTEN: return F && C && I && L;
    // A layer holds one mask at most, so an existing mask turns this off and turns on the two mask
    // commands below.
    case LAYERS_ADD_MASK: return F && C && I && !M && L && A;
    case LAYERS_APPLY_MASK:
    case LAYERS_MASK_SELECT: return F && C && I && M && L;
    case LAYERS_ALPHA_SELECT: return F && C && I && L && A;
    // Adding alpha needs a layer to add it to.
    case LAYERS_ADD_ALPHA: return I && L && !A;
    default: return FALSE;
  }
}

// Reads the flags from the image; index 0 of the layer list is the top of the stack.
LayersSensitivity layers_sensitivity_of(KespImage* image) {
  LayersSensitivity s{};
  s.no_floating = TRUE;
  s.no_channel = TRUE;
  // Without an image the two "no" flags are true and the rest false. Each command rule also asks
  // for an image, so everything comes out insensitive.
  if (!image) return s;
  s.image = TRUE;
  // Tells whether the image has layers at all, not whether one is active; the flags set further
  // down need an active layer and otherwise stay false.
  s.layer = image->layers != nullptr;
  s.no_floating = kesp_image_floating_sel(image) == nullptr;
  s.no_channel = kesp_image_get_active_channel(image) == nullptr;
  KespLayer* active = kesp_image_get_active_layer(image);
  if (active) {
    s.alpha = layer_has_alpha(active);
    s.mask = active->mask != nullptr;
    const int index = kesp_image_get_layer_index(image, active);
    s.above = index > 0;
    // g_slist_nth gives null past the end of the list. With three layers and the last one active,
    // index is 2 and entry 3 does not exist, so both "below" flags stay false.
    GSList* below = g_slist_nth(image->layers, guint(index + 1));
    s.below = below != nullptr;
    s.below_alpha = below && layer_has_alpha(static_cast<KespLayer*>(below->data));
  }
  return s;
}

// Reads the state once and applies it to the menu, the buttons and the mode and opacity rows, so
// the three agree.
void layers_dialog_set_menu_sensitivity() {
  if (!layersD) return;
  const LayersSensitivity s = layers_sensitivity_of(layersD->qimage);
  for (int c = 0; c < LAYERS_N_COMMANDS; c++)
    pdb_ports().menus.set_sensitive_translated("<Layers>", command_paths[c],
                                               layers_command_sensitive(c, s));
  // Translates button positions to command numbers; it must follow the order of
  // layers_ops_buttons.
  const int button_commands[] = {LAYERS_NEW, LAYERS_RAISE, LAYERS_LOWER,
                                 LAYERS_DUPLICATE, LAYERS_ANCHOR, LAYERS_DELETE};
  // An entry has no widget until the buttons have been built, and such entries are skipped.
  for (int b = 0; b < 6; b++)
    if (layers_ops_buttons[b].widget)
      gtk_widget_set_sensitive(layers_ops_buttons[b].widget,
                               layers_command_sensitive(button_commands[b], s));
  for (GtkWidget* w : {layersD->mode_row, layersD->opacity_row})
    gtk_widget_set_sensitive(w, s.layer);
}

// ---- Commands ----

void layers_dialog_new_layer_callback(GtkWidget*, gpointer) {
  KespImage* image = page_image();
  if (!image) return;
  // With a floating selection New Layer opens no dialog: the selection itself becomes the new
  // layer at once.
  if (KespLayer* fs = kesp_image_floating_sel(image)) {
    floating_sel_to_layer(fs);
    flush_displays();
    return;
  }
  layers_dialog_new_layer_query(image);
}

namespace {
// Moves the active layer by delta places in the list and does nothing at either end. With three
// layers, index 0 and delta -1 gives -1 and returns; index 2 and delta 1 asks for entry 3, which
// is null.
void step_active(int delta) {
  KespImage* image = page_image();
  KespLayer* layer = page_layer();
  if (!layer) return;
  const int index = kesp_image_get_layer_index(image, layer) + delta;
  // Must come before the cast to guint, which would turn -1 into a huge position.
  if (index < 0) return;
  GSList* l = g_slist_nth(image->layers, guint(index));
  if (!l) return;
  kesp_image_set_active_layer(image, static_cast<KespLayer*>(l->data));
  flush_displays();
}
}  // namespace

// Previous means towards the top of the stack, since the list starts with the topmost layer.
void layers_dialog_previous_layer_callback(GtkWidget*, gpointer) { step_active(-1); }
void layers_dialog_next_layer_callback(GtkWidget*, gpointer) { step_active(1); }

void layers_dialog_raise_layer_callback(GtkWidget*, gpointer) {
  if (KespLayer* layer = page_layer()) {
    kesp_image_raise_layer(page_image(), layer);
    flush_displays();
  }
}

void layers_dialog_lower_layer_callback(GtkWidget*, gpointer) {
  if (KespLayer* layer = page_layer()) {
    kesp_image_lower_layer(page_image(), layer);
    flush_displays();
  }
}

// The image reports whether the move took place, and the displays are flushed only if it did.
void layers_dialog_raise_layer_to_top_callback(GtkWidget*, gpointer) {
  if (KespLayer* layer = page_layer())
    if (kesp_image_raise_layer_to_top(page_image(), layer)) flush_displays();
}

void layers_dialog_lower_layer_to_bottom_callback(GtkWidget*, gpointer) {
  if (KespLayer* layer = page_layer())
    if (kesp_image_lower_layer_to_bottom(page_image(), layer)) flush_displays();
}

void layers_dialog_duplicate_layer_callback(GtkWidget*, gpointer) {
  KespImage* image = page_image();
  KespLayer* layer = page_layer();
  if (!layer) return;
  // Opened before the copy is made, and closed below even when layer_copy returns null, so the
  // group never stays open.
  undo_push_group_start(image, UNDO_GROUP_PASTE);
  KespLayer* copy = layer_copy(layer, TRUE);
  if (copy) kesp_image_add_layer(image, copy, -1);
  undo_push_group_end(image);
  flush_displays();
}

void layers_dialog_anchor_layer_callback(GtkWidget*, gpointer) {
  if (KespLayer* layer = page_layer()) {
    floating_sel_anchor(layer);
    flush_displays();
  }
}

void layers_dialog_delete_layer_callback(GtkWidget*, gpointer) {
  KespLayer* layer = page_layer();
  if (!layer) return;
  // A floating selection has its own removal routine and must not go through the plain layer
  // removal.
  if (layer_is_floating_sel(layer))
    floating_sel_remove(layer);
  else
    kesp_image_remove_layer(page_image(), layer);
  flush_displays();
}

// No test is needed here, since resize_layer_query returns null for a missing image or layer.
void layers_dialog_scale_layer_callback(GtkWidget*, gpointer) {
  layers_dialog_scale_layer_query(page_image(), page_layer());
}

void layers_dialog_resize_layer_callback(GtkWidget*, gpointer) {
  layers_dialog_resize_layer_query(page_image(), page_layer());
}

// Only opens the option dialog; the merge happens in merge_query_ok, while Merge Down and Flatten
// Image act at once.
void layers_dialog_merge_layers_callback(GtkWidget*, gpointer) {
  if (KespImage* image = page_image()) layers_dialog_layer_merge_query(image, TRUE);
}

void layers_dialog_merge_down_callback(GtkWidget*, gpointer) {
  if (KespLayer* layer = page_layer()) {
    // Merge Down asks nothing and uses the same merge type that the merge dialog offers as its
    // default.
    kesp_image_merge_down(page_image(), layer, EXPAND_AS_NECESSARY);
    flush_displays();
  }
}

void layers_dialog_flatten_image_callback(GtkWidget*, gpointer) {
  if (KespImage* image = page_image()) {
    kesp_image_flatten(image);
    flush_displays();
  }
}

void layers_dialog_add_layer_mask_callback(GtkWidget*, gpointer) {
  if (KespLayer* layer = page_layer()) layers_dialog_add_mask_query(layer);
}

void layers_dialog_apply_layer_mask_callback(GtkWidget*, gpointer) {
  KespLayer* layer = page_layer();
  // The dialog can only apply or discard a mask, so a layer without one gets no dialog.
  if (layer && layer->mask) layers_dialog_apply_mask_query(layer);
}

void layers_dialog_alpha_select_callback(GtkWidget*, gpointer) {
  if (KespLayer* layer = page_layer()) {
    qimage_mask_layer_alpha(page_image(), layer);
    flush_displays();
  }
}

void layers_dialog_mask_select_callback(GtkWidget*, gpointer) {
  if (KespLayer* layer = page_layer()) {
    qimage_mask_layer_mask(page_image(), layer);
    flush_displays();
  }
}

void layers_dialog_add_alpha_channel_callback(GtkWidget*, gpointer) {
  if (KespLayer* layer = page_layer()) {
    layer_add_alpha(layer);
    flush_displays();
  }
}

// Runs a command by number, ignoring numbers out of range. It does not look at the sensitivity, so
// what a command does without an image or layer rests on the callback's own checks.
void layers_dialog_run_command(int command) {
  // The order must be that of the LAYERS_ constants and of command_paths. The callbacks ignore
  // both their arguments, which is why nulls can be passed.
  static const KespWidgetCallback callbacks[LAYERS_N_COMMANDS] = {
      layers_dialog_new_layer_callback,          layers_dialog_previous_layer_callback,
      layers_dialog_next_layer_callback,         layers_dialog_raise_layer_callback,
      layers_dialog_lower_layer_callback,        layers_dialog_raise_layer_to_top_callback,
      layers_dialog_lower_layer_to_bottom_callback, layers_dialog_duplicate_layer_callback,
      layers_dialog_anchor_layer_callback,       layers_dialog_delete_layer_callback,
      layers_dialog_scale_layer_callback,        layers_dialog_resize_layer_callback,
      layers_dialog_merge_layers_callback,       layers_dialog_merge_down_callback,
      layers_dialog_flatten_image_callback,      layers_dialog_add_layer_mask_callback,
      layers_dialog_apply_layer_mask_callback,   layers_dialog_alpha_select_callback,
      layers_dialog_mask_select_callback,        layers_dialog_add_alpha_channel_callback,
  };
  if (command >= 0 && command < LAYERS_N_COMMANDS) callbacks[command](nullptr, nullptr);
}

// ---- Option dialogs ----

const char* layers_dialog_last_layer_name() { return last_layer_name; }
int layers_dialog_last_fill_type() { return last_fill_type; }

// Opens the dialog with the image's size and the last name and fill type filled in. Returns the
// shown dialog, or null without an image.
GtkWidget* layers_dialog_new_layer_query(KespImage* image) {
  if (!image) return nullptr;
  auto* q = g_new0(NewLayerQuery, 1);
  q->qimage = image;
  q->fill_type = last_fill_type;
  GtkWidget* vbox;
  // From here on the dialog owns q, and destroying the image closes it.
  q->dialog_window = option_dialog_new(_("New Layer Options"), "new_layer_options", q,
                                       GTK_OBJECT(image), nullptr, &vbox);
  GtkWidget* table = gtk_table_new(3, 3, FALSE);
  gtk_table_set_col_spacing(GTK_TABLE(table), 0, 4);
  gtk_table_set_row_spacing(GTK_TABLE(table), 0, 4);
  gtk_box_pack_start(GTK_BOX(vbox), table, FALSE, FALSE, 0);
  const char* labels[] = {N_("Layer Name:"), N_("Layer Width:"), N_("Height:")};
  for (int i = 0; i < 3; i++) {
    GtkWidget* l = gtk_label_new(_(labels[i]));
    gtk_misc_set_alignment(GTK_MISC(l), 1.0, 0.5);
    gtk_table_attach(GTK_TABLE(table), l, 0, 1, guint(i), guint(i + 1), GTK_FILL, GTK_FILL, 0, 0);
    gtk_widget_show(l);
  }
  q->name_entry = gtk_entry_new();
  gtk_widget_set_usize(q->name_entry, 75, 0);
  // Until a name has been confirmed with OK in this session there is none to repeat, and the
  // translated default is used.
  gtk_entry_set_text(GTK_ENTRY(q->name_entry), last_layer_name ? last_layer_name : _("New Layer"));
  gtk_table_attach_defaults(GTK_TABLE(table), q->name_entry, 1, 3, 0, 1);
  gtk_widget_show(q->name_entry);

  const int unit = (image->unit == UNIT_PERCENT) ? UNIT_PIXEL : image->unit;
  // The two fields stand on the rows of their labels, the unit menu beside
  // the width; each new field goes in front, so the width is field 0.
  q->size_entry = kesp_size_entry_new(0, unit, "%a", TRUE, TRUE, FALSE, 75,
                                      KESP_SIZE_ENTRY_UPDATE_SIZE);
  auto* se = KESP_SIZE_ENTRY(q->size_entry);
  GtkWidget* fields[2];
  for (int f = 0; f < 2; f++) {
    fields[f] = gtk_spin_button_new(GTK_ADJUSTMENT(gtk_adjustment_new(1, 0, 1, 1, 10, 0)), 1, 2);
    gtk_widget_set_size_request(fields[f], 75, -1);
    gtk_table_attach_defaults(GTK_TABLE(table), fields[f], 1, 2, guint(f + 1), guint(f + 2));
    gtk_widget_show(fields[f]);
  }
  // The height goes in first so that it ends up as field 1. The indices below and in
  // new_layer_query_ok_callback rely on this.
  kesp_size_entry_add_field(se, GTK_SPIN_BUTTON(fields[1]), nullptr);
  kesp_size_entry_add_field(se, GTK_SPIN_BUTTON(fields[0]), nullptr);
  // The dialog opens in pixels even if the image itself uses, say, inches.
  kesp_size_entry_set_unit(se, UNIT_PIXEL);
  kesp_size_entry_set_resolution(se, 0, image->xresolution, FALSE);
  kesp_size_entry_set_resolution(se, 1, image->yresolution, FALSE);
  for (int f = 0; f < 2; f++) {
    // The lower bound of 1 keeps a layer from having no width or height; the OK callback does not
    // check the range again.
    kesp_size_entry_set_refval_boundaries(se, f, 1, 16777216);
    kesp_size_entry_set_size(se, f, 0, f ? image->height : image->width);
  }
  kesp_size_entry_set_refval(se, 0, image->width);
  kesp_size_entry_set_refval(se, 1, image->height);
  gtk_table_attach(GTK_TABLE(table), q->size_entry, 2, 3, 1, 2, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show(q->size_entry);
  gtk_widget_show(table);

  const RadioChoice fills[] = {{N_("Foreground"), FOREGROUND_FILL},
                               {N_("Background"), BACKGROUND_FILL},
                               {N_("White"), WHITE_FILL},
                               {N_("Transparent"), TRANSPARENT_FILL}};
  gtk_box_pack_start(GTK_BOX(vbox),
                     radio_frame(_("Layer Fill Type"), fills, 4, &q->fill_type, "layer_fill_type"),
                     FALSE, FALSE, 0);
  // OK receives the record and Cancel the dialog, matching the casts in their handlers.
  ActionAreaButton buttons[] = {{N_("OK"), new_layer_query_ok_callback, q, nullptr},
                                {N_("Cancel"), destroy_dialog, q->dialog_window, nullptr}};
  add_buttons(q->dialog_window, buttons, 2);
  gtk_widget_show(q->dialog_window);
  return q->dialog_window;
}

// Copies the layer and image pointers out of the row, so the dialog does not depend on the row
// afterwards.
GtkWidget* layers_dialog_edit_layer_query(LayerRow* row) {
  if (!row) return nullptr;
  auto* q = g_new0(EditLayerQuery, 1);
  q->layer = row->layer;
  q->qimage = row->qimage;
  GtkWidget* vbox;
  q->dialog_window = option_dialog_new(_("Edit Layer Attributes"), "edit_layer_attrributes", q,
                                       GTK_OBJECT(q->layer), GTK_OBJECT(q->qimage), &vbox);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
  GtkWidget* label = gtk_label_new(_("Layer name: "));
  gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 0);
  q->name_entry = gtk_entry_new();
  // A floating selection shows a fixed text instead of its own name. Unless the user edits it, OK
  // gives that text to the layer it creates.
  gtk_entry_set_text(GTK_ENTRY(q->name_entry), layer_is_floating_sel(q->layer)
                                                   ? _("Floating Selection")
                                                   : layer_get_name(q->layer));
  gtk_box_pack_start(GTK_BOX(hbox), q->name_entry, TRUE, TRUE, 0);
  gtk_widget_show_all(hbox);
  ActionAreaButton buttons[] = {{N_("OK"), edit_layer_query_ok_callback, q, nullptr},
                                {N_("Cancel"), destroy_dialog, q->dialog_window, nullptr}};
  add_buttons(q->dialog_window, buttons, 2);
  gtk_widget_show(q->dialog_window);
  return q->dialog_window;
}

// The mask itself is created on OK, so cancelling leaves the layer untouched.
GtkWidget* layers_dialog_add_mask_query(KespLayer* layer) {
  if (!layer) return nullptr;
  auto* q = g_new0(AddMaskQuery, 1);
  q->layer = layer;
  q->mask_type = WHITE_MASK;
  // May be null; then just the layer is watched, and the OK callback finds no image and does
  // nothing.
  KespImage* image = kesp_drawable_qimage(KESP_DRAWABLE(layer));
  GtkWidget* vbox;
  q->dialog_window = option_dialog_new(_("Add Mask Options"), "add_mask_options", q,
                                       GTK_OBJECT(layer), image ? GTK_OBJECT(image) : nullptr,
                                       &vbox);
  GtkWidget* label = gtk_label_new(_("Initialize Layer Mask To:"));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, 0);
  gtk_widget_show(label);
  const RadioChoice masks[] = {{N_("White (Full Opacity)"), WHITE_MASK},
                               {N_("Black (Full Transparency)"), BLACK_MASK},
                               {N_("Layer's Alpha Channel"), ALPHA_MASK}};
  gtk_box_pack_start(GTK_BOX(vbox), radio_frame(nullptr, masks, 3, &q->mask_type, nullptr), FALSE,
                     FALSE, 0);
  ActionAreaButton buttons[] = {{N_("OK"), add_mask_query_ok_callback, q, nullptr},
                                {N_("Cancel"), destroy_dialog, q->dialog_window, nullptr}};
  add_buttons(q->dialog_window, buttons, 2);
  gtk_widget_show(q->dialog_window);
  return q->dialog_window;
}

GtkWidget* layers_dialog_apply_mask_query(KespLayer* layer) {
  if (!layer) return nullptr;
  auto* q = g_new0(ApplyMaskQuery, 1);
  q->layer = layer;
  KespImage* image = kesp_drawable_qimage(KESP_DRAWABLE(layer));
  GtkWidget* vbox;
  q->dialog_window = option_dialog_new(_("Layer Mask Options"), "layer_mask_options", q,
                                       GTK_OBJECT(layer), image ? GTK_OBJECT(image) : nullptr,
                                       &vbox);
  GtkWidget* label = gtk_label_new(_("Apply layer mask?"));
  gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, 0);
  gtk_widget_show(label);
  // Apply and Discard share the record and both close the dialog through apply_mask_remove; Cancel
  // closes it directly and keeps the mask.
  ActionAreaButton buttons[] = {{N_("Apply"), apply_mask_apply, q, nullptr},
                                {N_("Discard"), apply_mask_discard, q, nullptr},
                                {N_("Cancel"), destroy_dialog, q->dialog_window, nullptr}};
  add_buttons(q->dialog_window, buttons, 3);
  gtk_widget_show(q->dialog_window);
  return q->dialog_window;
}

GtkWidget* layers_dialog_scale_layer_query(KespImage* image, KespLayer* layer) {
  return resize_layer_query(ScaleWidget, image, layer);
}

GtkWidget* layers_dialog_resize_layer_query(KespImage* image, KespLayer* layer) {
  return resize_layer_query(ResizeWidget, image, layer);
}

GtkWidget* layers_dialog_layer_merge_query(KespImage* image, gboolean merge_visible) {
  if (!image) return nullptr;
  auto* q = g_new0(MergeLayersQuery, 1);
  q->qimage = image;
  q->merge_visible_only = merge_visible;
  // Has to be set before radio_frame is called, which reads it to choose the button that starts
  // active.
  q->merge_type = EXPAND_AS_NECESSARY;
  GtkWidget* vbox;
  q->dialog_window = option_dialog_new(_("Layer Merge Options"), "layer_merge_options", q,
                                       GTK_OBJECT(image), nullptr, &vbox);
  GtkWidget* label = gtk_label_new(_("Final, merged layer should be:"));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, 0);
  gtk_widget_show(label);
  const RadioChoice types[] = {{N_("Expanded as necessary"), EXPAND_AS_NECESSARY},
                               {N_("Clipped to image"), CLIP_TO_IMAGE},
                               {N_("Clipped to bottom layer"), CLIP_TO_BOTTOM_LAYER}};
  gtk_box_pack_start(GTK_BOX(vbox), radio_frame(nullptr, types, 3, &q->merge_type, nullptr), FALSE,
                     FALSE, 0);
  ActionAreaButton buttons[] = {{N_("OK"), merge_query_ok, q, nullptr},
                                {N_("Cancel"), destroy_dialog, q->dialog_window, nullptr}};
  add_buttons(q->dialog_window, buttons, 2);
  gtk_widget_show(q->dialog_window);
  return q->dialog_window;
}
