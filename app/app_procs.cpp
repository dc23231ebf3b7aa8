#include "app/app_procs.h"

#include <gtk/gtk.h>
#include <stdio.h>

#include "app/batch.h"
#include "app/color_area.h"
#include "app/dialog_handler.h"
#include "app/indicator_area.h"
#include "app/interface.h"
#include "app/context_manager.h"
#include "app/kesp_context.h"
#include "app/menus.h"
#include "app/module_db.h"
#include "app/session.h"
#include "app/splash.h"
#include "app/toolbox.h"
#include "app/tool_rows.h"
#include "base/errors.h"
#include "base/flags.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/kesprc.h"
#include "base/kespunit.h"
#include "base/rc_tokenizer.h"
#include "base/settings.h"
#include "base/startup_status.h"
#include "color/color_transfer.h"
#include "color/tools/curves_tool.h"
#include "color/tools/hue_saturation_tool.h"
#include "color/tools/levels_tool.h"
#include "dialogs/devices.h"
#include "dialogs/document_index.h"
#include "files/file_dialogs.h"
#include "dialogs/file_new_dialog.h"
#include "dialogs/layer_select.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/paths.h"
#include "dialogs/progress.h"
#include "dialogs/tips_dialog.h"
#include "display/display_colours.h"
#include "display/display_ports.h"
#include "display/image_render.h"
#include "display/qdisplay.h"
#include "display/qdisplay_ops.h"
#include "display/rgb_buffer.h"
#include "files/file_ops.h"
#include "files/tvd.h"
#include "model/global_edit.h"
#include "model/kesp_image.h"
#include "model/model_ports.h"
#include "paint/paint_core.h"
#include "model/ui/model_ui_port.h"
#include "model/named_buffers.h"
#include "model/parasite_list.h"
#include "pdb/plug_in.h"
#include "pdb/plug_in_def.h"
#include "pdb/plug_in_init.h"
#include "pdb/plug_in_ui.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/app_port.h"
#include "pdb/procs/internal_procs.h"
#include "pixel/paint_funcs.h"
#include "pixel/temp_buf.h"
#include "pixel/tile_swap.h"
#include "resources/brushes.h"
#include "resources/gradients.h"
#include "resources/palettes.h"
#include "resources/patterns.h"
#include "resources/resources_port.h"
#include "tools/move.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "tools/tools_port.h"
#include "tools/transform_port.h"
#include "widgets/color_select.h"
#include "widgets/info_dialog.h"

gboolean app_exiting = FALSE;
gboolean monitor_resolution_from_server = FALSE;

