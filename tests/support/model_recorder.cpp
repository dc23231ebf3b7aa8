/*
 * Recording port tables and image signal handlers both append to one record through note(), so
 * calls and signals keep their relative order. The record, the colours and the active display and
 * tool are file-level state shared by every test in the process. Installing resets that state,
 * swaps in the tables and reconnects the handlers; uninstalling undoes the swap and the
 * connections but leaves the record readable. The tables read the settable state at each call, so
 * a new colour or tool takes effect at once.
 */
#include "bench/support/model_port.h"
#include "tests/support/model_recorder.h"

#include <string.h>

#include "model/guides.h"
#include "model/kesp_image.h"
#include "tests/support/fake_display.h"

namespace {

std::vector<ServiceCall> record;
unsigned char foreground[3] = {0, 0, 0};
unsigned char background[3] = {255, 255, 255};
QDisplay* active_display = nullptr;
// Borrowed from the test, which must keep the tool alive until it is replaced, cleared or the
// recorder is uninstalled.
FakeTool* active_tool = nullptr;

// Calls that concern no image pass null, and arguments a call lacks stay 0.
void note(const char* name, KespImage* image, int a = 0, int b = 0, int c = 0, int d = 0) {
  record.push_back({name, image, a, b, c, d});
}

const ModelDisplayPort display_port = {
    .resize_cursor_label = [](KespImage* im) { note("qdisplays_resize_cursor_label", im); },
    .shrink_wrap = [](KespImage* im) { note("qdisplays_shrink_wrap", im); },
    .selection_visibility =
        [](KespImage* im, int mode) { note("qdisplays_selection_visibility", im, mode); },
    .expose_guide =
        [](KespImage* im, KespGuide* g) {
          // Only the guide's position is kept, 0 for a null guide, so the record holds no pointer
          // to it.
          note("qdisplays_expose_guide", im, g ? g->position : 0);
        },
    .active = []() -> QDisplay* { return active_display; },
    .add_busy_cursors = [] { note("kesp_add_busy_cursors", nullptr); },
    .add_busy_cursors_until_idle = [] { note("kesp_add_busy_cursors_until_idle", nullptr); },
    .remove_busy_cursors = [] { note("kesp_remove_busy_cursors", nullptr); },
    .ID = fake_display_ID,
    .image = fake_display_image,
};

// The images' signals, under the names of the calls their followers make
// (qdisplays_follow_images and the shell's listeners, install_ports).
void repainted(GtkObject* im, gint x, gint y, gint w, gint h, gpointer) {
  note("qdisplays_update_area", KESP_IMAGE(im), x, y, w, h);
}
void repainted_all(GtkObject* im, gpointer) { note("qdisplays_update_full", KESP_IMAGE(im)); }
void colormap_changed(GtkObject* im, gint, gpointer) {
  note("qdisplays_update_full", KESP_IMAGE(im));
}
void retitled(GtkObject* im, gpointer) { note("qdisplays_update_title", KESP_IMAGE(im)); }
void resized(GtkObject* im, gpointer) {
  note("qdisplays_resize_cursor_label", KESP_IMAGE(im));
  note("qdisplays_update_full", KESP_IMAGE(im));
  note("qdisplays_shrink_wrap", KESP_IMAGE(im));
}
void renamed(GtkObject* im, gpointer) {
  note("lc_dialog_update_image_list", nullptr);
  note("palette_import_image_renamed", KESP_IMAGE(im));
}
void destroyed(GtkObject* im, gpointer) {
  note("palette_import_image_destroyed", KESP_IMAGE(im));
  // A list of length 1 adds the toolbox note after the palette one; with 2 images just the palette
  // note appears.
  if (g_slist_length(image_set->list) == 1) note("dialog_show_toolbox", nullptr);
}
void added(GtkObject*, gpointer im, gpointer) {
  note("palette_import_image_new", KESP_IMAGE(im));
}
void flushed(GtkObject*, gpointer) { note("qdisplays_flush", nullptr); }

// In the order the program connects them.
const struct {
  const char* signal;
  // The cast to GtkSignalFunc drops the parameter types, so the compiler won't catch a handler
  // whose arguments differ from what its signal passes.
  GtkSignalFunc handler;
} image_handlers[] = {
    {"repaint", GTK_SIGNAL_FUNC(repainted)},
    {"repaint_all", GTK_SIGNAL_FUNC(repainted_all)},
    {"colormap_changed", GTK_SIGNAL_FUNC(colormap_changed)},
    {"title_changed", GTK_SIGNAL_FUNC(retitled)},
    {"rename", GTK_SIGNAL_FUNC(retitled)},
    {"restructure", GTK_SIGNAL_FUNC(retitled)},
    {"resize", GTK_SIGNAL_FUNC(resized)},
    {"rename", GTK_SIGNAL_FUNC(renamed)},
    {"destroy", GTK_SIGNAL_FUNC(destroyed)},
};
std::vector<KespSetHandlerId> image_handler_ids;
std::vector<gulong> set_handler_ids;

void follow_images() {
  image_set_init();
  for (const auto& h : image_handlers)
    image_handler_ids.push_back(kesp_set_add_handler(image_set, h.signal, h.handler, nullptr));
  GtkObject* set = GTK_OBJECT(image_set);
  // Connected with the "after" variant, so this follower runs behind the ordinary "add" handlers.
  set_handler_ids = {gtk_signal_connect_after(set, "add", GTK_SIGNAL_FUNC(added), nullptr),
                     gtk_signal_connect(set, "flush", GTK_SIGNAL_FUNC(flushed), nullptr)};
}

// Clearing the ids makes a second call do nothing, and lets install call this before anything is
// connected.
void stop_following() {
  for (KespSetHandlerId id : image_handler_ids) kesp_set_remove_handler(image_set, id);
  for (gulong id : set_handler_ids) gtk_signal_disconnect(GTK_OBJECT(image_set), id);
  image_handler_ids.clear();
  set_handler_ids.clear();
}

// The entries are positional and must follow the field order of ModelToolsPort; the null one fills
// a slot too.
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
      // A wrong ID or a tool without the transform flag leaves *s untouched. Otherwise it receives
      // pointers into the FakeTool, so writes through them reach the test's own object.
      if (!active_tool || active_tool->ID != ID || !active_tool->transform) return FALSE;
      *s = {active_tool->trans_info, &active_tool->original};
      return TRUE;
    },
    [](int ID) {
      if (!active_tool || active_tool->ID != ID) return;
      active_tool->state = TOOL_ACTIVE;
      // From outline_paused 2, the first call leaves 1 and draws nothing, the second reaches 0 and
      // counts a draw; a further call stays at 0 and counts another.
      if (active_tool->outline_paused > 0) active_tool->outline_paused--;
      if (active_tool->outline_paused == 0) active_tool->outline_draws++;
    },
    [](int ID) -> KespPaintPoint* {
      if (!active_tool || active_tool->ID != ID || !active_tool->paint) return nullptr;
      return &active_tool->last;
    },
    [](KespImage* im) { note("by_color_select_set_image", im); },
};

