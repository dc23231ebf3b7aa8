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
#include "files/file_dialogs.h"
#include "files/files_ports.h"
#include "model/model_ports.h"
#include "model/ui/model_ui_ports.h"
#include "paint/paint_core.h"
#include "paint/paint_ports.h"
#include "pdb/pdb_ports.h"
#include "pdb/plug_in_def.h"
#include "pdb/procs/procs_ports.h"
#include "resources/brush_select.h"
#include "resources/palette_dialog.h"
#include "resources/palette_import_dialog.h"
#include "resources/brushes.h"
#include "resources/gradient_select.h"
#include "resources/pattern_select.h"
#include "resources/palettes.h"
#include "resources/patterns.h"
#include "resources/resources_ports.h"
#include "tools/move.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "tools/tools_ports.h"
#include "widgets/widgets_ports.h"

namespace {

// ---- the model ----

ModelPorts model() {
  ModelPorts p = {};
  p.display = qdisplays_model_port();
  p.tools = tools_model_port();
  // Paint undo swaps its point with the paint tool's last point.
  p.tools.paint_last_point = paint_core_tool_last_point;
  // Stroking a selection paints through the paint core.
  p.paint = paint_core_model_port();
  p.palette = {palette_get_foreground, palette_get_background, palette_import_image_new,
               palette_import_image_destroyed, palette_import_image_renamed};
  // The paths kept for transform undo; after a cut or copy the next New
  // Image dialog proposes the buffer's size; closing the last image brings
  // back a toolbox that Tab hid.
  p.dialogs = {lc_dialog_update_image_list, dialog_show_toolbox, paths_transform_do_undo,
               paths_transform_free_undo, file_new_reset_current_cut_buffer};
  return p;
}

// The edit-buffer dialogs ask for names through the shell's query box,
// which needs an interface.
GtkWidget* query_name(const char* title, const char* message, const char* initial,
                      GtkObject* object, const char* signal, QueryFunc callback, gpointer data) {
  if (no_interface) return nullptr;
  return query_string_box(title, message, initial, object, signal, callback, data);
}

// ---- the displays ----

// The displays reach the user context and the image menu through their
// port, and the active tool through the same port.
QDisplay* user_display() {
  KespContext* user = kesp_context_get_user();
  return user ? kesp_context_get_display(user) : nullptr;
}
void set_user_display(QDisplay* display) {
  if (KespContext* user = kesp_context_get_user()) kesp_context_set_display(user, display);
}
void dialogs_busy_cursor(gboolean busy) {
  if (busy)
    dialogs_set_busy_cursor();
  else
    dialogs_unset_busy_cursor();
}

DisplayPorts display() {
  return {
      .user_display = user_display,
      .set_user_display = set_user_display,
      .image_menu = menus_get_image_menu,
      .tool_control = tools_port_tool_control,
      .lc_dialog_flush = lc_dialog_flush,
      .lc_dialog_menu_preview_dirty = lc_dialog_preview_update,
      .active_tool = tools_port_active_tool,
      .tool_event = tools_port_tool_event,
      .tool_initialize = tools_port_tool_initialize,
      .tool_set_drawable = tools_port_tool_set_drawable,
      .start_guide = tools_port_start_guide,
      .layer_select_open = layer_select_init,
      .dialog_toggle_all = dialog_toggle_all,
      .dialogs_busy_cursor = dialogs_busy_cursor,
      .image_menu_set_sensitive =
          [](const char* path, gboolean sensitive) {
            menus_set_sensitive_translated("<Image>", path, sensitive);
          },
      .image_menu_set_state =
          [](const char* path, gboolean state) {
            menus_set_state_translated("<Image>", path, state);
          },
      .device_check_change = devices_check_change,
      .current_device = devices_current_toolkit_device,
  };
}

// ---- file handling ----

// One "<Load>" or "<Save>" entry at the handler's menu path; choosing it
// calls `choose` with the handler. Without an interface there are no menus.
template <void (*choose)(PlugInProcDef*)>
void add_type_entry(PlugInProcDef* def) {
  if (no_interface) return;
  MenuEntry e = {def->menu_path, nullptr,
                 [](gpointer, gpointer d) { choose(static_cast<PlugInProcDef*>(d)); }, def,
                 nullptr};
  menus_create(&e, 1);
}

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
  p.menus = {add_type_entry<load_type_menu_callback>, add_type_entry<save_type_menu_callback>};
  p.shell.document_add = [](const char* filename) {
    menus_last_opened_add(filename);
    idea_add(filename);
  };
  p.shell.display_opened = [](QDisplay* d) {
    if (g_slist_length(qdisplay_list()) == 1) kesp_context_set_display(kesp_context_get_user(), d);
  };
  p.shell.replace_in_views = [](KespImage* old_image, KespImage* new_image) {
    GSList* views = g_slist_copy(qdisplay_list());
    for (GSList* l = views; l; l = l->next) {
      auto* d = static_cast<QDisplay*>(l->data);
      if (d->image == old_image) qdisplay_replace_image(d, new_image);
    }
    g_slist_free(views);
  };
  p.shell.report_failure = report_failure;
  p.paths = {paths_file_record, paths_set_file_record};
  return p;
}

