/*
 * Shows an image's channels as a list page: a row for each colour component, then one for each
 * auxiliary channel, with an eye, a thumbnail and a name. The page record channelsD is the state
 * the callbacks work from; the list handling common to such pages is in the lc_page code, which
 * calls back through channels_kind. channels_dialog_update builds the rows for another image, and
 * channels_dialog_flush brings rows, buttons and menu in line with the model. Raise, lower,
 * duplicate, delete and the selection commands change the model and then call flush_displays,
 * leaving the rows alone. The New and Edit dialogs carry their own records and act at OK.
 */
#include "dialogs/channels_dialog.h"

#include <gdk/gdkkeysyms.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/intl.h"
#include "base/settings.h"
#include "dialogs/layers_dialog.h"
#include "dialogs/lc_page.h"
#include "display/qdisplay_update.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_mask.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "pdb/pdb_ports.h"
#include "pixel/temp_buf.h"
#include "widgets/color_panel.h"
#include "widgets/kesp_ui.h"

ChannelsDialog* channelsD = nullptr;

namespace {

// Component rows have no drawable to take an ID from, so theirs is this large base plus the
// component type.
constexpr int kComponentID = 268435456;

// Null until the first New Channel OK; after that a string owned here and replaced at each further
// OK.
char* last_channel_name = nullptr;
// The colour a dialog's panel starts with. New Channel stores its choice here at OK; Edit writes
// its channel's colour here before it opens.
guchar last_channel_color[3] = {0, 0, 0};

void flush_displays() { qdisplays_flush(); }

// Null without a page or without an image. The commands test for this, so they do nothing at such
// times.
KespImage* page_image() { return channelsD ? channelsD->qimage : nullptr; }

KespChannel* page_channel() {
  KespImage* image = page_image();
  return image ? kesp_image_get_active_channel(image) : nullptr;
}

ChannelRow* channel_row(LcRow* row) { return static_cast<ChannelRow*>(row); }
ChannelRow* channel_row(gpointer row) { return channel_row(static_cast<LcRow*>(row)); }

// ---- The command buttons ----

const char* to_selection_xpm[] = {"12 12 2 1", ". c None", "# c #000000", "............",
                                  ".#.#.#.#.#..", "............", ".#........#.", "....####....",
                                  ".#..####..#.", "....####....", ".#..####..#.", "............",
                                  ".#.#.#.#.#..", "............", "............"};

// The order add, subtract, intersect, intersect follows channels_selection_op_of_modifier, where
// Shift adds, Ctrl subtracts, and both Alt and Shift+Ctrl intersect.
KespWidgetCallback to_selection_ext[4] = {
    channels_dialog_add_channel_to_sel_callback, channels_dialog_sub_channel_from_sel_callback,
    channels_dialog_intersect_channel_with_sel_callback,
    channels_dialog_intersect_channel_with_sel_callback};

// Closed by an all-null entry. The position of a button matters: button_of_command and the
// pictures in ops_buttons_new refer to it by index, so a button added or moved here must be
// followed in both.
OpsButton channels_ops_buttons[] = {
    {nullptr, channels_dialog_new_channel_callback, nullptr, N_("New Channel"), nullptr, 0},
    {nullptr, channels_dialog_raise_channel_callback, nullptr, N_("Raise Channel"), nullptr, 0},
    {nullptr, channels_dialog_lower_channel_callback, nullptr, N_("Lower Channel"), nullptr, 0},
    {nullptr, channels_dialog_duplicate_channel_callback, nullptr, N_("Duplicate Channel"),
     nullptr, 0},
    {to_selection_xpm, channels_dialog_channel_to_sel_callback, to_selection_ext,
     N_("Channel to Selection \n<Shift> Add          <Ctrl> Subtract      <Shift><Ctrl> Intersect"),
     nullptr, 0},
    {nullptr, channels_dialog_delete_channel_callback, nullptr, N_("Delete Channel"), nullptr, 0},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};
// Button index for each command, in the order of command_paths. The add, subtract and intersect
// commands have no button of their own (-1), being reached by modifiers on button 4; Delete
// Channel is command 8 but button 5.
const int button_of_command[CHANNELS_N_COMMANDS] = {0, 1, 2, 3, 4, -1, -1, -1, 5};

GtkTooltips* tooltips = nullptr;

const char* const command_paths[CHANNELS_N_COMMANDS] = {
    "/New Channel",          "/Raise Channel",           "/Lower Channel",
    "/Duplicate Channel",    "/Channel to Selection",    "/Add to Selection",
    "/Subtract From Selection", "/Intersect With Selection", "/Delete Channel",
};

GtkWidget* ops_buttons_new(GtkWidget* parent) {
  // By button index; -1 leaves the selection button its own to_selection_xpm. The other entries
  // have a null picture until the loop below has run, so it must come before lc_page_buttons_new.
  const int pictures[] = {LC_PICTURE_NEW, LC_PICTURE_RAISE, LC_PICTURE_LOWER,
                          LC_PICTURE_DUPLICATE, -1, LC_PICTURE_DELETE};
  for (int i = 0; i < 6; i++)
    if (pictures[i] >= 0) channels_ops_buttons[i].xpm_data = lc_button_picture(pictures[i]);
  return lc_page_buttons_new(parent, &tooltips, channels_ops_buttons, OPS_BUTTON_NORMAL);
}

// ---- Drawing ----

gboolean row_visible(ChannelRow* row) {
  if (row->channel) return KESP_DRAWABLE(row->channel)->visible;
  return kesp_image_get_component_visible(row->qimage, row->type);
}

void channel_widget_eye_redraw(ChannelRow* row) {
  lc_row_eye_redraw(row->eye_area, row->list_item, row_visible(row));
}

// The C picture with previews off: the row's colours the other way round.
void channel_widget_no_preview_redraw(ChannelRow* row) {
  GtkWidget* w = row->channel_preview;
  if (!GTK_WIDGET_DRAWABLE(w)) return;
  GdkColor bg, fg;
  lc_no_preview_colours(row->list_item, w, &bg, &fg);
  GdkGC* b = lc_gc_of(w, bg);
  GdkGC* f = lc_gc_of(w, fg);
  gdk_draw_rectangle(w->window, b, TRUE, 0, 0, LC_NO_PREVIEW_BOX, LC_NO_PREVIEW_BOX);
  // GDK angles count 64ths of a degree anticlockwise from three o'clock: starting at 45 degrees
  // and sweeping 270 leaves the gap of the C on the right.
  gdk_draw_arc(w->window, f, FALSE, 5, 4, 12, 13, 45 * 64, 270 * 64);
  g_object_unref(b);
  g_object_unref(f);
}

// The byte of the composite a component's thumbnail shows.
int component_byte(int type) { return type == GREEN_CHANNEL ? 1 : type == BLUE_CHANNEL ? 2 : 0; }

gboolean row_preview_valid(ChannelRow* row) {
  if (row->channel) return KESP_DRAWABLE(row->channel)->preview_valid;
  return kesp_image_preview_valid(row->qimage, row->type);
}

// Renders the thumbnail into row->channel_pixmap, from which the expose handler copies to the
// window. A channel is scaled from its own size; a component is scaled from the image's size and
// shows one byte of the composite.
void channel_widget_preview_redraw(ChannelRow* row) {
  GtkWidget* w = row->channel_preview;
  const int bw = channelsD->image_width, bh = channelsD->image_height;
  if (!row->channel_pixmap) row->channel_pixmap = gdk_pixmap_new(w->window, bw, bh, -1);
  TempBuf* src;
  int channel;
  if (row->channel) {
    KespDrawable* d = KESP_DRAWABLE(row->channel);
    // A small channel still needs a pixel: 3 pixels at a ratio of 0.1 would otherwise truncate to
    // 0.
    row->width = std::max(1, int(d->width * channelsD->ratio));
    row->height = std::max(1, int(d->height * channelsD->ratio));
    src = channel_preview(row->channel, row->width, row->height);
    channel = -1;
  } else {
    row->width = std::max(1, int(row->qimage->width * channelsD->ratio));
    row->height = std::max(1, int(row->qimage->height * channelsD->ratio));
    src = kesp_image_composite_preview(row->qimage, row->type, row->width, row->height);
    channel = component_byte(row->type);
  }
  // The vector starts out zeroed, so a missing preview shows as a black box.
  std::vector<guchar> grey(size_t(bw) * bh);
  if (src) {
    // The position is reset in a copy, so the cached TempBuf keeps its own x and y.
    TempBuf placed = *src;  // the cache's buffer, at the box's corner
    placed.x = placed.y = 0;
    render_preview_rows(&placed, grey.data(), 1, bw, bh, channel);
  }
  gdk_draw_gray_image(row->channel_pixmap, w->style->black_gc, 0, 0, bw, bh,
                      GDK_RGB_DITHER_NORMAL, grey.data(), bw);
}

gboolean channel_widget_preview_events(GtkWidget* w, GdkEvent* event, gpointer) {
  auto* row = channel_row(gtk_object_get_user_data(GTK_OBJECT(w)));
  if (!row || !channelsD) return FALSE;
  if (event->type == GDK_EXPOSE) {
    if (preview_size <= 0) {
      channel_widget_no_preview_redraw(row);
    } else if (!row_preview_valid(row) || !row->channel_pixmap) {
      // A stale or missing pixmap is rendered anew and copied whole, since pixels outside the
      // exposed area may have changed as well. A valid one needs just the exposed part, as in the
      // branch below.
      channel_widget_preview_redraw(row);
      gdk_draw_drawable(w->window, w->style->black_gc, row->channel_pixmap, 0, 0, 0, 0,
                        channelsD->image_width, channelsD->image_height);
    } else {
      GdkRectangle e = event->expose.area;
      gdk_draw_drawable(w->window, w->style->black_gc, row->channel_pixmap, e.x, e.y, e.x, e.y,
                        e.width, e.height);
    }
  } else if (event->type == GDK_BUTTON_PRESS && event->button.button == 3) {
    // TRUE ends the event here. Passed on, it could reach channel_list_events, which opens the
    // popup for button 3 too.
    lc_page_popup(channelsD, &event->button);
    return TRUE;
  }
  return FALSE;
}

// ---- The eye (its press-drag is shared) ----

gboolean toggle_state(LcRow* row, GtkWidget*) { return row_visible(channel_row(row)); }

void toggle(LcRow* r, GtkWidget*) {
  ChannelRow* row = channel_row(r);
  if (row->channel)
    KESP_DRAWABLE(row->channel)->visible = !KESP_DRAWABLE(row->channel)->visible;
  else
    kesp_image_set_component_visible(row->qimage, row->type, !row_visible(row));
  channel_widget_eye_redraw(row);
}

void toggle_redraw(LcRow* row, GtkWidget*) { channel_widget_eye_redraw(channel_row(row)); }

// toggle changes the visible state and the eye; the image itself is repainted here, over the
// channel's or the image's full area. Nothing is repainted when the toggle was not exclusive and
// changed nothing.
void toggle_done(LcRow* r, GtkWidget*, gboolean exclusive, gboolean changed) {
  if (!exclusive && !changed) return;
  ChannelRow* row = channel_row(r);
  KespImage* image = row->qimage;
  if (row->channel) {
    KespDrawable* d = KESP_DRAWABLE(row->channel);
    qdisplays_update_area(image, 0, 0, d->width, d->height);
  } else {
    qdisplays_update_area(image, 0, 0, image->width, image->height);
  }
  flush_displays();
}

// ---- Rows ----

void channel_widget_select_update(LcRow* r, gboolean selected) {
  // A selected channel row means the image's one active channel, so deselecting it leaves none
  // active. Components carry an active flag each, which is why several of them can be selected
  // together in the GTK_SELECTION_MULTIPLE list.
  ChannelRow* row = channel_row(r);
  if (row->channel) {
    if (selected)
      kesp_image_set_active_channel(row->qimage, row->channel);
    else
      kesp_image_unset_active_channel(row->qimage);
    flush_displays();
  } else {
    kesp_image_set_component_active(row->qimage, row->type, selected);
  }
}

void row_state_changed(LcRow* r) {
  ChannelRow* row = channel_row(r);
  gtk_widget_queue_draw(row->eye_area);
  // The C picture takes its colours from the row's state and has to follow it; a thumbnail does
  // not depend on that state.
  if (preview_size <= 0) gtk_widget_queue_draw(row->channel_preview);
}

const char* component_name(int type) {
  switch (type) {
    case RED_CHANNEL: return _("Red");
    case GREEN_CHANNEL: return _("Green");
    case BLUE_CHANNEL: return _("Blue");
    case GRAY_CHANNEL: return _("Gray");
    default: return _("Indexed");
  }
}

// A null channel makes a component row, named by its type and acting on the image; otherwise the
// row stands for that channel. It holds a reference until channel_row_free, so row->channel stays
// valid even after the image has let the channel go.
ChannelRow* create_channel_widget(KespImage* image, KespChannel* channel, int type) {
  auto* row = g_new0(ChannelRow, 1);
  row->channel = channel ? channel_ref(channel) : nullptr;
  row->type = type;
  row->ID = channel ? drawable_ID(KESP_DRAWABLE(channel)) : kComponentID + type;

  GtkWidget* hbox = lc_row_begin(channelsD, row, image, KESP_DRAWABLE(channel));
  row->channel_preview = lc_row_area(row, channelsD->image_width, channelsD->image_height,
                                      G_CALLBACK(channel_widget_preview_events),
                                      GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK |
                                          GDK_ENTER_NOTIFY_MASK);
  lc_pack_centred(hbox, row->channel_preview);
  lc_row_end(row, hbox, channel ? channel_get_name(channel) : component_name(type));
  return row;
}

LcRow* channel_row_new(LcPage* page, KespDrawable* drawable) {
  return create_channel_widget(page->qimage, KESP_CHANNEL(drawable), AUXILLARY_CHANNEL);
}

void channel_row_free(LcRow* r) {
  ChannelRow* row = channel_row(r);
  // Still null if the row was never drawn with previews on.
  if (row->channel_pixmap) g_object_unref(row->channel_pixmap);
  if (row->channel) channel_unref(row->channel);
  g_free(row);
}

// Reads floating_sel and active_channel from the page, so channels_dialog_flush has to set both
// before it calls this.
void channel_widget_channel_flush(ChannelRow* row) {
  const bool floating = channelsD->floating_sel != nullptr;
  const bool aux_active = channelsD->active_channel != nullptr;
  // With a floating selection, component rows are usable and channel rows are not. Without one,
  // channel rows are usable, and component rows are too as long as no auxiliary channel is active.
  lc_row_set_sensitive(row, floating ? row->channel == nullptr
                                     : row->channel != nullptr || !aux_active);
  if (row->channel)
    lc_row_set_selected(row, row->channel == channelsD->active_channel);
  else
    lc_row_set_selected(row, kesp_image_get_component_active(row->qimage, row->type));
  if (row->channel) lc_row_set_label(row, channel_get_name(row->channel));
  // Queuing a draw is enough: the expose handler finds the preview invalid and renders it again.
  if (!row_preview_valid(row)) gtk_widget_queue_draw(row->channel_preview);
}

gboolean channel_list_events(GtkWidget*, GdkEvent* event, gpointer) {
  if (!channelsD) return FALSE;
  // TRUE for Up and Down keeps these two keys from being handled further; other keys pass on.
  if (event->type == GDK_KEY_PRESS)
    return event->key.keyval == GDK_Up || event->key.keyval == GDK_Down;
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_2BUTTON_PRESS) return FALSE;
  if (event->type == GDK_2BUTTON_PRESS) {
    // A component row has no channel to edit, but its double click is consumed all the same.
    ChannelRow* row = channel_row(lc_row_of_event(event));
    if (row && row->channel) channels_dialog_edit_channel_query(row);
    return TRUE;
  }
  if (event->button.button == 2 || event->button.button == 3) {
    lc_page_popup(channelsD, &event->button);
    return TRUE;
  }
  return FALSE;
}

