/*
 * Carries out menu entries by looking up the active display or its image at the time of the call
 * and handing the work to model, display or dialog functions. Many commands that change an image
 * finish with flush(); others make one call and do no flush of their own. Selection queries and
 * the resize and scale dialogs work in two stages: the command opens a dialog for the image, and a
 * later callback applies the answer to that same image, whichever display is active by then. The
 * remembered selection sizes, the indexed-palette dialog and the active tool's display and
 * drawable outlive a single command.
 */
#include "app/commands.h"

#include "app/app_procs.h"
#include "app/color_area.h"
#include "app/interface.h"
#include "app/kesp_context.h"
#include "app/module_db.h"
#include "app/toolbox.h"
#include "base/intl.h"
#include "base/kespunit.h"
#include "color/convert/convert.h"
#include "color/convert/convert_dialog.h"
#include "color/ops/corrections.h"
#include "dialogs/about_dialog.h"
#include "dialogs/colormap_dialog.h"
#include "dialogs/device_status.h"
#include "dialogs/devices.h"
#include "dialogs/layers_dialog.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/resize.h"
#include "dialogs/tips_dialog.h"
#include "display/info_window.h"
#include "display/qdisplay.h"
#include "display/qdisplay_events.h"
#include "display/qdisplay_ops.h"
#include "display/qdisplay_scroll.h"
#include "display/qdisplay_update.h"
#include "display/selection_outline.h"
#include "files/file_dialogs.h"
#include "model/floating_sel.h"
#include "model/global_edit.h"
#include "model/image_duplicate.h"
#include "model/image_mask.h"
#include "model/image_size.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/ui/named_buffers_ui.h"
#include "model/ui/offset_dialog.h"
#include "model/undo.h"
#include "pdb/plug_in.h"
#include "resources/brushes.h"
#include "resources/gradient_select.h"
#include "resources/palette_dialog.h"
#include "resources/palettes.h"
#include "resources/patterns.h"
#include "tools/tools.h"
#include "widgets/info_dialog.h"

// Start values of the selection queries, in pixels. The answer callbacks overwrite them, so a
// query opens with the size accepted last. The feather radius is a double because it is not
// rounded; the other sizes are whole pixels.
int selection_border_radius = 5;
double selection_feather_radius = 5.0;
int selection_grow_pixels = 1;
int selection_shrink_pixels = 1;

namespace {

// Asked anew on each call instead of being cached, because the active display can change or go
// away between two commands.
QDisplay* active_display() { return qdisplay_active(); }

// The image of the active display, or null when there is none.
KespImage* active_image() {
  QDisplay* display = active_display();
  return display ? display->image : nullptr;
}

// Takes no display, since a changed image may be shown in more than one view.
void flush() { qdisplays_flush(); }

// The results of the model's edit operations are their own reports.
void ignore(gboolean) {}

// Smallest resolution accepted as a divisor. query_radii divides by the smaller resolution, so
// zero or a tiny value must be stopped before it gets there.
const double MIN_RESOLUTION = 1.0 / 65536;

// The size queries measure in the image's unit at its smaller resolution.
void open_size_query(const char* title, const char* message, double initial, double lower,
                     int digits, QueryFunc callback) {
  QDisplay* display = active_display();
  if (!display) return;
  KespImage* image = display->image;
  // The smaller resolution is the base for the whole exchange: query_radii later takes the answer
  // as pixels on that axis and enlarges the other one, so both places must choose the same base.
  double resolution = MIN(image->xresolution, image->yresolution);
  // Written as a negated >= so that a NaN resolution is refused as well; a plain < would let it
  // pass.
  if (!(resolution >= MIN_RESOLUTION)) {
    g_message(_("The image's resolution must be greater than zero."));
    return;
  }
  // The image goes in twice: as the object whose "destroy" signal the query box is given, and as
  // the data that comes back to the callback. The callback therefore works on the image the query
  // was opened for, not on the one active when the user answers.
  query_size_box(_(title), _(message), initial, lower, 32767, digits, image->unit, resolution,
                 display->dot_for_dot, GTK_OBJECT(image), "destroy", callback, image);
}

// Steps 2 and 3 of every query answer: the radii of both axes.
gboolean query_radii(GtkWidget* widget, KespImage* image, double radius, double* rx,
                     double* ry) {
  *rx = *ry = radius;
  // The unit is read from the answering widget, as the user may have picked another one than the
  // image's unit that the query started with.
  int unit = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "size_query_unit"));
  // A size in pixels means the same count on both axes, so resolutions do not matter and are not
  // checked.
  if (unit == UNIT_PIXEL) return TRUE;
  double lo = MIN(image->xresolution, image->yresolution);
  double hi = MAX(image->xresolution, image->yresolution);
  // The check in open_size_query is not enough, as the image's resolution can change while the
  // query is open.
  if (!(lo >= MIN_RESOLUTION)) {
    g_message(_("The image's resolution must be greater than zero."));
    return FALSE;
  }
  // Keeps the physical size equal on both axes. With 72 by 144 dots per inch and a radius of 10,
  // the factor is 144 / 72 = 2, so rx stays 10 and ry becomes 20. Equal resolutions give a factor
  // of 1 and leave both alone.
  double factor = hi / lo;
  if (image->xresolution <= image->yresolution)
    *ry *= factor;
  else
    *rx *= factor;
  return TRUE;
}

