/*
 * Creates, drives and frees the single active tool through a table with one row per tool type. A
 * selection frees the old tool, calls the row's new_func, which may register an options page, then
 * shows that page and announces the change. Events and pause, resume or halt requests come in
 * through the tools_port_ functions and are passed to the handlers stored in the tool. While a
 * deferral is open, selections and port halts are queued in shared pending variables and replayed
 * by the outermost tools_defer_end. The options dialog holds the registered pages and should exist
 * before the first tool is made, so that its page can be packed.
 */
#include "tools/tools.h"

#include "base/check.h"
#include "base/intl.h"
#include "display/display_handle.h"
#include "display/display_ports.h"
#include "display/qdisplay.h"
#include "model/kesp_image.h"
#include "model/model_ports.h"
#include "resources/paint_context.h"
#include "tools/bezier_select.h"
#include "tools/by_color_select.h"
#include "tools/color_picker.h"
#include "tools/crop.h"
#include "tools/edit_selection.h"
#include "tools/flip_tool.h"
#include "tools/free_select.h"
#include "tools/fuzzy_select.h"
#include "tools/iscissors.h"
#include "tools/magnify.h"
#include "tools/move.h"
#include "tools/rect_select.h"
#include "tools/text_tool.h"
#include "tools/tool_icons.h"
#include "tools/tool_options.h"
#include "tools/deferred_rows.h"
#include "tools/transform_core.h"
#include "tools/transform_tool.h"
#include "widgets/kesp_ui.h"
#include "widgets/widgets_ports.h"

// Null before the first selection and between freeing one tool and storing the next, so code run
// from a new_func or from the port must expect no tool.
Tool* active_tool = nullptr;
// The id the next tool will get: the first tool made has id 0, the second 1. A tool made anew from
// the same row also gets a new id, so an id tells two tools of one type apart.
int global_tool_ID = 0;

namespace {

// The creation procedure of a deferred row (tools/deferred_rows.h), until
// the shell installs the row's own.
template <int T>
Tool* deferred_row_new() {
  // new_func takes no arguments, so the row number is baked in as the template argument: the
  // PENCIL row's instance passes 18.
  return deferred_row_tool_new(T);
}

// These four are set by tool_options_dialog_new and cleared together when the window is destroyed.
// Code that can run without the dialog tests the pointer it uses first.
GtkWidget* options_shell = nullptr;
GtkWidget* options_label = nullptr;
GtkWidget* options_vbox = nullptr;
GtkWidget* options_reset_button = nullptr;

}  // namespace

// A row's icon column is ICON or nullptr; its picture comes from tool_icons.
#define ICON true
// The icon argument only says whether the row has a picture; the row number T picks which one.
#define ICON_OF(T, icon) ((icon) ? tool_icons[T] : nullptr)
// The four transform rows 9 to 12 share position 9, and later rows move up by three to close the
// gap: FLIP, row 13, gets 10 and HISTOGRAM, row 33, gets 30.
#define POSITION(T) ((T) <= 9 ? (T) : ((T) <= 12 ? 9 : (T) - 3))
// The leading null is the options column, filled by tools_register, and the two trailing nulls are
// init_func and tool_widget. A row written with this macro therefore has no dialog start-up.
#define TOOL(T, name, path, accel, desc, help, icon, make, release) \
  {nullptr, name, POSITION(T), path, accel, ICON_OF(T, icon), desc, help, T, make, release, \
   nullptr, nullptr}
// Unlike TOOL this takes an init function: the paint rows pass nullptr, while the colour rows pass
// deferred_row_init and so count as dialog tools in tools_initialize from the start.
#define DEFERRED_ROW(T, name, path, accel, desc, help, icon, init) \
  {nullptr, name, POSITION(T), path, accel, ICON_OF(T, icon), desc, help, T, \
   deferred_row_new<T>, deferred_row_tool_free, init, nullptr}