// REPLACE loads the channel as the new mask directly. The other operations start from the current
// selection: they combine the channel into a copy of the mask, load the result and delete the
// copy, so the combining itself does not touch the mask in use.
void selection_from_channel(int op) {
  KespImage* image = page_image();
  KespChannel* channel = page_channel();
  if (!image || !channel) return;
  if (op == REPLACE) {
    qimage_mask_load(image, channel);
  } else {
    KespChannel* mask = channel_copy(kesp_image_get_mask(image));
    channel_combine_mask(mask, channel, op, 0, 0);
    qimage_mask_load(image, mask);
    channel_delete(mask);
  }
  flush_displays();
}

// What the shared page code calls for this kind of row, handed over in lc_page_init. row_new makes
// channel rows; component rows are made in channels_dialog_update instead.
const LcPageKind channels_kind = {
    .row_new = channel_row_new,
    .row_free = channel_row_free,
    .clear = channels_dialog_clear,
    .row_selected = channel_widget_select_update,
    .row_state_changed = row_state_changed,
    .toggle_state = toggle_state,
    .toggle = toggle,
    .toggle_redraw = toggle_redraw,
    .toggle_done = toggle_done,
};

}  // namespace

// ---- The page ----

GtkWidget* channels_dialog_create() {
  if (channelsD) return channelsD->vbox;
  channelsD = g_new0(ChannelsDialog, 1);
  // Stands for no image yet; the 0 left by g_new0 could be mistaken for a real base type.
  channelsD->base_type = -1;
  if (preview_size > 0) {
    channelsD->preview = gtk_preview_new(GTK_PREVIEW_GRAYSCALE);
    // The preview is not packed into a container here, so its floating reference is taken over and
    // later dropped in channels_dialog_free.
    g_object_ref_sink(channelsD->preview);
    gtk_preview_size(GTK_PREVIEW(channelsD->preview), preview_size, preview_size);
  }
  pdb_ports().menus.get("<Channels>", &channelsD->ops_menu, &channelsD->accel_group);
  lc_page_init(channelsD, &channels_kind);
  lc_page_finish(channelsD, GTK_SELECTION_MULTIPLE, G_CALLBACK(channel_list_events),
                 ops_buttons_new(channelsD->vbox));
  return channelsD->vbox;
}

