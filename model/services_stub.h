// STAND-INS for services of later subsystems that the image model calls:
// display updates, the active tool, palette colours, dialogs and the
// start-up window. Each is a small recording layer under the name the real
// service will have; the subsystems that provide the real thing replace this
// file. Tests read the record to see what the model asked for.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

struct KespImage;
struct KespGuide;

// ---- Image display ----
struct QDisplay {
  int ID;
  KespImage* qimage;
};

void qdisplays_update_area(KespImage* image, int x, int y, int w, int h);
void qdisplays_update_full(KespImage* image);
void qdisplays_update_title(KespImage* image);
void qdisplays_resize_cursor_label(KespImage* image);
void qdisplays_shrink_wrap(KespImage* image);
void qdisplays_flush();
// Mode 0 erases and recomputes the drawn selection outline, 1 erases the
// layer boundary box, 2 starts, 3 pauses, 4 resumes the marching outline.
void qdisplays_selection_visibility(KespImage* image, int mode);
void kesp_add_busy_cursors_until_idle();
QDisplay* qdisplay_active();

// ---- Tools ----
struct Tool {
  int type;
  int state;  // ACTIVE 1
  int ID;
  QDisplay* gdisp_ptr;  // the display it works on, or null
  gboolean preserve;    // keeps its state across image changes
  void* private_;
};
extern Tool* active_tool_record;
void tools_initialize(int tool_type, QDisplay* gdisp);

// ---- Resources ----
void palette_get_foreground(unsigned char* r, unsigned char* g, unsigned char* b);
void palette_get_background(unsigned char* r, unsigned char* g, unsigned char* b);
void palette_import_image_new(KespImage* image);
void palette_import_image_destroyed(KespImage* image);
void palette_import_image_renamed(KespImage* image);

// ---- Dialogs and the shell ----
void lc_dialog_update_image_list();
void dialog_show_toolbox();

// ---- The record, for tests ----
struct ServiceCall {
  std::string name;
  KespImage* image;
  int a, b, c, d;
};
const std::vector<ServiceCall>& kesp_service_calls();
void kesp_service_calls_clear();
int kesp_service_count(const char* name);
// Adds a line to the record (for the other stand-ins).
void kesp_service_note(const char* name, KespImage* image, int a);
void kesp_service_note4(const char* name, KespImage* image, int a, int b, int c, int d);
// Sets what palette_get_foreground / _background return (black / white at
// first) and what qdisplay_active returns (none at first).
void kesp_service_set_palette(const unsigned char fg[3], const unsigned char bg[3]);
void kesp_service_set_active_display(QDisplay* gdisp);
