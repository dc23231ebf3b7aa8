#include "dialogs/layers_dialog.h"

#include <algorithm>
#include <vector>

#include "base/intl.h"
#include "base/settings.h"
#include "dialogs/dialogs_ports.h"
#include "dialogs/lc_dialog.h"
#include "display/image_render.h"
#include "display/qdisplay_update.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "pixel/temp_buf.h"
#include "widgets/kesp_ui.h"

LayersDialog* layersD = nullptr;

// Defined with the commands.
GtkWidget* layers_dialog_ops_buttons_new(GtkWidget* parent);

namespace {

constexpr int kNoPreviewBox = 21;
constexpr const char* kFloatingSelection = N_("Floating Selection");

// While above 0, selections made by the page itself change no active layer.
int suspend_notify = 0;

// Press-drag state of the eye and link toggles.
struct ToggleDrag {
  gboolean button_down;
  GtkWidget* click_widget;
  int old_state;
  gboolean exclusive;
} drag{};

struct ModeEntry {
  const char* label;
  int mode;
};
const ModeEntry mode_table[] = {
    {N_("Normal"), 0},        {N_("Dissolve"), 1},     {N_("Multiply (Burn)"), 3},
    {N_("Divide (Dodge)"), 15}, {N_("Screen"), 4},     {N_("Overlay"), 5},
    {N_("Difference"), 6},    {N_("Addition"), 7},     {N_("Subtract"), 8},
    {N_("Darken Only"), 9},   {N_("Lighten Only"), 10}, {N_("Hue"), 11},
    {N_("Saturation"), 12},   {N_("Color"), 13},       {N_("Value"), 14},
};

void flush_displays() { qdisplays_flush(); }

struct Suspend {
  Suspend() { suspend_notify++; }
  ~Suspend() { suspend_notify--; }
};

KespLayer* active_layer() {
  if (!layersD || !layersD->qimage) return nullptr;
  return kesp_image_get_active_layer(layersD->qimage);
}

gboolean item_selected(GtkWidget* list_item) {
  return GTK_WIDGET_STATE(list_item) == GTK_STATE_SELECTED;
}
gboolean row_selected(LayerRow* row) { return item_selected(row->list_item); }

// ---- Drawing the toggles and pictures ----

void row_colours(GtkWidget* list_item, GtkWidget* w, GdkColor* bg, GdkColor* fg) {
  GtkStyle* style = w->style;
  if (!GTK_WIDGET_IS_SENSITIVE(list_item)) {
    *bg = style->bg[GTK_STATE_INSENSITIVE];
    *fg = style->fg[GTK_STATE_INSENSITIVE];
  } else if (item_selected(list_item)) {
    *bg = style->bg[GTK_STATE_SELECTED];
    *fg = style->fg[GTK_STATE_SELECTED];
  } else {
    *bg = style->white;
    *fg = style->fg[GTK_STATE_NORMAL];
  }
}

GdkGC* gc_of(GtkWidget* w, const GdkColor& c) { return lc_gc_of(w, c); }

void clear_area(GtkWidget* w, const GdkColor& bg) {
  GdkColor c = bg;
  GdkGC* gc = gc_of(w, c);
  gdk_draw_rectangle(w->window, gc, TRUE, 0, 0, w->allocation.width, w->allocation.height);
  g_object_unref(gc);
}

void draw_eye(GtkWidget* w, GdkGC* gc) {
  const int cx = w->allocation.width / 2, cy = w->allocation.height / 2;
  gdk_draw_arc(w->window, gc, FALSE, cx - 8, cy - 5, 16, 10, 0, 360 * 64);
  gdk_draw_arc(w->window, gc, TRUE, cx - 3, cy - 3, 7, 7, 0, 360 * 64);
}

void draw_link(GtkWidget* w, GdkGC* gc) {
  const int cx = w->allocation.width / 2, cy = w->allocation.height / 2;
  gdk_draw_line(w->window, gc, cx - 8, cy, cx + 8, cy);
  gdk_draw_line(w->window, gc, cx, cy - 8, cx, cy + 8);
  for (int s : {-1, 1}) {
    gdk_draw_line(w->window, gc, cx + s * 8, cy, cx + s * 5, cy - 3);
    gdk_draw_line(w->window, gc, cx + s * 8, cy, cx + s * 5, cy + 3);
    gdk_draw_line(w->window, gc, cx, cy + s * 8, cx - 3, cy + s * 5);
    gdk_draw_line(w->window, gc, cx, cy + s * 8, cx + 3, cy + s * 5);
  }
}

}  // namespace

void lc_row_eye_redraw(GtkWidget* w, GtkWidget* list_item, gboolean visible) {
  if (!GTK_WIDGET_DRAWABLE(w)) return;
  GdkColor bg, fg;
  row_colours(list_item, w, &bg, &fg);
  clear_area(w, bg);
  if (visible) {
    GdkGC* gc = gc_of(w, fg);
    draw_eye(w, gc);
    g_object_unref(gc);
  }
}