void channels_dialog_free() {
  if (!channelsD) return;
  // This works on the record, so the record has to be freed after it. Setting channelsD to null
  // then makes the entry points that test it return early.
  lc_page_free(channelsD);
  if (channelsD->preview) g_object_unref(channelsD->preview);
  g_free(channelsD);
  channelsD = nullptr;
}

void channels_dialog_update(KespImage* image) {
  // The image already shown is skipped even if its contents have changed; channels_dialog_flush
  // deals with that case.
  if (!channelsD || channelsD->qimage == image) return;
  lc_page_set_image(channelsD, image);
  channelsD->active_channel = nullptr;
  channelsD->floating_sel = nullptr;
  if (!image) return;
  channelsD->base_type = kesp_image_base_type(image);
  switch (channelsD->base_type) {
    case RGB:
      channelsD->component_count = 3;
      // Needs the red, green and blue types to be consecutive values in this order, so that i = 2
      // gives the blue one.
      for (int i = 0; i < 3; i++) channelsD->components[i] = RED_CHANNEL + i;
      break;
    case GRAY:
      channelsD->component_count = 1;
      channelsD->components[0] = GRAY_CHANNEL;
      break;
    default:
      channelsD->component_count = 1;
      channelsD->components[0] = INDEXED_CHANNEL;
      break;
  }
  // No channel of the model stands behind these rows, so they are built here and handed over apart
  // from image->channels. Appending keeps them in the order of the components array.
  GSList* components = nullptr;
  for (int i = 0; i < channelsD->component_count; i++)
    components =
        g_slist_append(components, create_channel_widget(image, nullptr, channelsD->components[i]));
  lc_page_set_rows(channelsD, components, image->channels);
}