// Rows are found by indexing with the ToolType value, so their order must match the enum exactly;
// a row added to one needs its place in the other. N_ only marks a string for translation, so
// whoever displays it must translate it. SCALE, SHEAR and PERSPECTIVE have no menu path or icon
// and use the same functions as ROTATE. By Color Select is written out because it needs an
// init_func with its own new and free functions.
ToolInfo tool_info[] = {
    TOOL(RECT_SELECT, N_("Rect Select"), N_("/Tools/Rect Select"), "R", N_("Select rectangular regions"), "ContextHelp/rect-select", ICON, tools_new_rect_select, tools_free_rect_select),
    TOOL(ELLIPSE_SELECT, N_("Ellipse Select"), N_("/Tools/Ellipse Select"), "E", N_("Select elliptical regions"), "ContextHelp/ellipse-select", ICON, tools_new_ellipse_select, tools_free_ellipse_select),
    TOOL(FREE_SELECT, N_("Free Select"), N_("/Tools/Free Select"), "F", N_("Select hand-drawn regions"), "ContextHelp/free-select", ICON, tools_new_free_select, tools_free_free_select),
    TOOL(FUZZY_SELECT, N_("Fuzzy Select"), N_("/Tools/Fuzzy Select"), "Z", N_("Select contiguous regions"), "ContextHelp/fuzzy-select", ICON, tools_new_fuzzy_select, tools_free_fuzzy_select),
    TOOL(BEZIER_SELECT, N_("Bezier Select"), N_("/Tools/Bezier Select"), "B", N_("Select regions using Bezier curves"), "ContextHelp/bezier-select", ICON, tools_new_bezier_select, tools_free_bezier_select),
    TOOL(ISCISSORS, N_("Intelligent Scissors"), N_("/Tools/Intelligent Scissors"), "I", N_("Select shapes from image"), "ContextHelp/iscissors", ICON, tools_new_iscissors, tools_free_iscissors),
    TOOL(MOVE, N_("Move"), N_("/Tools/Move"), "M", N_("Move layers & selections"), "ContextHelp/move", ICON, move_tool_new, move_tool_free),
    TOOL(MAGNIFY, N_("Magnify"), N_("/Tools/Magnify"), "<shift>M", N_("Zoom in & out"), "ContextHelp/magnify", ICON, magnify_new, magnify_free),
    TOOL(CROP, N_("Crop & Resize"), N_("/Tools/Crop & Resize"), "<shift>C", N_("Crop or resize the image"), "ContextHelp/crop", ICON, crop_new, crop_free),
    TOOL(ROTATE, N_("Transform"), N_("/Tools/Transform"), "<shift>T", N_("Transform the layer or selection"), "ContextHelp/rotate", ICON, transform_tool_new, transform_tool_free),
    TOOL(SCALE, N_("Transform"), nullptr, nullptr, nullptr, nullptr, nullptr, transform_tool_new, transform_tool_free),
    TOOL(SHEAR, N_("Transform"), nullptr, nullptr, nullptr, nullptr, nullptr, transform_tool_new, transform_tool_free),
    TOOL(PERSPECTIVE, N_("Transform"), nullptr, nullptr, nullptr, nullptr, nullptr, transform_tool_new, transform_tool_free),
    TOOL(FLIP, N_("Flip"), N_("/Tools/Flip"), "<shift>F", N_("Flip the layer or selection"), "ContextHelp/flip", ICON, flip_tool_new, flip_tool_free),
    TOOL(TEXT, N_("Text"), N_("/Tools/Text"), "T", N_("Add text to the image"), "ContextHelp/text", ICON, text_tool_new, text_tool_free),
    TOOL(COLOR_PICKER, N_("Color Picker"), N_("/Tools/Color Picker"), "O", N_("Pick colors from the image"), "ContextHelp/color-picker", ICON, color_picker_new, color_picker_free),
    DEFERRED_ROW(BUCKET_FILL, N_("Bucket Fill"), N_("/Tools/Bucket Fill"), "<shift>B", N_("Fill with a color or pattern"), "ContextHelp/bucket-fill", ICON, nullptr),
    DEFERRED_ROW(BLEND, N_("Blend"), N_("/Tools/Blend"), "L", N_("Fill with a color gradient"), "ContextHelp/gradient", ICON, nullptr),
    DEFERRED_ROW(PENCIL, N_("Pencil"), N_("/Tools/Pencil"), "<shift>P", N_("Draw sharp pencil strokes"), "ContextHelp/pencil", ICON, nullptr),
    DEFERRED_ROW(PAINTBRUSH, N_("Paintbrush"), N_("/Tools/Paintbrush"), "P", N_("Paint fuzzy brush strokes"), "ContextHelp/paintbrush", ICON, nullptr),
    DEFERRED_ROW(ERASER, N_("Eraser"), N_("/Tools/Eraser"), "<shift>E", N_("Erase to background or transparency"), "ContextHelp/eraser", ICON, nullptr),
    DEFERRED_ROW(AIRBRUSH, N_("Airbrush"), N_("/Tools/Airbrush"), "A", N_("Airbrush with variable pressure"), "ContextHelp/airbrush", ICON, nullptr),
    DEFERRED_ROW(CLONE, N_("Clone"), N_("/Tools/Clone"), "C", N_("Paint using patterns or image regions"), "ContextHelp/clone", ICON, nullptr),
    DEFERRED_ROW(CONVOLVE, N_("Convolve"), N_("/Tools/Convolve"), "V", N_("Blur or sharpen"), "ContextHelp/convolve", ICON, nullptr),
    DEFERRED_ROW(INK, N_("Ink"), N_("/Tools/Ink"), "K", N_("Draw in ink"), "ContextHelp/ink", ICON, nullptr),
    {nullptr, N_("By Color Select"), POSITION(BY_COLOR_SELECT), N_("/Select/By Color..."), nullptr, nullptr, nullptr, nullptr, BY_COLOR_SELECT, by_color_select_new, by_color_select_free, by_color_select_initialize, nullptr},
    DEFERRED_ROW(COLOR_BALANCE, N_("Color Balance"), N_("/Image/Colors/Color Balance"), nullptr, nullptr, nullptr, nullptr, deferred_row_init),
    DEFERRED_ROW(BRIGHTNESS_CONTRAST, N_("Brightness-Contrast"), N_("/Image/Colors/Brightness-Contrast"), nullptr, nullptr, nullptr, nullptr, deferred_row_init),
    DEFERRED_ROW(HUE_SATURATION, N_("Hue-Saturation"), N_("/Image/Colors/Hue-Saturation"), nullptr, nullptr, nullptr, nullptr, deferred_row_init),
    DEFERRED_ROW(POSTERIZE, N_("Posterize"), N_("/Image/Colors/Posterize"), nullptr, nullptr, nullptr, nullptr, deferred_row_init),
    DEFERRED_ROW(THRESHOLD, N_("Threshold"), N_("/Image/Colors/Threshold"), nullptr, nullptr, nullptr, nullptr, deferred_row_init),
    DEFERRED_ROW(CURVES, N_("Curves"), N_("/Image/Colors/Curves"), nullptr, nullptr, nullptr, nullptr, deferred_row_init),
    DEFERRED_ROW(LEVELS, N_("Levels"), N_("/Image/Colors/Levels"), nullptr, nullptr, nullptr, nullptr, deferred_row_init),
    DEFERRED_ROW(HISTOGRAM, N_("Histogram"), N_("/Image/Histogram"), nullptr, nullptr, nullptr, nullptr, deferred_row_init),
};
#undef DEFERRED_ROW
#undef TOOL
#undef POSITION
#undef ICON_OF
#undef ICON