namespace {

void layer_widget_eye_redraw(LayerRow* row) {
  lc_row_eye_redraw(row->eye_area, row->list_item, KESP_DRAWABLE(row->layer)->visible);
}

void layer_widget_linked_redraw(LayerRow* row) {
  GtkWidget* w = row->link_area;
  if (!GTK_WIDGET_DRAWABLE(w)) return;
  GdkColor bg, fg;
  row_colours(row->list_item, w, &bg, &fg);
  clear_area(w, bg);
  if (row->layer->linked) {
    GdkGC* gc = gc_of(w, fg);
    draw_link(w, gc);
    g_object_unref(gc);
  }
}

void layer_widget_clip_redraw(LayerRow* row) {
  GtkWidget* w = row->clip_strip;
  if (!GTK_WIDGET_DRAWABLE(w)) return;
  GtkStateType state = !GTK_WIDGET_IS_SENSITIVE(row->list_item) ? GTK_STATE_INSENSITIVE
                       : row_selected(row)                       ? GTK_STATE_SELECTED
                                                                 : GTK_STATE_NORMAL;
  clear_area(w, w->style->fg[state]);
}

// The L or M picture with previews off: the colours the other way round.
void layer_widget_no_preview_redraw(LayerRow* row, int kind) {
  GtkWidget* w = kind == 0 ? row->layer_preview : row->mask_preview;
  if (!GTK_WIDGET_DRAWABLE(w)) return;
  GdkColor bg, fg;
  lc_no_preview_colours(row->list_item, w, &bg, &fg);
  GdkGC* b = gc_of(w, bg);
  GdkGC* f = gc_of(w, fg);
  gdk_draw_rectangle(w->window, b, TRUE, 2, 2, kNoPreviewBox, kNoPreviewBox);
  const int x0 = 2 + 6, y0 = 2 + 4, x1 = 2 + 15, y1 = 2 + 16;
  if (kind == 0) {
    gdk_draw_line(w->window, f, x0, y0, x0, y1);
    gdk_draw_line(w->window, f, x0, y1, x1, y1);
  } else {
    gdk_draw_line(w->window, f, x0, y1, x0, y0);
    gdk_draw_line(w->window, f, x0, y0, (x0 + x1) / 2, y1 - 4);
    gdk_draw_line(w->window, f, (x0 + x1) / 2, y1 - 4, x1, y0);
    gdk_draw_line(w->window, f, x1, y0, x1, y1);
  }
  g_object_unref(b);
  g_object_unref(f);
}

void layer_widget_boundary_redraw(LayerRow* row, int kind) {
  GtkWidget* w = kind == 0 ? row->layer_preview : row->mask_preview;
  if (!GTK_WIDGET_DRAWABLE(w)) return;
  GtkStyle* style = w->style;
  const bool target = row->edit_target == kind;
  GdkGC* outer;
  if (row_selected(row))
    outer = target ? style->white_gc : style->bg_gc[GTK_STATE_SELECTED];
  else
    outer = target ? style->black_gc : style->white_gc;
  GdkGC* inner = outer;
  if (kind == 1 && row->layer->mask) {
    if (!layersD->red_pen) {
      GdkColor red = {0, 0xffff, 0, 0}, green = {0, 0, 0xffff, 0};
      layersD->red_pen = gc_of(w, red);
      layersD->green_pen = gc_of(w, green);
    }
    if (row->layer->show_mask)
      inner = layersD->green_pen;
    else if (!row->layer->apply_mask)
      inner = layersD->red_pen;
  }
  gdk_draw_rectangle(w->window, outer, FALSE, 0, 0, layersD->image_width + 3,
                     layersD->image_height + 3);
  gdk_draw_rectangle(w->window, inner, FALSE, 1, 1, layersD->image_width + 1,
                     layersD->image_height + 1);
}

void layer_widget_preview_redraw(LayerRow* row, int kind) {
  GtkWidget* w = kind == 1 ? row->mask_preview : row->layer_preview;
  GdkPixmap** pixmap = kind == 1 ? &row->mask_pixmap : &row->layer_pixmap;
  if (!*pixmap)
    *pixmap = gdk_pixmap_new(w->window, layersD->image_width, layersD->image_height, -1);
  if (kind == 2) {
    render_fs_preview(w, *pixmap);
    return;
  }
  KespDrawable* d = KESP_DRAWABLE(row->layer);
  PreviewPlacement p =
      layers_dialog_preview_place(layersD->ratio, d->width, d->height, d->offset_x, d->offset_y);
  row->width = p.width;
  row->height = p.height;
  TempBuf* src = kind == 0 ? layer_preview(row->layer, p.width, p.height)
                           : layer_mask_preview(row->layer, p.width, p.height);
  std::vector<guchar> rgb(size_t(layersD->image_width) * layersD->image_height * 3);
  if (src) {
    temp_buf_data(src);
    TempBuf placed = *src;  // the cache's buffer, placed in the box
    placed.x = p.x;
    placed.y = p.y;
    render_preview_rows(&placed, rgb.data(), 3, layersD->image_width, layersD->image_height, -1);
  }
  gdk_draw_rgb_image(*pixmap, w->style->black_gc, 0, 0, layersD->image_width,
                     layersD->image_height, GDK_RGB_DITHER_NORMAL, rgb.data(),
                     layersD->image_width * 3);
  lc_dialog_menu_preview_dirty(row->qimage);
}

int preview_kind(LayerRow* row, GtkWidget* w) {
  if (layer_is_floating_sel(row->layer)) return 2;
  return w == row->mask_preview ? 1 : 0;
}

void popup_menu(GdkEventButton* b) {
  if (layersD->ops_menu)
    gtk_menu_popup(GTK_MENU(layersD->ops_menu), nullptr, nullptr, nullptr, nullptr, b->button,
                   b->time);
}

gboolean layer_widget_preview_events(GtkWidget* w, GdkEvent* event, gpointer) {
  auto* row = static_cast<LayerRow*>(gtk_object_get_user_data(GTK_OBJECT(w)));
  if (!row || !layersD) return FALSE;
  const int kind = preview_kind(row, w);
  if (kind == 1 && !row->layer->mask) return FALSE;
  switch (event->type) {
    case GDK_EXPOSE: {
      if (preview_size <= 0 && kind != 2) {
        layer_widget_no_preview_redraw(row, kind);
      } else {
        KespDrawable* d =
            kind == 1 ? KESP_DRAWABLE(row->layer->mask) : KESP_DRAWABLE(row->layer);
        GdkPixmap* pm = kind == 1 ? row->mask_pixmap : row->layer_pixmap;
        if (!d->preview_valid || !pm) {
          layer_widget_preview_redraw(row, kind);
          pm = kind == 1 ? row->mask_pixmap : row->layer_pixmap;
          gdk_draw_drawable(w->window, w->style->black_gc, pm, 0, 0, 2, 2, layersD->image_width,
                            layersD->image_height);
        } else {
          // Only the part of the pixmap under the exposed rectangle.
          GdkRectangle e = event->expose.area;
          const int x0 = std::max(e.x, 2), y0 = std::max(e.y, 2);
          const int x1 = std::min(e.x + e.width, 2 + layersD->image_width);
          const int y1 = std::min(e.y + e.height, 2 + layersD->image_height);
          if (x1 > x0 && y1 > y0)
            gdk_draw_drawable(w->window, w->style->black_gc, pm, x0 - 2, y0 - 2, x0, y0, x1 - x0,
                              y1 - y0);
        }
      }
      if (kind != 2) layer_widget_boundary_redraw(row, kind);
      break;
    }
    case GDK_BUTTON_PRESS: {
      GdkEventButton* b = &event->button;
      if (b->button == 3) {
        popup_menu(b);
        return TRUE;
      }
      if (kind == 2) break;
      if (kind == 1 && (b->state & GDK_CONTROL_MASK)) {
        qimage_set_layer_mask_apply(row->qimage, row->layer);
        flush_displays();
      } else if (kind == 1 && (b->state & GDK_MOD1_MASK)) {
        qimage_set_layer_mask_show(row->qimage, row->layer);
        flush_displays();
      } else if (row->edit_target != kind) {
        qimage_set_layer_mask_edit(row->qimage, row->layer, kind == 1);
        flush_displays();
      }
      break;
    }
    default:
      break;
  }
  return FALSE;
}

void layer_widget_exclusive_visible(LayerRow* row) {
  gboolean others = FALSE;
  for (GSList* l = layersD->layer_widgets; l; l = l->next) {
    auto* r = static_cast<LayerRow*>(l->data);
    if (r != row && KESP_DRAWABLE(r->layer)->visible) others = TRUE;
  }
  for (GSList* l = layersD->layer_widgets; l; l = l->next) {
    auto* r = static_cast<LayerRow*>(l->data);
    KESP_DRAWABLE(r->layer)->visible = (r == row) ? TRUE : !others;
    layer_widget_eye_redraw(r);
  }
}

void toggle_step(LayerRow* row, GtkWidget* w) {
  if (w == row->eye_area) {
    if (drag.exclusive) {
      layer_widget_exclusive_visible(row);
    } else {
      KESP_DRAWABLE(row->layer)->visible = !KESP_DRAWABLE(row->layer)->visible;
      layer_widget_eye_redraw(row);
    }
  } else if (w == row->link_area) {
    layer_set_linked(row->layer, !row->layer->linked);
    layer_widget_linked_redraw(row);
  }
}

gboolean layer_widget_button_events(GtkWidget* w, GdkEvent* event, gpointer) {
  auto* row = static_cast<LayerRow*>(gtk_object_get_user_data(GTK_OBJECT(w)));
  if (!row || !layersD) return FALSE;
  switch (event->type) {
    case GDK_EXPOSE:
      if (w == row->eye_area)
        layer_widget_eye_redraw(row);
      else if (w == row->link_area)
        layer_widget_linked_redraw(row);
      else
        layer_widget_clip_redraw(row);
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
      if (w == row->eye_area) {
        drag.old_state = KESP_DRAWABLE(row->layer)->visible;
        drag.exclusive = (b->state & GDK_SHIFT_MASK) != 0;
        toggle_step(row, w);
      } else if (w == row->link_area) {
        drag.old_state = row->layer->linked;
        drag.exclusive = FALSE;
        toggle_step(row, w);
      }
      return TRUE;
    }
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
      if (drag.button_down && drag.click_widget == w) toggle_step(row, w);
      return FALSE;
    case GDK_BUTTON_RELEASE: {
      if (!drag.button_down) return FALSE;
      drag.button_down = FALSE;
      gdk_pointer_ungrab(event->button.time);
      GtkWidget* clicked = drag.click_widget;
      drag.click_widget = nullptr;
      if (clicked != row->eye_area) return TRUE;
      KespDrawable* d = KESP_DRAWABLE(row->layer);
      if (drag.exclusive) {
        kesp_image_invalidate_preview(row->qimage);
        qdisplays_update_area(row->qimage, 0, 0, row->qimage->width, row->qimage->height);
        flush_displays();
      } else if (d->visible != drag.old_state) {
        kesp_image_invalidate_preview(row->qimage);
        drawable_update(d, 0, 0, d->width, d->height);
        flush_displays();
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void layer_widget_select_update(GtkWidget* item, gpointer) {
  if (suspend_notify > 0 || !layersD || !layersD->qimage) return;
  auto* row = static_cast<LayerRow*>(gtk_object_get_user_data(GTK_OBJECT(item)));
  if (!row || GTK_WIDGET_STATE(item) != GTK_STATE_SELECTED) return;
  kesp_image_set_active_layer(row->qimage, row->layer);
  flush_displays();
}


void row_state_changed(GtkWidget*, GtkStateType, gpointer data);

LayerRow* layer_widget_create(KespImage* image, KespLayer* layer) {
  auto* row = g_new0(LayerRow, 1);
  row->qimage = image;
  // The row holds its layer until the flush that removes it: a layer taken
  // out of the image without undo would otherwise die under rows that are
  // still drawn.
  row->layer = layer_ref(layer);
  row->width = row->height = -1;
  row->layer_mask = layer->mask;
  row->apply_mask = layer->apply_mask;
  row->edit_mask = layer->edit_mask;
  row->show_mask = layer->show_mask;
  row->seen_in_flush = TRUE;
  row->edit_target = layer->mask ? layer->edit_mask : 0;

  row->list_item = gtk_list_item_new();
  g_object_ref_sink(row->list_item);
  gtk_object_set_user_data(GTK_OBJECT(row->list_item), row);
  g_signal_connect(row->list_item, "select", G_CALLBACK(layer_widget_select_update), nullptr);
  g_signal_connect(row->list_item, "deselect", G_CALLBACK(layer_widget_select_update), nullptr);
  g_signal_connect(row->list_item, "state_changed", G_CALLBACK(row_state_changed), row);

  GtkWidget* vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_add(GTK_CONTAINER(row->list_item), vbox);
  GtkWidget* hbox = gtk_hbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 1);

  const int toggle_events = GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                            GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK;
  row->eye_area = lc_row_area(row, kNoPreviewBox, kNoPreviewBox,
                               G_CALLBACK(layer_widget_button_events), toggle_events);
  lc_pack_centred(hbox, row->eye_area);
  row->link_area = lc_row_area(row, kNoPreviewBox, kNoPreviewBox,
                                G_CALLBACK(layer_widget_button_events), toggle_events);
  lc_pack_centred(hbox, row->link_area);

  const int preview_events = GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK;
  const int pw = layersD->image_width + 4, ph = layersD->image_height + 4;
  row->layer_preview =
      lc_row_area(row, pw, ph, G_CALLBACK(layer_widget_preview_events), preview_events);
  lc_pack_centred(hbox, row->layer_preview);
  row->mask_preview =
      lc_row_area(row, pw, ph, G_CALLBACK(layer_widget_preview_events), preview_events);
  lc_pack_centred(hbox, row->mask_preview);
  if (!layer->mask) gtk_widget_hide(gtk_widget_get_parent(row->mask_preview));

  row->label = gtk_label_new(layer_is_floating_sel(layer) ? _(kFloatingSelection)
                                                           : layer_get_name(layer));
  gtk_box_pack_start(GTK_BOX(hbox), row->label, FALSE, FALSE, 2);
  gtk_widget_show(row->label);
  gtk_widget_show(hbox);

  row->clip_strip = lc_row_area(row, 1, 2, G_CALLBACK(layer_widget_button_events), toggle_events);
  gtk_box_pack_start(GTK_BOX(vbox), row->clip_strip, FALSE, FALSE, 0);
  gtk_widget_show(row->clip_strip);
  gtk_widget_show(vbox);
  gtk_widget_show(row->list_item);
  g_hash_table_insert(layersD->rows_by_layer, layer, row);
  return row;
}

void layer_widget_delete(LayerRow* row) {
  if (row->layer_pixmap) g_object_unref(row->layer_pixmap);
  if (row->mask_pixmap) g_object_unref(row->mask_pixmap);
  g_hash_table_remove(layersD->rows_by_layer, row->layer);
  // Any event still queued for the row's widgets finds no record.
  for (GtkWidget* w : {row->eye_area, row->link_area, row->clip_strip, row->layer_preview,
                       row->mask_preview, row->list_item})
    gtk_object_set_user_data(GTK_OBJECT(w), nullptr);
  if (drag.click_widget == row->eye_area || drag.click_widget == row->link_area) {
    drag.button_down = FALSE;
    drag.click_widget = nullptr;
    gdk_pointer_ungrab(GDK_CURRENT_TIME);
  }
  g_signal_handlers_disconnect_by_func(row->list_item, (gpointer)row_state_changed, row);
  gtk_widget_destroy(row->list_item);
  g_object_unref(row->list_item);
  layer_unref(row->layer);
  g_free(row);
}

void list_remove_item(LayerRow* row) {
  Suspend s;
  GList* items = g_list_append(nullptr, row->list_item);
  gtk_list_remove_items(GTK_LIST(layersD->layer_list), items);
  g_list_free(items);
}

void list_insert_item(LayerRow* row, int position) {
  Suspend s;
  GList* items = g_list_append(nullptr, row->list_item);
  gtk_list_insert_items(GTK_LIST(layersD->layer_list), items, position);
}

void delete_all_rows() {
  {
    Suspend s;
    gtk_list_clear_items(GTK_LIST(layersD->layer_list), 0, -1);
  }
  for (GSList* l = layersD->layer_widgets; l; l = l->next)
    layer_widget_delete(static_cast<LayerRow*>(l->data));
  g_slist_free(layersD->layer_widgets);
  layersD->layer_widgets = nullptr;
}

void layers_dialog_add_layer(KespImage* image, KespLayer* layer, int position) {
  LayerRow* row = layer_widget_create(image, layer);
  layersD->layer_widgets = g_slist_insert(layersD->layer_widgets, row, position);
  list_insert_item(row, position);
}

void layers_dialog_remove_layer(LayerRow* row) {
  list_remove_item(row);
  layersD->layer_widgets = g_slist_remove(layersD->layer_widgets, row);
  layer_widget_delete(row);
}

void layers_dialog_set_active_layer(LayerRow* row) {
  if (row_selected(row)) return;
  Suspend s;
  gtk_list_select_child(GTK_LIST(layersD->layer_list), row->list_item);
}

void layers_dialog_unset_layer(LayerRow* row) {
  if (!row_selected(row)) return;
  Suspend s;
  gtk_list_unselect_child(GTK_LIST(layersD->layer_list), row->list_item);
}

void set_mode_history(int mode) {
  gtk_option_menu_set_history(GTK_OPTION_MENU(layersD->mode_menu),
                              guint(paint_mode_menu_get_position(mode)));
}

void layer_widget_layer_flush(LayerRow* row) {
  KespLayer* layer = row->layer;
  const bool fs_exists = layersD->floating_sel != nullptr;
  const gboolean sensitive = !fs_exists || layer_is_floating_sel(layer);
  if (GTK_WIDGET_IS_SENSITIVE(row->list_item) != sensitive) {
    gtk_widget_set_sensitive(row->list_item, sensitive);
    gtk_widget_queue_draw(row->list_item);
  }

  if (!layersD->active_channel) {
    if (layer == layersD->active_layer) {
      layers_dialog_set_active_layer(row);
      // The controls follow the active layer without acting on it.
      Suspend s;
      gtk_adjustment_set_value(GTK_ADJUSTMENT(layersD->opacity_adjustment), layer->opacity / 2.55);
      set_mode_history(layer->mode);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(layersD->preserve_trans),
                                   layer->preserve_trans != 0);
    }
  } else {
    layers_dialog_unset_layer(row);
  }

  const char* name = layer_is_floating_sel(layer) ? _(kFloatingSelection) : layer_get_name(layer);
  if (g_strcmp0(gtk_label_get_text(GTK_LABEL(row->label)), name) != 0)
    gtk_label_set_text(GTK_LABEL(row->label), name);

  GtkWidget* mask_box = gtk_widget_get_parent(row->mask_preview);
  if (layer->mask && !row->layer_mask) {
    row->layer_mask = layer->mask;
    gtk_widget_show(mask_box);
    row->edit_target = 1;
    gtk_widget_queue_draw(row->layer_preview);
  } else if (!layer->mask && row->layer_mask) {
    row->layer_mask = nullptr;
    gtk_widget_hide(mask_box);
    row->edit_target = 0;
    gtk_widget_queue_draw(row->layer_preview);
  } else if (layer->mask != row->layer_mask) {
    row->layer_mask = layer->mask;
    gtk_widget_queue_draw(row->mask_preview);
  }

  if (!KESP_DRAWABLE(layer)->preview_valid) gtk_widget_queue_draw(row->layer_preview);
  if (layer->mask) {
    if (!KESP_DRAWABLE(layer->mask)->preview_valid || row->apply_mask != layer->apply_mask ||
        row->show_mask != layer->show_mask) {
      row->apply_mask = layer->apply_mask;
      row->show_mask = layer->show_mask;
      gtk_widget_queue_draw(row->mask_preview);
    }
    if (row->edit_mask != layer->edit_mask) {
      row->edit_mask = layer->edit_mask;
      row->edit_target = layer->edit_mask ? 1 : 0;
      gtk_widget_queue_draw(row->layer_preview);
      gtk_widget_queue_draw(row->mask_preview);
    }
  }
}

// The toggles, the strip and the borders follow the row's selection and
// sensitivity.
void row_state_changed(GtkWidget*, GtkStateType, gpointer data) {
  auto* row = static_cast<LayerRow*>(data);
  for (GtkWidget* w : {row->eye_area, row->link_area, row->clip_strip, row->layer_preview,
                       row->mask_preview})
    gtk_widget_queue_draw(w);
}

void paint_mode_menu_callback(GtkWidget*, gpointer data) {
  if (suspend_notify > 0) return;
  KespLayer* layer = active_layer();
  if (!layer) return;
  const int mode = GPOINTER_TO_INT(data);
  if (!layer_has_alpha(layer) || layer->mode == mode) return;
  layer->mode = mode;
  KespDrawable* d = KESP_DRAWABLE(layer);
  drawable_update(d, 0, 0, d->width, d->height);
  flush_displays();
}

void opacity_scale_update(GtkAdjustment* adj, gpointer) {
  if (suspend_notify > 0) return;
  KespLayer* layer = active_layer();
  if (!layer) return;
  const int opacity = layers_dialog_opacity_from_scale(adj->value);
  if (opacity == layer->opacity) return;
  layer->opacity = opacity;
  KespDrawable* d = KESP_DRAWABLE(layer);
  drawable_update(d, 0, 0, d->width, d->height);
  flush_displays();
}

void preserve_trans_update(GtkWidget* w, gpointer) {
  if (suspend_notify > 0) return;
  KespLayer* layer = active_layer();
  if (!layer) return;
  layer->preserve_trans = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) ? 1 : 0;
}

LayerRow* row_of_event(GdkEvent* event) {
  for (GtkWidget* w = gtk_get_event_widget(event); w; w = gtk_widget_get_parent(w))
    if (GTK_IS_LIST_ITEM(w)) return static_cast<LayerRow*>(gtk_object_get_user_data(GTK_OBJECT(w)));
  return nullptr;
}

gboolean layer_list_events(GtkWidget*, GdkEvent* event, gpointer) {
  if (!layersD) return FALSE;
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_2BUTTON_PRESS) return FALSE;
  LayerRow* row = row_of_event(event);
  if (!row) return FALSE;
  if (event->type == GDK_2BUTTON_PRESS && event->button.button == 1) {
    layers_dialog_edit_layer_query(row);
    return TRUE;
  }
  if (event->type == GDK_BUTTON_PRESS && (event->button.button == 2 || event->button.button == 3)) {
    popup_menu(&event->button);
    return TRUE;
  }
  return FALSE;
}

