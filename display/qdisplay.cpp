/*
 * Keeps the one list of display records and takes each record from creation to release. The two
 * constructors share the same steps: a cleared record with the next ID, a place in the list, a
 * hold on the image and the "opened" signal; one of them also builds a window. Title refreshes,
 * lookups and the shut-down loop walk that list. Changes to images arrive through handlers that
 * qdisplays_follow_images connects once, while the image model reaches the displays through a
 * table of function pointers.
 */
#include "display/qdisplay.h"
#include "display/qdisplay_ops.h"

#include <stdio.h>
#include <string.h>

#include "base/check.h"
#include "base/flags.h"
#include "base/intl.h"
#include "base/settings.h"
#include "display/display_colours.h"
#include "display/display_handle.h"
#include "display/display_ports.h"
#include "display/image_window.h"
#include "display/qdisplay_update.h"
#include "display/qdisplay_events.h"
#include "display/qdisplay_guides.h"
#include "display/qdisplay_scroll.h"
#include "display/cursor_util.h"
#include "display/info_window.h"
#include "display/selection_outline.h"
#include "model/kesp_image.h"
#include "model/kesp_signal.h"
#include "model/model_ports.h"
#include "pdb/procedural_db.h"

namespace {

// Bytes in a title buffer, terminator included; a longer title is cut.
constexpr int kTitleSize = 256;
constexpr int kDefaultToolCursor = 132;  // the top-left arrow

GSList* display_list = nullptr;
// Starts at 1, which leaves 0 free for port_ID to return when there is no display.
int display_counter = 1;

// g_new0 clears the record, so just the fields whose starting value is not zero are set. The
// record is neither listed nor a holder of the image yet; the constructors do both.
QDisplay* record_new(KespImage* image, unsigned int scale) {
  QDisplay* d = g_new0(QDisplay, 1);
  d->ID = display_counter++;
  d->image = image;
  // Read before hold_image raises the count: with a count of 0 this view becomes instance 0 and
  // the next one 1.
  d->instance = image->instance_count;
  GdkVisual* visual = display_visual();
  d->depth = visual ? visual->depth : 24;
  d->scale = (int)scale;
  d->dot_for_dot = TRUE;
  d->draw_guides = TRUE;
  d->snap_to_guides = TRUE;
  // Zero is a valid GDK cursor number, so a cleared field could not stand for "none set yet".
  d->current_cursor = -1;
  d->override_cursor = -1;
  d->idle.idle_tag = 0;
  return d;
}

// The display counts as one holder of the image and one view of it.
void hold_image(QDisplay* d) {
  d->image->instance_count++;
  d->image->ref_count++;
}

// The text behind "%t" in a title. The strings are shared, so the caller must not free them.
const char* image_type_text(KespImage* image) {
  gboolean empty = kesp_image_is_empty(image);
  switch (kesp_image_base_type(image)) {
    case RGB:
      return empty ? _("RGB-empty") : _("RGB");
    case GRAY:
      return empty ? _("grayscale-empty") : _("grayscale");
    case INDEXED:
      return empty ? _("indexed-empty") : _("indexed");
    default:
      return "";
  }
}

QDisplay* port_open(KespImage* image, unsigned int scale) { return qdisplay_new(image, scale); }
// This and port_image accept a null display and answer 0 or none.
int port_ID(QDisplay* d) { return d ? d->ID : 0; }
KespImage* port_image(QDisplay* d) { return d ? d->image : nullptr; }

struct KespDisplays {
  KespObject object;
};
// Has no handler slots, in keeping with the offset 0 given when the signals are registered.
struct KespDisplaysClass {
  KespObjectClass parent_class;
};
// Set by the class initialiser, so it stays 0 until qdisplays has made the object.
guint opened_signal = 0;

void displays_class_init(KespDisplaysClass* klass) {
  const GtkType type = G_TYPE_FROM_CLASS(klass);
  opened_signal = kesp_signal_new("opened", GTK_RUN_FIRST, type, 0, kesp_sigtype_pointer);
  kesp_signal_new("flushed", GTK_RUN_FIRST, type, 0, kesp_sigtype_void);
}

// The local static registers the type on the first call; GObject refuses a second type of the same
// name.
GtkType displays_get_type() {
  static const GtkType type = kesp_type_register(
      KESP_TYPE_OBJECT, "KespDisplays", sizeof(KespDisplays), sizeof(KespDisplaysClass),
      reinterpret_cast<GtkClassInitFunc>(displays_class_init));
  return type;
}

void announce_opened(KespImage* image) {
  GtkObject* displays = qdisplays();  // registers the signals first
  gtk_signal_emit(displays, opened_signal, image);
}

}  // namespace