// Takes over the heap-allocated answer: the value is copied out before the free, and the caller
// must not touch the pointer again. Each selection callback calls this first, so the memory is
// released even when the callback returns early.
double take_answer(gpointer value) {
  double answer = *static_cast<double*>(value);
  g_free(value);
  return answer;
}

// Reads the check mark that the view toggles use as the wanted state. A null widget or one that is
// not a check item counts as off, so calling a toggle that way switches its feature off.
gboolean view_state(GtkWidget* widget) {
  return widget && GTK_IS_CHECK_MENU_ITEM(widget) ? GTK_CHECK_MENU_ITEM(widget)->active : FALSE;
}

// Asks the container around the ruler corner for a new size negotiation, so that the space of
// hidden or newly shown rulers is shared out again. Without an origin or a parent there is nothing
// to lay out.
void relayout(QDisplay* display) {
  if (display->origin && display->origin->parent) gtk_widget_queue_resize(display->origin->parent);
}

// Null until dialogs_indexed_palette_command first succeeds in creating the dialog; the same
// dialog is shown again after that.
KespColormapDialog* indexed_palette = nullptr;

void indexed_palette_select_callback(KespColormapDialog* dialog, void*) {
  // The image comes from the dialog and not from the active display, because the dialog can be
  // showing a different image. It may show none, in which case the pick is dropped silently.
  KespImage* image = kesp_colormap_dialog_image(dialog);
  if (image) indexed_palette_select(image, kesp_colormap_dialog_col_index(dialog));
}
}  // namespace

// ---- File

void file_open_command(GtkWidget* w, gpointer data, guint action) {
  file_open_callback(w, data, action);
}
void file_save_command(GtkWidget* w, gpointer data, guint action) {
  file_save_callback(w, data, action);
}
void file_save_as_command(GtkWidget* w, gpointer data, guint action) {
  file_save_as_callback(w, data, action);
}
void file_revert_command(GtkWidget* w, gpointer data, guint action) {
  file_revert_callback(w, data, action);
}
void file_close_command(GtkWidget*, gpointer, guint) {
  if (QDisplay* display = active_display()) qdisplay_close_window(display, FALSE);
}
void file_quit_command(GtkWidget*, gpointer, guint) { app_exit(FALSE); }

// ---- Edit

void edit_cut_command(GtkWidget*, gpointer, guint) {
  if (QDisplay* display = active_display()) ignore(global_edit_cut(display));
}
void edit_copy_command(GtkWidget*, gpointer, guint) {
  if (QDisplay* display = active_display()) ignore(global_edit_copy(display));
}
// Differs from edit_paste_into_command only in the flag: FALSE is a plain paste, TRUE pastes into
// the selection.
void edit_paste_command(GtkWidget*, gpointer, guint) {
  if (QDisplay* display = active_display()) ignore(global_edit_paste(display, FALSE));
}
void edit_paste_into_command(GtkWidget*, gpointer, guint) {
  if (QDisplay* display = active_display()) ignore(global_edit_paste(display, TRUE));
}
void edit_clear_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    // The drawable is looked up at the time of the call, so the operation hits whatever is active
    // in the image now. The same pattern serves fill and stroke.
    ignore(edit_clear(image, kesp_image_active_drawable(image)));
    flush();
  }
}
void edit_fill_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    ignore(edit_fill(image, kesp_image_active_drawable(image)));
    flush();
  }
}
void edit_stroke_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    ignore(qimage_mask_stroke(image, kesp_image_active_drawable(image)));
    flush();
  }
}
void edit_undo_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) ignore(undo_pop(image));
}
void edit_redo_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) ignore(undo_redo(image));
}
void edit_named_cut_command(GtkWidget*, gpointer, guint) {
  if (QDisplay* display = active_display()) named_edit_cut(display);
}
void edit_named_copy_command(GtkWidget*, gpointer, guint) {
  if (QDisplay* display = active_display()) named_edit_copy(display);
}
void edit_named_paste_command(GtkWidget*, gpointer, guint) {
  if (QDisplay* display = active_display()) named_edit_paste(display);
}