void page_map(GtkWidget* w, gpointer) {
  lc_page_attach_accels(w, layersD->accel_group, &layersD->accel_window);
}

void page_unmap(GtkWidget*, gpointer) {
  lc_page_detach_accels(layersD->accel_group, &layersD->accel_window);
}

void image_gone(GtkObject*, gpointer) {
  if (!layersD) return;
  layersD->image_destroy_handler = 0;
  layers_dialog_clear();
}

void forget_image() {
  if (layersD->qimage && layersD->image_destroy_handler)
    g_signal_handler_disconnect(layersD->qimage, layersD->image_destroy_handler);
  layersD->image_destroy_handler = 0;
  layersD->qimage = nullptr;
}

}  // namespace

// ---- Thumbnail geometry and composing ----

PreviewExtents layers_dialog_preview_extents(int image_width, int image_height, int size) {
  PreviewExtents e{};
  image_width = std::max(image_width, 1);
  image_height = std::max(image_height, 1);
  e.ratio = double(size) / (image_width > image_height ? image_width : image_height);
  if (size <= 0) {
    e.width = e.height = kNoPreviewBox;
  } else {
    e.width = std::max(1, int(image_width * e.ratio));
    e.height = std::max(1, int(image_height * e.ratio));
  }
  return e;
}

