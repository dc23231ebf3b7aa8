// STAND-INS: see services_stub.h.
#include "model/services_stub.h"

#include <string.h>

namespace {
// The record is built on first use, so a call made during another file's static initialisation
// still finds it ready.
std::vector<ServiceCall>& calls() {
  static std::vector<ServiceCall> record;
  return record;
}
// Every recorded call ends up here, in call order. Arguments a service does not have stay 0, and
// services without an image pass null.
void note(const char* name, KespImage* image, int a = 0, int b = 0, int c = 0, int d = 0) {
  calls().push_back({name, image, a, b, c, d});
}
unsigned char foreground[3] = {0, 0, 0};
unsigned char background[3] = {255, 255, 255};
// Borrowed: whoever sets it must keep the display alive while it can still be returned.
QDisplay* active_display = nullptr;
}  // namespace

void qdisplays_update_area(KespImage* image, int x, int y, int w, int h) {
  note("qdisplays_update_area", image, x, y, w, h);
}
void qdisplays_update_full(KespImage* image) { note("qdisplays_update_full", image); }
void qdisplays_update_title(KespImage* image) { note("qdisplays_update_title", image); }
void qdisplays_resize_cursor_label(KespImage* image) { note("qdisplays_resize_cursor_label", image); }
void qdisplays_shrink_wrap(KespImage* image) { note("qdisplays_shrink_wrap", image); }
void qdisplays_flush() { note("qdisplays_flush", nullptr); }
void qdisplays_selection_visibility(KespImage* image, int mode) {
  note("qdisplays_selection_visibility", image, mode);
}
void kesp_add_busy_cursors_until_idle() { note("kesp_add_busy_cursors_until_idle", nullptr); }
QDisplay* qdisplay_active() { return active_display; }

// Set directly by other code; tools_initialize only records its call and leaves this pointer as it
// is.
Tool* active_tool_record = nullptr;
void tools_initialize(int tool_type, QDisplay* gdisp) {
  // A display with ID 7 is recorded as its image, then the tool type, then 7. Without a display
  // the image is null and the ID 0.
  note("tools_initialize", gdisp ? gdisp->qimage : nullptr, tool_type, gdisp ? gdisp->ID : 0);
}

void palette_get_foreground(unsigned char* r, unsigned char* g, unsigned char* b) {
  *r = foreground[0];
  *g = foreground[1];
  *b = foreground[2];
}
void palette_get_background(unsigned char* r, unsigned char* g, unsigned char* b) {
  *r = background[0];
  *g = background[1];
  *b = background[2];
}
void palette_import_image_new(KespImage* image) { note("palette_import_image_new", image); }
void palette_import_image_destroyed(KespImage* image) {
  note("palette_import_image_destroyed", image);
}
void palette_import_image_renamed(KespImage* image) { note("palette_import_image_renamed", image); }

void lc_dialog_update_image_list() { note("lc_dialog_update_image_list", nullptr); }
void dialog_show_toolbox() { note("dialog_show_toolbox", nullptr); }

// This is the live record, not a snapshot: later calls add to it and may invalidate iterators or
// references into it.
const std::vector<ServiceCall>& kesp_service_calls() { return calls(); }
void kesp_service_note(const char* name, KespImage* image, int a) { note(name, image, a); }
void kesp_service_note4(const char* name, KespImage* image, int a, int b, int c, int d) {
  note(name, image, a, b, c, d);
}
void kesp_service_calls_clear() { calls().clear(); }
// Counts by the text of the name, whatever the image or arguments were.
int kesp_service_count(const char* name) {
  int n = 0;
  for (const ServiceCall& c : calls())
    if (c.name == name) n++;
  return n;
}
// Copies three bytes from each array, so the caller's arrays may go away afterwards.
void kesp_service_set_palette(const unsigned char fg[3], const unsigned char bg[3]) {
  memcpy(foreground, fg, 3);
  memcpy(background, bg, 3);
}
void kesp_service_set_active_display(QDisplay* gdisp) { active_display = gdisp; }
