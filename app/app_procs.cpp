/*
 * Brings the editor's subsystems up in one fixed sequence, opens the files it is given, and takes
 * everything down again through one final routine. A quit request either goes straight to
 * app_exit_finish or first raises a question dialog whose Yes button leads there. The shared flag
 * exit_finish_done makes that routine run once and lets start-up stop early when a file or a batch
 * command has already ended the program.
 */
#include "app/app_procs.h"

#include <gtk/gtk.h>
#include <stdio.h>

#include <string>

#include "app/batch.h"
#include "app/color_area.h"
#include "app/dialog_handler.h"
#include "app/indicator_area.h"
#include "app/interface.h"
#include "app/context_manager.h"
#include "app/kesp_context.h"
#include "app/menus.h"
#include "app/module_db.h"
#include "app/ports.h"
#include "app/session.h"
#include "app/splash.h"
#include "app/toolbox.h"
#include "app/tool_rows.h"
#include "base/errors.h"
#include "base/file_read.h"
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
#include "dialogs/device_status.h"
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
#include "display/image_render.h"
#include "display/qdisplay.h"
#include "display/qdisplay_ops.h"
#include "display/rgb_buffer.h"
#include "files/file_ops.h"
#include "files/tvd.h"
#include "model/global_edit.h"
#include "model/kesp_image.h"
#include "paint/paint_core.h"
#include "model/named_buffers.h"
#include "model/parasite_list.h"
#include "pdb/plug_in.h"
#include "pdb/plug_in_def.h"
#include "pdb/plug_in_init.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/internal_procs.h"
#include "pixel/paint_funcs.h"
#include "pixel/temp_buf.h"
#include "pixel/tile_swap.h"
#include "resources/brushes.h"
#include "resources/gradient_select.h"
#include "resources/gradients.h"
#include "resources/palettes.h"
#include "resources/patterns.h"
#include "tools/move.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "widgets/color_select.h"
#include "widgets/info_dialog.h"

gboolean app_exiting = FALSE;

namespace {
// Set before the first teardown call and not cleared afterwards, so a nested or repeated
// app_exit_finish returns at once.
gboolean exit_finish_done = FALSE;

void forced_shutdown() { app_exit(TRUE); }

// The layers and channels window follows the user context's image while
// its "Auto" is on.
void user_image_changed(KespContext*, KespImage* image, gpointer) {
  lc_dialog_change_image(image);
}

// gtk_main_quit leaves only the innermost loop, so this idle handler ends one level per run and
// returns TRUE to run again in the next loop out. With three nested loops, app_exit_finish ends
// the first and two runs of this end the others.
gboolean quit_remaining_loops(gpointer) {
  if (gtk_main_level() == 0) return FALSE;
  gtk_main_quit();
  return TRUE;
}

// The toolkit is handed the personal gtkrc's text, never its name, so what
// it parses is the regular file the reader checked: a FIFO there would stop
// the start, a device feed it for ever. A missing file is no error.
void parse_gtkrc(const char* path) {
  std::string text;
  if (kesp_file_read_or_report(path, KESP_GTKRC_MAX_BYTES, &text) == 0) gtk_rc_parse_string(text.c_str());
}

// Collects the names first and adds them in reverse: for a file listing A, B, C the calls are C,
// B, A. Reading stops after last_opened_size names or at the first null. The array owns the
// strings and frees them after the last add.
void read_recent_files() {
  int x, y, w, h;
  FILE* fp = idea_manager_parse_init(&x, &y, &w, &h);
  if (!fp) return;
  int max = last_opened_size > 0 ? last_opened_size : 0;
  GPtrArray* names = g_ptr_array_new_with_free_func(g_free);
  for (int i = 0; i < max; i++) {
    char* name = idea_manager_parse_line(fp);
    if (!name) break;
    g_ptr_array_add(names, name);
  }
  // The file's first entry ends on top.
  for (guint i = names->len; i > 0; i--) menus_last_opened_add((const char*)names->pdata[i - 1]);
  g_ptr_array_free(names, TRUE);
  fclose(fp);
}
}  // namespace