// Computed here because the header declares the table without a size, so other files cannot take
// its sizeof.
const int num_tools = int(sizeof(tool_info) / sizeof(tool_info[0]));

// Replaces only the function columns, so the row's texts, options and button stay.
// tools_free_active looks up free_func at the time of freeing, so replacing a row while its tool
// is active would hand the old tool to the new free function.
void tool_info_install(int type, Tool* (*new_func)(), void (*free_func)(Tool*),
                       void (*init_func)(QDisplay*)) {
  kesp_return_if_fail(type >= 0 && type < num_tools && new_func && free_func);
  tool_info[type].new_func = new_func;
  tool_info[type].free_func = free_func;
  if (init_func) tool_info[type].init_func = init_func;
}

namespace {

// Tool changes and halts asked while a commit handles events wait for its
// end. The last change asked wins; halts are kept in order.
int defer_depth = 0;
// One slot holds the last request. The type and the initialize flag mean something only while this
// is true, and pending_display only when pending_initialize is true as well.
bool pending_select = false;
int pending_type = 0;
bool pending_initialize = false;
DisplayHandle pending_display;  // may close before the commit ends
GSList* pending_halts = nullptr;

}  // namespace

// Calls nest: with two begins open, the first end only lowers the depth to 1 and the second one
// replays the queue.
void tools_defer_begin() { defer_depth++; }