// ---- Select

void select_invert_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    qimage_mask_invert(image);
    flush();
  }
}
void select_all_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    qimage_mask_all(image);
    flush();
  }
}
void select_none_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    qimage_mask_none(image);
    flush();
  }
}
void select_float_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    qimage_mask_float(image, kesp_image_active_drawable(image), 0, 0);
    flush();
  }
}
void select_sharpen_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    qimage_mask_sharpen(image);
    flush();
  }
}
void select_save_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    qimage_mask_save(image);
    flush();
  }
}
// The border, grow and shrink queries start at a lower bound of 1 with 0 digits, which fits their
// whole-pixel sizes.
void select_border_command(GtkWidget*, gpointer, guint) {
  open_size_query(N_("Border Selection"), N_("Border selection by:"), selection_border_radius, 1,
                  0, select_border_callback);
}
// Unlike the other queries this one allows 0 and passes 3 digits, since the feather radius is kept
// as a fraction.
void select_feather_command(GtkWidget*, gpointer, guint) {
  open_size_query(N_("Feather Selection"), N_("Feather selection by:"), selection_feather_radius,
                  0, 3, select_feather_callback);
}
void select_grow_command(GtkWidget*, gpointer, guint) {
  open_size_query(N_("Grow Selection"), N_("Grow selection by:"), selection_grow_pixels, 1, 0,
                  select_grow_callback);
}
void select_shrink_command(GtkWidget*, gpointer, guint) {
  open_size_query(N_("Shrink Selection"), N_("Shrink selection by:"), selection_shrink_pixels, 1,
                  0, select_shrink_callback);
}

void select_border_callback(GtkWidget* widget, gpointer data, gpointer value) {
  auto* image = static_cast<KespImage*>(data);
  // Adding 0.5 before the cut to int rounds a positive size to the nearest pixel: 4.6 becomes 5.1
  // and then 5, while 4.4 becomes 4. The rounded size is stored before the radii are checked, so
  // it is remembered even if query_radii refuses.
  selection_border_radius = int(take_answer(value) + 0.5);
  double rx, ry;
  if (!query_radii(widget, image, selection_border_radius, &rx, &ry)) return;
  // The enlarged axis is cut down, not rounded: radius 5 at 72 by 100 dots per inch gives ry =
  // 6.94, which is passed as 6.
  qimage_mask_border(image, int(rx), int(ry));
  flush();
}
void select_feather_callback(GtkWidget* widget, gpointer data, gpointer value) {
  auto* image = static_cast<KespImage*>(data);
  // No rounding here or at the call below: the fraction reaches the feather operation on both
  // axes.
  selection_feather_radius = take_answer(value);
  double rx, ry;
  if (!query_radii(widget, image, selection_feather_radius, &rx, &ry)) return;
  qimage_mask_feather(image, rx, ry);
  flush();
}
void select_grow_callback(GtkWidget* widget, gpointer data, gpointer value) {
  auto* image = static_cast<KespImage*>(data);
  // Follows the same steps as the border answer: take and free the value, remember it, work out
  // both radii, then change the mask and flush.
  selection_grow_pixels = int(take_answer(value) + 0.5);
  double rx, ry;
  if (!query_radii(widget, image, selection_grow_pixels, &rx, &ry)) return;
  qimage_mask_grow(image, int(rx), int(ry));
  flush();
}
void select_shrink_callback(GtkWidget* widget, gpointer data, gpointer value) {
  auto* image = static_cast<KespImage*>(data);
  selection_shrink_pixels = int(take_answer(value) + 0.5);
  double rx, ry;
  if (!query_radii(widget, image, selection_shrink_pixels, &rx, &ry)) return;
  qimage_mask_shrink(image, int(rx), int(ry), FALSE);
  flush();
}

