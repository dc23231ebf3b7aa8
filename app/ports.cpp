#include "app/ports.h"

#include <gtk/gtk.h>

#include "app/app_procs.h"
#include "app/color_area.h"
#include "app/dialog_handler.h"
#include "app/indicator_area.h"
#include "app/interface.h"
#include "app/kesp_context.h"
#include "app/menus.h"
#include "app/session.h"
#include "app/toolbox.h"
#include "base/flags.h"
#include "dialogs/device_status.h"
#include "dialogs/devices.h"
#include "dialogs/dialogs_ports.h"
#include "dialogs/document_index.h"
#include "dialogs/file_new_dialog.h"
#include "dialogs/layer_select.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/paths.h"
#include "dialogs/paths_dialog.h"
#include "dialogs/progress.h"
#include "display/display_colours.h"
#include "display/display_ports.h"
#include "display/qdisplay.h"
#include "files/files_ports.h"
#include "model/kesp_image.h"
#include "model/model_ports.h"
#include "paint/paint_core.h"
#include "pdb/pdb_ports.h"
#include "pdb/procs/procs_ports.h"
#include "resources/brush_select.h"
#include "resources/palette_import_dialog.h"
#include "resources/gradient_select.h"
#include "resources/pattern_select.h"
#include "resources/paint_context.h"
#include "resources/palettes.h"
#include "resources/resources_ports.h"
#include "tools/move.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "tools/tools_ports.h"
#include "widgets/widgets_ports.h"