void tools_defer_end() {
  // An end without a begin is ignored and leaves the depth at 0. The depth must reach 0 before the
  // replay, or the calls below would queue themselves again.
  if (defer_depth <= 0 || --defer_depth > 0) return;
  // Halts were prepended as they came, so reversing restores the order in which they were asked.
  GSList* halts = g_slist_reverse(pending_halts);
  // The list is detached before the loop, so a halt queued by a nested deferral during the replay
  // starts a fresh list instead of changing the one being walked.
  pending_halts = nullptr;
  for (GSList* l = halts; l; l = l->next) tools_port_tool_control(TOOL_HALT, static_cast<QDisplay*>(l->data));
  g_slist_free(halts);
  if (pending_select) {
    // Cleared before the call, so that a request queued while this one runs is not wiped out
    // afterwards.
    pending_select = false;
    // If the handle yields no display by now, tools_initialize turns a dialog tool into Rect
    // Select.
    if (pending_initialize)
      tools_initialize(pending_type, pending_display.get());
    else
      tools_select(pending_type);
  }
}

gboolean tools_deferring() { return defer_depth > 0; }

// The caller must pass a valid row, as type is not checked here. On return the tool is bound to no
// display or drawable; during a deferral nothing has changed yet and active_tool is still the old
// tool.
void tools_select(int type) {
  if (defer_depth > 0) {
    pending_select = true;
    // A plain selection overrides an earlier queued tools_initialize, so that one's display is no
    // longer used.
    pending_initialize = false;
    pending_type = type;
    return;
  }
  if (active_tool) tools_free_active();
  active_tool = tool_info[type].new_func();
  // Must follow new_func, since a type's first creation may be what registers its options. The
  // page is looked up by the type of the tool made, not by the one asked for.
  tool_options_show_page(active_tool->type);
  active_tool->paused_count = 0;
  active_tool->display = nullptr;
  active_tool->drawable = nullptr;
  active_tool->id = global_tool_ID++;
  // Announced last, so listeners find the new tool with its id set and its page shown.
  paint_context_changed(PAINT_CONTEXT_TOOL);
}

void tools_select_with_button(int type) {
  kesp_return_if_fail(type >= 0 && type < num_tools);
  if (GtkWidget* button = tool_info[type].tool_widget) gtk_button_clicked(GTK_BUTTON(button));
  // Covers a row without a button and a click that left another tool active. If the click already
  // made the right tool, this avoids making it twice.
  if (!active_tool || active_tool->type != type) tools_select(type);
}

// For a row without init_func this is just tools_select: the display is not stored in the tool.
void tools_initialize(int type, QDisplay* display) {
  if (defer_depth > 0) {
    pending_select = true;
    pending_initialize = true;
    pending_type = type;
    pending_display = DisplayHandle(display);
    return;
  }
  // RECT_SELECT's row has no init_func, so the block below is skipped and no init function
  // receives a null display.
  if (tool_info[type].init_func && !display) type = RECT_SELECT;
  tools_select(type);
  // Read after type may have changed to RECT_SELECT, so that the row matches the tool just made.
  const ToolInfo& row = tool_info[type];
  if (row.init_func) {
    row.init_func(display);
    // tools_select cleared the drawable, so it is set again from the display's image. This comes
    // after init_func, which must leave a tool active.
    active_tool->drawable = kesp_image_active_drawable(kesp_display_image(display));
  }
}