// ---- View

void view_zoom_in_command(GtkWidget*, gpointer, guint) {
  // Zooming in, zooming out and the fixed zoom entries share one function and one argument: 0
  // means in and 1 means out. A menu entry of view_zoom_command with action 0 or 1 would therefore
  // step the zoom instead of setting a scale.
  if (QDisplay* display = active_display()) qdisplay_change_scale(display, 0);
}
void view_zoom_out_command(GtkWidget*, gpointer, guint) {
  if (QDisplay* display = active_display()) qdisplay_change_scale(display, 1);
}
void view_zoom_command(GtkWidget*, gpointer, guint action) {
  if (QDisplay* display = active_display()) qdisplay_change_scale(display, int(action));
}
void view_dot_for_dot_command(GtkWidget* widget, gpointer, guint) {
  if (QDisplay* display = active_display()) qdisplay_set_dot_for_dot(display, view_state(widget));
}
void view_window_info_command(GtkWidget*, gpointer, guint) {
  QDisplay* display = active_display();
  if (!display) return;
  // The dialog is made on first use and kept in the display, so each display has its own. The
  // second test is needed because creation may give null.
  if (!display->window_info_dialog) display->window_info_dialog = info_window_create(display);
  if (display->window_info_dialog) info_dialog_popup(display->window_info_dialog);
}
void view_toggle_selection_command(GtkWidget*, gpointer, guint) {
  QDisplay* display = active_display();
  if (!display) return;
  // A display without a selection outline skips the toggle, but the flush still runs.
  if (display->select) selection_outline_toggle(display->select);
  flush();
}
void view_toggle_rulers_command(GtkWidget* widget, gpointer, guint) {
  QDisplay* display = active_display();
  if (!display || !display->origin) return;
  gboolean on = view_state(widget);
  // The origin's visibility stands for both rulers too, so the three widgets must be shown and
  // hidden together. If only a ruler were hidden elsewhere, this test would not notice.
  gboolean shown = GTK_WIDGET_VISIBLE(display->origin);
  // Setting a check item from code also activates it, so a menu that is brought in line with the
  // display ends here without a needless layout.
  if (on == shown) return;
  for (GtkWidget* w : {display->origin, display->hrule, display->vrule}) {
    // Either ruler may be absent; the origin was tested above.
    if (!w) continue;
    if (on)
      gtk_widget_show(w);
    else
      gtk_widget_hide(w);
  }
  relayout(display);
}
void view_toggle_statusbar_command(GtkWidget* widget, gpointer, guint) {
  QDisplay* display = active_display();
  if (!display || !display->statusarea) return;
  gboolean on = view_state(widget);
  // Each call is made only on a real change of visibility, so repeating the current state does
  // nothing.
  if (on && !GTK_WIDGET_VISIBLE(display->statusarea)) gtk_widget_show(display->statusarea);
  if (!on && GTK_WIDGET_VISIBLE(display->statusarea)) gtk_widget_hide(display->statusarea);
}
void view_toggle_guides_command(GtkWidget* widget, gpointer, guint) {
  QDisplay* display = active_display();
  if (!display) return;
  int old = display->draw_guides;
  display->draw_guides = gint16(view_state(widget));
  // The full repaint is costly and is needed only when the flag has changed and the image has
  // guides to draw or erase.
  if (old != display->draw_guides && display->image->guides) {
    qdisplay_expose_full(display);
    flush();
  }
}
void view_snap_to_guides_command(GtkWidget* widget, gpointer, guint) {
  // Stores the flag only; nothing is repainted or flushed here.
  if (QDisplay* display = active_display()) display->snap_to_guides = gint16(view_state(widget));
}
void view_new_view_command(GtkWidget*, gpointer, guint) {
  if (QDisplay* display = active_display()) qdisplay_new_view(display);
}
void view_shrink_wrap_command(GtkWidget*, gpointer, guint) {
  if (QDisplay* display = active_display()) qdisplay_shrink_wrap(display);
}

// ---- Image