// ---- the plug-in host ----

PdbPorts pdb() {
  PdbPorts p = menus_pdb_ports();
  p.display_by_ID = qdisplay_get_by_ID;
  p.progress_start = [](QDisplay* d, const char* message, gboolean important,
                        PlugInProgressCancel cancel, gpointer data) -> gpointer {
    return progress_start(d, message, important, G_CALLBACK(cancel), data);
  };
  p.progress_restart = [](gpointer progress, const char* message, PlugInProgressCancel cancel,
                          gpointer data) -> gpointer {
    return progress_restart(static_cast<Progress*>(progress), message, G_CALLBACK(cancel), data);
  };
  p.progress_update = [](gpointer progress, float fraction) {
    progress_update(static_cast<Progress*>(progress), fraction);
  };
  p.progress_end = [](gpointer progress) { progress_end(static_cast<Progress*>(progress)); };
  p.procedures_gone = [] {
    brush_select_dialogs_check();
    pattern_select_dialogs_check();
    gradient_select_dialogs_check();
  };
  return p;
}

// ---- the resources, the tools, the dialogs, the widgets ----

SessionInfo* resource_session(ResourceWindow which) {
  switch (which) {
    case RESOURCE_WINDOW_BRUSHES: return &brush_select_session_info;
    case RESOURCE_WINDOW_PATTERNS: return &pattern_select_session_info;
    case RESOURCE_WINDOW_PALETTE: return &palette_session_info;
    case RESOURCE_WINDOW_GRADIENTS: break;
  }
  return &gradient_editor_session_info;
}

ResourcesPorts resources() {
  return {
      [](guchar r, guchar g, guchar b) { display_colour_store(&foreground_pixel, r, g, b); },
      [](guchar r, guchar g, guchar b) { display_colour_store(&background_pixel, r, g, b); },
      color_area_update,
      [] {
        // The toolbox's indicators show the current device's brush and pattern.
        device_status_update(current_device);
        brush_area_update();
        patt_area_update();
      },
      [] { return active_color; },
      paint_options_get_global_opacity,
      paint_options_set_global_opacity,
      paint_options_get_global_paint_mode,
      paint_options_set_global_paint_mode,
      paint_mode_menu_new,
      dialog_register,
      [](GtkWidget* w, ResourceWindow which, gboolean set_size) {
        session_set_window_geometry(w, resource_session(which), set_size);
      },
      [](GtkWidget* w, ResourceWindow which, int width, int height) {
        SessionInfo* info = resource_session(which);
        session_get_window_geometry(w, info);
        if (width > 0 && height > 0) info->width = width, info->height = height;
      },
      query_string_box,

      [](const char* title, const char* message, const char* name,
         void (*callback)(GtkWidget*, gpointer, gpointer), gpointer data) {
        return query_name_box(title, message, name, nullptr, nullptr, callback, data);
      }};
}

// A display's progress indicator, as the tools and the paint tools call it.
void* display_progress_start(QDisplay* d, const char* message, gboolean important) {
  return progress_start(d, message, important, nullptr, nullptr);
}
void display_progress_update(int first, int end, int current, void* p) {
  progress_update_and_flush(first, end, current, static_cast<Progress*>(p));
}
void display_progress_end(void* p) { progress_end(static_cast<Progress*>(p)); }

ToolsPorts tools() {
  return {
      {dialog_register,
       [](GtkWidget* w) { session_set_window_geometry(w, &tool_options_session_info, FALSE); },
       [](GtkWidget* w) { session_get_window_geometry(w, &tool_options_session_info); },
       [] { device_status_update(current_device); }},
      {display_progress_start, display_progress_update, display_progress_end,
       paths_transform_start_undo, paths_transform_current_path, paths_draw_current},
      {paths_first_button_press, paths_newpoint_current, paths_new_bezier_select_tool}};
}

