/*
 * Holds the one live table of widget services, which starts as a copy of the defaults, so the
 * drawing calls below use their slots without a null test even before an install.
 */
#include "widgets/widgets_ports.h"

#include <vector>

#include "base/port_table.h"

namespace {

#define COLOUR_NAME(name, ...) "colour." #name,
#define PLACES_NAME(name, ...) "places." #name,
#define DIALOGS_NAME(name, ...) "dialogs." #name,
#define QUERY_NAME(name, ...) "query." #name,

const WidgetsPorts defaults = {{WIDGETS_COLOUR_SLOTS(PORT_SLOT_DEFAULT)},
                               {WIDGETS_PLACES_SLOTS(PORT_SLOT_DEFAULT)},
                               {WIDGETS_DIALOGS_SLOTS(PORT_SLOT_DEFAULT)},
                               {WIDGETS_QUERY_SLOTS(PORT_SLOT_DEFAULT)}};
// Lists the groups in the member order of WidgetsPorts, so the nth name belongs to the nth slot,
// starting with "colour.rect_draw".
const char* const slot_names[] = {
    WIDGETS_COLOUR_SLOTS(COLOUR_NAME) WIDGETS_PLACES_SLOTS(PLACES_NAME)
        WIDGETS_DIALOGS_SLOTS(DIALOGS_NAME) WIDGETS_QUERY_SLOTS(QUERY_NAME)};
WidgetsPorts current = defaults;

}  // namespace

void widgets_ports_install(const WidgetsPorts& ports) {
  port_table::fill(current, ports, defaults);
}
const WidgetsPorts& widgets_ports() { return current; }
std::vector<std::string> widgets_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}

void kesp_widgets_draw_rect(GdkDrawable* drawable, GdkGC* gc, int x, int y, int w, int h,
                            guchar r, guchar g, guchar b) {
  // Keeps the slot's rule that w and h are positive; a negative one would become a huge buffer
  // size in the default fill.
  if (w <= 0 || h <= 0) return;
  current.colour.rect_draw(drawable, gc, x, y, w, h, r, g, b);
}

gulong kesp_widgets_colour_pixel(int r, int g, int b) {
  gulong pixel = 0;
  current.colour.pixel_store(&pixel, r, g, b);
  return pixel;
}