PreviewPlacement layers_dialog_preview_place(double ratio, int layer_width, int layer_height,
                                             int off_x, int off_y) {
  return {int(off_x * ratio), int(off_y * ratio), std::max(1, int(layer_width * ratio)),
          std::max(1, int(layer_height * ratio))};
}

void render_preview_rows(TempBuf* buf, guchar* out, int out_bytes, int width, int height,
                         int channel) {
  const int bytes = buf->bytes;
  const bool alpha = bytes == 2 || bytes == 4;
  const bool colour = (bytes == 3 || bytes == 4) && channel == -1 && out_bytes == 3;
  // The byte shown as grey: the channel's for a grey widget, the first for
  // a colour one.
  const int grey_byte = out_bytes == 1 ? std::clamp(channel < 0 ? 0 : channel, 0, bytes - 1) : 0;
  const guchar* data = temp_buf_data(buf);
  const int x1 = std::clamp(buf->x, 0, width), x2 = std::clamp(buf->x + buf->width, 0, width);
  const int y1 = std::clamp(buf->y, 0, height), y2 = std::clamp(buf->y + buf->height, 0, height);
  const guchar light_check = render_blend_light_check[0], dark_check = render_blend_dark_check[0];
  for (int y = 0; y < height; y++) {
    guchar* d = out + size_t(y) * width * out_bytes;
    // Light where bit 2 of (column + 4 x bit 2 of the row) is clear.
    const int phase = y & 4;
    auto is_light = [phase](int x) { return ((x + phase) & 4) == 0; };
    auto fill_outside = [&](int from, int to) {
      for (int x = from; x < to; x++) {
        const guchar v = alpha ? (is_light(x) ? light_check : dark_check) : 0;
        guchar* o = d + size_t(x) * out_bytes;
        for (int c = 0; c < out_bytes; c++) o[c] = v;
      }
    };
    if (y < y1 || y >= y2) {
      fill_outside(0, width);
      continue;
    }
    fill_outside(0, x1);
    fill_outside(x2, width);
    const guchar* s = data + (size_t(y - buf->y) * buf->width + (x1 - buf->x)) * bytes;
    guchar* o = d + size_t(x1) * out_bytes;
    if (!alpha) {
      for (int x = x1; x < x2; x++, s += bytes, o += out_bytes)
        for (int c = 0; c < out_bytes; c++) o[c] = colour ? s[c] : s[grey_byte];
    } else if (colour) {
      for (int x = x1; x < x2; x++, s += 4, o += 3) {
        const guchar* table =
            (is_light(x) ? render_blend_light_check : render_blend_dark_check) + (s[3] << 8);
        o[0] = table[s[0]];
        o[1] = table[s[1]];
        o[2] = table[s[2]];
      }
    } else {
      for (int x = x1; x < x2; x++, s += bytes, o += out_bytes) {
        const guchar* table =
            (is_light(x) ? render_blend_light_check : render_blend_dark_check) +
            (s[bytes - 1] << 8);
        const guchar v = table[s[grey_byte]];
        for (int c = 0; c < out_bytes; c++) o[c] = v;
      }
    }
  }
}