// active_tool stays set until the end, so free_func can still reach the tool through it. The page
// is hidden while the type can still be read from the record.
void tools_free_active() {
  if (!active_tool) return;
  Tool* tool = active_tool;
  // A drag under way gives the tool its own handlers back first.
  edit_select_halt(tool);
  tool_options_hide_page(tool->type);
  tool_info[tool->type].free_func(tool);
  // The record goes last, after free_func has released what hangs on it. It is freed with g_free,
  // so new_func must allocate it with GLib's allocator.
  g_free(tool);
  active_tool = nullptr;
}

void active_tool_control(int action, QDisplay* display) {
  Tool* tool = active_tool;
  // A request for another display must not touch the tool: a halt there
  // would leave its outline on its own display drawn while later pauses
  // skip it.
  if (!tool || tool->display != display) return;
  switch (action) {
    case TOOL_PAUSE:
      // Only the first pause of an ACTIVE tool reaches its handler; later ones just count. Two
      // pauses and two resumes thus give one TOOL_PAUSE at count 0 and one TOOL_RESUME when the
      // count returns to 0. An INACTIVE tool is counted but not called. The state is changed
      // before the handler runs, so the handler sees the new one.
      if (tool->state == ACTIVE && tool->paused_count == 0) {
        tool->state = PAUSED;
        tool->control_func(tool, TOOL_PAUSE, display);
      }
      tool->paused_count++;
      break;
    case TOOL_RESUME:
      tool->paused_count--;
      if (tool->state == PAUSED && tool->paused_count == 0) {
        tool->state = ACTIVE;
        tool->control_func(tool, TOOL_RESUME, display);
      }
      break;
    case TOOL_HALT:
      tool->state = INACTIVE;
      tool->control_func(tool, TOOL_HALT, display);
      break;
    default:
      break;
  }
}

// With the dialog open, main_vbox must be a real widget. A page that already has a parent is not
// packed again, so registering the same record twice is harmless. The title is set at once, even
// though the tool being made is not yet active_tool.
void tools_register(int type, ToolOptions* tool_options) {
  kesp_return_if_fail(tool_options != NULL);
  tool_info[type].options = tool_options;
  if (options_vbox && !gtk_widget_get_parent(tool_options->main_vbox)) {
    gtk_box_pack_start(GTK_BOX(options_vbox), tool_options->main_vbox, TRUE, TRUE, 0);
    gtk_widget_show(tool_options->main_vbox);
  }
  if (options_label) gtk_label_set_text(GTK_LABEL(options_label), tool_options->title);
}

// Empty handlers for tools that ignore these keys: tools_port_tool_event calls the slots without a
// null test, so a tool has to fill each one.
void tools_standard_arrow_keys(Tool*, GdkEventKey*, QDisplay*) {}
void tools_standard_modifier_key(Tool*, GdkEventKey*, QDisplay*) {}

void tools_motion_pointer(GdkEventMotion* e, QDisplay* d, int* x, int* y) {
  // A hint only says that the pointer moved, so the current position is asked of the window, which
  // also lets GDK send the next hint. Otherwise the event's own coordinates are cut towards zero,
  // 12.7 becoming 12.
  if (e->is_hint && d->canvas && d->canvas->window) {
    gdk_window_get_pointer(d->canvas->window, x, y, nullptr);
  } else {
    *x = int(e->x);
    *y = int(e->y);
  }
}

// ---- The "Tool Options" dialog ----

namespace {

gboolean options_delete(GtkWidget* w, GdkEvent*, gpointer) {
  gtk_widget_hide(w);
  // TRUE stops GTK from destroying the window, so closing it only hides it and the packed pages
  // survive.
  return TRUE;
}
void options_reset(GtkWidget*, gpointer) { tool_options_dialog_reset(); }
void options_close(GtkWidget*, gpointer) {
  if (options_shell) gtk_widget_hide(options_shell);
}
void options_destroyed(GtkWidget*, gpointer) {
  // Runs however the window is destroyed, so later calls that test these pointers do not touch
  // dead widgets.
  options_shell = options_label = options_vbox = options_reset_button = nullptr;
}

}  // namespace