void channels_dialog_flush() {
  if (!channelsD || !channelsD->qimage) return;
  KespImage* image = channelsD->qimage;
  // Another size or base type no longer fits the rows' boxes or the set of components, so the rows
  // are rebuilt. The image is forgotten first because channels_dialog_update returns early for the
  // image it already shows.
  if (lc_page_image_resized(channelsD) || kesp_image_base_type(image) != channelsD->base_type) {
    lc_page_forget_image(channelsD);
    channels_dialog_update(image);
  }
  lc_page_flush_rows(channelsD, image->channels, channelsD->component_count);

  KespChannel* active = kesp_image_get_active_channel(image);
  // The active channel counts here only if it has a row. This field and floating_sel are set
  // before the sensitivity and row updates below, which read them.
  channelsD->active_channel = channel_widget_get_ID(active) ? active : nullptr;
  channelsD->floating_sel = kesp_image_floating_sel(image);
  channels_dialog_set_menu_sensitivity();
  for (GSList* l = channelsD->rows; l; l = l->next)
    channel_widget_channel_flush(channel_row(l->data));
}

void channels_dialog_clear() {
  if (!channelsD) return;
  lc_page_clear(channelsD);
  channelsD->active_channel = nullptr;
  channelsD->floating_sel = nullptr;
  ops_button_box_set_insensitive(channels_ops_buttons);
}