void image_equalize_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    image_equalize(image);
    flush();
  }
}
void image_invert_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    image_invert(image);
    flush();
  }
}
void image_desaturate_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    image_desaturate(image);
    flush();
  }
}
void channel_ops_duplicate_command(GtkWidget*, gpointer, guint) {
  // The copy gets a display of its own, and the active display keeps the original. If duplication
  // gives null, no window opens.
  if (KespImage* image = active_image())
    if (KespImage* copy = channel_ops_duplicate(image)) qdisplay_new(copy, 0x101);
}
void channel_ops_offset_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) channel_ops_offset_dialog(image);
}
void image_convert_rgb_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) convert_to_rgb(image);
}
void image_convert_grayscale_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) convert_to_grayscale(image);
}
void image_convert_indexed_command(GtkWidget*, gpointer, guint) {
  KespImage* image = active_image();
  // An image that is already indexed is left alone, so no conversion starts for it.
  if (image && image->base_type != INDEXED) convert_to_indexed(image);
}

gboolean image_resize_apply(KespImage* image, int width, int height, int offset_x,
                            int offset_y) {
  // Tested before the image is touched, so a refused canvas size leaves it unchanged. The FALSE
  // result is what makes image_resize_ok keep the dialog. Offsets are passed on unchecked and may
  // be negative.
  if (width <= 0 || height <= 0) {
    g_message(_("Resize Error: Both width and height must be greater than zero."));
    return FALSE;
  }
  kesp_image_resize(image, width, height, offset_x, offset_y);
  flush();
  return TRUE;
}

gboolean image_scale_apply(KespImage* image, int width, int height, double xresolution,
                           double yresolution, int unit) {
  gboolean changed = FALSE;
  // Compared exactly, so values the user did not edit set nothing. The resolution is applied on
  // its own, without scaling any pixels.
  if (xresolution != image->xresolution || yresolution != image->yresolution) {
    kesp_image_set_resolution(image, xresolution, yresolution);
    changed = TRUE;
  }
  // A new unit alone changes no pixels. The cursor label is resized because its text depends on
  // the unit, and `changed` stays as it was, so this step does not ask for a flush.
  if (unit != image->unit) {
    kesp_image_set_unit(image, unit);
    qdisplays_resize_cursor_label(image);
  }
  // The size is checked only if it differs from the image's. For a 640 by 480 image, asking for
  // 640 by 480 skips the scaling and succeeds; asking for 0 by 480 enters this block and is
  // refused.
  if (width != image->width || height != image->height) {
    if (width <= 0 || height <= 0) {
      g_message(_("Scale Error: Both width and height must be greater than zero."));
      return FALSE;
    }
    kesp_image_scale(image, width, height);
    changed = TRUE;
  }
  // Pressing OK with nothing edited arrives here with `changed` FALSE and still returns TRUE, so
  // the dialog closes without a flush.
  if (changed) flush();
  return TRUE;
}

namespace {
// One Resize or Scale dialog and the image it works on, freed with the
// dialog.
struct ImageResizeRequest {
  // Owned by the request and released in image_resize_request_free.
  ResizeDialog* resize;
  // Borrowed: freeing the request does not release the image.
  KespImage* image;
};

// The single place where a request ends: it is given to the dialog for both ways of dismissing it,
// and the OK handlers call it after success. The dialog must go first, because its pointer is
// stored in the request. g_free matches the g_new0 in open_resize_dialog.
void image_resize_request_free(GtkWidget*, gpointer data) {
  auto* request = static_cast<ImageResizeRequest*>(data);
  resize_widget_free(request->resize);
  g_free(request);
}

// A refused size leaves the request and its dialog alive for another try. After success both are
// freed, so neither `request` nor `r` may be used after the call below.
void image_resize_ok(GtkWidget* widget, gpointer data) {
  auto* request = static_cast<ImageResizeRequest*>(data);
  const ResizeDialog* r = request->resize;
  if (image_resize_apply(request->image, r->width, r->height, r->offset_x, r->offset_y))
    image_resize_request_free(widget, data);
}

void image_scale_ok(GtkWidget* widget, gpointer data) {
  auto* request = static_cast<ImageResizeRequest*>(data);
  // Reads the fields of the dialog as they stand when OK is pressed; the scale dialog adds
  // resolutions and a unit to the size.
  const ResizeDialog* r = request->resize;
  if (image_scale_apply(request->image, r->width, r->height, r->resolution_x, r->resolution_y,
                        r->unit))
    image_resize_request_free(widget, data);
}

void open_resize_dialog(int type) {
  QDisplay* display = active_display();
  if (!display) return;
  KespImage* image = display->image;
  // Allocated before the dialog, because the dialog's callbacks need it as their data; its
  // `resize` field is filled in once the dialog exists. From then on the callbacks own the
  // request.
  auto* request = g_new0(ImageResizeRequest, 1);
  request->image = image;
  // The current size, resolution and unit are the dialog's start values. The type also picks the
  // OK handler: ResizeWidget changes the canvas, the other type scales the image.
  request->resize = resize_widget_new(
      type, ResizeImage, GTK_OBJECT(image), image->width, image->height, image->xresolution,
      image->yresolution, image->unit, display->dot_for_dot,
      type == ResizeWidget ? image_resize_ok : image_scale_ok, image_resize_request_free,
      image_resize_request_free, request);
  g_object_set_data(G_OBJECT(request->resize->shell), "resize-dialog", request->resize);
  gtk_widget_show(request->resize->shell);
}
}  // namespace

