/*
 * Builds the layers page: a list of rows with thumbnails and toggles, and controls for the active
 * layer's mode, opacity and transparency lock. User actions write to the image or the layer;
 * layers_dialog_flush then compares each row's remembered values with its layer and queues redraws
 * for what differs. One record, layersD, is shared by the callbacks, and list handling common to
 * such pages is reached through the lc_ functions and the layers_kind table. The page must be
 * created before an image is set with layers_dialog_update, and flushing does nothing until one
 * is. The thumbnail composing at the end works without the page and also serves the layer popup.
 */
#include "dialogs/layers_dialog.h"

#include <algorithm>
#include <vector>

#include "base/intl.h"
#include "base/settings.h"
#include "dialogs/lc_dialog.h"
#include "display/image_render.h"
#include "display/qdisplay_update.h"
#include "model/drawable.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "pdb/pdb_ports.h"
#include "pixel/temp_buf.h"
#include "widgets/kesp_ui.h"

// Null while no page exists: set by layers_dialog_create, cleared by layers_dialog_free.
LayersDialog* layersD = nullptr;

// Defined with the commands.
GtkWidget* layers_dialog_ops_buttons_new(GtkWidget* parent);

namespace {

// Only marked for translation here; layer_label translates it at each use.
constexpr const char* kFloatingSelection = N_("Floating Selection");

struct ModeEntry {
  const char* label;
  int mode;
};
// The order is that of the menu, and a mode's number need not be its position: 3 stands at
// position 2 and 15 at position 3. Code that selects a menu entry must go through
// paint_mode_menu_get_position.
const ModeEntry mode_table[] = {
    {N_("Normal"), 0},        {N_("Dissolve"), 1},     {N_("Multiply (Burn)"), 3},
    {N_("Divide (Dodge)"), 15}, {N_("Screen"), 4},     {N_("Overlay"), 5},
    {N_("Difference"), 6},    {N_("Addition"), 7},     {N_("Subtract"), 8},
    {N_("Darken Only"), 9},   {N_("Lighten Only"), 10}, {N_("Hue"), 11},
    {N_("Saturation"), 12},   {N_("Color"), 13},       {N_("Value"), 14},
};

void flush_displays() { qdisplays_flush(); }

// Asks the image itself, since layersD->active_layer is only as recent as the last flush.
KespLayer* active_layer() {
  if (!layersD || !layersD->qimage) return nullptr;
  return kesp_image_get_active_layer(layersD->qimage);
}

LayerRow* layer_row(LcRow* row) { return static_cast<LayerRow*>(row); }
// The lists hold LcRow pointers, so an untyped one is turned back into LcRow first and only then
// into the derived row.
LayerRow* layer_row(gpointer row) { return layer_row(static_cast<LcRow*>(row)); }

// A floating selection is listed under a fixed title, whatever its layer is called.
const char* layer_label(KespLayer* layer) {
  return layer_is_floating_sel(layer) ? _(kFloatingSelection) : layer_get_name(layer);
}

// ---- Drawing the toggles and pictures ----

void draw_link(GtkWidget* w, GdkGC* gc) {
  // A cross reaching 8 pixels from the centre each way, with an arrow head at each of its four
  // ends.
  const int cx = w->allocation.width / 2, cy = w->allocation.height / 2;
  gdk_draw_line(w->window, gc, cx - 8, cy, cx + 8, cy);
  gdk_draw_line(w->window, gc, cx, cy - 8, cx, cy + 8);
  // s picks the end: the strokes start at the tip, 8 from the centre, and run back to 5 from it, 3
  // to either side.
  for (int s : {-1, 1}) {
    gdk_draw_line(w->window, gc, cx + s * 8, cy, cx + s * 5, cy - 3);
    gdk_draw_line(w->window, gc, cx + s * 8, cy, cx + s * 5, cy + 3);
    gdk_draw_line(w->window, gc, cx, cy + s * 8, cx - 3, cy + s * 5);
    gdk_draw_line(w->window, gc, cx, cy + s * 8, cx + 3, cy + s * 5);
  }
}

void layer_widget_eye_redraw(LayerRow* row) {
  lc_row_eye_redraw(row->eye_area, row->list_item, KESP_DRAWABLE(row->layer)->visible);
}

void layer_widget_linked_redraw(LayerRow* row) {
  lc_row_toggle_redraw(row->link_area, row->list_item, row->layer->linked, draw_link);
}

void layer_widget_clip_redraw(LayerRow* row) {
  GtkWidget* w = row->clip_strip;
  // A widget that is not visible and mapped may have no window to draw on; the expose that follows
  // its mapping paints it.
  if (!GTK_WIDGET_DRAWABLE(w)) return;
  lc_area_fill(w, w->style->fg[lc_row_state(row->list_item)]);
}

// The L or M picture with previews off: the colours the other way round.
void layer_widget_no_preview_redraw(LayerRow* row, int kind) {
  GtkWidget* w = kind == 0 ? row->layer_preview : row->mask_preview;
  if (!GTK_WIDGET_DRAWABLE(w)) return;
  GdkColor bg, fg;
  lc_no_preview_colours(row->list_item, w, &bg, &fg);
  GdkGC* b = lc_gc_of(w, bg);
  GdkGC* f = lc_gc_of(w, fg);
  gdk_draw_rectangle(w->window, b, TRUE, 2, 2, LC_NO_PREVIEW_BOX, LC_NO_PREVIEW_BOX);
  // The letter's corners inside the box, which itself starts at 2: x from 8 to 17 and y from 6 to
  // 18. The M's middle point falls at (12, 14).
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
  // Both contexts are made anew for each redraw, as the colours depend on the row's state, and are
  // released here.
  g_object_unref(b);
  g_object_unref(f);
}

// Draws two nested one-pixel frames around a picture. The outer one shows whether this picture is
// the one being edited, in a colour that contrasts with the row's background; the inner one
// repeats it unless the mask has a special state.
void layer_widget_boundary_redraw(LayerRow* row, int kind) {
  GtkWidget* w = kind == 0 ? row->layer_preview : row->mask_preview;
  if (!GTK_WIDGET_DRAWABLE(w)) return;
  GtkStyle* style = w->style;
  const bool target = row->edit_target == kind;
  GdkGC* outer;
  if (lc_row_selected(row))
    outer = target ? style->white_gc : style->bg_gc[GTK_STATE_SELECTED];
  else
    outer = target ? style->black_gc : style->white_gc;
  GdkGC* inner = outer;
  if (kind == 1 && row->layer->mask) {
    // Made at the first need, because a context needs a widget to be made for; kept for all rows
    // and released in layers_dialog_free.
    if (!layersD->red_pen) {
      GdkColor red = {0, 0xffff, 0, 0}, green = {0, 0, 0xffff, 0};
      layersD->red_pen = lc_gc_of(w, red);
      layersD->green_pen = lc_gc_of(w, green);
    }
    // A mask being shown wins over one not applied: with both, the frame is green.
    if (row->layer->show_mask)
      inner = layersD->green_pen;
    else if (!row->layer->apply_mask)
      inner = layersD->red_pen;
  }
  // An unfilled rectangle covers one pixel more than the size given. For a picture 32 wide the
  // widget is 36: the outer frame spans 0 to 35, the inner 1 to 34, and the picture 2 to 33.
  gdk_draw_rectangle(w->window, outer, FALSE, 0, 0, layersD->image_width + 3,
                     layersD->image_height + 3);
  gdk_draw_rectangle(w->window, inner, FALSE, 1, 1, layersD->image_width + 1,
                     layersD->image_height + 1);
}

// Renders one picture into its pixmap, making the pixmap if needed; the expose handler copies it
// to the window. Kind is 0 for the layer, 1 for its mask and 2 for a floating selection, which
// uses the layer's widget and pixmap.
void layer_widget_preview_redraw(LayerRow* row, int kind) {
  GtkWidget* w = kind == 1 ? row->mask_preview : row->layer_preview;
  GdkPixmap** pixmap = kind == 1 ? &row->mask_pixmap : &row->layer_pixmap;
  if (!*pixmap)
    *pixmap = gdk_pixmap_new(w->window, layersD->image_width, layersD->image_height, -1);
  if (kind == 2) {
    render_fs_preview(w, *pixmap);
    return;
  }
  // A mask is placed by its layer's size and offset too, so the two pictures line up.
  KespDrawable* d = KESP_DRAWABLE(row->layer);
  PreviewPlacement p =
      layers_dialog_preview_place(layersD->ratio, d->width, d->height, d->offset_x, d->offset_y);
  row->width = p.width;
  row->height = p.height;
  TempBuf* src = kind == 0 ? layer_preview(row->layer, p.width, p.height)
                           : layer_mask_preview(row->layer, p.width, p.height);
  // Zero-filled, so a missing preview gives a black picture.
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

// The floating selection is tested first, so either widget of such a row gives 2.
int preview_kind(LayerRow* row, GtkWidget* w) {
  if (layer_is_floating_sel(row->layer)) return 2;
  return w == row->mask_preview ? 1 : 0;
}

// Serves both pictures of a row and tells them apart by the widget.
gboolean layer_widget_preview_events(GtkWidget* w, GdkEvent* event, gpointer) {
  auto* row = static_cast<LayerRow*>(gtk_object_get_user_data(GTK_OBJECT(w)));
  if (!row || !layersD) return FALSE;
  const int kind = preview_kind(row, w);
  // The mask widget exists even for a layer without a mask; the code below reads the mask and must
  // not be reached then.
  if (kind == 1 && !row->layer->mask) return FALSE;
  switch (event->type) {
    case GDK_EXPOSE: {
      // A floating selection's icon does not depend on previews, so it is drawn even with them
      // off.
      if (preview_size <= 0 && kind != 2) {
        layer_widget_no_preview_redraw(row, kind);
      } else {
        KespDrawable* d =
            kind == 1 ? KESP_DRAWABLE(row->layer->mask) : KESP_DRAWABLE(row->layer);
        GdkPixmap* pm = kind == 1 ? row->mask_pixmap : row->layer_pixmap;
        // A stale preview needs the whole picture copied, not only the exposed part, since any of
        // it may have changed.
        if (!d->preview_valid || !pm) {
          layer_widget_preview_redraw(row, kind);
          // Read again, because the redraw may just have made the pixmap.
          pm = kind == 1 ? row->mask_pixmap : row->layer_pixmap;
          gdk_draw_drawable(w->window, w->style->black_gc, pm, 0, 0, 2, 2, layersD->image_width,
                            layersD->image_height);
        } else {
          // Only the part of the pixmap under the exposed rectangle.
          GdkRectangle e = event->expose.area;
          // The exposed rectangle is cut to the picture, which starts at (2, 2), and shifted by 2
          // to get pixmap coordinates. With a picture 32 wide, an expose of x 0 to 10 copies 8
          // columns from pixmap column 0 to window column 2.
          const int x0 = std::max(e.x, 2), y0 = std::max(e.y, 2);
          const int x1 = std::min(e.x + e.width, 2 + layersD->image_width);
          const int y1 = std::min(e.y + e.height, 2 + layersD->image_height);
          if (x1 > x0 && y1 > y0)
            gdk_draw_drawable(w->window, w->style->black_gc, pm, x0 - 2, y0 - 2, x0, y0, x1 - x0,
                              y1 - y0);
        }
      }
      // Drawn at every expose, since the frames are not part of the pixmap.
      if (kind != 2) layer_widget_boundary_redraw(row, kind);
      break;
    }
    case GDK_BUTTON_PRESS: {
      GdkEventButton* b = &event->button;
      if (b->button == 3) {
        lc_page_popup(layersD, b);
        return TRUE;
      }
      if (kind == 2) break;
      // On the mask, Ctrl is tested before Alt, so Ctrl wins when both are held. Other clicks
      // choose the picture to edit, and only when it is not the target yet. The row's edit_target
      // is not set here: layer_widget_layer_flush takes it from the layer.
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
      // Ends in FALSE, so the press travels on to the parent widgets and can still select the row.
      break;
    }
    default:
      break;
  }
  return FALSE;
}

// ---- The eye, the link and the clip strip (their press-drag is shared) ----

gboolean toggle_state(LcRow* r, GtkWidget* w) {
  LayerRow* row = layer_row(r);
  if (w == row->eye_area) return KESP_DRAWABLE(row->layer)->visible;
  if (w == row->link_area) return row->layer->linked;
  return FALSE;  // the clip strip only grabs the pointer until the release
}

// Flips the flag and repaints the toggle at once; bringing the image up to date is left to
// toggle_done.
void toggle(LcRow* r, GtkWidget* w) {
  LayerRow* row = layer_row(r);
  if (w == row->eye_area) {
    KESP_DRAWABLE(row->layer)->visible = !KESP_DRAWABLE(row->layer)->visible;
    layer_widget_eye_redraw(row);
  } else if (w == row->link_area) {
    layer_set_linked(row->layer, !row->layer->linked);
    layer_widget_linked_redraw(row);
  }
}

void toggle_redraw(LcRow* r, GtkWidget* w) {
  LayerRow* row = layer_row(r);
  if (w == row->eye_area)
    layer_widget_eye_redraw(row);
  else if (w == row->link_area)
    layer_widget_linked_redraw(row);
  else
    layer_widget_clip_redraw(row);
}

// Only the eye changes the image; the link is a flag of the layer alone.
void toggle_done(LcRow* r, GtkWidget* w, gboolean exclusive, gboolean changed) {
  LayerRow* row = layer_row(r);
  if (w != row->eye_area) return;
  KespDrawable* d = KESP_DRAWABLE(row->layer);
  // An exclusive toggle can change the visibility of other layers as well, so the whole image is
  // updated. A plain one affects only the area of this layer.
  if (exclusive) {
    kesp_image_invalidate_preview(row->qimage);
    qdisplays_update_area(row->qimage, 0, 0, row->qimage->width, row->qimage->height);
    flush_displays();
  } else if (changed) {
    kesp_image_invalidate_preview(row->qimage);
    drawable_update(d, 0, 0, d->width, d->height);
    flush_displays();
  }
}

// ---- Rows ----

void layer_widget_select_update(LcRow* r, gboolean selected) {
  // Only the row gaining the selection acts; the one losing it must not change the active layer.
  if (!selected) return;
  LayerRow* row = layer_row(r);
  kesp_image_set_active_layer(row->qimage, row->layer);
  flush_displays();
}

// The toggles, the strip and the borders follow the row's selection and
// sensitivity.
void row_state_changed(LcRow* r) {
  LayerRow* row = layer_row(r);
  for (GtkWidget* w : {row->eye_area, row->link_area, row->clip_strip, row->layer_preview,
                       row->mask_preview})
    gtk_widget_queue_draw(w);
}

LayerRow* layer_widget_create(KespImage* image, KespLayer* layer) {
  auto* row = g_new0(LayerRow, 1);
  // The row holds its layer until the flush that removes it: a layer taken
  // out of the image without undo would otherwise die under rows that are
  // still drawn.
  row->layer = layer_ref(layer);
  // These copies record what the row last showed; layer_widget_layer_flush compares them with the
  // layer to find what to redraw.
  row->layer_mask = layer->mask;
  row->apply_mask = layer->apply_mask;
  row->edit_mask = layer->edit_mask;
  row->show_mask = layer->show_mask;
  // Without a mask the layer itself is the target, whatever edit_mask says.
  row->edit_target = layer->mask ? layer->edit_mask : 0;

  GtkWidget* hbox = lc_row_begin(layersD, row, image, KESP_DRAWABLE(layer));
  row->link_area = lc_row_toggle_area(row, LC_NO_PREVIEW_BOX, LC_NO_PREVIEW_BOX);
  lc_pack_centred(hbox, row->link_area);

  const int preview_events = GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK;
  // Two pixels on each side leave room for the frames of layer_widget_boundary_redraw.
  const int pw = layersD->image_width + 4, ph = layersD->image_height + 4;
  row->layer_preview =
      lc_row_area(row, pw, ph, G_CALLBACK(layer_widget_preview_events), preview_events);
  lc_pack_centred(hbox, row->layer_preview);
  row->mask_preview =
      lc_row_area(row, pw, ph, G_CALLBACK(layer_widget_preview_events), preview_events);
  lc_pack_centred(hbox, row->mask_preview);
  // The mask's widget is made in any case, so a mask added later only has to be shown. Its
  // container is hidden rather than the widget, so that no gap remains in the row.
  if (!layer->mask) gtk_widget_hide(gtk_widget_get_parent(row->mask_preview));

  row->clip_strip = lc_row_toggle_area(row, 1, 2);
  gtk_box_pack_start(GTK_BOX(gtk_widget_get_parent(hbox)), row->clip_strip, FALSE, FALSE, 0);
  gtk_widget_show(row->clip_strip);
  lc_row_end(row, hbox, layer_label(layer));
  return row;
}

LcRow* layer_row_new(LcPage* page, KespDrawable* drawable) {
  return layer_widget_create(page->qimage, KESP_LAYER(drawable));
}

// The pixmaps are null if the row was never exposed. The unref gives back the reference taken in
// layer_widget_create.
void layer_row_free(LcRow* r) {
  LayerRow* row = layer_row(r);
  if (row->layer_pixmap) g_object_unref(row->layer_pixmap);
  if (row->mask_pixmap) g_object_unref(row->mask_pixmap);
  layer_unref(row->layer);
  g_free(row);
}

void set_mode_history(int mode) {
  gtk_option_menu_set_history(GTK_OPTION_MENU(layersD->mode_menu),
                              guint(paint_mode_menu_get_position(mode)));
}

// Brings one row in line with its layer. It relies on active_layer, active_channel and
// floating_sel being current, so layers_dialog_flush sets these first.
void layer_widget_layer_flush(LayerRow* row) {
  KespLayer* layer = row->layer;
  const bool fs_exists = layersD->floating_sel != nullptr;
  // While a floating selection exists, its row is the only sensitive one.
  lc_row_set_sensitive(row, !fs_exists || layer_is_floating_sel(layer));

  // With an active channel no layer row may look selected. Otherwise only the active layer's row
  // is handled, and the list's browse mode keeps the selection to one row.
  if (!layersD->active_channel) {
    if (layer == layersD->active_layer) {
      lc_row_set_selected(row, TRUE);
      // The controls follow the active layer without acting on it.
      LcSuspend s(layersD);
      // The inverse of layers_dialog_opacity_from_scale: an opacity of 128 becomes about 50.196,
      // which maps back to 128.
      gtk_adjustment_set_value(GTK_ADJUSTMENT(layersD->opacity_adjustment), layer->opacity / 2.55);
      set_mode_history(layer->mode);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(layersD->preserve_trans),
                                   layer->preserve_trans != 0);
    }
  } else {
    lc_row_set_selected(row, FALSE);
  }

  lc_row_set_label(row, layer_label(layer));

  GtkWidget* mask_box = gtk_widget_get_parent(row->mask_preview);
  // The mask pointers are compared to find one added, removed or replaced. A new mask becomes the
  // edit target and a removal returns it to the layer; either way the layer's picture is redrawn
  // for its frame. A replaced mask needs only its own picture redrawn.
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

  // Nothing is rendered here: the queued expose finds the invalid preview and renders it.
  if (!KESP_DRAWABLE(layer)->preview_valid) gtk_widget_queue_draw(row->layer_preview);
  if (layer->mask) {
    if (!KESP_DRAWABLE(layer->mask)->preview_valid || row->apply_mask != layer->apply_mask ||
        row->show_mask != layer->show_mask) {
      row->apply_mask = layer->apply_mask;
      row->show_mask = layer->show_mask;
      gtk_widget_queue_draw(row->mask_preview);
    }
    // The target moves from one picture to the other, so the frames of both change.
    if (row->edit_mask != layer->edit_mask) {
      row->edit_mask = layer->edit_mask;
      row->edit_target = layer->edit_mask ? 1 : 0;
      gtk_widget_queue_draw(row->layer_preview);
      gtk_widget_queue_draw(row->mask_preview);
    }
  }
}


// Also fires when the menu is set by code, which the suspend count filters out. A layer without
// alpha keeps its mode, and choosing the present mode again costs no redraw. A new mode changes
// the blending everywhere, so the whole layer is updated.
void paint_mode_menu_callback(GtkWidget*, gpointer data) {
  if (!layersD || layersD->suspend_notify > 0) return;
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
  if (!layersD || layersD->suspend_notify > 0) return;
  KespLayer* layer = active_layer();
  if (!layer) return;
  const int opacity = layers_dialog_opacity_from_scale(adj->value);
  // Several scale positions truncate to one opacity; moves that leave it unchanged cause no
  // redraw.
  if (opacity == layer->opacity) return;
  layer->opacity = opacity;
  KespDrawable* d = KESP_DRAWABLE(layer);
  drawable_update(d, 0, 0, d->width, d->height);
  flush_displays();
}

void preserve_trans_update(GtkWidget* w, gpointer) {
  if (!layersD || layersD->suspend_notify > 0) return;
  KespLayer* layer = active_layer();
  if (!layer) return;
  // The flag changes no pixel already there, so no update is asked for.
  layer->preserve_trans = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) ? 1 : 0;
}