void render_preview(TempBuf* buf, GtkWidget* preview, int width, int height, int channel) {
  const int out_bytes = GTK_PREVIEW(preview)->type == GTK_PREVIEW_GRAYSCALE ? 1 : 3;
  std::vector<guchar> rows(size_t(width) * height * out_bytes);
  render_preview_rows(buf, rows.data(), out_bytes, width, height, channel);
  for (int y = 0; y < height; y++)
    gtk_preview_draw_row(GTK_PREVIEW(preview), rows.data() + size_t(y) * width * out_bytes, 0, y,
                         width);
}

void render_fs_preview(GtkWidget* widget, GdkPixmap* pixmap) {
  int w = 0, h = 0;
  gdk_drawable_get_size(pixmap, &w, &h);
  GtkStyle* style = widget->style;
  gdk_draw_rectangle(pixmap, style->bg_gc[GTK_STATE_NORMAL], TRUE, 0, 0, w, h);
  gdk_draw_rectangle(pixmap, style->black_gc, FALSE, 2, h / 8 + 2, w - w / 8 - 2 - 2,
                     h - 2 - (h / 8 + 2));
  const int x1 = w / 8 + 2, x2 = w - 2, y2 = h - h / 8 - 2;
  GdkPoint poly[] = {{x1 + w / 4, 2}, {x1 + w / 4, h / 4 + 2}, {x1, h / 4 + 2},
                     {x1, y2},        {x2, y2},                {x2, 2}};
  gdk_draw_polygon(pixmap, style->white_gc, TRUE, poly, 6);
  gdk_draw_line(pixmap, style->black_gc, x1, h / 4 + 2, x1, y2);
  gdk_draw_line(pixmap, style->black_gc, x1, y2, x2, y2);
  gdk_draw_line(pixmap, style->black_gc, x2, y2, x2, 2);
  gdk_draw_line(pixmap, style->black_gc, x1 + w / 4, 2, x2, 2);
  const int q = w / 4;
  for (int i = 0; i < q; i++) {
    const int top = q > 1 ? 2 + h / 4 - (h / 4 * i) / (q - 1) : 2;
    gdk_draw_line(pixmap, style->black_gc, x1 + i, h / 4 + 2, x1 + i, top);
  }
}

