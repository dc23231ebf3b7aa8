// The tool table, the active tool and its dispatch, and the "Tool Options"
// dialog.
//
// At most one tool is active: `active_tool`, made by its row's new_func in
// tools_select and freed by tools_free_active (the row's free_func releases
// what the tool made; the record itself is freed here). The display reaches
// the tool only through its port (display/display_ports.h) and the model
// through its tool port (model/model_ports.h); the tools_port_* functions at
// the end are what the shell installs there.
//
// Options records are made once per tool type by the tool's first creation
// and registered with tools_register, which packs their page into the
// dialog once; they live until the program ends.
#pragma once

#include <gtk/gtk.h>

#include "model/model_ports.h"

struct QDisplay;
struct KespDrawable;
struct ToolOptions;
struct QDisplayTool;

enum ToolType {
  RECT_SELECT = 0,
  ELLIPSE_SELECT,
  FREE_SELECT,
  FUZZY_SELECT,
  BEZIER_SELECT,
  ISCISSORS,
  MOVE,
  MAGNIFY,
  CROP,
  ROTATE,
  SCALE,
  SHEAR,
  PERSPECTIVE,
  FLIP,
  TEXT,
  COLOR_PICKER,
  BUCKET_FILL,
  BLEND,
  PENCIL,
  PAINTBRUSH,
  ERASER,
  AIRBRUSH,
  CLONE,
  CONVOLVE,
  INK,
  BY_COLOR_SELECT,
  COLOR_BALANCE,
  BRIGHTNESS_CONTRAST,
  HUE_SATURATION,
  POSTERIZE,
  THRESHOLD,
  CURVES,
  LEVELS,
  HISTOGRAM
};

enum ToolState { INACTIVE = 0, ACTIVE = 1, PAUSED = 2 };
enum ToolAction { TOOL_PAUSE = 0, TOOL_RESUME = 1, TOOL_HALT = 2 };

struct Tool;
using ButtonPressFunc = void (*)(Tool* tool, GdkEventButton* event, QDisplay* display);
using ButtonReleaseFunc = void (*)(Tool* tool, GdkEventButton* event, QDisplay* display);
using MotionFunc = void (*)(Tool* tool, GdkEventMotion* event, QDisplay* display);
using ArrowKeysFunc = void (*)(Tool* tool, GdkEventKey* event, QDisplay* display);
using ModifierKeyFunc = void (*)(Tool* tool, GdkEventKey* event, QDisplay* display);
using CursorUpdateFunc = void (*)(Tool* tool, GdkEventMotion* event, QDisplay* display);
using ToolCtlFunc = void (*)(Tool* tool, int action, QDisplay* display);

// What a row's new_func returns: type its own row, state INACTIVE, private_
// its own record, no display or drawable, preserve FALSE, every handler set.
// paused_count and id are set by tools_select.
struct Tool {
  int type;
  int state;
  int paused_count;
  gboolean scroll_lock;   // no autoscrolling while button 1 drags outside
  gboolean auto_snap_to;  // events snapped to guides before the handlers
  void* private_;         // owned by the tool
  QDisplay* display;      // not owned
  KespDrawable* drawable; // not owned
  int id;
  gboolean preserve;  // set while the tool changes the image
  ButtonPressFunc button_press_func;
  ButtonReleaseFunc button_release_func;
  MotionFunc motion_func;
  ArrowKeysFunc arrow_keys_func;
  ModifierKeyFunc modifier_key_func;
  CursorUpdateFunc cursor_update_func;
  ToolCtlFunc control_func;
};

struct ToolInfo {
  ToolOptions* options;  // none until tools_register
  const char* tool_name;
  int toolbar_position;
  const char* menu_path;
  const char* menu_accel;
  const char** icon_data;  // 22 rows of 22 characters, or none
  const char* tool_desc;
  const char* help_data;
  int tool_id;  // the row index
  Tool* (*new_func)();
  void (*free_func)(Tool* tool);
  void (*init_func)(QDisplay* display);  // the dialog tools only
  GtkWidget* tool_widget;  // the toolbox's radio button, filled in there
};