// A double click with the left button opens the layer's edit query, and a press of the middle or
// right one opens the menu. Anything else returns FALSE, so an ordinary click still selects
// through the list.
gboolean layer_list_events(GtkWidget*, GdkEvent* event, gpointer) {
  if (!layersD) return FALSE;
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_2BUTTON_PRESS) return FALSE;
  LcRow* row = lc_row_of_event(event);
  if (!row) return FALSE;
  if (event->type == GDK_2BUTTON_PRESS && event->button.button == 1) {
    layers_dialog_edit_layer_query(layer_row(row));
    return TRUE;
  }
  if (event->type == GDK_BUTTON_PRESS && (event->button.button == 2 || event->button.button == 3)) {
    lc_page_popup(layersD, &event->button);
    return TRUE;
  }
  return FALSE;
}

// What the shared page code calls for this kind of row, handed over in lc_page_init. The
// signatures speak of LcRow, so the functions cast back to LayerRow themselves.
const LcPageKind layers_kind = {
    .row_new = layer_row_new,
    .row_free = layer_row_free,
    .clear = layers_dialog_clear,
    .row_selected = layer_widget_select_update,
    .row_state_changed = row_state_changed,
    .toggle_state = toggle_state,
    .toggle = toggle,
    .toggle_redraw = toggle_redraw,
    .toggle_done = toggle_done,
};

}  // namespace