int paint_mode_menu_get_position(int mode) {
  for (size_t i = 0; i < G_N_ELEMENTS(mode_table); i++)
    if (mode_table[i].mode == mode) return int(i);
  g_message("%s", _("Unknown layer mode"));
  return 0;
}

int layers_dialog_opacity_from_scale(double value) { return int(value * 2.55 + 0.001); }

// ---- The page ----

GtkWidget* layers_dialog_create() {
  if (layersD) return layersD->vbox;
  layersD = g_new0(LayersDialog, 1);
  layersD->rows_by_layer = g_hash_table_new(g_direct_hash, g_direct_equal);
  layersD->vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(layersD->vbox), 2);
  dialogs_ports().layers_menu(&layersD->ops_menu, &layersD->accel_group);

  layersD->mode_row = gtk_hbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(layersD->vbox), layersD->mode_row, FALSE, FALSE, 0);
  GtkWidget* label = gtk_label_new(_("Mode:"));
  gtk_box_pack_start(GTK_BOX(layersD->mode_row), label, FALSE, FALSE, 2);
  GtkWidget* menu = gtk_menu_new();
  for (const ModeEntry& m : mode_table) {
    GtkWidget* item = gtk_menu_item_new_with_label(_(m.label));
    g_signal_connect(item, "activate", G_CALLBACK(paint_mode_menu_callback),
                     GINT_TO_POINTER(m.mode));
    gtk_menu_append(GTK_MENU(menu), item);
    gtk_widget_show(item);
  }
  layersD->mode_menu = gtk_option_menu_new();
  gtk_option_menu_set_menu(GTK_OPTION_MENU(layersD->mode_menu), menu);
  gtk_box_pack_start(GTK_BOX(layersD->mode_row), layersD->mode_menu, FALSE, FALSE, 2);
  layersD->preserve_trans = gtk_check_button_new_with_label(_("Keep Trans."));
  gtk_box_pack_start(GTK_BOX(layersD->mode_row), layersD->preserve_trans, FALSE, FALSE, 2);
  g_signal_connect(layersD->preserve_trans, "toggled", G_CALLBACK(preserve_trans_update), nullptr);
  gtk_widget_show_all(layersD->mode_row);

  layersD->opacity_row = gtk_hbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(layersD->vbox), layersD->opacity_row, FALSE, FALSE, 0);
  label = gtk_label_new(_("Opacity:"));
  gtk_box_pack_start(GTK_BOX(layersD->opacity_row), label, FALSE, FALSE, 2);
  layersD->opacity_adjustment = gtk_adjustment_new(100.0, 0.0, 100.0, 1.0, 1.0, 0.0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(layersD->opacity_adjustment));
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_RIGHT);
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_CONTINUOUS);
  gtk_box_pack_start(GTK_BOX(layersD->opacity_row), scale, TRUE, TRUE, 2);
  g_signal_connect(layersD->opacity_adjustment, "value_changed", G_CALLBACK(opacity_scale_update),
                   nullptr);
  gtk_widget_show_all(layersD->opacity_row);

  layersD->layer_list =
      lc_page_list_new(layersD->vbox, GTK_SELECTION_BROWSE, G_CALLBACK(layer_list_events));

  GtkWidget* buttons = layers_dialog_ops_buttons_new(layersD->vbox);
  gtk_box_pack_start(GTK_BOX(layersD->vbox), buttons, FALSE, FALSE, 2);
  gtk_widget_show(buttons);

  g_signal_connect(layersD->vbox, "map", G_CALLBACK(page_map), nullptr);
  g_signal_connect(layersD->vbox, "unmap", G_CALLBACK(page_unmap), nullptr);
  gtk_widget_show(layersD->vbox);
  return layersD->vbox;
}