ChannelRow* channel_widget_get_ID(KespChannel* channel) {
  // The result is the row that shows the channel, not a number; callers take null to mean that it
  // has none.
  return channel_row(lc_page_row_of(channelsD, KESP_DRAWABLE(channel)));
}

// ---- Sensitivity ----

const char* channels_command_path(int command) {
  return command >= 0 && command < CHANNELS_N_COMMANDS ? command_paths[command] : nullptr;
}

// Making a channel requires that there is no floating selection. Raising, lowering, duplicating
// and deleting also require an active channel. The selection commands read the channel without
// changing it, so an active one is enough, even with a floating selection present. Unknown
// commands are off.
gboolean channels_command_sensitive(int command, gboolean no_floating, gboolean aux_active) {
  switch (command) {
    case CHANNELS_NEW: return no_floating;
    case CHANNELS_RAISE:
    case CHANNELS_LOWER:
    case CHANNELS_DUPLICATE:
    case CHANNELS_DELETE: return no_floating && aux_active;
    case CHANNELS_TO_SELECTION:
    case CHANNELS_ADD_TO_SELECTION:
    case CHANNELS_SUB_FROM_SELECTION:
    case CHANNELS_INTERSECT_WITH_SELECTION: return aux_active;
    default: return FALSE;
  }
}