// ---- Thumbnail geometry and composing ----

PreviewPlacement layers_dialog_preview_place(double ratio, int layer_width, int layer_height,
                                             int off_x, int off_y) {
  // Each value is truncated toward zero, and a side is at least 1 so that a thin layer still
  // shows. With ratio 0.25, a 100 x 2 layer at (-10, 30) is placed at (-2, 7) with size 25 x 1.
  // Positions may be negative or beyond the box; render_preview_rows clips them.
  return {int(off_x * ratio), int(off_y * ratio), std::max(1, int(layer_width * ratio)),
          std::max(1, int(layer_height * ratio))};
}

// Fills a width x height block, rows packed without padding, with buf placed at its own x and y.
// out must hold width * height * out_bytes bytes, and each of them is written. A buffer of 2 or 4
// bytes per pixel has alpha in its last byte and is blended over a checkerboard; channel -1 asks
// for colour, which needs a 3-byte output.
void render_preview_rows(TempBuf* buf, guchar* out, int out_bytes, int width, int height,
                         int channel) {
  const int bytes = buf->bytes;
  const bool alpha = bytes == 2 || bytes == 4;
  const bool colour = (bytes == 3 || bytes == 4) && channel == -1 && out_bytes == 3;
  // The byte shown as grey: the channel's for a grey widget, the first for
  // a colour one.
  const int grey_byte = out_bytes == 1 ? std::clamp(channel < 0 ? 0 : channel, 0, bytes - 1) : 0;
  const guchar* data = temp_buf_data(buf);
  // The part of the buffer inside the box, as half-open ranges. A buffer 10 wide at x = -3 in a
  // box 8 wide gives columns 0 to 7, the end excluded; one wholly outside gives an empty range and
  // leaves only the background.
  const int x1 = std::clamp(buf->x, 0, width), x2 = std::clamp(buf->x + buf->width, 0, width);
  const int y1 = std::clamp(buf->y, 0, height), y2 = std::clamp(buf->y + buf->height, 0, height);
  // The tables are indexed by alpha * 256 + value, so entry 0 belongs to full transparency: the
  // bare check shade.
  const guchar light_check = render_blend_light_check[0], dark_check = render_blend_dark_check[0];
  for (int y = 0; y < height; y++) {
    guchar* d = out + size_t(y) * width * out_bytes;
    // Light where bit 2 of (column + 4 x bit 2 of the row) is clear.
    const int phase = y & 4;
    // In rows 0 to 3, columns 0 to 3 are light and 4 to 7 dark; rows 4 to 7 have it the other way
    // round.
    auto is_light = [phase](int x) { return ((x + phase) & 4) == 0; };
    auto fill_outside = [&](int from, int to) {
      for (int x = from; x < to; x++) {
        // Around a buffer with alpha the checks continue; around an opaque one the box is black.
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
    // Skips the rows and columns cut off by the clipping: with buf->x = -3 and x1 = 0 each row
    // starts at its fourth pixel.
    const guchar* s = data + (size_t(y - buf->y) * buf->width + (x1 - buf->x)) * bytes;
    guchar* o = d + size_t(x1) * out_bytes;
    if (!alpha) {
      for (int x = x1; x < x2; x++, s += bytes, o += out_bytes)
        for (int c = 0; c < out_bytes; c++) o[c] = colour ? s[c] : s[grey_byte];
    } else if (colour) {
      for (int x = x1; x < x2; x++, s += 4, o += 3) {
        // Alpha picks a run of 256 entries and the colour value an entry in it, so blending over
        // the check costs one lookup per byte.
        const guchar* table =
            (is_light(x) ? render_blend_light_check : render_blend_dark_check) + (s[3] << 8);
        o[0] = table[s[0]];
        o[1] = table[s[1]];
        o[2] = table[s[2]];
      }
    } else {
      // A single shade with alpha: a grey buffer, or one byte of a colour buffer. The result is
      // repeated for each output byte.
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
  // The preview widget's own type decides the bytes per pixel, as gtk_preview_draw_row reads its
  // rows in that form.
  const int out_bytes = GTK_PREVIEW(preview)->type == GTK_PREVIEW_GRAYSCALE ? 1 : 3;
  std::vector<guchar> rows(size_t(width) * height * out_bytes);
  render_preview_rows(buf, rows.data(), out_bytes, width, height, channel);
  for (int y = 0; y < height; y++)
    gtk_preview_draw_row(GTK_PREVIEW(preview), rows.data() + size_t(y) * width * out_bytes, 0, y,
                         width);
}

void render_fs_preview(GtkWidget* widget, GdkPixmap* pixmap) {
  int w = 0, h = 0;
  // Everything is scaled from the pixmap's size, so the icon fits the box of whichever dialog asks
  // for it.
  gdk_drawable_get_size(pixmap, &w, &h);
  GtkStyle* style = widget->style;
  gdk_draw_rectangle(pixmap, style->bg_gc[GTK_STATE_NORMAL], TRUE, 0, 0, w, h);
  gdk_draw_rectangle(pixmap, style->black_gc, FALSE, 2, h / 8 + 2, w - w / 8 - 2 - 2,
                     h - 2 - (h / 8 + 2));
  // The white sheet in front of the frame, with its upper left corner cut out. At 64 x 64 it spans
  // x 10 to 62 and y 2 to 54, and the cut is 16 wide and 16 high.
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
    // Upright lines fill the fold as a triangle: at 64 x 64 the top goes from 18 at i = 0 to 2 at
    // i = 15. With a single line the divisor q - 1 would be 0, so that case is set apart.
    const int top = q > 1 ? 2 + h / 4 - (h / 4 * i) / (q - 1) : 2;
    gdk_draw_line(pixmap, style->black_gc, x1 + i, h / 4 + 2, x1 + i, top);
  }
}

// Mode 15 gives position 3. An unknown mode is reported and falls back to the first entry.
int paint_mode_menu_get_position(int mode) {
  for (size_t i = 0; i < G_N_ELEMENTS(mode_table); i++)
    if (mode_table[i].mode == mode) return int(i);
  g_message("%s", _("Unknown layer mode"));
  return 0;
}

// Maps 0..100 to 0..255 by truncation. The small addition makes up for products that land just
// under a whole number, so that 100 gives 255 and not 254; 50 gives 127.
int layers_dialog_opacity_from_scale(double value) { return int(value * 2.55 + 0.001); }

// ---- The page ----

GtkWidget* layers_dialog_create() {
  // A second call returns the existing page instead of building another.
  if (layersD) return layersD->vbox;
  layersD = g_new0(LayersDialog, 1);
  lc_page_init(layersD, &layers_kind);
  pdb_ports().menus.get("<Layers>", &layersD->ops_menu, &layersD->accel_group);

  layersD->mode_row = gtk_hbox_new(FALSE, 1);
  gtk_box_pack_start(GTK_BOX(layersD->vbox), layersD->mode_row, FALSE, FALSE, 0);
  GtkWidget* label = gtk_label_new(_("Mode:"));
  gtk_box_pack_start(GTK_BOX(layersD->mode_row), label, FALSE, FALSE, 2);
  GtkWidget* menu = gtk_menu_new();
  // Built straight from mode_table, which is what makes a table index the menu position.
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
  // The page size of 0 lets the scale reach the full 100. The handler is connected only after this
  // starting value is in place.
  layersD->opacity_adjustment = gtk_adjustment_new(100.0, 0.0, 100.0, 1.0, 1.0, 0.0);
  GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(layersD->opacity_adjustment));
  gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_RIGHT);
  gtk_range_set_update_policy(GTK_RANGE(scale), GTK_UPDATE_CONTINUOUS);
  gtk_box_pack_start(GTK_BOX(layersD->opacity_row), scale, TRUE, TRUE, 2);
  g_signal_connect(layersD->opacity_adjustment, "value_changed", G_CALLBACK(opacity_scale_update),
                   nullptr);
  gtk_widget_show_all(layersD->opacity_row);

  lc_page_finish(layersD, GTK_SELECTION_BROWSE, G_CALLBACK(layer_list_events),
                 layers_dialog_ops_buttons_new(layersD->vbox));
  return layersD->vbox;
}

// The page is freed first, while the record it works on is still whole. Clearing the pointer makes
// callbacks that arrive later return at once.
void layers_dialog_free() {
  if (!layersD) return;
  lc_page_free(layersD);
  if (layersD->red_pen) g_object_unref(layersD->red_pen);
  if (layersD->green_pen) g_object_unref(layersD->green_pen);
  g_free(layersD);
  layersD = nullptr;
}

// Returns early for the image already shown; changes within that image are layers_dialog_flush's
// work. The three pointers belong to the former image and are dropped until the next flush reads
// them again.
void layers_dialog_update(KespImage* image) {
  if (!layersD || layersD->qimage == image) return;
  lc_page_set_image(layersD, image);
  layersD->active_layer = nullptr;
  layersD->active_channel = nullptr;
  layersD->floating_sel = nullptr;
  if (image) lc_page_set_rows(layersD, nullptr, image->layers);
}

void layers_dialog_flush() {
  if (!layersD || !layersD->qimage) return;
  KespImage* image = layersD->qimage;
  // The picture size comes from the image's size, so a resize means building the rows anew. The
  // image has to be forgotten first, or layers_dialog_update would take it for the one already
  // shown and return.
  if (lc_page_image_resized(layersD)) {
    lc_page_forget_image(layersD);
    layers_dialog_update(image);
  }
  // Rows are matched to the image's layers before anything else, so the loop at the end does not
  // meet a row whose layer has left the image.
  lc_page_flush_rows(layersD, image->layers, 0);

  layersD->active_layer = kesp_image_get_active_layer(image);
  KespChannel* channel = kesp_image_get_active_channel(image);
  if (channel != layersD->active_channel) {
    layersD->active_channel = channel;
    LcSuspend s(layersD);
    // Browse mode insists on one selected row, while single mode allows none, as is needed when a
    // channel is active. The switch is made under LcSuspend so that the selection changes it
    // causes are not taken for the user's.
    gtk_list_set_selection_mode(GTK_LIST(layersD->list),
                                channel ? GTK_SELECTION_SINGLE : GTK_SELECTION_BROWSE);
  }
  layersD->floating_sel = kesp_image_floating_sel(image);

  layers_dialog_set_menu_sensitivity();
  // Comes last, because each row reads the active layer, channel and floating selection stored
  // above.
  for (GSList* l = layersD->rows; l; l = l->next) layer_widget_layer_flush(layer_row(l->data));
}

void layers_dialog_clear() {
  if (!layersD) return;
  // The rows go with the list items; a later update starts afresh.
  lc_page_clear(layersD);
  layers_dialog_set_menu_sensitivity();
}

// Only marks the previews of the layers and their masks as stale, with or without a page. The next
// flush queues the redraws, and the exposes then render them.
void layers_dialog_invalidate_previews(KespImage* image) {
  if (!image) return;
  for (GSList* l = image->layers; l; l = l->next) {
    auto* layer = static_cast<KespLayer*>(l->data);
    KESP_DRAWABLE(layer)->preview_valid = FALSE;
    if (layer->mask) KESP_DRAWABLE(layer->mask)->preview_valid = FALSE;
  }
}

LayerRow* layer_widget_get_ID(KespLayer* layer) {
  return layer_row(lc_page_row_of(layersD, KESP_DRAWABLE(layer)));
}
