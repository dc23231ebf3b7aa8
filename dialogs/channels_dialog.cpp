#include "dialogs/channels_dialog.h"

#include <gdk/gdkkeysyms.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/check.h"
#include "base/intl.h"
#include "base/settings.h"
#include "dialogs/dialogs_ports.h"
#include "dialogs/layers_dialog.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/lc_page.h"
#include "display/qdisplay_update.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_mask.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "pixel/temp_buf.h"
#include "widgets/color_panel.h"
#include "widgets/kesp_ui.h"

ChannelsDialog* channelsD = nullptr;

namespace {

constexpr int kNoPreviewBox = 21;
constexpr int kComponentID = 268435456;

int suspend_notify = 0;
struct Suspend {
  Suspend() { suspend_notify++; }
  ~Suspend() { suspend_notify--; }
};

struct ToggleDrag {
  gboolean button_down;
  GtkWidget* click_widget;
  int old_state;
  gboolean exclusive;
} drag{};

char* last_channel_name = nullptr;
guchar last_channel_color[3] = {0, 0, 0};

void flush_displays() { qdisplays_flush(); }

KespImage* page_image() { return channelsD ? channelsD->qimage : nullptr; }

KespChannel* page_channel() {
  KespImage* image = page_image();
  return image ? kesp_image_get_active_channel(image) : nullptr;
}

gboolean row_selected(ChannelRow* row) {
  return GTK_WIDGET_STATE(row->list_item) == GTK_STATE_SELECTED;
}

// ---- The command buttons ----

const char* to_selection_xpm[] = {"12 12 2 1", ". c None", "# c #000000", "............",
                                  ".#.#.#.#.#..", "............", ".#........#.", "....####....",
                                  ".#..####..#.", "....####....", ".#..####..#.", "............",
                                  ".#.#.#.#.#..", "............", "............"};

KespWidgetCallback to_selection_ext[4] = {
    channels_dialog_add_channel_to_sel_callback, channels_dialog_sub_channel_from_sel_callback,
    channels_dialog_intersect_channel_with_sel_callback,
    channels_dialog_intersect_channel_with_sel_callback};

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
const int button_of_command[CHANNELS_N_COMMANDS] = {0, 1, 2, 3, 4, -1, -1, -1, 5};

GtkTooltips* tooltips = nullptr;

const char* const command_paths[CHANNELS_N_COMMANDS] = {
    "/New Channel",          "/Raise Channel",           "/Lower Channel",
    "/Duplicate Channel",    "/Channel to Selection",    "/Add to Selection",
    "/Subtract From Selection", "/Intersect With Selection", "/Delete Channel",
};

GtkWidget* ops_buttons_new(GtkWidget* parent) {
  const int pictures[] = {LC_PICTURE_NEW, LC_PICTURE_RAISE, LC_PICTURE_LOWER,
                          LC_PICTURE_DUPLICATE, -1, LC_PICTURE_DELETE};
  for (int i = 0; i < 6; i++)
    if (pictures[i] >= 0) channels_ops_buttons[i].xpm_data = lc_button_picture(pictures[i]);
  if (!tooltips) {
    tooltips = gtk_tooltips_new();
    g_object_ref_sink(tooltips);
  }
  if (lc_dialog) parent = lc_dialog->shell;
  return ops_button_box_new(parent, tooltips, channels_ops_buttons, OPS_BUTTON_NORMAL);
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
  gdk_draw_rectangle(w->window, b, TRUE, 0, 0, kNoPreviewBox, kNoPreviewBox);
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

void channel_widget_preview_redraw(ChannelRow* row) {
  GtkWidget* w = row->channel_preview;
  const int bw = channelsD->image_width, bh = channelsD->image_height;
  if (!row->channel_pixmap) row->channel_pixmap = gdk_pixmap_new(w->window, bw, bh, -1);
  TempBuf* src;
  int channel;
  if (row->channel) {
    KespDrawable* d = KESP_DRAWABLE(row->channel);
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
  std::vector<guchar> grey(size_t(bw) * bh);
  if (src) {
    TempBuf placed = *src;  // the cache's buffer, at the box's corner
    placed.x = placed.y = 0;
    render_preview_rows(&placed, grey.data(), 1, bw, bh, channel);
  }
  gdk_draw_gray_image(row->channel_pixmap, w->style->black_gc, 0, 0, bw, bh,
                      GDK_RGB_DITHER_NORMAL, grey.data(), bw);
}

void popup_menu(GdkEventButton* b) {
  if (channelsD->ops_menu)
    gtk_menu_popup(GTK_MENU(channelsD->ops_menu), nullptr, nullptr, nullptr, nullptr, b->button,
                   b->time);
}

gboolean channel_widget_preview_events(GtkWidget* w, GdkEvent* event, gpointer) {
  auto* row = static_cast<ChannelRow*>(gtk_object_get_user_data(GTK_OBJECT(w)));
  if (!row || !channelsD) return FALSE;
  if (event->type == GDK_EXPOSE) {
    if (preview_size <= 0) {
      channel_widget_no_preview_redraw(row);
    } else if (!row_preview_valid(row) || !row->channel_pixmap) {
      channel_widget_preview_redraw(row);
      gdk_draw_drawable(w->window, w->style->black_gc, row->channel_pixmap, 0, 0, 0, 0,
                        channelsD->image_width, channelsD->image_height);
    } else {
      GdkRectangle e = event->expose.area;
      gdk_draw_drawable(w->window, w->style->black_gc, row->channel_pixmap, e.x, e.y, e.x, e.y,
                        e.width, e.height);
    }
  } else if (event->type == GDK_BUTTON_PRESS && event->button.button == 3) {
    popup_menu(&event->button);
    return TRUE;
  }
  return FALSE;
}

// Only auxiliary channels take part; the components keep their eyes.
void channel_widget_exclusive_visible(ChannelRow* row) {
  if (!row->channel) return;
  gboolean others = FALSE;
  for (GSList* l = channelsD->channel_rows; l; l = l->next) {
    auto* r = static_cast<ChannelRow*>(l->data);
    if (r != row && r->channel && KESP_DRAWABLE(r->channel)->visible) others = TRUE;
  }
  for (GSList* l = channelsD->channel_rows; l; l = l->next) {
    auto* r = static_cast<ChannelRow*>(l->data);
    if (r->channel) KESP_DRAWABLE(r->channel)->visible = r == row ? TRUE : !others;
    channel_widget_eye_redraw(r);
  }
}

void toggle_step(ChannelRow* row) {
  if (drag.exclusive) {
    channel_widget_exclusive_visible(row);
    return;
  }
  if (row->channel)
    KESP_DRAWABLE(row->channel)->visible = !KESP_DRAWABLE(row->channel)->visible;
  else
    kesp_image_set_component_visible(row->qimage, row->type, !row_visible(row));
  channel_widget_eye_redraw(row);
}

gboolean channel_widget_button_events(GtkWidget* w, GdkEvent* event, gpointer) {
  auto* row = static_cast<ChannelRow*>(gtk_object_get_user_data(GTK_OBJECT(w)));
  if (!row || !channelsD) return FALSE;
  switch (event->type) {
    case GDK_EXPOSE:
      channel_widget_eye_redraw(row);
      return FALSE;
    case GDK_BUTTON_PRESS: {
      GdkEventButton* b = &event->button;
      if (b->button == 3) {
        popup_menu(b);
        return TRUE;
      }
      drag.button_down = TRUE;
      drag.click_widget = w;
      gdk_pointer_grab(w->window, FALSE,
                       GdkEventMask(GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                    GDK_LEAVE_NOTIFY_MASK),
                       nullptr, nullptr, b->time);
      drag.old_state = row_visible(row);
      drag.exclusive = (b->state & GDK_SHIFT_MASK) != 0;
      toggle_step(row);
      return TRUE;
    }
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
      if (drag.button_down && drag.click_widget == w) toggle_step(row);
      return FALSE;
    case GDK_BUTTON_RELEASE: {
      if (!drag.button_down) return FALSE;
      drag.button_down = FALSE;
      drag.click_widget = nullptr;
      gdk_pointer_ungrab(event->button.time);
      if (drag.exclusive || row_visible(row) != drag.old_state) {
        KespImage* image = row->qimage;
        if (row->channel) {
          KespDrawable* d = KESP_DRAWABLE(row->channel);
          qdisplays_update_area(image, 0, 0, d->width, d->height);
        } else {
          qdisplays_update_area(image, 0, 0, image->width, image->height);
        }
        flush_displays();
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void channel_widget_select_update(GtkWidget* item, gpointer) {
  if (suspend_notify > 0 || !channelsD || !channelsD->qimage) return;
  auto* row = static_cast<ChannelRow*>(gtk_object_get_user_data(GTK_OBJECT(item)));
  if (!row) return;
  const gboolean selected = GTK_WIDGET_STATE(item) == GTK_STATE_SELECTED;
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

void row_state_changed(GtkWidget*, GtkStateType, gpointer data) {
  auto* row = static_cast<ChannelRow*>(data);
  gtk_widget_queue_draw(row->eye_area);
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

ChannelRow* create_channel_widget(KespImage* image, KespChannel* channel, int type) {
  auto* row = g_new0(ChannelRow, 1);
  row->qimage = image;
  row->channel = channel ? channel_ref(channel) : nullptr;
  row->type = type;
  row->ID = channel ? drawable_ID(KESP_DRAWABLE(channel)) : kComponentID + type;
  row->width = row->height = -1;
  row->seen_in_flush = TRUE;

  row->list_item = gtk_list_item_new();
  g_object_ref_sink(row->list_item);
  gtk_object_set_user_data(GTK_OBJECT(row->list_item), row);
  g_signal_connect(row->list_item, "select", G_CALLBACK(channel_widget_select_update), nullptr);
  g_signal_connect(row->list_item, "deselect", G_CALLBACK(channel_widget_select_update), nullptr);
  g_signal_connect(row->list_item, "state_changed", G_CALLBACK(row_state_changed), row);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_add(GTK_CONTAINER(row->list_item), vbox);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 1);
  row->eye_area = lc_row_area(row, kNoPreviewBox, kNoPreviewBox,
                               G_CALLBACK(channel_widget_button_events),
                               GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  lc_pack_centred(hbox, row->eye_area);
  row->channel_preview = lc_row_area(row, channelsD->image_width, channelsD->image_height,
                                      G_CALLBACK(channel_widget_preview_events),
                                      GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK |
                                          GDK_ENTER_NOTIFY_MASK);
  lc_pack_centred(hbox, row->channel_preview);
  row->label = gtk_label_new(channel ? channel_get_name(channel) : component_name(type));
  gtk_box_pack_start(GTK_BOX(hbox), row->label, FALSE, FALSE, 2);
  gtk_widget_show(row->label);
  gtk_widget_show(hbox);
  gtk_widget_show(vbox);
  gtk_widget_show(row->list_item);
  if (channel) g_hash_table_insert(channelsD->rows_by_channel, channel, row);
  return row;
}

void channel_widget_delete(ChannelRow* row) {
  if (row->channel_pixmap) g_object_unref(row->channel_pixmap);
  if (row->channel) g_hash_table_remove(channelsD->rows_by_channel, row->channel);
  for (GtkWidget* w : {row->eye_area, row->channel_preview, row->list_item})
    gtk_object_set_user_data(GTK_OBJECT(w), nullptr);
  if (drag.click_widget == row->eye_area) {
    drag.button_down = FALSE;
    drag.click_widget = nullptr;
    gdk_pointer_ungrab(GDK_CURRENT_TIME);
  }
  g_signal_handlers_disconnect_by_func(row->list_item, (gpointer)row_state_changed, row);
  gtk_widget_destroy(row->list_item);
  g_object_unref(row->list_item);
  if (row->channel) channel_unref(row->channel);
  g_free(row);
}

void delete_all_rows() {
  {
    Suspend s;
    gtk_list_clear_items(GTK_LIST(channelsD->channel_list), 0, -1);
  }
  for (GSList* l = channelsD->channel_rows; l; l = l->next)
    channel_widget_delete(static_cast<ChannelRow*>(l->data));
  g_slist_free(channelsD->channel_rows);
  channelsD->channel_rows = nullptr;
}

void channels_dialog_add_channel(KespChannel* channel, int position) {
  ChannelRow* row = create_channel_widget(channelsD->qimage, channel, AUXILLARY_CHANNEL);
  channelsD->channel_rows = g_slist_insert(channelsD->channel_rows, row, position);
  Suspend s;
  gtk_list_insert_items(GTK_LIST(channelsD->channel_list), g_list_append(nullptr, row->list_item),
                        position);
}

void channels_dialog_remove_channel(ChannelRow* row) {
  {
    Suspend s;
    GList* items = g_list_append(nullptr, row->list_item);
    gtk_list_remove_items(GTK_LIST(channelsD->channel_list), items);
    g_list_free(items);
  }
  channelsD->channel_rows = g_slist_remove(channelsD->channel_rows, row);
  channel_widget_delete(row);
}

// Every auxiliary row to its channel's place after the components. Moving
// each row once does not sort after several reorders, so the rows are put
// in the image's order as a whole; the list items keep their windows.
void channels_dialog_position_channels() {
  KespImage* image = channelsD->qimage;
  GSList* r = g_slist_nth(channelsD->channel_rows, channelsD->component_count);
  bool in_order = true;
  for (GSList* l = image->channels; l && r && in_order; l = l->next, r = r->next)
    in_order = static_cast<ChannelRow*>(r->data)->channel == l->data;
  if (in_order) return;
  GSList* rows = nullptr;
  GList* items = nullptr;
  GSList* c = channelsD->channel_rows;
  for (int i = 0; i < channelsD->component_count && c; i++, c = c->next) {
    rows = g_slist_prepend(rows, c->data);
    items = g_list_prepend(items, static_cast<ChannelRow*>(c->data)->list_item);
  }
  for (GSList* l = image->channels; l; l = l->next) {
    ChannelRow* row = channel_widget_get_ID(static_cast<KespChannel*>(l->data));
    rows = g_slist_prepend(rows, row);
    items = g_list_prepend(items, row->list_item);
  }
  g_slist_free(channelsD->channel_rows);
  channelsD->channel_rows = g_slist_reverse(rows);
  lc_list_set_children(channelsD->channel_list, g_list_reverse(items));
}

void set_row_selected(ChannelRow* row, gboolean selected) {
  if (row_selected(row) == selected) return;
  Suspend s;
  if (selected)
    gtk_list_select_child(GTK_LIST(channelsD->channel_list), row->list_item);
  else
    gtk_list_unselect_child(GTK_LIST(channelsD->channel_list), row->list_item);
}

void channel_widget_channel_flush(ChannelRow* row) {
  const bool floating = channelsD->floating_sel != nullptr;
  const bool aux_active = channelsD->active_channel != nullptr;
  gboolean sensitive;
  if (floating)
    sensitive = row->channel == nullptr;
  else
    sensitive = row->channel != nullptr || !aux_active;
  if (GTK_WIDGET_IS_SENSITIVE(row->list_item) != sensitive) {
    gtk_widget_set_sensitive(row->list_item, sensitive);
    gtk_widget_queue_draw(row->list_item);
  }
  if (row->channel)
    set_row_selected(row, row->channel == channelsD->active_channel);
  else
    set_row_selected(row, kesp_image_get_component_active(row->qimage, row->type));
  if (row->channel &&
      g_strcmp0(gtk_label_get_text(GTK_LABEL(row->label)), channel_get_name(row->channel)) != 0)
    gtk_label_set_text(GTK_LABEL(row->label), channel_get_name(row->channel));
  if (!row_preview_valid(row)) gtk_widget_queue_draw(row->channel_preview);
}

gboolean channel_list_events(GtkWidget*, GdkEvent* event, gpointer) {
  if (!channelsD) return FALSE;
  if (event->type == GDK_KEY_PRESS)
    return event->key.keyval == GDK_Up || event->key.keyval == GDK_Down;
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_2BUTTON_PRESS) return FALSE;
  if (event->type == GDK_2BUTTON_PRESS) {
    for (GtkWidget* w = gtk_get_event_widget(event); w; w = gtk_widget_get_parent(w))
      if (GTK_IS_LIST_ITEM(w)) {
        auto* row = static_cast<ChannelRow*>(gtk_object_get_user_data(GTK_OBJECT(w)));
        if (row && row->channel) channels_dialog_edit_channel_query(row);
        break;
      }
    return TRUE;
  }
  if (event->button.button == 2 || event->button.button == 3) {
    popup_menu(&event->button);
    return TRUE;
  }
  return FALSE;
}

void page_map(GtkWidget* w, gpointer) {
  lc_page_attach_accels(w, channelsD->accel_group, &channelsD->accel_window);
}

void page_unmap(GtkWidget*, gpointer) {
  lc_page_detach_accels(channelsD->accel_group, &channelsD->accel_window);
}

void forget_image() {
  if (channelsD->qimage && channelsD->image_destroy_handler)
    g_signal_handler_disconnect(channelsD->qimage, channelsD->image_destroy_handler);
  channelsD->image_destroy_handler = 0;
  channelsD->qimage = nullptr;
}

void image_gone(GtkObject*, gpointer) {
  if (!channelsD) return;
  channelsD->image_destroy_handler = 0;
  channels_dialog_clear();
}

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

}  // namespace

// ---- The page ----

GtkWidget* channels_dialog_create() {
  if (channelsD) return channelsD->vbox;
  channelsD = g_new0(ChannelsDialog, 1);
  channelsD->rows_by_channel = g_hash_table_new(g_direct_hash, g_direct_equal);
  channelsD->base_type = -1;
  if (preview_size > 0) {
    channelsD->preview = gtk_preview_new(GTK_PREVIEW_GRAYSCALE);
    g_object_ref_sink(channelsD->preview);
    gtk_preview_size(GTK_PREVIEW(channelsD->preview), preview_size, preview_size);
  }
  if (dialogs_ports().channels_menu)
    dialogs_ports().channels_menu(&channelsD->ops_menu, &channelsD->accel_group);
  channelsD->vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(channelsD->vbox), 2);

  channelsD->channel_list =
      lc_page_list_new(channelsD->vbox, GTK_SELECTION_MULTIPLE, G_CALLBACK(channel_list_events));

  GtkWidget* buttons = ops_buttons_new(channelsD->vbox);
  gtk_box_pack_start(GTK_BOX(channelsD->vbox), buttons, FALSE, FALSE, 2);
  gtk_widget_show(buttons);

  g_signal_connect(channelsD->vbox, "map", G_CALLBACK(page_map), nullptr);
  g_signal_connect(channelsD->vbox, "unmap", G_CALLBACK(page_unmap), nullptr);
  gtk_widget_show(channelsD->vbox);
  return channelsD->vbox;
}

void channels_dialog_free() {
  if (!channelsD) return;
  page_unmap(nullptr, nullptr);
  forget_image();
  delete_all_rows();
  g_hash_table_destroy(channelsD->rows_by_channel);
  if (channelsD->preview) g_object_unref(channelsD->preview);
  g_free(channelsD);
  channelsD = nullptr;
}

void channels_dialog_preview_extents() {
  kesp_return_if_fail(channelsD != NULL);
  KespImage* image = channelsD->qimage;
  if (!image) return;
  PreviewExtents e = layers_dialog_preview_extents(image->width, image->height, preview_size);
  channelsD->ratio = e.ratio;
  channelsD->image_width = e.width;
  channelsD->image_height = e.height;
}

void channels_dialog_update(KespImage* image) {
  if (!channelsD || channelsD->qimage == image) return;
  forget_image();
  channelsD->qimage = image;
  if (image)
    channelsD->image_destroy_handler =
        g_signal_connect(image, "destroy", G_CALLBACK(image_gone), nullptr);
  Suspend s;
  delete_all_rows();
  channelsD->active_channel = nullptr;
  channelsD->floating_sel = nullptr;
  if (!image) return;
  channels_dialog_preview_extents();
  channelsD->shown_image_width = image->width;
  channelsD->shown_image_height = image->height;
  channelsD->base_type = kesp_image_base_type(image);
  switch (channelsD->base_type) {
    case RGB:
      channelsD->component_count = 3;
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
  GList* items = nullptr;
  for (int i = 0; i < channelsD->component_count; i++) {
    ChannelRow* row = create_channel_widget(image, nullptr, channelsD->components[i]);
    channelsD->channel_rows = g_slist_append(channelsD->channel_rows, row);
    items = g_list_append(items, row->list_item);
  }
  for (GSList* l = image->channels; l; l = l->next) {
    ChannelRow* row =
        create_channel_widget(image, static_cast<KespChannel*>(l->data), AUXILLARY_CHANNEL);
    channelsD->channel_rows = g_slist_append(channelsD->channel_rows, row);
    items = g_list_append(items, row->list_item);
  }
  gtk_list_insert_items(GTK_LIST(channelsD->channel_list), items, 0);
}

void channels_dialog_flush() {
  if (!channelsD || !channelsD->qimage) return;
  KespImage* image = channelsD->qimage;
  if (image->width != channelsD->shown_image_width ||
      image->height != channelsD->shown_image_height ||
      kesp_image_base_type(image) != channelsD->base_type) {
    forget_image();
    channels_dialog_update(image);
  }
  for (GSList* l = channelsD->channel_rows; l; l = l->next)
    static_cast<ChannelRow*>(l->data)->seen_in_flush = FALSE;
  int position = channelsD->component_count;
  for (GSList* l = image->channels; l; l = l->next, position++) {
    auto* channel = static_cast<KespChannel*>(l->data);
    if (ChannelRow* row = channel_widget_get_ID(channel))
      row->seen_in_flush = TRUE;
    else
      channels_dialog_add_channel(channel, position);
  }
  for (GSList* l = channelsD->channel_rows; l;) {
    auto* row = static_cast<ChannelRow*>(l->data);
    l = l->next;
    if (row->channel && !row->seen_in_flush) channels_dialog_remove_channel(row);
  }
  channels_dialog_position_channels();

  KespChannel* active = kesp_image_get_active_channel(image);
  channelsD->active_channel = channel_widget_get_ID(active) ? active : nullptr;
  channelsD->floating_sel = kesp_image_floating_sel(image);
  channels_dialog_set_menu_sensitivity();
  for (GSList* l = channelsD->channel_rows; l; l = l->next)
    channel_widget_channel_flush(static_cast<ChannelRow*>(l->data));
}

void channels_dialog_clear() {
  if (!channelsD) return;
  forget_image();
  delete_all_rows();
  channelsD->active_channel = nullptr;
  channelsD->floating_sel = nullptr;
  ops_button_box_set_insensitive(channels_ops_buttons);
}

ChannelRow* channel_widget_get_ID(KespChannel* channel) {
  if (!channelsD || !channel) return nullptr;
  return static_cast<ChannelRow*>(g_hash_table_lookup(channelsD->rows_by_channel, channel));
}

// ---- Sensitivity ----

const char* channels_command_path(int command) {
  return command >= 0 && command < CHANNELS_N_COMMANDS ? command_paths[command] : nullptr;
}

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
  auto set_menu = dialogs_ports().channels_menu_set_sensitive;
  for (int c = 0; c < CHANNELS_N_COMMANDS; c++) {
    const gboolean on = channelsD->qimage && channels_command_sensitive(c, F, X);
    if (set_menu) set_menu(command_paths[c], on);
    if (button_of_command[c] >= 0 && channels_ops_buttons[button_of_command[c]].widget)
      gtk_widget_set_sensitive(channels_ops_buttons[button_of_command[c]].widget, on);
  }
}

// ---- Commands ----

void channels_dialog_new_channel_callback(GtkWidget*, gpointer) {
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
  return last_channel_name ? last_channel_name : _("New Channel");
}
const guchar* channels_dialog_last_channel_color() { return last_channel_color; }

int channels_dialog_opacity_from_scale(double value) { return int(255 * value) / 100; }

namespace {

struct NewChannelQuery {
  GtkWidget* dialog_window;
  GtkWidget* name_entry;
  ColorPanel* color_panel;
  KespImage* qimage;
  double opacity;
};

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
  drawable_fill(KESP_DRAWABLE(channel), TRANSPARENT_FILL);
  memcpy(last_channel_color, q->color_panel->color, 3);
  kesp_image_add_channel(image, channel, -1);
  flush_displays();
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
  q->opacity = row->channel->opacity / 2.55;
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