int channels_selection_op_of_modifier(int modifier) {
  switch (modifier) {
    case OPS_BUTTON_MODIFIER_SHIFT: return ADD;
    case OPS_BUTTON_MODIFIER_CTRL: return SUB;
    case OPS_BUTTON_MODIFIER_ALT:
    case OPS_BUTTON_MODIFIER_SHIFT_CTRL: return INTERSECT;
    default: return REPLACE;
  }
}

void channels_dialog_set_menu_sensitivity() {
  if (!channelsD) return;
  const gboolean F = channelsD->floating_sel == nullptr;
  const gboolean X = channelsD->active_channel != nullptr;
  for (int c = 0; c < CHANNELS_N_COMMANDS; c++) {
    // Without an image every command is off. The menu entry is set for each command, the button
    // just where the command has one and its widget has been made.
    const gboolean on = channelsD->qimage && channels_command_sensitive(c, F, X);
    pdb_ports().menus.set_sensitive_translated("<Channels>", command_paths[c], on);
    if (button_of_command[c] >= 0 && channels_ops_buttons[button_of_command[c]].widget)
      gtk_widget_set_sensitive(channels_ops_buttons[button_of_command[c]].widget, on);
  }
}

// ---- Commands ----

void channels_dialog_new_channel_callback(GtkWidget*, gpointer) {
  // Opens the options dialog; the channel itself is made at its OK.
  if (KespImage* image = page_image()) channels_dialog_new_channel_query(image);
}

void channels_dialog_raise_channel_callback(GtkWidget*, gpointer) {
  if (KespChannel* channel = page_channel()) {
    kesp_image_raise_channel(page_image(), channel);
    flush_displays();
  }
}

void channels_dialog_lower_channel_callback(GtkWidget*, gpointer) {
  if (KespChannel* channel = page_channel()) {
    kesp_image_lower_channel(page_image(), channel);
    flush_displays();
  }
}

void channels_dialog_duplicate_channel_callback(GtkWidget*, gpointer) {
  if (KespChannel* channel = page_channel()) {
    kesp_image_add_channel(page_image(), channel_copy(channel), -1);
    flush_displays();
  }
}

void channels_dialog_delete_channel_callback(GtkWidget*, gpointer) {
  if (KespChannel* channel = page_channel()) {
    kesp_image_remove_channel(page_image(), channel);
    flush_displays();
  }
}

void channels_dialog_channel_to_sel_callback(GtkWidget*, gpointer) {
  selection_from_channel(REPLACE);
}
void channels_dialog_add_channel_to_sel_callback(GtkWidget*, gpointer) {
  selection_from_channel(ADD);
}
void channels_dialog_sub_channel_from_sel_callback(GtkWidget*, gpointer) {
  selection_from_channel(SUB);
}
void channels_dialog_intersect_channel_with_sel_callback(GtkWidget*, gpointer) {
  selection_from_channel(INTERSECT);
}

// ---- New Channel Options ----

const char* channels_dialog_last_channel_name() {
  // The stored string is freed at the next New Channel OK, so a caller that wants it longer needs
  // a copy.
  return last_channel_name ? last_channel_name : _("New Channel");
}
const guchar* channels_dialog_last_channel_color() { return last_channel_color; }