void app_init() {
  // A fatal error from here on runs the forced shut-down before exiting.
  kesp_fatal_set_shutdown_hook(forced_shutdown);
  // Every call a subsystem makes upward is wired before any of them starts.
  install_ports();
  tool_rows_install();

  const char* gtkrc = kesp_gtkrc_path();
  if (kesp_verbose_output()) g_print(_("parsing \"%s\"\n"), gtkrc);
  parse_gtkrc(gtkrc);

  if (!no_interface) display_colours_setup();

  startup_window_create();
  if (startup_window_exists()) startup_draw_texts();

  image_set_init();
  procedural_db_init();
  internal_procedures_init();

  kesprc_parser_init();
  unitrc_load();
  parse_kesprc();

  // This only turns the flag on: with always_restore_session FALSE, restore_session keeps the
  // value it had.
  if (always_restore_session) restore_session = TRUE;

  // One axis below 1/65536 (about 0.000015), zero and negatives included, is enough to hand both
  // variables to the screen query. With 72 by 0 the address of the 72 is passed as well.
  if (monitor_xres < 1.0 / 65536 || monitor_yres < 1.0 / 65536) {
    qdisplay_screen_resolution(&monitor_xres, &monitor_yres);
    using_xserver_resolution = TRUE;
  }

  if (!no_interface && !no_splash_image && startup_show_mode != 0) {
    if (splash_load()) startup_show_splash();
  }

  file_ops_pre_init();
  tvd_init();

  // Each status is posted before its load, so the fraction tells how much is already done: 0.4 at
  // the patterns means that two of the five loads, parasites and brushes, are over.
  startup_update_status(_("Looking for data files"), _("Parasites"), 0.0);
  kesp_init_parasites();

  startup_update_status(nullptr, _("Brushes"), 0.2);
  brushes_init(no_data);
  startup_update_status(nullptr, _("Patterns"), 0.4);
  patterns_init(no_data);
  startup_update_status(nullptr, _("Palettes"), 0.6);
  palettes_init(no_data);
  startup_update_status(nullptr, _("Gradients"), 0.8);
  gradients_init(no_data);
  startup_update_status(nullptr, nullptr, 1.0);

  plug_in_init();
  module_db_init();
  // The handlers' entries go into the "<Load>" and "<Save>" menus.
  file_ops_post_init();

  tile_swap_setup();

  context_manager_init();
  if (KespContext* user = kesp_context_get_user())
    gtk_signal_connect(GTK_OBJECT(user), "image_changed", GTK_SIGNAL_FUNC(user_image_changed),
                       nullptr);
  startup_window_destroy();

  if (!no_interface) {
    devices_init();
    session_init();
    toolbox_create();
    read_recent_files();
    rgb_buffer_init();
    render_setup(transparency_type, transparency_size);
    tool_options_dialog_new();
    tools_select(0);
    // Messages become dialogs only now that the toolbox exists; app_exit_finish switches back to
    // the console before it removes anything.
    message_handler = MESSAGE_BOX;
  }

  color_transfer_init();
  brushes_get_active();
  patterns_get_active();
  paint_funcs_setup();
  color_select_register_builtin();

  // Restoring waits until the toolbox and tool options are made and the active brush and pattern
  // have been requested.
  if (!no_interface) {
    devices_restore();
    session_restore();
  }
}

// The loop starts at index 0, so argv must hold file names without the program name. Empty strings
// are skipped like null ones. The flag is tested before each further step because the previous one
// may have ended in a shut-down.
void app_start(int argc, char** argv) {
  app_init();
  for (int i = 0; i < argc && !exit_finish_done; i++)
    if (argv[i] && argv[i][0]) file_open(argv[i], argv[i]);
  if (!exit_finish_done) batch_start();
  if (!no_interface && show_tips && !exit_finish_done) tips_dialog_create();
}

gboolean app_exit_finish_done() { return exit_finish_done; }

// When the question is raised this returns at once and the program keeps running, so a caller that
// needs the outcome checks app_exit_finish_done. Once the shut-down has begun, the call falls
// through to app_exit_finish, which then does nothing, and no dialog appears.
void app_exit(gboolean force) {
  if (!force && !no_interface && !exit_finish_done && qdisplays_dirty())
    really_quit_dialog_show();
  else
    app_exit_finish();
}

// The fatal-error hook is set at the top of app_init, so this sequence can start while only some
// subsystems are up. Displays are deleted before the remaining images, and the swap file is closed
// after both.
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
  // Images no display held: their swap space is given back before the swap
  // file is checked and closed.
  qimages_destroy_all();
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
  // Undoes part of the interface-only work of app_init, so no_interface must keep its value
  // between the two. The unit and parasite files above are written in either mode.
  if (!no_interface) {
    toolbox_free();
    close_idea_window();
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

// Closing the window counts as No. TRUE stops GTK's default destruction of the dialog, which the
// No handler has already destroyed.
gboolean really_quit_delete_callback(GtkWidget* w, GdkEvent*, gpointer dialog) {
  really_quit_no_callback(w, dialog);
  return TRUE;
}
}  // namespace

// Shows the question and returns without waiting; the handlers act later and receive the dialog as
// their data. The Quit entries stay disabled until No or closing the window enables them.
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
  // Needs GTK_CAN_DEFAULT set and the button already inside the window, hence its place after the
  // packing. Enter then answers Yes.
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
  // dialog->window is null until the widget is realized, and the pixmap below is created against
  // that window.
  gtk_widget_realize(dialog);
  GdkBitmap* mask = nullptr;
  GtkStyle* style = gtk_widget_get_style(dialog);
  GdkPixmap* pixmap = gdk_pixmap_create_from_xpm_d(dialog->window, &mask,
                                                   &style->bg[GTK_STATE_NORMAL],
                                                   const_cast<char**>(really_quit_xpm));
  if (pixmap) {
    GtkWidget* picture = gtk_pixmap_new(pixmap, mask);
    // The picture widget holds its own references, so those from the creation are dropped here.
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