extern ToolInfo tool_info[];
extern const int num_tools;  // 34

// The deferred rows, whose tools live in folders above this one (the paint
// tools, the colour tools), are filled in by the shell at start-up, before
// the toolbox and the menus are built and before the first tools_select;
// until then a row makes a do-nothing tool (tools/deferred_rows.h). Null
// init keeps the row's own.
void tool_info_install(int tool_type, Tool* (*new_func)(), void (*free_func)(Tool* tool),
                       void (*init_func)(QDisplay* display));

extern Tool* active_tool;
extern int global_tool_ID;

// Frees the active tool and makes a new one of the row, with the next id,
// and announces "tool_changed" on the paint context
// (resources/paint_context.h).
void tools_select(int tool_type);
// Selects the tool of a tool-table row through its toolbox button (placed
// or not), before returning, so the toolbox shows it down; a row without a
// button (no toolbox yet) is selected directly. Clicking, not activating:
// GTK carries out a button's activation only later from a main-loop timer,
// and not at all for a button never shown. A button already down is still
// followed when another tool became active without the toolbox (the move
// and path tools choose theirs directly).
void tools_select_with_button(int tool_type);
// Selects the tool and starts a dialog tool on the display; a dialog tool
// without a display becomes Rect Select.
void tools_initialize(int tool_type, QDisplay* display);
void tools_free_active();
// Around a commit that handles events in nested main-loop iterations: tool
// changes (tools_select, tools_initialize) and halts through the port asked
// meanwhile are carried out when the outermost end is reached, halts first,
// then the last change asked. A halt asked meanwhile already unbinds the
// tool from that display.
void tools_defer_begin();
void tools_defer_end();
gboolean tools_deferring();
// Pauses (nested), resumes or halts the active tool for the display. Only
// the display the tool works on reaches the tool; for any other a request
// changes nothing, a halt included (it must not forget an outline that is
// still drawn on the tool's own display).
void active_tool_control(int action, QDisplay* display);
// Stores the row's options and packs its page once; the critical assertion
// message without options.
void tools_register(int tool_type, ToolOptions* options);

void tools_standard_arrow_keys(Tool* tool, GdkEventKey* event, QDisplay* display);
void tools_standard_modifier_key(Tool* tool, GdkEventKey* event, QDisplay* display);

// The pointer of a motion event on the display's canvas, asked of the
// canvas window for a hint.
void tools_motion_pointer(GdkEventMotion* event, QDisplay* display, int* x, int* y);

// The "Tool Options" dialog: made at start-up before the first tool, freed
// at shut-down (its position recorded under "tool-options"); nothing may
// touch it afterwards.
void tool_options_dialog_new();
void tool_options_dialog_show();
void tool_options_dialog_free();
void tool_options_dialog_reset();
void tool_options_show_page(int tool_type);
void tool_options_hide_page(int tool_type);
// The dialog window, its title label, page box and Reset button (none
// before tool_options_dialog_new and after tool_options_dialog_free).
GtkWidget* tool_options_shell_widget();
GtkWidget* tool_options_title_label();
GtkWidget* tool_options_page_box();
GtkWidget* tool_options_reset_widget();

// What the shell installs in the display's port.
gboolean tools_port_active_tool(QDisplayTool* tool);
void tools_port_tool_event(int handler, GdkEvent* event, QDisplay* display);
// active_tool_control; a halt on the tool's display also unbinds it.
void tools_port_tool_control(int action, QDisplay* display);
void tools_port_tool_initialize(QDisplay* display);
void tools_port_tool_set_drawable(KespDrawable* drawable);
// The tools' functions for the model's tools port: every slot but
// paint_last_point, which is the paint core's.
ModelToolsPort tools_model_port();
