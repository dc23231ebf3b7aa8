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
#include "model/kesp_image.h"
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
#include "resources/paint_context.h"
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
  p.palette = {palette_get_foreground, palette_get_background};
  // The paths kept for transform undo; after a cut or copy the next New
  // Image dialog proposes the buffer's size.
  p.dialogs = {paths_transform_do_undo, paths_transform_free_undo,
               file_new_reset_current_cut_buffer};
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
       [](GtkWidget* w) { session_get_window_geometry(w, &tool_options_session_info); }},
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
  connect_listeners();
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