GtkObject* qdisplays() {
  static GtkObject* const displays = kesp_object_new(displays_get_type());
  return displays;
}

GSList* qdisplay_list() { return display_list; }

QDisplay* qdisplay_new_without_window(KespImage* image, unsigned int scale) {
  kesp_return_val_if_fail(image != nullptr, nullptr);
  QDisplay* d = record_new(image, scale);
  display_list = g_slist_append(display_list, d);
  hold_image(d);
  // Announced last, so a listener finds the display listed and the image already held.
  announce_opened(image);
  return d;
}

QDisplay* qdisplay_new(KespImage* image, unsigned int scale) {
  // Tested before anything is allocated, so a run without an interface uses up no ID and leaves
  // the image's counts alone.
  if (no_interface) return nullptr;
  kesp_return_val_if_fail(image != nullptr, nullptr);
  QDisplay* d = record_new(image, scale);
  char title[kTitleSize];
  qdisplay_format_title(d, title, kTitleSize);
  display_list = g_slist_append(display_list, d);
  create_display_shell(d, image->width, image->height, title, image->base_type);
  // The shell was given the title already; this second pass also puts it on the status bar, which
  // the new record did not have before the shell was built.
  qdisplay_update_title(d);
  // A canvas has a GDK window only once it is realized; without one there is nothing to set a
  // cursor on and current_cursor stays -1.
  if (d->canvas && d->canvas->window) {
    GdkCursor* cursor = gdk_cursor_new(GdkCursorType(kDefaultToolCursor));
    gdk_window_set_cursor(d->canvas->window, cursor);
    gdk_cursor_unref(cursor);
    d->current_cursor = kDefaultToolCursor;
  }
  hold_image(d);
  announce_opened(image);
  return d;
}

void qdisplay_format_title(QDisplay* d, char* buf, int size) {
  kesp_return_if_fail(buf != nullptr && size > 0);
  KespImage* image = d->image;
  // With this default, view 0 of an RGB image with ID 3 from photo.png is titled "photo.png-3.0
  // (RGB)".
  const char* format = image_title_format ? image_title_format : "%f-%p.%i (%t)";
  int i = 0;
  for (const char* f = format; i < size && *f; f++) {
    if (*f != '%') {
      buf[i++] = *f;
      continue;
    }
    f++;
    // Leaving the loop here also keeps its f++ from stepping past the terminator.
    if (!*f) {
      g_warning("image-title-format string ended within %%-sequence");
      break;
    }
    int remaining = size - i;
    int n = -1;
    switch (*f) {
      case 'f': {
        char* base = g_path_get_basename(kesp_image_filename(image));
        n = g_snprintf(buf + i, remaining, "%s", base);
        g_free(base);
        break;
      }
      case 'F':
        n = g_snprintf(buf + i, remaining, "%s", kesp_image_filename(image));
        break;
      case 'p':
        n = g_snprintf(buf + i, remaining, "%d", pdb_image_to_id(image));
        break;
      case 'i':
        n = g_snprintf(buf + i, remaining, "%d", d->instance);
        break;
      case 't':
        n = g_snprintf(buf + i, remaining, "%s", image_type_text(image));
        break;
      case 's':
        n = g_snprintf(buf + i, remaining, "%d", SCALESRC(d->scale));
        break;
      case 'd':
        n = g_snprintf(buf + i, remaining, "%d", SCALEDEST(d->scale));
        break;
      case 'z': {
        // Integer percent: dest 1 and src 3 give 100 / 3 = 33. A src of 0 gives 0 instead of a
        // division by zero.
        int src = SCALESRC(d->scale);
        n = g_snprintf(buf + i, remaining, "%d", src ? SCALEDEST(d->scale) * 100 / src : 0);
        break;
      }
      case '%':
        // Written directly: the loop condition i < size ensures that this byte exists.
        buf[i] = '%';
        n = 1;
        break;
      default:
        g_warning("image-title-format contains unknown format sequence '%%%c'", *f);
        // An unknown sequence adds nothing to the title, and expansion goes on after it.
        n = 0;
        break;
    }
    // g_snprintf returns the length the whole text needed, not what fitted, so i may pass size and
    // thereby end the loop. With size 8 and i at 5, a 10-byte name takes i to 15. An error (n
    // below 0) counts as a full buffer.
    i += n < 0 ? remaining : n;
  }
  // When i has reached or passed size, the terminator replaces the last byte, buf[7] in a buffer
  // of 8.
  buf[MIN(i, size - 1)] = '\0';
}

