#include "bench/support/model_port.h"
#include "tests/support/model_recorder.h"

#include <string.h>

#include "model/guides.h"
#include "tests/support/fake_display.h"

namespace {

std::vector<ServiceCall> record;
unsigned char foreground[3] = {0, 0, 0};
unsigned char background[3] = {255, 255, 255};
QDisplay* active_display = nullptr;
FakeTool* active_tool = nullptr;

void note(const char* name, KespImage* image, int a = 0, int b = 0, int c = 0, int d = 0) {
  record.push_back({name, image, a, b, c, d});
}

const ModelDisplayPort display_port = {
    [](KespImage* im, int x, int y, int w, int h) { note("qdisplays_update_area", im, x, y, w, h); },
    [](KespImage* im) { note("qdisplays_update_full", im); },
    [](KespImage* im) { note("qdisplays_update_title", im); },
    [](KespImage* im) { note("qdisplays_resize_cursor_label", im); },
    [](KespImage* im) { note("qdisplays_shrink_wrap", im); },
    [] { note("qdisplays_flush", nullptr); },
    [](KespImage* im, int mode) { note("qdisplays_selection_visibility", im, mode); },
    [](KespImage* im, KespGuide* g) { note("qdisplays_expose_guide", im, g ? g->position : 0); },
    nullptr,
    []() -> QDisplay* { return active_display; },
    nullptr,
    nullptr,
    [] { note("kesp_add_busy_cursors", nullptr); },
    [] { note("kesp_add_busy_cursors_until_idle", nullptr); },
    [] { note("kesp_remove_busy_cursors", nullptr); },
    nullptr,
    fake_display_ID,
    fake_display_image,
};

const ModelToolsPort tool_port = {
    [](KespActiveTool* t) -> gboolean {
      if (!active_tool) return FALSE;
      *t = {active_tool->type, active_tool->ID, active_tool->preserve, active_tool->gdisp};
      return TRUE;
    },
    [](int type, QDisplay* gdisp) {
      note("tools_initialize", fake_display_image(gdisp), type, fake_display_ID(gdisp));
    },
    nullptr,
    [](int ID, KespTransformState* s) -> gboolean {
      if (!active_tool || active_tool->ID != ID || !active_tool->transform) return FALSE;
      *s = {active_tool->trans_info, &active_tool->original};
      return TRUE;
    },
    [](int ID) {
      if (!active_tool || active_tool->ID != ID) return;
      active_tool->state = TOOL_ACTIVE;
      if (active_tool->outline_paused > 0) active_tool->outline_paused--;
      if (active_tool->outline_paused == 0) active_tool->outline_draws++;
    },
    [](int ID) -> KespPaintPoint* {
      if (!active_tool || active_tool->ID != ID || !active_tool->paint) return nullptr;
      return &active_tool->last;
    },
    [](KespImage* im) { note("by_color_select_set_image", im); },
};

const ModelPalettePort palette_port = {
    [](guchar* r, guchar* g, guchar* b) { *r = foreground[0], *g = foreground[1], *b = foreground[2]; },
    [](guchar* r, guchar* g, guchar* b) { *r = background[0], *g = background[1], *b = background[2]; },
    [](KespImage* im) { note("palette_import_image_new", im); },
    [](KespImage* im) { note("palette_import_image_destroyed", im); },
    [](KespImage* im) { note("palette_import_image_renamed", im); },
};

const ModelDialogsPort dialog_port = {
    [] { note("lc_dialog_update_image_list", nullptr); },
    [] { note("dialog_show_toolbox", nullptr); },
    [](KespImage* im, GSList*) { note("paths_restore_saved_locked", im); },
    nullptr,
    [] { note("image_new_use_cut_buffer_size", nullptr); },
};

}  // namespace

void kesp_model_recorder_install() {
  record.clear();
  memcpy(foreground, "\0\0\0", 3);
  memcpy(background, "\xff\xff\xff", 3);
  active_display = nullptr;
  active_tool = nullptr;
  replace_model_port(&ModelPorts::display, display_port);
  replace_model_port(&ModelPorts::tools, tool_port);
  replace_model_port(&ModelPorts::palette, palette_port);
  replace_model_port(&ModelPorts::dialogs, dialog_port);
}

void kesp_model_recorder_uninstall() {
  active_display = nullptr;
  active_tool = nullptr;
  reset_model_port(&ModelPorts::display);
  reset_model_port(&ModelPorts::tools);
  reset_model_port(&ModelPorts::palette);
  reset_model_port(&ModelPorts::dialogs);
}

const std::vector<ServiceCall>& kesp_service_calls() { return record; }
void kesp_service_calls_clear() { record.clear(); }
int kesp_service_count(const char* name) {
  int n = 0;
  for (const ServiceCall& c : record)
    if (c.name == name) n++;
  return n;
}

void kesp_service_set_palette(const unsigned char fg[3], const unsigned char bg[3]) {
  memcpy(foreground, fg, 3);
  memcpy(background, bg, 3);
}

void kesp_service_set_active_display(QDisplay* gdisp) {
  replace_model_port(&ModelPorts::display, display_port);
  active_display = gdisp;
}

void kesp_service_set_active_tool(FakeTool* tool) { active_tool = tool; }