namespace {
gboolean exit_finish_done = FALSE;

void forced_shutdown() { app_exit(TRUE); }

// The displays reach the user context and the image menu through their port.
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
// The display reaches the active tool through the same port.
const QDisplayShellPort display_shell = {
    .context_display = user_display,
    .set_context_display = set_user_display,
    .image_menu = menus_get_image_menu,
    .tool_control = tools_port_tool_control,
    .lc_dialog_flush = lc_dialog_flush,
    .lc_dialog_preview_dirty = lc_dialog_preview_update,
    .active_tool = tools_port_active_tool,
    .tool_event = tools_port_tool_event,
    .tool_initialize = tools_port_tool_initialize,
    .tool_set_drawable = tools_port_tool_set_drawable,
    .start_guide = tools_port_start_guide,
    .layer_select = layer_select_init,
    .dialog_toggle_all = dialog_toggle_all,
    .dialogs_busy_cursor = dialogs_busy_cursor,
    .menu_set_sensitive = [](const char* path, gboolean sensitive) {
      menus_set_sensitive_translated("<Image>", path, sensitive);
    },
    .menu_set_state = [](const char* path, gboolean state) {
      menus_set_state_translated("<Image>", path, state);
    },
};

// The layers and channels window follows the user context's image while
// its "Auto" is on.
void user_image_changed(KespContext*, KespImage* image, gpointer) {
  lc_dialog_change_image(image);
}

void install_lc_dialog_port() {
  static const LcDialogShellPort lc_port = {
      .context_image = [] { return kesp_context_get_image(kesp_context_get_user()); },
      .layers_menu = menus_get_layers_menu,
      .layers_menu_set_sensitive = [](const char* path, gboolean sensitive) {
        menus_set_sensitive_translated("<Layers>", path, sensitive);
      },
      .channels_menu = menus_get_channels_menu,
      .channels_menu_set_sensitive = [](const char* path, gboolean sensitive) {
        menus_set_sensitive_translated("<Channels>", path, sensitive);
      },
      .dialog_register = dialog_register,
      .dialog_unregister = dialog_unregister,
      .session_apply_geometry =
          [](GtkWidget* w) { session_set_window_geometry(w, &lc_dialog_session_info, TRUE); },
      .session_record_geometry =
          [](GtkWidget* w) { session_get_window_geometry(w, &lc_dialog_session_info); },
  };
  lc_dialog_shell_port_install(&lc_port);
  if (KespContext* user = kesp_context_get_user())
    gtk_signal_connect(GTK_OBJECT(user), "image_changed", GTK_SIGNAL_FUNC(user_image_changed),
                       nullptr);
}

void install_tool_ports() {
  KespToolPort model_tool = {};
  tools_fill_model_port(&model_tool);
  // Paint undo swaps its point with the paint tool's last point.
  model_tool.paint_last_point = paint_core_tool_last_point;
  kesp_tool_port_install(&model_tool);
  // Stroking a selection paints through the paint core.
  paint_core_install_model_port();
  static const ToolsShellPort tools_shell = {
      dialog_register,
      [](GtkWidget* w) { session_set_window_geometry(w, &tool_options_session_info, FALSE); },
      [](GtkWidget* w) { session_get_window_geometry(w, &tool_options_session_info); },
      [] { device_status_update(current_device); }};
  tools_shell_port_install(&tools_shell);
  static const TransformDialogsPort transform_dialogs = {
      [](QDisplay* d, const char* message, gboolean important) -> void* {
        return progress_start(d, message, important, nullptr, nullptr);
      },
      [](int first, int end, int current, void* p) {
        progress_update_and_flush(first, end, current, static_cast<Progress*>(p));
      },
      [](void* p) { progress_end(static_cast<Progress*>(p)); },
      paths_transform_start_undo, paths_transform_current_path, paths_draw_current};
  transform_dialogs_port_install(&transform_dialogs);
}

// One "<Load>" or "<Save>" entry at the handler's menu path; choosing it
// calls `choose` with the handler.
template <void (*choose)(PlugInProcDef*)>
void add_type_entry(PlugInProcDef* def) {
  MenuEntry e = {def->menu_path, nullptr,
                 [](gpointer, gpointer d) { choose(static_cast<PlugInProcDef*>(d)); }, def,
                 nullptr};
  menus_create(&e, 1);
}

gboolean quit_remaining_loops(gpointer) {
  if (gtk_main_level() == 0) return FALSE;
  gtk_main_quit();
  return TRUE;
}

void read_recent_files() {
  int x, y, w, h;
  FILE* fp = document_index_read_geometry(&x, &y, &w, &h);
  if (!fp) return;
  int max = last_opened_size > 0 ? last_opened_size : 0;
  GPtrArray* names = g_ptr_array_new_with_free_func(g_free);
  for (int i = 0; i < max; i++) {
    char* name = document_index_read_entry(fp);
    if (!name) break;
    g_ptr_array_add(names, name);
  }
  // The file's first entry ends on top.
  for (guint i = names->len; i > 0; i--) menus_last_opened_add((const char*)names->pdata[i - 1]);
  g_ptr_array_free(names, TRUE);
  fclose(fp);
}
// What the shell does for files opened and saved through the dialogs.
const FileShellPort file_shell = {
    [](const char* filename) { menus_last_opened_add(filename); },
    [](QDisplay* display) {
      if (g_slist_length(qdisplay_list()) == 1)
        kesp_context_set_display(kesp_context_get_user(), display);
    },
    [](KespImage* old_image, KespImage* new_image) {
      GSList* views = g_slist_copy(qdisplay_list());
      for (GSList* l = views; l; l = l->next) {
        auto* d = static_cast<QDisplay*>(l->data);
        if (d->image == old_image) qdisplay_replace_image(d, new_image);
      }
      g_slist_free(views);
    },
    nullptr,
};
}  // namespace