void qdisplay_update_title(QDisplay* d) {
  char title[kTitleSize];
  qdisplay_format_title(d, title, kTitleSize);
  if (d->shell) gtk_window_set_title(GTK_WINDOW(d->shell), title);
  if (d->statusbar) {
    GtkStatusbar* bar = GTK_STATUSBAR(d->statusbar);
    guint context = gtk_statusbar_get_context_id(bar, "title");
    // Popping first replaces the old title instead of stacking a new message on it; on the first
    // call there is nothing to pop.
    gtk_statusbar_pop(bar, context);
    gtk_statusbar_push(bar, context, title);
  }
}

void qdisplays_update_title(KespImage* image) {
  for (GSList* l = display_list; l; l = l->next) {
    auto* d = static_cast<QDisplay*>(l->data);
    if (d->image == image) qdisplay_update_title(d);
  }
}

void qdisplay_delete(QDisplay* d) {
  if (!d) return;
  // The tool may be working in this display, so it is halted while the outline, GC and image are
  // still there.
  display_ports().tool_control(QDISPLAY_TOOL_HALT, d);
  if (d->select) selection_outline_free(d->select);
  d->select = nullptr;
  info_window_free(d->window_info_dialog);
  d->window_info_dialog = nullptr;
  // An idle callback left installed would later run on a freed record.
  qdisplay_stop_idle_render(d);
  if (d->scroll_gc) g_object_unref(d->scroll_gc);
  d->scroll_gc = nullptr;
  qdisplay_area_list_free(d->update_areas);
  qdisplay_area_list_free(d->display_areas);
  qdisplay_area_list_free(d->idle.update_areas);
  // Cleared because the steps below still call out to code that can reach this record.
  d->update_areas = d->display_areas = d->idle.update_areas = nullptr;
  // The context lets go first: its change handlers may still look at the
  // display's image, which the next step can destroy.
  if (display_ports().user_display() == d) display_ports().set_user_display(nullptr);
  KespImage* image = d->image;
  // Cleared before the image is let go, so code run by its destruction does not find a dying image
  // through this display.
  d->image = nullptr;
  if (image) qimage_delete(image);
  // Drops the display's own reference, which kept the widget's memory valid even when its
  // "destroy" handler brought us here.
  if (d->shell) g_object_unref(d->shell);
  g_free(d);
}

void qdisplay_remove_and_delete(QDisplay* d) {
  // Off the list first, so a list walk started by the steps of qdisplay_delete cannot meet a
  // half-released record.
  display_list = g_slist_remove(display_list, d);
  qdisplay_delete(d);
}

void qdisplays_delete() {
  GSList* l = display_list;
  while (l) {
    auto* d = static_cast<QDisplay*>(l->data);
    // Moves on before the display goes, because closing it frees the list node that l points to.
    l = l->next;
    // Destroying the shell removes the record through its "destroy" handler; a display without a
    // window has no such handler and is removed directly.
    if (d->shell)
      gtk_widget_destroy(d->shell);
    else
      qdisplay_remove_and_delete(d);
  }
  g_slist_free(display_list);
  display_list = nullptr;
}

QDisplay* qdisplay_active() { return display_ports().user_display(); }

QDisplay* qdisplay_get_by_ID(int ID) {
  for (GSList* l = display_list; l; l = l->next)
    if (static_cast<QDisplay*>(l->data)->ID == ID) return static_cast<QDisplay*>(l->data);
  return nullptr;
}

// For callers that kept a pointer while the display may have been closed. The pointer is handed to
// DisplayHandle::find and not read here; when it is no longer open, the image's earliest display
// takes its place.
QDisplay* qdisplay_check_valid(QDisplay* display, KespImage* image) {
  if (QDisplay* open = DisplayHandle::find(display).get()) return open;
  for (GSList* l = display_list; l; l = l->next)
    if (static_cast<QDisplay*>(l->data)->image == image) return static_cast<QDisplay*>(l->data);
  return nullptr;
}