void layers_dialog_free() {
  if (!layersD) return;
  page_unmap(nullptr, nullptr);
  forget_image();
  delete_all_rows();
  g_hash_table_destroy(layersD->rows_by_layer);
  if (layersD->red_pen) g_object_unref(layersD->red_pen);
  if (layersD->green_pen) g_object_unref(layersD->green_pen);
  g_free(layersD);
  layersD = nullptr;
}

void layers_dialog_update(KespImage* image) {
  if (!layersD || layersD->qimage == image) return;
  forget_image();
  layersD->qimage = image;
  if (image)
    layersD->image_destroy_handler =
        g_signal_connect(image, "destroy", G_CALLBACK(image_gone), nullptr);
  Suspend s;
  delete_all_rows();
  layersD->active_layer = nullptr;
  layersD->active_channel = nullptr;
  layersD->floating_sel = nullptr;
  if (!image) return;
  PreviewExtents e = layers_dialog_preview_extents(image->width, image->height, preview_size);
  layersD->ratio = e.ratio;
  layersD->image_width = e.width;
  layersD->image_height = e.height;
  layersD->shown_image_width = image->width;
  layersD->shown_image_height = image->height;
  GList* items = nullptr;
  for (GSList* l = image->layers; l; l = l->next) {
    LayerRow* row = layer_widget_create(image, static_cast<KespLayer*>(l->data));
    layersD->layer_widgets = g_slist_append(layersD->layer_widgets, row);
    items = g_list_append(items, row->list_item);
  }
  gtk_list_insert_items(GTK_LIST(layersD->layer_list), items, 0);
}