void app_init() {
  // A fatal error from here on runs the forced shut-down before exiting.
  kesp_fatal_set_shutdown_hook(forced_shutdown);
  tool_rows_install();

  const char* gtkrc = kesp_gtkrc_path();
  if (kesp_verbose_output()) g_print(_("parsing \"%s\"\n"), gtkrc);
  gtk_rc_parse(gtkrc);  // a missing file is no error

  if (!no_interface) display_colours_setup();
  qdisplays_install_model_port();
  qdisplay_shell_port_install(&display_shell);
  install_tool_ports();
  file_shell_port_install(&file_shell);

  startup_window_create();
  if (startup_window_exists()) startup_draw_texts();

  image_set_init();
  // The model's one table into the dialogs: the paths kept for transform
  // undo, after a cut or copy the next New Image dialog proposes the
  // buffer's size, and closing the last image brings back a toolbox that
  // Tab hid.
  KespDialogPort dialog_port = {};
  dialog_port.show_toolbox = dialog_show_toolbox;
  dialog_port.paths_restore_saved_locked = paths_transform_do_undo;
  dialog_port.paths_free_saved_locked = paths_transform_free_undo;
  dialog_port.image_new_use_cut_buffer_size = file_new_reset_current_cut_buffer;
  dialog_port.update_image_list = lc_dialog_update_image_list;
  kesp_dialog_port_install(&dialog_port);
  if (!no_interface) {
    // The edit-buffer dialogs ask for names through the shell's query box.
    static const KespModelUIPort model_ui = {query_string_box};
    kesp_model_ui_port_install(&model_ui);
  }
  procedural_db_init();
  static const KespAppPort app_port = {app_exit};
  kesp_app_port_install(&app_port);
  internal_procedures_init();

  kesprc_parser_init();
  unitrc_load();
  parse_kesprc();

  if (always_restore_session) restore_session = TRUE;

  if (monitor_xres < 1.0 / 65536 || monitor_yres < 1.0 / 65536) {
    qdisplay_screen_resolution(&monitor_xres, &monitor_yres);
    monitor_resolution_from_server = TRUE;
  }

  if (!no_interface && !no_splash_image && startup_show_mode != 0) {
    if (splash_load()) startup_show_splash();
  }

  file_ops_pre_init();
  tvd_init();

  startup_update_status(_("Looking for data files"), _("Parasites"), 0.0);
  kesp_init_parasites();

  // The resources reach the colour area, the display colours and the device
  // status through their port.
  static const KespResourcesPort resources_port = {
      [](guchar r, guchar g, guchar b) { display_colour_store(&foreground_pixel, r, g, b); },
      [](guchar r, guchar g, guchar b) { display_colour_store(&background_pixel, r, g, b); },
      color_area_update,
      [] {
        // The toolbox's indicators show the current device's brush and pattern.
        device_status_update(current_device);
        brush_area_update();
        patt_area_update();
      },
      [] { return active_color; }};
  kesp_resources_port_install(&resources_port);

  startup_update_status(nullptr, _("Brushes"), 0.2);
  brushes_init(no_data);
  startup_update_status(nullptr, _("Patterns"), 0.4);
  patterns_init(no_data);
  startup_update_status(nullptr, _("Palettes"), 0.6);
  palettes_init(no_data);
  startup_update_status(nullptr, _("Gradients"), 0.8);
  gradients_init(no_data);
  startup_update_status(nullptr, nullptr, 1.0);

  // Plug-ins put their entries into the menus (made on first use) and show
  // their progress in their display's status area or a dialog.
  static PlugInUI plug_in_ui = *menus_plug_in_ui();
  plug_in_ui.display_get_by_ID = qdisplay_get_by_ID;
  plug_in_ui.progress_start = [](QDisplay* d, const char* message, gboolean important,
                                 PlugInProgressCancel cancel, gpointer data) -> gpointer {
    return progress_start(d, message, important, G_CALLBACK(cancel), data);
  };
  plug_in_ui.progress_restart = [](gpointer p, const char* message, PlugInProgressCancel cancel,
                                   gpointer data) -> gpointer {
    return progress_restart(static_cast<Progress*>(p), message, G_CALLBACK(cancel), data);
  };
  plug_in_ui.progress_update = [](gpointer p, float fraction) {
    progress_update(static_cast<Progress*>(p), fraction);
  };
  plug_in_ui.progress_end = [](gpointer p) { progress_end(static_cast<Progress*>(p)); };
  plug_in_ui_set(&plug_in_ui);
  plug_in_init();
  module_db_init();
  // The handlers' entries go into the "<Load>" and "<Save>" menus.
  static const FileOpsMenuPort file_menus = {add_type_entry<load_type_menu_callback>,
                                             add_type_entry<save_type_menu_callback>};
  if (!no_interface) file_ops_menu_port_install(&file_menus);
  file_ops_post_init();

  tile_swap_setup();

  context_manager_init();
  install_lc_dialog_port();
  startup_window_destroy();

  if (!no_interface) {
    devices_init();
    session_init();
    info_dialog_session_port_install(&info_dialog_session_info, session_set_window_geometry,
                                     session_get_window_geometry);
    toolbox_create();
    read_recent_files();
    rgb_buffer_init();
    render_setup(transparency_type, transparency_size);
    tool_options_dialog_new();
    tools_select(0);
    message_handler = MESSAGE_BOX;
  }

  color_transfer_init();
  brushes_get_active();
  patterns_get_active();
  paint_funcs_setup();
  color_select_register_builtin();

  if (!no_interface) {
    devices_restore();
    session_restore();
  }
}