void image_resize_command(GtkWidget*, gpointer, guint) { open_resize_dialog(ResizeWidget); }
void image_scale_command(GtkWidget*, gpointer, guint) { open_resize_dialog(ScaleWidget); }

// ---- Layers

namespace {
// The layer `step` places from the active one (−1 above, +1 below).
void step_active_layer(int step) {
  KespImage* image = active_image();
  if (!image) return;
  KespLayer* active = kesp_image_get_active_layer(image);
  // No active layer, or one that is not in the image's list, gives -1 and ends the command.
  int index = active ? kesp_image_get_layer_index(image, active) : -1;
  if (index < 0) return;
  // From index 0 a step of -1 turns into a huge unsigned position, the walk runs off the list's
  // end and gives null. Below the last layer the result is null too, so the active layer stays at
  // either end instead of wrapping around.
  auto* next = static_cast<KespLayer*>(g_slist_nth_data(image->layers, guint(index + step)));
  if (index + step < 0 || !next) return;
  kesp_image_set_active_layer(image, next);
  flush();
}
// Runs operation(image, layer) on the active image's active layer, then
// flushes; nothing without either.
template <typename Operation>
void with_active_layer(Operation operation) {
  KespImage* image = active_image();
  if (!image) return;
  if (KespLayer* layer = kesp_image_get_active_layer(image)) {
    // The operation's result, if it has one, is dropped. Functions taking an image and a layer can
    // be passed by name; those taking just a layer are wrapped in a lambda, as for anchoring.
    operation(image, layer);
    flush();
  }
}
}  // namespace

void layers_previous_command(GtkWidget*, gpointer, guint) { step_active_layer(-1); }
void layers_next_command(GtkWidget*, gpointer, guint) { step_active_layer(+1); }
void layers_raise_command(GtkWidget*, gpointer, guint) {
  with_active_layer(kesp_image_raise_layer);
}
void layers_lower_command(GtkWidget*, gpointer, guint) {
  with_active_layer(kesp_image_lower_layer);
}
void layers_raise_to_top_command(GtkWidget*, gpointer, guint) {
  with_active_layer(kesp_image_raise_layer_to_top);
}
void layers_lower_to_bottom_command(GtkWidget*, gpointer, guint) {
  with_active_layer(kesp_image_lower_layer_to_bottom);
}
void layers_anchor_command(GtkWidget*, gpointer, guint) {
  with_active_layer([](KespImage*, KespLayer* layer) { floating_sel_anchor(layer); });
}
void layers_merge_command(GtkWidget*, gpointer, guint) {
  // Hands the image to the layers dialog's merge query, with no flush at this point.
  if (KespImage* image = active_image()) layers_dialog_layer_merge_query(image, TRUE);
}
void layers_flatten_command(GtkWidget*, gpointer, guint) {
  if (KespImage* image = active_image()) {
    // Works on the whole image, so it needs no active layer and does not go through
    // with_active_layer.
    kesp_image_flatten(image);
    flush();
  }
}
void layers_alpha_select_command(GtkWidget*, gpointer, guint) {
  with_active_layer(qimage_mask_layer_alpha);
}
void layers_mask_select_command(GtkWidget*, gpointer, guint) {
  with_active_layer(qimage_mask_layer_mask);
}
void layers_add_alpha_channel_command(GtkWidget*, gpointer, guint) {
  with_active_layer([](KespImage*, KespLayer* layer) { layer_add_alpha(layer); });
}

// ---- Tools, filters