gboolean qdisplays_dirty() {
  for (GSList* l = display_list; l; l = l->next) {
    KespImage* image = static_cast<QDisplay*>(l->data)->image;
    if (image && image->dirty > 0) return TRUE;
  }
  return FALSE;
}

void qdisplay_replace_image(QDisplay* d, KespImage* image) {
  kesp_return_if_fail(d != nullptr && image != nullptr);
  // The render under way was laid out for the old image, so it is stopped before the image
  // changes.
  if (d->idle.active) qdisplay_stop_idle_render(d);
  KespImage* old = d->image;
  d->instance = image->instance_count;
  d->image = image;
  // The new image is held before the old one is let go, so passing the image already shown cannot
  // drop its last holder in between.
  hold_image(d);
  if (old) qimage_delete(old);
  qdisplays_update_title(image);
  qdisplay_expose_full(d);
  qdisplay_flush(d);
}

namespace {

void image_repainted(GtkObject* image, gint x, gint y, gint w, gint h, gpointer) {
  qdisplays_update_area(KESP_IMAGE(image), x, y, w, h);
}
void image_repainted_all(GtkObject* image, gpointer) { qdisplays_update_full(KESP_IMAGE(image)); }
// The integer is ignored, since a colour map change can alter pixels anywhere in the image.
void image_colormap_changed(GtkObject* image, gint, gpointer) {
  qdisplays_update_full(KESP_IMAGE(image));
}
void image_retitled(GtkObject* image, gpointer) { qdisplays_update_title(KESP_IMAGE(image)); }
void image_resized(GtkObject* object, gpointer) {
  KespImage* image = KESP_IMAGE(object);
  // The label's width is measured from the image's size, so it has to be worked out again.
  qdisplays_resize_cursor_label(image);
  qdisplays_update_full(image);
  qdisplays_shrink_wrap(image);
}
void images_flushed(GtkObject*, gpointer) { qdisplays_flush(); }

}  // namespace

void qdisplays_follow_images() {
  static bool following = false;  // the image set lives to the end
  // Connecting a second time would make each handler run twice per signal.
  if (following) return;
  following = true;
  image_set_init();
  // GTK_SIGNAL_FUNC casts away the parameter types, so the compiler cannot tell when a handler
  // does not match its signal's arguments; each pair must be matched by hand.
  const struct {
    const char* signal;
    GtkSignalFunc handler;
  } handlers[] = {
      {"repaint", GTK_SIGNAL_FUNC(image_repainted)},
      {"repaint_all", GTK_SIGNAL_FUNC(image_repainted_all)},
      {"colormap_changed", GTK_SIGNAL_FUNC(image_colormap_changed)},
      {"title_changed", GTK_SIGNAL_FUNC(image_retitled)},
      {"rename", GTK_SIGNAL_FUNC(image_retitled)},
      {"restructure", GTK_SIGNAL_FUNC(image_retitled)},
      {"resize", GTK_SIGNAL_FUNC(image_resized)},
  };
  for (const auto& h : handlers) kesp_set_add_handler(image_set, h.signal, h.handler, nullptr);
  // Connected to the set itself, as "flush" belongs to the set and not to one image.
  gtk_signal_connect(GTK_OBJECT(image_set), "flush", GTK_SIGNAL_FUNC(images_flushed), nullptr);
}

ModelDisplayPort qdisplays_model_port() {
  // Value-initialised, so a slot left unfilled would be null and not garbage.
  ModelDisplayPort port = {};
  port.resize_cursor_label = qdisplays_resize_cursor_label;
  port.shrink_wrap = qdisplays_shrink_wrap;
  port.selection_visibility = qdisplays_selection_visibility;
  port.expose_guide = qdisplays_expose_guide;
  port.finish_idle_render = qdisplays_finish_idle_render;
  port.active = qdisplay_active;
  port.get_by_ID = qdisplay_get_by_ID;
  port.open = port_open;
  port.add_busy_cursors = kesp_add_busy_cursors;
  port.add_busy_cursors_until_idle = kesp_add_busy_cursors_until_idle;
  // The slot takes no argument and the function takes one, so a lambda without captures supplies
  // the null.
  port.remove_busy_cursors = [] { kesp_remove_busy_cursors(nullptr); };
  // The display procedure's delete: no question about unsaved changes.
  port.ID = port_ID;
  port.image = port_image;
  return port;
}