void app_start(int argc, char** argv) {
  app_init();
  for (int i = 0; i < argc && !exit_finish_done; i++)
    if (argv[i] && argv[i][0]) file_open(argv[i], argv[i]);
  if (!exit_finish_done) batch_start();
  if (!no_interface && show_tips && !exit_finish_done) tips_dialog_create();
}

gboolean app_exit_finish_done() { return exit_finish_done; }

void app_exit(gboolean force) {
  if (!force && !no_interface && !exit_finish_done && qdisplays_dirty())
    really_quit_dialog_show();
  else
    app_exit_finish();
}

void app_exit_finish() {
  if (exit_finish_done) return;
  exit_finish_done = TRUE;
  message_handler = CONSOLE;
  app_exiting = TRUE;

  module_db_free();
  device_status_free();
  lc_dialog_free();
  qdisplays_delete();
  global_edit_free();
  named_buffers_free();
  temp_buf_swap_free();
  context_manager_free();
  brushes_free();
  patterns_free();
  palettes_free();
  gradients_free();
  gradient_dialog_save_session();
  hue_saturation_free();
  curves_free();
  levels_free();
  brush_dialog_free();
  pattern_dialog_free();
  palette_dialogs_free();
  paint_funcs_free();
  plug_in_kill();
  procedural_db_free();
  error_console_free();
  menus_quit();
  tile_swap_exit();
  unitrc_save();
  kesp_parasiterc_save();
  if (!no_interface) {
    toolbox_free();
    document_index_exit();
    rgb_buffer_exit();
    render_free();
    tool_options_dialog_free();
    session_save();
  }

  // Every level: a quit from inside a nested loop must not leave the outer
  // loops running a program that was just shut down. Without a running loop
  // (shut-down during start-up) main never enters one.
  if (gtk_main_level() > 0) {
    gtk_main_quit();
    g_idle_add(quit_remaining_loops, nullptr);
  }
}