void tool_options_dialog_new() {
  // A second call keeps the existing dialog and its pages.
  if (options_shell) return;
  options_shell = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(options_shell), "tool_options", "Kesp");
  gtk_window_set_title(GTK_WINDOW(options_shell), _("Tool Options"));
  gtk_window_set_policy(GTK_WINDOW(options_shell), FALSE, TRUE, TRUE);
  gtk_dialog_set_has_separator(GTK_DIALOG(options_shell), FALSE);
  widgets_ports().dialogs.add(options_shell);
  widgets_ports().places.restore(options_shell, WINDOW_PLACE_TOOL_OPTIONS);

  GtkWidget* outer = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(outer), GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(options_shell)->vbox), outer, TRUE, TRUE, 0);
  GtkWidget* vbox = gtk_vbox_new(FALSE, 2);
  gtk_container_add(GTK_CONTAINER(outer), vbox);
  GtkWidget* title_frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(title_frame), GTK_SHADOW_OUT);
  gtk_box_pack_start(GTK_BOX(vbox), title_frame, FALSE, FALSE, 0);
  options_label = gtk_label_new("");
  gtk_misc_set_padding(GTK_MISC(options_label), 1, 0);
  gtk_container_add(GTK_CONTAINER(title_frame), options_label);
  options_vbox = gtk_vbox_new(FALSE, 0);
  gtk_container_set_border_width(GTK_CONTAINER(options_vbox), 2);
  gtk_box_pack_start(GTK_BOX(vbox), options_vbox, TRUE, TRUE, 0);
  // The contents are shown here but the window is not; it appears with tool_options_dialog_show.
  gtk_widget_show(options_label);
  gtk_widget_show(title_frame);
  gtk_widget_show(options_vbox);
  gtk_widget_show(vbox);
  gtk_widget_show(outer);

  g_signal_connect(options_shell, "delete_event", G_CALLBACK(options_delete), nullptr);
  g_signal_connect(options_shell, "destroy", G_CALLBACK(options_destroyed), nullptr);
  ActionAreaButton buttons[] = {{N_("Reset"), options_reset, nullptr, nullptr},
                                {N_("Close"), options_close, nullptr, nullptr}};
  action_area_build(GTK_DIALOG(options_shell), buttons, 2, 1);
  // The button can be fetched only after action_area_build has made it; tool_options_show_page
  // needs it to set its sensitivity.
  options_reset_button = buttons[0].widget;
}

// A window already shown is raised instead, since showing it again would not bring it to the
// front.
void tool_options_dialog_show() {
  if (!options_shell) return;
  if (GTK_WIDGET_VISIBLE(options_shell))
    gdk_window_raise(options_shell->window);
  else
    gtk_widget_show(options_shell);
}

void tool_options_dialog_free() {
  if (!options_shell) return;
  // A local copy, because destroying the window runs options_destroyed, which clears
  // options_shell. The position is recorded first, while the window still exists.
  GtkWidget* shell = options_shell;
  widgets_ports().places.record(shell, WINDOW_PLACE_TOOL_OPTIONS, 0, 0);
  gtk_widget_destroy(shell);
  // The pages went with the dialog.
  for (int i = 0; i < num_tools; i++)
    if (tool_info[i].options) tool_info[i].options->main_vbox = nullptr;
}

void tool_options_dialog_reset() {
  if (!active_tool) return;
  ToolOptions* options = tool_info[active_tool->type].options;
  // reset_func takes no argument, so each options type supplies a function that knows its own
  // record.
  if (options && options->reset_func) options->reset_func();
}

void tool_options_show_page(int type) {
  ToolOptions* options = tool_info[type].options;
  // A row without registered options leaves the previous title and Reset state in place.
  if (!options) return;
  if (options->main_vbox) gtk_widget_show(options->main_vbox);
  if (options->title && options_label) gtk_label_set_text(GTK_LABEL(options_label), options->title);
  if (options_reset_button) gtk_widget_set_sensitive(options_reset_button, options->reset_func != nullptr);
}

