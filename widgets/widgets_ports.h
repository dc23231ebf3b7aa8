// PORTS: the services above the widgets that the widgets and every folder
// over them ask for (base/port_table.h): the toolbox colour area's swatch
// drawing and the display's pixel values for the colour widgets, the
// session's window places ("sessionrc"), the dialog list that Tab hides
// and shows, and the query boxes. The shell fills the table at start-up
// (install_ports, app/ports.h) and it stays. The defaults: the colour
// widgets use the toolkit directly, which gives the same colours on the
// screen; windows open where the toolkit puts them and record nothing; no
// dialog is listed; no query box opens. Installing copies the table; null
// slots take the default.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "base/port_table.h"

// The windows whose place the session remembers.
enum WindowPlace {
  WINDOW_PLACE_BRUSHES,        // "brush-selection", its position only
  WINDOW_PLACE_PATTERNS,       // "pattern-selection"
  WINDOW_PLACE_PALETTE,        // "palette"
  WINDOW_PLACE_GRADIENTS,      // "gradient-editor"
  WINDOW_PLACE_TOOL_OPTIONS,   // "tool-options", its position only
  WINDOW_PLACE_LC_DIALOG,      // "lc-dialog"
  WINDOW_PLACE_DEVICE_STATUS,  // "device-status", its position only
  WINDOW_PLACE_INFO_DIALOG     // "info-dialog", its position only
};

// A string query box's answer: the OK button, the caller's data and the
// entered string (a new string, owned by the callback).
using QueryFunc = void (*)(GtkWidget* ok_button, gpointer data, gpointer value);

// The colour widgets' drawing.
#define WIDGETS_COLOUR_SLOTS(SLOT)                                                            \
  /* Fills a one-colour rectangle (w and h positive), as the toolbox's colour area does:     \
     the selector's swatches. */                                                             \
  SLOT(rect_draw, "app", void,                                                               \
       (GdkDrawable * drawable, GdkGC * gc, int x, int y, int w, int h, guchar r, guchar g,  \
        guchar b),                                                                           \
       {                                                                                     \
         std::vector<guchar> rgb(size_t(w) * h * 3);                                         \
         for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b; \
         gdk_draw_rgb_image(drawable, gc, x, y, w, h, GDK_RGB_DITHER_MAX, rgb.data(), w * 3); \
       })                                                                                    \
  /* The display's pixel value for a colour: the colour panel's swatch. */                   \
  SLOT(pixel_store, "display", void, (gulong * pixel, int r, int g, int b), {               \
    *pixel = gdk_rgb_xpixel_from_rgb(((guint32)(r & 0xff) << 16) | ((g & 0xff) << 8) |      \
                                     (b & 0xff));                                           \
  })

// The session's window places.
#define WIDGETS_PLACES_SLOTS(SLOT)                                                           \
  /* Moves the window to its remembered place, and gives it its remembered size where the   \
     place keeps one (see WindowPlace). */                                                  \
  SLOT(restore, "app", void, (GtkWidget * window, WindowPlace place), {})                   \
  /* Remembers the window's place; a width and height above 0 are remembered as its size. */ \
  SLOT(record, "app", void, (GtkWidget * window, WindowPlace place, int width, int height), {})

// The dialog list: the windows the toolbox's Tab hides and shows, and that
// get the busy cursor.
#define WIDGETS_DIALOGS_SLOTS(SLOT)                                            \
  SLOT(add, "app", void, (GtkWidget * dialog), {})                              \
  SLOT(remove, "app", void, (GtkWidget * dialog), {})                           \
  /* Hides or shows every listed dialog (Tab). */                               \
  SLOT(toggle_all, "app", void, (), {})                                         \
  /* The watch on every listed dialog, or off again. */                         \
  SLOT(busy_cursor, "app", void, (gboolean busy), {})

// The query boxes: small dialogs asking for a text. Each closes by itself
// when the object (if any) emits the signal; OK hands callback the new
// string. The box, or null when none can be shown.
#define WIDGETS_QUERY_SLOTS(SLOT)                                                            \
  /* initial may be null. */                                                                 \
  SLOT(string_box, "app", GtkWidget*,                                                        \
       (const char* title, const char* message, const char* initial, GtkObject* object,     \
        const char* signal, QueryFunc callback, gpointer data),                             \
       { return nullptr; })                                                                  \
  /* A name: the initial name shown as it is, never translated. */                          \
  SLOT(name_box, "app", GtkWidget*,                                                          \
       (const char* title, const char* message, const char* name, QueryFunc callback,       \
        gpointer data),                                                                      \
       { return nullptr; })

struct WidgetsColourPort {
  WIDGETS_COLOUR_SLOTS(PORT_SLOT_MEMBER)
};
struct WidgetsPlacesPort {
  WIDGETS_PLACES_SLOTS(PORT_SLOT_MEMBER)
};
struct WidgetsDialogsPort {
  WIDGETS_DIALOGS_SLOTS(PORT_SLOT_MEMBER)
};
struct WidgetsQueryPort {
  WIDGETS_QUERY_SLOTS(PORT_SLOT_MEMBER)
};

struct WidgetsPorts {
  WidgetsColourPort colour;
  WidgetsPlacesPort places;
  WidgetsDialogsPort dialogs;
  WidgetsQueryPort query;
};

void widgets_ports_install(const WidgetsPorts& ports);
const WidgetsPorts& widgets_ports();
std::vector<std::string> widgets_ports_unfilled();

// Through the port; nothing for an empty rectangle.
void kesp_widgets_draw_rect(GdkDrawable* drawable, GdkGC* gc, int x, int y, int w, int h,
                            guchar r, guchar g, guchar b);
gulong kesp_widgets_colour_pixel(int r, int g, int b);