// Percent to 0..255, dropping the fraction both in the cast and in the integer division: 50 gives
// 12750 / 100 = 127, and 100 gives 255.
int channels_dialog_opacity_from_scale(double value) { return int(255 * value) / 100; }

namespace {

// State of one open New Channel dialog. It is on the heap because the scale and the OK button keep
// pointers into it after the query function has returned.
struct NewChannelQuery {
  GtkWidget* dialog_window;
  GtkWidget* name_entry;
  ColorPanel* color_panel;
  KespImage* qimage;
  // Percent, 0 to 100, written by the scale through the address of this field.
  double opacity;
};

// The same for an existing channel. Both the image and the channel are handed to option_dialog_new
// as watched objects.
struct EditChannelQuery {
  GtkWidget* dialog_window;
  GtkWidget* name_entry;
  KespChannel* channel;  // the row is looked up again from it at OK
  KespImage* qimage;
  ColorPanel* color_panel;
  double opacity;
};

// The panel goes with its dialog (the record is freed by then).
void free_color_panel(GtkWidget*, gpointer panel) {
  color_panel_free(static_cast<ColorPanel*>(panel));
}

void store_opacity(GtkAdjustment* adj, gpointer target) { *static_cast<double*>(target) = adj->value; }

// A "label: control" line of the option dialogs' table.
void table_line(GtkWidget* table, int row, const char* text, GtkWidget* control) {
  GtkWidget* label = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_table_attach(GTK_TABLE(table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 2, 2);
  gtk_table_attach(GTK_TABLE(table), control, 1, 2, row, row + 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 2, 2);
  gtk_widget_show(label);
  gtk_widget_show(control);
}

// *target supplies the starting value and must outlive the scale, since store_opacity writes
// through the pointer at each change. A page size of 0 lets the slider reach the full 100.
GtkWidget* opacity_scale(double* target, GtkUpdateType policy) {
  GtkObject* adj = gtk_adjustment_new(*target, 0.0, 100.0, 1.0, 1.0, 0.0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adj));
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_TOP);
  gtk_range_set_update_policy(GTK_RANGE(scale), policy);
  g_signal_connect(adj, "value_changed", G_CALLBACK(store_opacity), target);
  return scale;
}

// What the two channel dialogs differ in.
struct ChannelQueryForm {
  const char* title;
  const char* wmclass;
  const char* name_label;
  const char* opacity_label;
  GtkUpdateType opacity_policy;
  KespWidgetCallback ok;
  int default_button;  // 0 OK, 1 Cancel
};

// The dialog: the name line, the opacity scale storing into *opacity, the
// colour panel (the remembered colour; freed with the dialog), OK and Cancel.
GtkWidget* channel_query_new(const ChannelQueryForm& form, gpointer record, GtkObject* watched1,
                             GtkObject* watched2, GtkWidget* name_entry, double* opacity,
                             ColorPanel** panel) {
  GtkWidget* vbox;
  GtkWidget* dialog =
      option_dialog_new(form.title, form.wmclass, record, watched1, watched2, &vbox);
  // Two rows by three columns: the name and opacity lines take columns 0 and 1, and the colour
  // panel spans both rows in column 2.
  GtkWidget* table = gtk_table_new(2, 3, FALSE);
  gtk_box_pack_start(GTK_BOX(vbox), table, TRUE, TRUE, 0);
  table_line(table, 0, form.name_label, name_entry);
  table_line(table, 1, form.opacity_label, opacity_scale(opacity, form.opacity_policy));
  *panel = color_panel_new(last_channel_color, 48, 64);
  g_signal_connect(dialog, "destroy", G_CALLBACK(free_color_panel), *panel);
  gtk_table_attach(GTK_TABLE(table), (*panel)->widget, 2, 3, 0, 2, GTK_EXPAND, GTK_EXPAND, 4, 2);
  gtk_widget_show((*panel)->widget);
  gtk_widget_show(table);
  ActionAreaButton buttons[] = {{N_("OK"), form.ok, record, nullptr},
                                {N_("Cancel"), destroy_dialog, dialog, nullptr}};
  action_area_build(GTK_DIALOG(dialog), buttons, 2, form.default_button);
  gtk_widget_show(dialog);
  return dialog;
}