void toolbox_raise_command(GtkWidget*, gpointer, guint) {
  GtkWidget* toolbox = toolbox_window();
  // A GTK widget has no GDK window until it is realized, so both pointers are tested before
  // raising.
  if (toolbox && toolbox->window) gdk_window_raise(toolbox->window);
}
void tools_default_colors_command(GtkWidget*, gpointer, guint) { palette_set_default_colors(); }
void tools_swap_colors_command(GtkWidget*, gpointer, guint) { palette_swap_colors(); }
void filters_repeat_command(GtkWidget*, gpointer, guint action) { plug_in_repeat(int(action)); }

// The toolbox button selects the tool; a dialog tool starts on the active
// display.
void tools_select_command(GtkWidget*, gpointer data, guint action) {
  QDisplay* display = active_display();
  // An entry can name its tool in two ways: a ToolInfo pointer as data wins, and otherwise the
  // action is an index into tool_info and must lie within that table.
  const ToolInfo* row = data ? static_cast<const ToolInfo*>(data) : &tool_info[action];
  toolbox_select_tool(row->tool_id);
  // Must come after the toolbox call, which selects the tool that the following lines set up;
  // there may still be no active tool.
  if (!active_tool) return;
  // Cleared first, so that a tool without an init function, or one chosen with no display open,
  // does not keep a drawable from earlier use.
  active_tool->drawable = nullptr;
  if (row->init_func && display) {
    row->init_func(display);
    // Set after the init function has run, so init_func cannot count on finding the drawable
    // there.
    active_tool->drawable = kesp_image_active_drawable(display->image);
  }
  // Stored even when null, which means that the tool is not bound to a display yet.
  active_tool->display = display;
}

// ---- Dialogs

void dialogs_brushes_command(GtkWidget*, gpointer, guint) { brush_dialog_create(); }
void dialogs_patterns_command(GtkWidget*, gpointer, guint) { pattern_dialog_create(); }
void dialogs_palette_command(GtkWidget*, gpointer, guint) { palette_dialog_create(); }
void dialogs_gradient_command(GtkWidget*, gpointer, guint) { gradient_dialog_create(); }
// The image may be null here: the dialog opens even with no active display.
void dialogs_lc_command(GtkWidget*, gpointer, guint) { lc_dialog_create(active_image()); }
void dialogs_indexed_palette_command(GtkWidget*, gpointer, guint) {
  if (!indexed_palette) {
    // Creating and connecting happen together and once, so reopening the dialog does not add a
    // second callback that would handle each pick twice. If creation fails the pointer stays null
    // and the next call tries again.
    indexed_palette = kesp_colormap_dialog_create(image_set);
    if (!indexed_palette) return;
    kesp_colormap_dialog_connect_selected(indexed_palette_select_callback, nullptr,
                                          indexed_palette);
  }
  kesp_colormap_dialog_show(indexed_palette);
}
void dialogs_tool_options_command(GtkWidget*, gpointer, guint) { tool_options_dialog_show(); }
void dialogs_input_devices_command(GtkWidget*, gpointer, guint) { create_input_dialog(); }
void dialogs_device_status_command(GtkWidget*, gpointer, guint) { create_device_status(); }
void dialogs_error_console_command(GtkWidget*, gpointer, guint) { error_console_add(nullptr); }
void about_command(GtkWidget*, gpointer, guint) { about_dialog_create(nullptr); }
void tips_command(GtkWidget*, gpointer, guint) { tips_dialog_create(); }
void module_browser_command(GtkWidget*, gpointer, guint) { module_db_browser_new(); }

void indexed_palette_select(KespImage* image, int index) {
  // A null image, an index out of range and an image without a colormap all end in the same
  // message, before the colormap is read. With 16 colours the valid indices are 0 to 15.
  if (!image || index < 0 || index >= image->num_cols || !image->cmap) {
    g_message(_("There is no colormap entry %d."), index);
    return;
  }
  // The colormap holds three bytes per entry, red, green and blue: entry 5 starts at byte 15 and
  // ends at byte 17.
  const guchar* c = image->cmap + index * 3;
  // The pick goes to whichever colour is active in the colour area; any value other than
  // FOREGROUND sets the background.
  if (active_color == FOREGROUND)
    palette_set_foreground(c[0], c[1], c[2]);
  else
    palette_set_background(c[0], c[1], c[2]);
}