const ModelContextPort context_port = {
    .foreground = [](guchar* r, guchar* g, guchar* b) {
      *r = foreground[0], *g = foreground[1], *b = foreground[2];
    },
    .background = [](guchar* r, guchar* g, guchar* b) {
      *r = background[0], *g = background[1], *b = background[2];
    },
};

const ModelDialogsPort dialog_port = {
    .paths_restore_saved_locked =
        [](KespImage* im, GSList*) { note("paths_restore_saved_locked", im); },
    .image_new_use_cut_buffer_size = [] { note("image_new_use_cut_buffer_size", nullptr); },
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
  replace_model_port(&ModelPorts::context, context_port);
  replace_model_port(&ModelPorts::dialogs, dialog_port);
  // Disconnecting first keeps a repeated install from connecting each handler twice and so noting
  // every signal double.
  stop_following();
  follow_images();
}

void kesp_model_recorder_uninstall() {
  active_display = nullptr;
  active_tool = nullptr;
  reset_model_port(&ModelPorts::display);
  reset_model_port(&ModelPorts::tools);
  reset_model_port(&ModelPorts::context);
  reset_model_port(&ModelPorts::dialogs);
  stop_following();
}

// The reference is to the live record: later notes may reallocate it, so copy what must outlast
// them.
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

// Call after kesp_model_recorder_install, which sets the active display back to null.
void kesp_service_set_active_display(QDisplay* gdisp) {
  // Displays found by ID stay found (the plug-in host's recorder installs
  // its own look-up).
  ModelDisplayPort port = display_port;
  port.get_by_ID = model_ports().display.get_by_ID;
  replace_model_port(&ModelPorts::display, port);
  active_display = gdisp;
}

void kesp_service_set_active_tool(FakeTool* tool) { active_tool = tool; }