void new_channel_query_ok_callback(GtkWidget*, gpointer data) {
  auto* q = static_cast<NewChannelQuery*>(data);
  g_free(last_channel_name);
  last_channel_name = g_strdup(gtk_entry_get_text(GTK_ENTRY(q->name_entry)));
  KespImage* image = q->qimage;
  KespChannel* channel =
      channel_new(image, image->width, image->height, last_channel_name,
                  channels_dialog_opacity_from_scale(q->opacity), q->color_panel->color);
  // Filled before the channel joins the image, so that it is not shown with unset pixels.
  drawable_fill(KESP_DRAWABLE(channel), TRANSPARENT_FILL);
  memcpy(last_channel_color, q->color_panel->color, 3);
  kesp_image_add_channel(image, channel, -1);
  flush_displays();
  // Comes last because the record q is freed with the dialog.
  gtk_widget_destroy(q->dialog_window);
}

void edit_channel_query_ok_callback(GtkWidget*, gpointer data) {
  auto* q = static_cast<EditChannelQuery*>(data);
  KespChannel* channel = q->channel;
  // Watched: the image and the channel are alive; the channel may have left
  // the image, and its row may have gone with a flush.
  if (kesp_image_get_channel_index(q->qimage, channel) >= 0) {
    channel_set_name(channel, gtk_entry_get_text(GTK_ENTRY(q->name_entry)));
    if (ChannelRow* row = channel_widget_get_ID(channel))
      gtk_label_set_text(GTK_LABEL(row->label), channel_get_name(channel));
    const int opacity = channels_dialog_opacity_from_scale(q->opacity);
    // A new name alters no pixels, so the displays are updated for a change of opacity or colour
    // alone.
    bool changed = false;
    if (opacity != channel->opacity) {
      channel->opacity = opacity;
      changed = true;
    }
    if (memcmp(channel->col, q->color_panel->color, 3) != 0) {
      memcpy(channel->col, q->color_panel->color, 3);
      changed = true;
    }
    if (changed) {
      KespDrawable* d = KESP_DRAWABLE(channel);
      drawable_update(d, 0, 0, d->width, d->height);
      flush_displays();
    }
  }
  gtk_widget_destroy(q->dialog_window);
}

}  // namespace

GtkWidget* channels_dialog_new_channel_query(KespImage* image) {
  if (!image) return nullptr;
  auto* q = g_new0(NewChannelQuery, 1);
  q->qimage = image;
  // Percent; left as it is, it becomes an opacity of 127 out of 255.
  q->opacity = 50.0;
  q->name_entry = gtk_entry_new();
  gtk_widget_set_usize(q->name_entry, 75, 0);
  gtk_entry_set_text(GTK_ENTRY(q->name_entry), channels_dialog_last_channel_name());
  ChannelQueryForm form = {_("New Channel Options"), "new_channel_options", _("Channel name: "),
                           _("Fill Opacity: "), GTK_UPDATE_DELAYED, new_channel_query_ok_callback,
                           1};
  q->dialog_window = channel_query_new(form, q, GTK_OBJECT(image), nullptr, q->name_entry,
                                       &q->opacity, &q->color_panel);
  return q->dialog_window;
}

GtkWidget* channels_dialog_edit_channel_query(ChannelRow* row) {
  if (!row || !row->channel) return nullptr;
  auto* q = g_new0(EditChannelQuery, 1);
  q->channel = row->channel;
  q->qimage = row->qimage;
  // From 0..255 back to the scale's percent: 255 gives 100, and 127 gives about 49.8.
  q->opacity = row->channel->opacity / 2.55;
  // channel_query_new sets up the panel from last_channel_color, so the channel's colour has to be
  // there first. It also stays as the starting colour of the next New Channel dialog, even after
  // Cancel.
  memcpy(last_channel_color, row->channel->col, 3);
  q->name_entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(q->name_entry), channel_get_name(q->channel));
  ChannelQueryForm form = {_("Edit Channel Attributes"), "edit_channel_atributes",
                           _("Channel name:"), _("Fill Opacity"), GTK_UPDATE_CONTINUOUS,
                           edit_channel_query_ok_callback, 0};
  q->dialog_window = channel_query_new(form, q, GTK_OBJECT(q->qimage), GTK_OBJECT(q->channel),
                                       q->name_entry, &q->opacity, &q->color_panel);
  return q->dialog_window;
}