namespace {

// ---- the model: displays, tools, strokes, the paint context, dialogs ----

ModelPorts model() {
  ModelPorts p = {};
  p.display = qdisplays_model_port();
  p.tools = tools_model_port();
  // Paint undo swaps its point with the paint tool's last point.
  p.tools.paint_last_point = paint_core_tool_last_point;
  // Stroking a selection paints through the paint core.
  p.paint = paint_core_model_port();
  p.context = {
      .foreground = palette_get_foreground,
      .background = palette_get_background,
      .active_color = [] { return active_color; },
      .global_opacity = paint_options_get_global_opacity,
      .set_global_opacity = paint_options_set_global_opacity,
      .global_paint_mode = paint_options_get_global_paint_mode,
      .set_global_paint_mode = paint_options_set_global_paint_mode,
  };
  // The paths kept for transform undo; after a cut or copy the next New
  // Image dialog proposes the buffer's size.
  p.dialogs = {
      .paths_restore_saved_locked = paths_transform_do_undo,
      .paths_free_saved_locked = paths_transform_free_undo,
      .image_new_use_cut_buffer_size = file_new_reset_current_cut_buffer,
  };
  return p;
}

// ---- the widgets: colour drawing, window places, the dialog list, queries ----

// The session record and whether its size is given back, for each place.
struct Place {
  SessionInfo* info;
  gboolean set_size;
};
Place place_of(WindowPlace place) {
  switch (place) {
    case WINDOW_PLACE_BRUSHES: return {&brush_select_session_info, FALSE};
    case WINDOW_PLACE_PATTERNS: return {&pattern_select_session_info, TRUE};
    case WINDOW_PLACE_PALETTE: return {&palette_session_info, TRUE};
    case WINDOW_PLACE_GRADIENTS: return {&gradient_editor_session_info, TRUE};
    case WINDOW_PLACE_TOOL_OPTIONS: return {&tool_options_session_info, FALSE};
    case WINDOW_PLACE_LC_DIALOG: return {&lc_dialog_session_info, TRUE};
    case WINDOW_PLACE_DEVICE_STATUS: return {&device_status_session_info, FALSE};
    case WINDOW_PLACE_INFO_DIALOG: break;
  }
  return {&info_dialog_session_info, FALSE};
}

// The query boxes need an interface: the edit-buffer commands also run
// without one.
GtkWidget* query_string(const char* title, const char* message, const char* initial,
                        GtkObject* object, const char* signal, QueryFunc callback,
                        gpointer data) {
  if (no_interface) return nullptr;
  return query_string_box(title, message, initial, object, signal, callback, data);
}

WidgetsPorts widgets() {
  WidgetsPorts p = {};
  p.colour = {
      .rect_draw = color_area_draw_rect,
      .pixel_store =
          [](gulong* pixel, int r, int g, int b) {
            guint32 value = 0;
            display_colour_store(&value, r, g, b);
            *pixel = value;
          },
  };
  p.places = {
      .restore =
          [](GtkWidget* w, WindowPlace place) {
            const Place at = place_of(place);
            session_set_window_geometry(w, at.info, at.set_size);
          },
      .record =
          [](GtkWidget* w, WindowPlace place, int width, int height) {
            SessionInfo* info = place_of(place).info;
            session_get_window_geometry(w, info);
            if (width > 0 && height > 0) info->width = width, info->height = height;
          },
  };
  p.dialogs = {
      .add = dialog_register,
      .remove = dialog_unregister,
      .toggle_all = dialog_toggle_all,
      .busy_cursor =
          [](gboolean busy) {
            if (busy)
              dialogs_set_busy_cursor();
            else
              dialogs_unset_busy_cursor();
          },
  };
  p.query = {
      .string_box = query_string,
      .name_box =
          [](const char* title, const char* message, const char* name, QueryFunc callback,
             gpointer data) {
            return query_name_box(title, message, name, nullptr, nullptr, callback, data);
          },
  };
  return p;
}

// ---- the plug-in host: menus, progress, popups ----

PdbPorts pdb() {
  PdbPorts p = {};
  p.menus = menus_port();
  p.progress = progress_port();
  p.host = {
      .procedures_gone =
          [] {
            brush_select_dialogs_check();
            pattern_select_dialogs_check();
            gradient_select_dialogs_check();
          },
  };
  return p;
}

// ---- the displays ----

// The displays reach the user context through their port, and the active
// tool through the same port.
QDisplay* user_display() {
  KespContext* user = kesp_context_get_user();
  return user ? kesp_context_get_display(user) : nullptr;
}
void set_user_display(QDisplay* display) {
  if (KespContext* user = kesp_context_get_user()) kesp_context_set_display(user, display);
}

DisplayPorts display() {
  return {
      .user_display = user_display,
      .set_user_display = set_user_display,
      .tool_control = tools_port_tool_control,
      .active_tool = tools_port_active_tool,
      .tool_event = tools_port_tool_event,
      .tool_initialize = tools_port_tool_initialize,
      .tool_set_drawable = tools_port_tool_set_drawable,
      .start_guide = tools_port_start_guide,
      .layer_select_open = layer_select_init,
      .device_check_change = devices_check_change,
      .current_device = devices_current_toolkit_device,
  };
}

// ---- file handling ----

// A failure seen in a message box gives the dialog back when the box
// closes; otherwise it goes to the message handler and the dialog comes
// back at once.
void report_failure(const char* text, void (*done)(gpointer), gpointer data) {
  if (message_handler != MESSAGE_BOX) {
    g_message("%s", text);
    done(data);
    return;
  }
  struct Done {
    void (*done)(gpointer);
    gpointer data;
  };
  message_box(
      text,
      [](GtkWidget*, gpointer p) {
        auto* d = static_cast<Done*>(p);
        d->done(d->data);
        delete d;
      },
      new Done{done, data});
}

FilesPorts files() {
  FilesPorts p = {};
  p.shell = {
      .document_add =
          [](const char* filename) {
            menus_last_opened_add(filename);
            idea_add(filename);
          },
      .display_opened =
          [](QDisplay* d) {
            if (g_slist_length(qdisplay_list()) == 1)
              kesp_context_set_display(kesp_context_get_user(), d);
          },
      .replace_in_views =
          [](KespImage* old_image, KespImage* new_image) {
            GSList* views = g_slist_copy(qdisplay_list());
            for (GSList* l = views; l; l = l->next) {
              auto* d = static_cast<QDisplay*>(l->data);
              if (d->image == old_image) qdisplay_replace_image(d, new_image);
            }
            g_slist_free(views);
          },
      .report_failure = report_failure,
  };
  p.paths = {.image_paths = paths_file_record, .set_image_paths = paths_set_file_record};
  return p;
}

// ---- the tools, the dialogs, the resources ----

ToolsPorts tools() {
  ToolsPorts p = {};
  p.transform = {
      .paths_transform_start_undo = paths_transform_start_undo,
      .paths_transform_current_path = paths_transform_current_path,
      .paths_draw_current = paths_draw_current,
  };
  p.paths = {
      .first_button_press = paths_first_button_press,
      .newpoint_current = paths_newpoint_current,
      .new_bezier_select_tool = paths_new_bezier_select_tool,
  };
  return p;
}

DialogsPorts dialogs() {
  return {
      .user_image = [] { return kesp_context_get_image(kesp_context_get_user()); },
      .tool_tips_enable =
          [](gboolean on) {
            if (GtkTooltips* tips = toolbox_tool_tips()) {
              if (on)
                gtk_tooltips_enable(tips);
              else
                gtk_tooltips_disable(tips);
            }
          },
      .session_list_clear = session_list_clear,
      .tool_pixmap = create_tool_pixmap,
      .tool_tips = toolbox_tool_tips,
  };
}

// ---- the listeners ----

// What follows the paint context. A tool setting of the current device
// changed: its row of the Device Status window, then the toolbox's brush
// and pattern indicators, which show the current device's.
void tool_setting_changed(GtkObject*, gpointer) {
  device_status_update(current_device);
  brush_area_update();
  patt_area_update();
}
// A colour: the display's pixel for it, then the colour area; the
// foreground is a tool setting too.
void foreground_changed(GtkObject* context, gpointer) {
  guchar r, g, b;
  palette_get_foreground(&r, &g, &b);
  display_colour_store(&foreground_pixel, r, g, b);
  color_area_update();
  tool_setting_changed(context, nullptr);
}
void background_changed(GtkObject*, gpointer) {
  guchar r, g, b;
  palette_get_background(&r, &g, &b);
  display_colour_store(&background_pixel, r, g, b);
  color_area_update();
}
// A new tool: the current device's row shows it.
void tool_changed(GtkObject*, gpointer) { device_status_update(current_device); }

// What follows every image besides its displays (qdisplays_follow_images,
// connected first), through the image set's handlers, which run after the
// image's own (qimage_new). A new name: after the titles of its displays,
// the image menu of the layers and channels dialog, then the palette import
// dialog's image list.
void image_renamed(GtkObject* object, gpointer) {
  lc_dialog_update_image_list();
  palette_import_image_renamed(KESP_IMAGE(object));
}
// An image going away: the palette import dialog lets go of it; when it is
// the last one (still counted, as this runs before the set's own handler),
// the toolbox comes back if Tab hid it.
void image_destroyed(GtkObject* object, gpointer) {
  palette_import_image_destroyed(KESP_IMAGE(object));
  if (g_slist_length(image_set->list) == 1) dialog_show_toolbox();
}
// A new image, once everything the set tells first has it (the procedure
// database gives it its ID): the palette import dialog's image list.
void image_added(GtkObject*, gpointer image, gpointer) {
  palette_import_image_new(KESP_IMAGE(image));
}

// What follows the displays: after every flush of all displays the layers
// and channels dialog brings its pages up to date; a new display's image
// gets its thumbnail in the dialog's image menu rendered again.
void displays_flushed(GtkObject*, gpointer) { lc_dialog_flush(); }
void display_opened(GtkObject*, gpointer image, gpointer) {
  lc_dialog_preview_update(KESP_IMAGE(image));
}

// Connects the shell's listeners, once per program: a second install_ports
// finds them connected.
void connect_listeners() {
  GtkObject* context = paint_context();
  if (g_signal_handler_find(context, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                            (gpointer)tool_setting_changed, nullptr))
    return;
  qdisplays_follow_images();
  kesp_set_add_handler(image_set, "rename", GTK_SIGNAL_FUNC(image_renamed), nullptr);
  kesp_set_add_handler(image_set, "destroy", GTK_SIGNAL_FUNC(image_destroyed), nullptr);
  gtk_signal_connect_after(GTK_OBJECT(image_set), "add", GTK_SIGNAL_FUNC(image_added), nullptr);
  gtk_signal_connect(qdisplays(), "flushed", GTK_SIGNAL_FUNC(displays_flushed), nullptr);
  gtk_signal_connect(qdisplays(), "opened", GTK_SIGNAL_FUNC(display_opened), nullptr);
  gtk_signal_connect(context, "brush_changed", GTK_SIGNAL_FUNC(tool_setting_changed), nullptr);
  gtk_signal_connect(context, "pattern_changed", GTK_SIGNAL_FUNC(tool_setting_changed), nullptr);
  gtk_signal_connect(context, "foreground_changed", GTK_SIGNAL_FUNC(foreground_changed), nullptr);
  gtk_signal_connect(context, "background_changed", GTK_SIGNAL_FUNC(background_changed), nullptr);
  gtk_signal_connect(context, "tool_changed", GTK_SIGNAL_FUNC(tool_changed), nullptr);
}

void add_all(std::vector<std::string>* into, const char* folder,
             const std::vector<std::string>& slots) {
  for (const std::string& s : slots) into->push_back(std::string(folder) + "." + s);
}

}  // namespace

void install_ports() {
  model_ports_install(model());
  widgets_ports_install(widgets());
  pdb_ports_install(pdb());
  display_ports_install(display());
  files_ports_install(files());
  procs_ports_install({.quit = app_exit});
  resources_ports_install({.paint_mode_menu_new = paint_mode_menu_new});
  tools_ports_install(tools());
  dialogs_ports_install(dialogs());
  connect_listeners();
}

std::vector<std::string> ports_unfilled() {
  std::vector<std::string> left;
  add_all(&left, "model", model_ports_unfilled());
  add_all(&left, "widgets", widgets_ports_unfilled());
  add_all(&left, "pdb", pdb_ports_unfilled());
  add_all(&left, "display", display_ports_unfilled());
  add_all(&left, "files", files_ports_unfilled());
  add_all(&left, "pdb.procs", procs_ports_unfilled());
  add_all(&left, "resources", resources_ports_unfilled());
  add_all(&left, "tools", tools_ports_unfilled());
  add_all(&left, "dialogs", dialogs_ports_unfilled());
  return left;
}