void tool_options_hide_page(int type) {
  ToolOptions* options = tool_info[type].options;
  if (options && options->main_vbox) gtk_widget_hide(options->main_vbox);
}

GtkWidget* tool_options_shell_widget() { return options_shell; }
GtkWidget* tool_options_title_label() { return options_label; }
GtkWidget* tool_options_page_box() { return options_vbox; }
GtkWidget* tool_options_reset_widget() { return options_reset_button; }

// ---- Ports ----

gboolean tools_port_active_tool(QDisplayTool* out) {
  Tool* t = active_tool;
  // On FALSE the caller's record is left unwritten, so its fields must not be read.
  if (!t) return FALSE;
  out->type = t->type;
  out->state = t->state;
  out->scroll_lock = t->scroll_lock;
  out->auto_snap = t->auto_snap_to;
  out->preserve = t->preserve;
  out->display = t->display;
  out->drawable = t->drawable;
  return TRUE;
}

// The handler number decides which member of the event union is read, so it must match the event's
// real kind; a cursor update is read as a motion event.
void tools_port_tool_event(int handler, GdkEvent* event, QDisplay* display) {
  Tool* t = active_tool;
  if (!t) return;
  switch (handler) {
    case QDISPLAY_TOOL_BUTTON_PRESS: t->button_press_func(t, &event->button, display); break;
    case QDISPLAY_TOOL_BUTTON_RELEASE: t->button_release_func(t, &event->button, display); break;
    case QDISPLAY_TOOL_MOTION: t->motion_func(t, &event->motion, display); break;
    case QDISPLAY_TOOL_ARROW_KEYS: t->arrow_keys_func(t, &event->key, display); break;
    case QDISPLAY_TOOL_MODIFIER_KEY: t->modifier_key_func(t, &event->key, display); break;
    case QDISPLAY_TOOL_CURSOR_UPDATE: t->cursor_update_func(t, &event->motion, display); break;
    default: break;
  }
}

void tools_port_tool_control(int action, QDisplay* display) {
  if (action == TOOL_HALT && defer_depth > 0) {
    // A display closing meanwhile: only forget it until the commit ends.
    pending_halts = g_slist_prepend(pending_halts, display);
    if (active_tool && active_tool->display == display) active_tool->display = nullptr;
    return;
  }
  // The halt must reach the tool before it is unbound, because active_tool_control ignores a
  // display the tool is not bound to. Pauses and resumes pass straight through even during a
  // deferral.
  active_tool_control(action, display);
  if (action == TOOL_HALT && active_tool && active_tool->display == display) {
    active_tool->display = nullptr;
    active_tool->drawable = nullptr;
  }
}

// Replaces the active tool with a fresh one of the same type, so its old state and id are lost.
// The type is passed by value, so it outlives the freed record.
void tools_port_tool_initialize(QDisplay* display) {
  if (active_tool) tools_initialize(active_tool->type, display);
}

void tools_port_tool_set_drawable(KespDrawable* drawable) {
  if (active_tool) active_tool->drawable = drawable;
}

ModelToolsPort tools_model_port() {
  // Zeroing the port first leaves any slot not assigned below null instead of undefined.
  ModelToolsPort port = {};
  port.active_tool = [](KespActiveTool* out) -> gboolean {
    if (!active_tool) return FALSE;
    out->type = active_tool->type;
    out->ID = active_tool->id;
    out->preserve = active_tool->preserve;
    out->gdisp = active_tool->display;
    return TRUE;
  };
  port.initialize_tool = tools_initialize;
  // Goes through the port function rather than active_tool_control, so that a halt from the model
  // is deferred during a commit and unbinds the tool.
  port.halt_tool = [](QDisplay* display) { tools_port_tool_control(TOOL_HALT, display); };
  port.transform_state = [](int tool_ID, KespTransformState* state) -> gboolean {
    return transform_core_undo_state(tool_ID, &state->trans_info, &state->cut_tiles);
  };
  port.transform_resume = transform_core_undo_resume;
  port.by_color_select_set_image = by_color_select_set_image;
  return port;
}