// The quit question.
#include "app/really_quit_xpm.h"

namespace {
void quit_entries_sensitive(gboolean sensitive) {
  menus_set_sensitive_translated("<Toolbox>", "/File/Quit", sensitive);
  menus_set_sensitive_translated("<Image>", "/File/Quit", sensitive);
}

void really_quit_yes_callback(GtkWidget*, gpointer dialog) {
  gtk_widget_destroy(GTK_WIDGET(dialog));
  app_exit_finish();
}

void really_quit_no_callback(GtkWidget*, gpointer dialog) {
  quit_entries_sensitive(TRUE);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean really_quit_delete_callback(GtkWidget* w, GdkEvent*, gpointer dialog) {
  really_quit_no_callback(w, dialog);
  return TRUE;
}
}  // namespace

void really_quit_dialog_show() {
  quit_entries_sensitive(FALSE);
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_wmclass(GTK_WINDOW(dialog), "really_quit", "Kesp");
  gtk_window_set_title(GTK_WINDOW(dialog), _("Really Quit?"));
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_MOUSE);
  g_signal_connect(dialog, "delete_event", G_CALLBACK(really_quit_delete_callback), dialog);
  gtk_container_set_border_width(GTK_CONTAINER(GTK_DIALOG(dialog)->action_area), 2);

  GtkWidget* yes = gtk_button_new_with_label(_("Yes"));
  GTK_WIDGET_SET_FLAGS(yes, GTK_CAN_DEFAULT);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->action_area), yes, TRUE, TRUE, 0);
  g_signal_connect(yes, "clicked", G_CALLBACK(really_quit_yes_callback), dialog);
  gtk_widget_grab_default(yes);
  gtk_widget_show(yes);
  GtkWidget* no = gtk_button_new_with_label(_("No"));
  GTK_WIDGET_SET_FLAGS(no, GTK_CAN_DEFAULT);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->action_area), no, TRUE, TRUE, 0);
  g_signal_connect(no, "clicked", G_CALLBACK(really_quit_no_callback), dialog);
  gtk_widget_show(no);

  GtkWidget* hbox = gtk_hbox_new(FALSE, 0);
  gtk_container_set_border_width(GTK_CONTAINER(hbox), 4);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), hbox, TRUE, TRUE, 0);
  gtk_widget_realize(dialog);
  GdkBitmap* mask = nullptr;
  GtkStyle* style = gtk_widget_get_style(dialog);
  GdkPixmap* pixmap = gdk_pixmap_create_from_xpm_d(dialog->window, &mask,
                                                   &style->bg[GTK_STATE_NORMAL],
                                                   const_cast<char**>(really_quit_xpm));
  if (pixmap) {
    GtkWidget* picture = gtk_pixmap_new(pixmap, mask);
    g_object_unref(pixmap);
    if (mask) g_object_unref(mask);
    gtk_box_pack_start(GTK_BOX(hbox), picture, FALSE, FALSE, 10);
    gtk_widget_show(picture);
  }
  GtkWidget* label = gtk_label_new(_("Some files unsaved.\n\nQuit the KESP?"));
  gtk_misc_set_padding(GTK_MISC(label), 10, 10);
  gtk_box_pack_start(GTK_BOX(hbox), label, TRUE, TRUE, 0);
  gtk_widget_show(label);
  gtk_widget_show(hbox);
  gtk_widget_show(dialog);
}