void layers_dialog_flush() {
  if (!layersD || !layersD->qimage) return;
  KespImage* image = layersD->qimage;
  if (image->width != layersD->shown_image_width || image->height != layersD->shown_image_height) {
    forget_image();
    layers_dialog_update(image);
  }

  for (GSList* l = layersD->layer_widgets; l; l = l->next)
    static_cast<LayerRow*>(l->data)->seen_in_flush = FALSE;
  int position = 0;
  for (GSList* l = image->layers; l; l = l->next, position++) {
    auto* layer = static_cast<KespLayer*>(l->data);
    if (LayerRow* row = layer_widget_get_ID(layer))
      row->seen_in_flush = TRUE;
    else
      layers_dialog_add_layer(image, layer, position);
  }
  for (GSList* l = layersD->layer_widgets; l;) {
    auto* row = static_cast<LayerRow*>(l->data);
    l = l->next;
    if (!row->seen_in_flush) layers_dialog_remove_layer(row);
  }

  // Every row to its layer's position. Moving each row once to its layer's
  // position does not sort after several reorders; the rows are put in the
  // stack's order as a whole instead. The list items keep their windows: the
  // list's children are reordered in place (removing and inserting them
  // would unrealize and realize every row).
  bool in_order = true;
  {
    GSList* r = layersD->layer_widgets;
    for (GSList* l = image->layers; l && r && in_order; l = l->next, r = r->next)
      in_order = static_cast<LayerRow*>(r->data)->layer == l->data;
  }
  if (!in_order) {
    GSList* rows = nullptr;
    GList* items = nullptr;
    for (GSList* l = image->layers; l; l = l->next) {
      LayerRow* row = layer_widget_get_ID(static_cast<KespLayer*>(l->data));
      rows = g_slist_prepend(rows, row);
      items = g_list_prepend(items, row->list_item);
    }
    g_slist_free(layersD->layer_widgets);
    layersD->layer_widgets = g_slist_reverse(rows);
    lc_list_set_children(layersD->layer_list, g_list_reverse(items));
  }

  layersD->active_layer = kesp_image_get_active_layer(image);
  KespChannel* channel = kesp_image_get_active_channel(image);
  if (channel != layersD->active_channel) {
    layersD->active_channel = channel;
    Suspend s;
    gtk_list_set_selection_mode(GTK_LIST(layersD->layer_list),
                                channel ? GTK_SELECTION_SINGLE : GTK_SELECTION_BROWSE);
  }
  layersD->floating_sel = kesp_image_floating_sel(image);

  layers_dialog_set_menu_sensitivity();
  for (GSList* l = layersD->layer_widgets; l; l = l->next)
    layer_widget_layer_flush(static_cast<LayerRow*>(l->data));
}

void layers_dialog_clear() {
  if (!layersD) return;
  forget_image();
  // The rows go with the list items; a later update starts afresh.
  delete_all_rows();
  layers_dialog_set_menu_sensitivity();
}

void layers_dialog_invalidate_previews(KespImage* image) {
  if (!image) return;
  for (GSList* l = image->layers; l; l = l->next) {
    auto* layer = static_cast<KespLayer*>(l->data);
    KESP_DRAWABLE(layer)->preview_valid = FALSE;
    if (layer->mask) KESP_DRAWABLE(layer->mask)->preview_valid = FALSE;
  }
}

LayerRow* layer_widget_get_ID(KespLayer* layer) {
  if (!layersD) return nullptr;
  return static_cast<LayerRow*>(g_hash_table_lookup(layersD->rows_by_layer, layer));
}