DialogsPorts dialogs() {
  return {
      .user_image = [] { return kesp_context_get_image(kesp_context_get_user()); },
      .layers_menu = menus_get_layers_menu,
      .layers_menu_set_sensitive =
          [](const char* path, gboolean sensitive) {
            menus_set_sensitive_translated("<Layers>", path, sensitive);
          },
      .channels_menu = menus_get_channels_menu,
      .channels_menu_set_sensitive =
          [](const char* path, gboolean sensitive) {
            menus_set_sensitive_translated("<Channels>", path, sensitive);
          },
      .dialog_register = dialog_register,
      .dialog_unregister = dialog_unregister,
      .lc_restore_geometry =
          [](GtkWidget* w) { session_set_window_geometry(w, &lc_dialog_session_info, TRUE); },
      .lc_record_geometry =
          [](GtkWidget* w) { session_get_window_geometry(w, &lc_dialog_session_info); },
      .paint_options_set_global = paint_options_set_global,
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
      .paths_menu = menus_get_paths_menu,
      .paths_menu_set_sensitive =
          [](const char* path, gboolean sensitive) {
            menus_set_sensitive_translated("<Paths>", path, sensitive);
          },
      .active_brush_name = []() -> const char* {
        KespBrush* b = brushes_get_active();
        return b ? b->name : nullptr;
      },
      .select_brush_name =
          [](const char* name) {
            if (KespBrush* b = kesp_brush_list_find_by_name(brush_list, name))
              brushes_set_active(b);
          },
      .active_pattern_name = []() -> const char* {
        Pattern* p = patterns_get_active();
        return p ? p->name : nullptr;
      },
      .select_pattern_name =
          [](const char* name) {
            if (Pattern* p = pattern_list_find_by_name(patterns_list, name)) patterns_set_active(p);
          },
      .active_tool_type = [] { return active_tool ? active_tool->type : 0; },
      .select_tool_type =
          [](int type) {
            // Only tools shown in the toolbox; selected before the call
            // returns, so a device switch applies it while the Device
            // Status rows are held, and a save at once records it.
            if (type >= 0 && type < num_tools && tool_info[type].tool_widget &&
                tool_info[type].icon_data)
              toolbox_select_tool(type);
          },
      .tool_name = [](int type) -> const char* {
        return type >= 0 && type <= 24 ? tool_info[type].tool_name : nullptr;
      },
      .get_foreground = palette_get_foreground,
      .set_foreground = palette_set_foreground,
      .tool_pixmap = create_tool_pixmap,
      .tool_tips = toolbox_tool_tips,
      .device_status_restore_geometry =
          [](GtkWidget* w) { session_set_window_geometry(w, &device_status_session_info, FALSE); },
      .device_status_record_geometry =
          [](GtkWidget* w) { session_get_window_geometry(w, &device_status_session_info); },
  };
}

WidgetsPorts widgets() {
  return {color_area_draw_rect,
          [](gulong* pixel, int r, int g, int b) {
            guint32 value = 0;
            display_colour_store(&value, r, g, b);
            *pixel = value;
          },
          [](GtkWidget* w) { session_set_window_geometry(w, &info_dialog_session_info, FALSE); },
          [](GtkWidget* w) { session_get_window_geometry(w, &info_dialog_session_info); }};
}

void add_all(std::vector<std::string>* into, const char* folder,
             const std::vector<std::string>& slots) {
  for (const std::string& s : slots) into->push_back(std::string(folder) + "." + s);
}

}  // namespace

void install_ports() {
  model_ports_install(model());
  model_ui_ports_install({query_name});
  display_ports_install(display());
  files_ports_install(files());
  pdb_ports_install(pdb());
  procs_ports_install({app_exit});
  resources_ports_install(resources());
  tools_ports_install(tools());
  paint_ports_install({{display_progress_start, display_progress_update, display_progress_end}});
  dialogs_ports_install(dialogs());
  widgets_ports_install(widgets());
}

std::vector<std::string> ports_unfilled() {
  std::vector<std::string> left;
  add_all(&left, "model", model_ports_unfilled());
  add_all(&left, "model.ui", model_ui_ports_unfilled());
  add_all(&left, "display", display_ports_unfilled());
  add_all(&left, "files", files_ports_unfilled());
  add_all(&left, "pdb", pdb_ports_unfilled());
  add_all(&left, "pdb.procs", procs_ports_unfilled());
  add_all(&left, "resources", resources_ports_unfilled());
  add_all(&left, "tools", tools_ports_unfilled());
  add_all(&left, "paint", paint_ports_unfilled());
  add_all(&left, "dialogs", dialogs_ports_unfilled());
  add_all(&left, "widgets", widgets_ports_unfilled());
  return left;
}
