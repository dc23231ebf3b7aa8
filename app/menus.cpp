/*
 * Builds the toolbox menu bar and the popup menus from static tables, then keeps them up to date
 * while the program runs: plug-in entries, sensitivity, check marks and the list of recent files.
 * All state sits in one record, and the public functions that need the factories call menus_init
 * first, so whichever comes first does the building. Entries are addressed by untranslated paths
 * whose prefix, such as "<Image>", picks the factory. Accelerators are loaded from the personal
 * "menurc" at the end of the build and saved by menus_quit, but only if that file was fully
 * understood.
 */
#include "app/menus.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "app/commands.h"
#include "base/file_read.h"
#include "base/file_write.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/settings.h"
#include "dialogs/channels_dialog.h"
#include "dialogs/paths_dialog.h"
#include "dialogs/dialog_commands.h"
#include "dialogs/document_index.h"
#include "dialogs/file_new_dialog.h"
#include "dialogs/preferences_dialog.h"
#include "files/file_ops.h"
#include "pdb/pdb_ports.h"
#include "tools/tools.h"

namespace {

// Table entries: the toolkit's record takes non-const texts it never changes.
constexpr GtkItemFactoryEntry entry(const char* path, const char* accelerator,
                                    GtkItemFactoryCallback callback, guint action,
                                    const char* kind) {
  // The initialiser follows the field order of the toolkit's record; the last field, extra data,
  // stays null. A null kind makes an ordinary item, while "<Separator>", "<Tearoff>" and
  // "<ToggleItem>" choose the special ones.
  return {const_cast<gchar*>(path), const_cast<gchar*>(accelerator), callback, action,
          const_cast<gchar*>(kind), nullptr};
}

// The factories call commands as (menu item, data, action): callback type 2.
#define CMD(f) reinterpret_cast<GtkItemFactoryCallback>(f)
// Has to go with every creation call here: with callback type 1 the toolkit passes the data first
// and the widget last, and the handlers would misread their arguments.
const guint command_callback_type = 2;

// Rows are created in array order, and that order is the menu order. The last row under /File has
// to stay a separator, because create_recent_entries takes the File menu's last child as the line
// above the recent files.
const GtkItemFactoryEntry toolbox_entries[] = {
    entry("/File/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/File/New", "<control>N", CMD(file_new_cmd_callback), 0, nullptr),
    entry("/File/Open", "<control>O", CMD(file_open_command), 0, nullptr),
    entry("/File/About...", nullptr, CMD(about_command), 0, nullptr),
    entry("/File/Preferences...", nullptr, CMD(file_pref_cmd_callback), 0, nullptr),
    entry("/File/Tip of the day", nullptr, CMD(tips_command), 0, nullptr),
    entry("/File/Dialogs/Brushes...", "<control><shift>B", CMD(dialogs_brushes_command), 0, nullptr),
    entry("/File/Dialogs/Patterns...", "<control><shift>P", CMD(dialogs_patterns_command), 0, nullptr),
    entry("/File/Dialogs/Palette...", "<control>P", CMD(dialogs_palette_command), 0, nullptr),
    entry("/File/Dialogs/Gradient...", "<control>G", CMD(dialogs_gradient_command), 0, nullptr),
    entry("/File/Dialogs/Layers & Channels...", "<control>L", CMD(dialogs_lc_command), 0, nullptr),
    entry("/File/Dialogs/Tool Options...", "<control><shift>T", CMD(dialogs_tool_options_command), 0, nullptr),
    entry("/File/Dialogs/Input Devices...", nullptr, CMD(dialogs_input_devices_command), 0, nullptr),
    entry("/File/Dialogs/Device Status...", nullptr, CMD(dialogs_device_status_command), 0, nullptr),
    entry("/File/Dialogs/Document Index...", nullptr, CMD(raise_idea_callback), 0, nullptr),
    entry("/File/Dialogs/Error Console...", nullptr, CMD(dialogs_error_console_command), 0, nullptr),
    entry("/Xtns/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/Xtns/Module Browser", nullptr, CMD(module_browser_command), 0, nullptr),
    entry("/File/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/File/---", nullptr, nullptr, 0, "<Separator>"),
};

// Zoom rows carry the ratio as their action, the left figure times 100 plus the right one: 16:1
// gives 1601 and 1:16 gives 116. The separator "/File/---moved" has a path of its own so that
// menus_create can find it and push it, with Close and Quit, below entries added later. Those
// three paths are repeated there as literals and have to be changed together.
const GtkItemFactoryEntry image_entries[] = {
    entry("/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/File/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/File/New", "<control>N", CMD(file_new_cmd_callback), 1, nullptr),
    entry("/File/Open", "<control>O", CMD(file_open_command), 0, nullptr),
    entry("/File/Save", "<control>S", CMD(file_save_command), 0, nullptr),
    entry("/File/Save as", nullptr, CMD(file_save_as_command), 0, nullptr),
    entry("/File/Revert", nullptr, CMD(file_revert_command), 0, nullptr),
    entry("/File/Preferences...", nullptr, CMD(file_pref_cmd_callback), 0, nullptr),
    entry("/File/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/File/Close", "<control>W", CMD(file_close_command), 0, nullptr),
    entry("/File/Quit", "<control>Q", CMD(file_quit_command), 0, nullptr),
    entry("/File/---moved", nullptr, nullptr, 0, "<Separator>"),
    entry("/Edit/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/Edit/Cut", "<control>X", CMD(edit_cut_command), 0, nullptr),
    entry("/Edit/Copy", "<control>C", CMD(edit_copy_command), 0, nullptr),
    entry("/Edit/Paste", "<control>V", CMD(edit_paste_command), 0, nullptr),
    entry("/Edit/Paste Into", nullptr, CMD(edit_paste_into_command), 0, nullptr),
    entry("/Edit/Clear", "<control>K", CMD(edit_clear_command), 0, nullptr),
    entry("/Edit/Fill", "<control>period", CMD(edit_fill_command), 0, nullptr),
    entry("/Edit/Stroke", nullptr, CMD(edit_stroke_command), 0, nullptr),
    entry("/Edit/Undo", "<control>Z", CMD(edit_undo_command), 0, nullptr),
    entry("/Edit/Redo", "<control>R", CMD(edit_redo_command), 0, nullptr),
    entry("/Edit/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Edit/Cut Named", "<control><shift>X", CMD(edit_named_cut_command), 0, nullptr),
    entry("/Edit/Copy Named", "<control><shift>C", CMD(edit_named_copy_command), 0, nullptr),
    entry("/Edit/Paste Named", "<control><shift>V", CMD(edit_named_paste_command), 0, nullptr),
    entry("/Edit/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Select/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/Select/Invert", "<control>I", CMD(select_invert_command), 0, nullptr),
    entry("/Select/All", "<control>A", CMD(select_all_command), 0, nullptr),
    entry("/Select/None", "<control><shift>A", CMD(select_none_command), 0, nullptr),
    entry("/Select/Float", "<control><shift>L", CMD(select_float_command), 0, nullptr),
    entry("/Select/Sharpen", "<control><shift>H", CMD(select_sharpen_command), 0, nullptr),
    entry("/Select/Border", "<control><shift>B", CMD(select_border_command), 0, nullptr),
    entry("/Select/Feather", "<control><shift>F", CMD(select_feather_command), 0, nullptr),
    entry("/Select/Grow", nullptr, CMD(select_grow_command), 0, nullptr),
    entry("/Select/Shrink", nullptr, CMD(select_shrink_command), 0, nullptr),
    entry("/Select/Save To Channel", nullptr, CMD(select_save_command), 0, nullptr),
    entry("/View/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/View/Zoom In", "equal", CMD(view_zoom_in_command), 0, nullptr),
    entry("/View/Zoom Out", "minus", CMD(view_zoom_out_command), 0, nullptr),
    entry("/View/Zoom/16:1", nullptr, CMD(view_zoom_command), 1601, nullptr),
    entry("/View/Zoom/8:1", nullptr, CMD(view_zoom_command), 801, nullptr),
    entry("/View/Zoom/4:1", nullptr, CMD(view_zoom_command), 401, nullptr),
    entry("/View/Zoom/2:1", nullptr, CMD(view_zoom_command), 201, nullptr),
    entry("/View/Zoom/1:1", "1", CMD(view_zoom_command), 101, nullptr),
    entry("/View/Zoom/1:2", nullptr, CMD(view_zoom_command), 102, nullptr),
    entry("/View/Zoom/1:4", nullptr, CMD(view_zoom_command), 104, nullptr),
    entry("/View/Zoom/1:8", nullptr, CMD(view_zoom_command), 108, nullptr),
    entry("/View/Zoom/1:16", nullptr, CMD(view_zoom_command), 116, nullptr),
    entry("/View/Dot for dot", nullptr, CMD(view_dot_for_dot_command), 0, "<ToggleItem>"),
    entry("/View/Window Info...", "<control><shift>I", CMD(view_window_info_command), 0, nullptr),
    entry("/View/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/View/Toggle Selection", "<control>T", CMD(view_toggle_selection_command), 0, nullptr),
    entry("/View/Toggle Rulers", "<control><shift>R", CMD(view_toggle_rulers_command), 0, "<ToggleItem>"),
    entry("/View/Toggle Statusbar", "<control><shift>S", CMD(view_toggle_statusbar_command), 0, "<ToggleItem>"),
    entry("/View/Toggle Guides", "<control><shift>T", CMD(view_toggle_guides_command), 0, "<ToggleItem>"),
    entry("/View/Snap To Guides", nullptr, CMD(view_snap_to_guides_command), 0, "<ToggleItem>"),
    entry("/View/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/View/New View", nullptr, CMD(view_new_view_command), 0, nullptr),
    entry("/View/Shrink Wrap", "<control>E", CMD(view_shrink_wrap_command), 0, nullptr),
    entry("/Image/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/Image/Colors/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/Image/Colors/Equalize", nullptr, CMD(image_equalize_command), 0, nullptr),
    entry("/Image/Colors/Invert", nullptr, CMD(image_invert_command), 0, nullptr),
    entry("/Image/Colors/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Image/Colors/Desaturate", nullptr, CMD(image_desaturate_command), 0, nullptr),
    entry("/Image/Channel Ops/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/Image/Channel Ops/Duplicate", "<control>D", CMD(channel_ops_duplicate_command), 0, nullptr),
    entry("/Image/Channel Ops/Offset", "<control><shift>O", CMD(channel_ops_offset_command), 0, nullptr),
    entry("/Image/Alpha/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/Image/Alpha/Add Alpha Channel", nullptr, CMD(layers_add_alpha_channel_command), 0, nullptr),
    entry("/Image/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Image/RGB", nullptr, CMD(image_convert_rgb_command), 0, nullptr),
    entry("/Image/Grayscale", nullptr, CMD(image_convert_grayscale_command), 0, nullptr),
    entry("/Image/Indexed", nullptr, CMD(image_convert_indexed_command), 0, nullptr),
    entry("/Image/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Image/Resize", nullptr, CMD(image_resize_command), 0, nullptr),
    entry("/Image/Scale", nullptr, CMD(image_scale_command), 0, nullptr),
    entry("/Image/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Layers/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/Layers/Layers & Channels...", "<control>L", CMD(dialogs_lc_command), 0, nullptr),
    entry("/Layers/Stack/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/Layers/Stack/Previous Layer", "Prior", CMD(layers_previous_command), 0, nullptr),
    entry("/Layers/Stack/Next Layer", "Next", CMD(layers_next_command), 0, nullptr),
    entry("/Layers/Stack/Raise Layer", "<shift>Prior", CMD(layers_raise_command), 0, nullptr),
    entry("/Layers/Stack/Lower Layer", "<shift>Next", CMD(layers_lower_command), 0, nullptr),
    entry("/Layers/Stack/Layer to Top", "<control>Prior", CMD(layers_raise_to_top_command), 0, nullptr),
    entry("/Layers/Stack/Layer to Bottom", "<control>Next", CMD(layers_lower_to_bottom_command), 0, nullptr),
    entry("/Layers/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Layers/Anchor Layer", "<control>H", CMD(layers_anchor_command), 0, nullptr),
    entry("/Layers/Merge Visible Layers", "<control>M", CMD(layers_merge_command), 0, nullptr),
    entry("/Layers/Flatten Image", nullptr, CMD(layers_flatten_command), 0, nullptr),
    entry("/Layers/Alpha To Selection", nullptr, CMD(layers_alpha_select_command), 0, nullptr),
    entry("/Layers/Mask To Selection", nullptr, CMD(layers_mask_select_command), 0, nullptr),
    entry("/Layers/Add Alpha Channel", nullptr, CMD(layers_add_alpha_channel_command), 0, nullptr),
    entry("/Layers/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Tools/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/Tools/Toolbox", nullptr, CMD(toolbox_raise_command), 0, nullptr),
    entry("/Tools/Default Colors", "D", CMD(tools_default_colors_command), 0, nullptr),
    entry("/Tools/Swap Colors", "X", CMD(tools_swap_colors_command), 0, nullptr),
    entry("/Tools/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Filters/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/Filters/Repeat last", "<alt>F", CMD(filters_repeat_command), 0, nullptr),
    entry("/Filters/Re-show last", "<alt><shift>F", CMD(filters_repeat_command), 1, nullptr),
    entry("/Filters/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Quill/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/Quill/", nullptr, nullptr, 0, nullptr),
    entry("/Dialogs/tearoff1", nullptr, nullptr, 0, "<Tearoff>"),
    entry("/Dialogs/Brushes...", "<control><shift>B", CMD(dialogs_brushes_command), 0, nullptr),
    entry("/Dialogs/Patterns...", "<control><shift>P", CMD(dialogs_patterns_command), 0, nullptr),
    entry("/Dialogs/Palette...", "<control>P", CMD(dialogs_palette_command), 0, nullptr),
    entry("/Dialogs/Gradient...", "<control>G", CMD(dialogs_gradient_command), 0, nullptr),
    entry("/Dialogs/Layers & Channels...", "<control>L", CMD(dialogs_lc_command), 0, nullptr),
    entry("/Dialogs/Indexed Palette...", nullptr, CMD(dialogs_indexed_palette_command), 0, nullptr),
    entry("/Dialogs/Tool Options...", nullptr, CMD(dialogs_tool_options_command), 0, nullptr),
    entry("/Dialogs/Input Devices...", nullptr, CMD(dialogs_input_devices_command), 0, nullptr),
    entry("/Dialogs/Device Status...", nullptr, CMD(dialogs_device_status_command), 0, nullptr),
};

// The fixed head of the menu; entries added at run time under "<Load>" are appended below the
// separator.
const GtkItemFactoryEntry load_entries[] = {
    entry("/Automatic", nullptr, CMD(load_type_automatic_callback), 0, nullptr),
    entry("/---", nullptr, nullptr, 0, "<Separator>"),
};

// Laid out like the load menu: run-time entries under "<Save>" follow the separator.
const GtkItemFactoryEntry save_entries[] = {
    entry("/By extension", nullptr, CMD(save_type_by_extension_callback), 0, nullptr),
    entry("/---", nullptr, nullptr, 0, "<Separator>"),
};

// One handler serves the whole table and tells the entries apart by the action number. The numbers
// equal the row positions with separators counted, so Delete Layer is 9, the separator takes 10
// and Scale Layer is 11. A row inserted in the middle does not renumber the rest; the numbers have
// to keep agreeing with the handler.
const GtkItemFactoryEntry layers_entries[] = {
    entry("/New Layer", "<control>N", CMD(layers_dialog_menu_command), 0, nullptr),
    entry("/Stack/Previous Layer", "Prior", CMD(layers_dialog_menu_command), 1, nullptr),
    entry("/Stack/Next Layer", "Next", CMD(layers_dialog_menu_command), 2, nullptr),
    entry("/Stack/Raise Layer", "<shift>Prior", CMD(layers_dialog_menu_command), 3, nullptr),
    entry("/Stack/Lower Layer", "<shift>Next", CMD(layers_dialog_menu_command), 4, nullptr),
    entry("/Stack/Layer to Top", "<control>Prior", CMD(layers_dialog_menu_command), 5, nullptr),
    entry("/Stack/Layer to Bottom", "<control>Next", CMD(layers_dialog_menu_command), 6, nullptr),
    entry("/Duplicate Layer", "<control>C", CMD(layers_dialog_menu_command), 7, nullptr),
    entry("/Anchor Layer", "<control>H", CMD(layers_dialog_menu_command), 8, nullptr),
    entry("/Delete Layer", "<control>X", CMD(layers_dialog_menu_command), 9, nullptr),
    entry("/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Scale Layer", "<control>S", CMD(layers_dialog_menu_command), 11, nullptr),
    entry("/Resize Layer", "<control>R", CMD(layers_dialog_menu_command), 12, nullptr),
    entry("/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Merge Visible Layers", "<control>M", CMD(layers_dialog_menu_command), 14, nullptr),
    entry("/Merge Down", "<control><shift>M", CMD(layers_dialog_menu_command), 15, nullptr),
    entry("/Flatten Image", nullptr, CMD(layers_dialog_menu_command), 16, nullptr),
    entry("/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Add Layer Mask", nullptr, CMD(layers_dialog_menu_command), 18, nullptr),
    entry("/Apply Layer Mask", nullptr, CMD(layers_dialog_menu_command), 19, nullptr),
    entry("/Alpha to Selection", nullptr, CMD(layers_dialog_menu_command), 20, nullptr),
    entry("/Mask to Selection", nullptr, CMD(layers_dialog_menu_command), 21, nullptr),
    entry("/Add Alpha Channel", nullptr, CMD(layers_dialog_menu_command), 22, nullptr),
};

// Here each command has its own callback, so the action is unused and stays 0. Accelerators such
// as <control>N may recur from table to table because each factory gets an accelerator group of
// its own.
const GtkItemFactoryEntry channels_entries[] = {
    entry("/New Channel", "<control>N", CMD(channels_dialog_new_channel_callback), 0, nullptr),
    entry("/Raise Channel", "<control>F", CMD(channels_dialog_raise_channel_callback), 0, nullptr),
    entry("/Lower Channel", "<control>B", CMD(channels_dialog_lower_channel_callback), 0, nullptr),
    entry("/Duplicate Channel", "<control>C", CMD(channels_dialog_duplicate_channel_callback), 0, nullptr),
    entry("/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Channel to Selection", "<control>S", CMD(channels_dialog_channel_to_sel_callback), 0, nullptr),
    entry("/Add to Selection", nullptr, CMD(channels_dialog_add_channel_to_sel_callback), 0, nullptr),
    entry("/Subtract From Selection", nullptr, CMD(channels_dialog_sub_channel_from_sel_callback), 0, nullptr),
    entry("/Intersect With Selection", nullptr, CMD(channels_dialog_intersect_channel_with_sel_callback), 0, nullptr),
    entry("/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Delete Channel", "<control>X", CMD(channels_dialog_delete_channel_callback), 0, nullptr),
};

// Separate callbacks again, so rows can be reordered without touching any numbers.
const GtkItemFactoryEntry paths_entries[] = {
    entry("/New Path", "<control>N", CMD(paths_dialog_new_path_callback), 0, nullptr),
    entry("/Duplicate Path", "<control>U", CMD(paths_dialog_dup_path_callback), 0, nullptr),
    entry("/Path to Selection", "<control>S", CMD(paths_dialog_path_to_sel_callback), 0, nullptr),
    entry("/Stroke Path", "<control>T", CMD(paths_dialog_stroke_path_callback), 0, nullptr),
    entry("/Delete Path", "<control>X", CMD(paths_dialog_delete_path_callback), 0, nullptr),
    entry("/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/Copy Path", "<control>C", CMD(paths_dialog_copy_path_callback), 0, nullptr),
    entry("/Paste Path", "<control>V", CMD(paths_dialog_paste_path_callback), 0, nullptr),
    entry("/Import Path", "<control>I", CMD(path_load_callback), 0, nullptr),
    entry("/Export Path", "<control>E", CMD(path_store_callback), 0, nullptr),
};

// After the recent-file entries.
const GtkItemFactoryEntry toolbox_tail_entries[] = {
    entry("/File/---", nullptr, nullptr, 0, "<Separator>"),
    entry("/File/Quit", "<control>Q", CMD(file_quit_command), 0, nullptr),
};


// What is known about the personal accelerator file, which decides whether menus_quit may replace
// it. Only MENURC_READ permits writing.
enum MenurcState {
  MENURC_NOT_READ,  // no menus made in this run, or no personal directory: not
                    // ours to write
  MENURC_READ,      // read to its end, or there was none
  // The file exists but could not be read, or holds something the loader does not take; rewriting
  // it would lose that content.
  MENURC_UNREADABLE,
};

// The whole state of the menus. The seven factory pointers are null until menus_init fills them,
// and menus_quit returns everything to these defaults by assigning a fresh record.
struct Menus {
  gboolean initialize = TRUE;  // the menus are not created yet
  GtkItemFactory* toolbox = nullptr;
  GtkItemFactory* image = nullptr;
  GtkItemFactory* load = nullptr;
  GtkItemFactory* save = nullptr;
  GtkItemFactory* layers = nullptr;
  GtkItemFactory* channels = nullptr;
  GtkItemFactory* paths = nullptr;
  GtkWidget* recent_separator = nullptr;  // the one just above the recent entries
  // Taken from last_opened_size once, when the menus are built. The list is held to this length,
  // so a later change of the setting shows only after a rebuild.
  int recent_size = 0;                    // entries made for the list
  GSList* last_opened_list = nullptr;     // owned names, most recent first
  MenurcState menurc = MENURC_NOT_READ;
};
Menus menus;

// Serves the labels only. The catalogue is asked for the whole path, not just its last part, while
// lookups go on using the untranslated path.
gchar* menu_translate(const gchar* path, gpointer) { return const_cast<gchar*>(_(path)); }

// Makes an empty factory with its own accelerator group. The prefix is the name by which
// gtk_item_factory_from_path finds the factory later, so it has to match the start of the full
// paths used elsewhere.
GtkItemFactory* new_factory(GType container, const char* prefix) {
  GtkAccelGroup* group = gtk_accel_group_new();
  // Not floating: the reference returned is ours, given up in menus_quit.
  GtkItemFactory* factory = gtk_item_factory_new(container, prefix, group);
  g_object_unref(group);  // the factory keeps it
  // Set before any item exists, since labels are translated at the moment the items are created.
  gtk_item_factory_set_translate_func(factory, menu_translate, nullptr, nullptr);
  return factory;
}

// Table entries get null as callback data. Tool and run-time entries need a record of their own
// and are therefore created one at a time elsewhere.
void create_items(GtkItemFactory* factory, const GtkItemFactoryEntry* entries, int n) {
  gtk_item_factory_create_items_ac(factory, guint(n), const_cast<GtkItemFactoryEntry*>(entries),
                                   nullptr, command_callback_type);
}

// The item of the menu's last child: what create_item just appended.
GtkWidget* last_item(GtkItemFactory* factory, const char* menu_path) {
  // For a path that opens a submenu this lookup yields the submenu itself, not the item that opens
  // it, so its children can be read directly.
  GtkWidget* menu = gtk_item_factory_get_widget(factory, menu_path);
  // Null also covers a missing or empty menu; the caller then simply has no separator to hide or
  // show.
  if (!menu || !GTK_IS_MENU_SHELL(menu)) return nullptr;
  GList* last = g_list_last(GTK_MENU_SHELL(menu)->children);
  return last ? GTK_WIDGET(last->data) : nullptr;
}

// Path without the factory prefix, as creation wants it. The number is padded to two digits but
// not limited to them: 1 gives "/File/MRU01" and 100 gives "/File/MRU100".
std::string recent_path(int i) {
  char* p = g_strdup_printf("/File/MRU%02d", i);  // any number of entries
  std::string path = p;
  g_free(p);
  return path;
}

// Looks up entry i, counted from 1. Unlike creation, the lookup needs the prefix, so entry 3 is
// found as "<Toolbox>/File/MRU03". Returns null before the toolbox exists or when there is no such
// entry.
GtkWidget* recent_item(int i) {
  if (!menus.toolbox) return nullptr;
  return gtk_item_factory_get_widget(menus.toolbox, ("<Toolbox>" + recent_path(i)).c_str());
}

// Creates all the slots for recent files at once, hidden, and relabel_recent_entries later fills
// and shows them. It has to run between the main toolbox table and the tail table: earlier the
// separator would not exist yet, later the slots would come after Quit.
void create_recent_entries() {
  menus.recent_separator = last_item(menus.toolbox, "<Toolbox>/File");
  // Kept hidden until the first name arrives, or the menu would show a line with nothing below it.
  if (menus.recent_separator) gtk_widget_hide(menus.recent_separator);
  // A negative setting counts as zero, which leaves the recent list switched off.
  menus.recent_size = last_opened_size > 0 ? last_opened_size : 0;
  for (int i = 1; i <= menus.recent_size; i++) {
    std::string path = recent_path(i);
    // Only the first nine get a shortcut, Control with their digit; from 10 on the number is no
    // longer a single key, so there is none.
    char* accel = i <= 9 ? g_strdup_printf("<control>%d", i) : nullptr;
    // The action counts from 0 while the path counts from 1: MRU01 carries action 0, the index of
    // its name in last_opened_list.
    GtkItemFactoryEntry e =
        entry(path.c_str(), accel, CMD(menus_last_opened_command), guint(i - 1), nullptr);
    gtk_item_factory_create_item(menus.toolbox, &e, nullptr, command_callback_type);
    g_free(accel);
    // The placeholder label made from the path is not meant to be seen; the slot appears once it
    // has a name.
    if (GtkWidget* item = recent_item(i)) gtk_widget_hide(item);
  }
}

// Writes the names into the slots from the top, the newest as number 1. Slots past the end of the
// list are left hidden. None has to be hidden again, because the list does not get shorter before
// menus_quit.
void relabel_recent_entries() {
  int i = 1;
  for (GSList* l = menus.last_opened_list; l && i <= menus.recent_size; l = l->next, i++) {
    GtkWidget* item = recent_item(i);
    // A slot whose item is gone is skipped, but its number is still used up, so the other labels
    // keep matching their actions.
    if (!item) continue;
    // Labels take UTF-8; file names may be in any encoding.
    GCharPtr base(g_filename_display_basename(static_cast<const char*>(l->data)));
    // Only the last part of the file name is shown: "/home/a/b.png" in second place reads "2.
    // b.png".
    GCharPtr text(g_strdup_printf("%d. %s", i, base.get()));
    GtkWidget* label = GTK_BIN(item)->child;
    // Plain text is set on purpose: with mnemonic parsing an underscore in a file name would
    // vanish and underline the next letter.
    if (GTK_IS_LABEL(label)) gtk_label_set_text(GTK_LABEL(label), text.get());  // no mnemonics
    gtk_widget_show(item);
  }
}

// ---- menurc

// The toolkit's loader passes over what it cannot parse without saying so.
// A file is ours to rewrite only when every statement in it is one the
// loader takes: (gtk_accel_path "path" "accelerator"), comments after ";".
gboolean menurc_complete(const char* contents, gsize length) {
  // Reads the text a second time with a scanner set up for the same syntax and stops at the first
  // token that does not fit. An empty file, or one with nothing but comments, counts as complete.
  GScanner* scanner = g_scanner_new(nullptr);
  // The scanner's default comment sign is "#"; with this pair everything from ";" to the end of
  // the line is skipped.
  scanner->config->cpair_comment_single = const_cast<gchar*>(";\n");
  scanner->config->cset_identifier_first = const_cast<gchar*>(G_CSET_a_2_z G_CSET_A_2_Z "_");
  scanner->config->cset_identifier_nth =
      const_cast<gchar*>(G_CSET_a_2_z G_CSET_A_2_Z "_-" G_CSET_DIGITS);
  scanner->config->scan_identifier_1char = TRUE;
  // The scanner reads straight from the caller's buffer, so the contents have to stay alive and
  // unchanged until it is destroyed.
  g_scanner_input_text(scanner, contents, guint(length));
  gboolean complete = TRUE;
  while (complete && g_scanner_get_next_token(scanner) != G_TOKEN_EOF) {
    // Each step of the chain consumes one token, so the order is the grammar itself. The
    // identifier is compared before the next read because that read replaces the scanner's current
    // value. A file cut off after the first string yields the end token where the second string is
    // due, which makes the result false.
    complete = scanner->token == G_TOKEN_LEFT_PAREN &&
               g_scanner_get_next_token(scanner) == G_TOKEN_IDENTIFIER &&
               strcmp(scanner->value.v_identifier, "gtk_accel_path") == 0 &&
               g_scanner_get_next_token(scanner) == G_TOKEN_STRING &&
               g_scanner_get_next_token(scanner) == G_TOKEN_STRING &&
               g_scanner_get_next_token(scanner) == G_TOKEN_RIGHT_PAREN;
  }
  g_scanner_destroy(scanner);
  return complete;
}

// The most "menurc" may hold: an accelerator line for every menu entry of a
// run with thousands of plug-ins stays below a megabyte.
constexpr size_t kMenurcBound = size_t(16) << 20;

// Loads the user's accelerators and records whether the file may be rewritten on exit. Every way
// out sets menus.menurc, and menus_quit relies on that.
void read_menurc() {
  GCharPtr path(kesp_personal_file("menurc"));
  std::string contents;
  // ENOENT is handled apart from other errors: having no file yet is the normal state of a first
  // run, not a failure.
  const int err = kesp_file_read_or_report(path.get(), kMenurcBound, &contents);
  if (err == ENOENT) {
    // A missing file is a file we may create, in a personal directory that
    // exists: a run that skipped the installation writes nothing there.
    menus.menurc = g_file_test(kesp_directory(), G_FILE_TEST_IS_DIR) ? MENURC_READ : MENURC_NOT_READ;
    return;
  }
  if (err != 0) {
    // Anything else keeps the file as it is (the reader said why).
    menus.menurc = MENURC_UNREADABLE;
    return;
  }
  GScanner* scanner = g_scanner_new(nullptr);
  // Names the file in the scanner's messages. The string is only borrowed, so path has to outlive
  // the scanner.
  scanner->input_name = path.get();
  g_scanner_input_text(scanner, contents.data(), guint(contents.size()));
  // Fills the toolkit's process-wide accelerator map, where the file's keys replace the defaults
  // set by the tables.
  gtk_accel_map_load_scanner(scanner);
  g_scanner_destroy(scanner);
  // Checked after loading, so a file with one odd statement still contributes what the loader
  // could use. The check decides only about rewriting.
  if (menurc_complete(contents.data(), contents.size())) {
    menus.menurc = MENURC_READ;
  } else {
    // Saving the map now would drop the statements the loader skipped, so the file is left alone
    // and the user is told why the changes will not be kept.
    menus.menurc = MENURC_UNREADABLE;
    g_message(_("\"%s\" could not be read to its end; it is not rewritten."), path.get());
  }
}

// The toolkit writes the accelerator map to a descriptor; the bytes go to
// the file whole or not at all.
void write_menurc() {
  // An unnamed scratch file that disappears when closed, used because the toolkit saves only to a
  // name or a descriptor. If it cannot be made, the old menurc stays as it is.
  FILE* buffer = tmpfile();
  if (!buffer) return;
  gtk_accel_map_save_fd(fileno(buffer));
  std::string text;
  char chunk[4096];
  // Saving leaves the offset at the end, so it goes back to the start before reading. The
  // descriptor is used directly throughout, because the toolkit wrote past the stream's own
  // buffering.
  bool ok = lseek(fileno(buffer), 0, SEEK_SET) == 0;
  for (ssize_t n; ok && (n = read(fileno(buffer), chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      // An interrupted read is tried again, as ok stays true and the loop goes on. Any other error
      // makes ok false, which ends the loop.
      ok = errno == EINTR;
      continue;
    }
    text.append(chunk, size_t(n));
  }
  fclose(buffer);
  // After a failed seek or read the text may be only part of the map, so nothing is written.
  if (!ok) return;
  char* path = kesp_personal_file("menurc");
  // The result is 0 or an error number, which becomes the text of the message. A failure is only
  // reported, and shutting down goes on.
  if (int err = kesp_file_write_contents(path, text.data(), text.size(), 0644))
    g_message(_("Could not write \"%s\": %s"), path, g_strerror(err));
  g_free(path);
}

// ---- run-time entries

struct RuntimeCommand {
  // May be null; runtime_activate then does nothing.
  MenuCallback callback;
  // Handed to the callback unchanged. It belongs to whoever added the entry and is not freed with
  // this record.
  gpointer data;
};

// Adapts the toolkit's three-argument call to the two-argument callback of a run-time entry. The
// data argument is the entry's RuntimeCommand, and the action is not used.
void runtime_activate(GtkWidget* widget, gpointer record, guint) {
  auto* command = static_cast<RuntimeCommand*>(record);
  // The record is not touched after this call, since a callback may remove its own entry and with
  // it the record.
  if (command->callback) command->callback(widget, command->data);
}

// Takes the full path with the factory prefix.
gboolean has_item(GtkItemFactory* factory, const std::string& path) {
  return gtk_item_factory_get_item(factory, path.c_str()) != nullptr;
}

// Every submenu level the path opens below the top gets a tear-off first.
void add_image_tearoffs(const char* full_path) {
  // The prefix is skipped without a test, so the caller has to pass a path of the image factory;
  // menus_create makes sure of that first.
  const char* path = full_path + strlen("<Image>");
  // The search starts behind the leading slash, so each slash found closes one menu level.
  // "<Image>/Filters/Blur/Soft" gives "/Filters/tearoff1" and then "/Filters/Blur/tearoff1".
  for (const char* slash = strchr(path + 1, '/'); slash; slash = strchr(slash + 1, '/')) {
    std::string tearoff(path, size_t(slash - path) + 1);
    tearoff += "tearoff1";
    // Levels from the static table or from an earlier entry already have theirs; without this test
    // every new entry would add another tear-off.
    if (has_item(menus.image, "<Image>" + tearoff)) continue;
    GtkItemFactoryEntry e = entry(tearoff.c_str(), nullptr, nullptr, 0, "<Tearoff>");
    // The toolkit creates missing parent menus along the way, so in a new submenu the tear-off
    // becomes the first child.
    gtk_item_factory_create_item(menus.image, &e, nullptr, command_callback_type);
  }
}

// Works on image menu items, given by full path. A missing item is passed over, and position -1
// means last.
void move_to_end(const char* path) {
  GtkWidget* item = gtk_item_factory_get_widget(menus.image, path);
  if (item && item->parent && GTK_IS_MENU(item->parent))
    gtk_menu_reorder_child(GTK_MENU(item->parent), item, -1);
}

// Finds the factory named by the path's prefix, or null, and measures that prefix with its closing
// bracket: for "<Image>/File/New" the length is 7, so path + 7 is "/File/New". Without a bracket
// the length is 0.
GtkItemFactory* factory_of(const char* path, size_t* prefix_length) {
  GtkItemFactory* factory = gtk_item_factory_from_path(path);
  const char* close = strchr(path, '>');
  *prefix_length = close ? size_t(close - path) + 1 : 0;
  return factory;
}

// ---- the plug-in host's port

void port_menus_create(const PlugInMenuEntry* entries, int n) {
  // The port has an entry type of its own, so the entries are copied into the form menus_create
  // takes. The array can go right after the call, because callback and data are copied into a
  // record per entry. The widgets filled in are not passed back.
  MenuEntry* copy = g_new0(MenuEntry, n);
  for (int i = 0; i < n; i++)
    copy[i] = {entries[i].path, entries[i].accelerator, entries[i].callback,
               entries[i].callback_data, nullptr};
  menus_create(copy, n);
  g_free(copy);
}

// Shared body of the seven getters; the member pointer says which factory is wanted. Either output
// may be null if the caller does not need it. No reference is added, so the results are valid only
// until menus_quit.
void get_menu(GtkItemFactory* Menus::*which, GtkWidget** menu, GtkAccelGroup** accel_group) {
  menus_init();
  // Read after menus_init, because before it the slot may still be null.
  GtkItemFactory* factory = menus.*which;
  if (menu) *menu = factory->widget;
  if (accel_group) *accel_group = factory->accel_group;
}

}  // namespace

// Builds everything on the first call and returns at once on later ones. After menus_quit the flag
// is set again, so another call would build the menus anew.
void menus_init() {
  if (!menus.initialize) return;
  // Cleared before the work starts, so a call that comes back here during the build returns
  // instead of building a second set.
  menus.initialize = FALSE;

  menus.toolbox = new_factory(GTK_TYPE_MENU_BAR, "<Toolbox>");
  create_items(menus.toolbox, toolbox_entries, G_N_ELEMENTS(toolbox_entries));
  // The place between the two tables is what puts the recent files above the last separator and
  // Quit.
  create_recent_entries();
  create_items(menus.toolbox, toolbox_tail_entries, G_N_ELEMENTS(toolbox_tail_entries));

  struct {
    // Points to a field of Menus rather than to a factory, so that one loop can create each
    // factory and store it in its own slot.
    GtkItemFactory* Menus::*slot;
    const char* prefix;
    const GtkItemFactoryEntry* entries;
    int n;
  } popups[] = {
      {&Menus::image, "<Image>", image_entries, G_N_ELEMENTS(image_entries)},
      {&Menus::load, "<Load>", load_entries, G_N_ELEMENTS(load_entries)},
      {&Menus::save, "<Save>", save_entries, G_N_ELEMENTS(save_entries)},
      {&Menus::layers, "<Layers>", layers_entries, G_N_ELEMENTS(layers_entries)},
      {&Menus::channels, "<Channels>", channels_entries, G_N_ELEMENTS(channels_entries)},
      {&Menus::paths, "<Paths>", paths_entries, G_N_ELEMENTS(paths_entries)},
  };
  for (const auto& p : popups) {
    menus.*(p.slot) = new_factory(GTK_TYPE_MENU, p.prefix);
    create_items(menus.*(p.slot), p.entries, p.n);
  }

  // Adds the tools to the image menu, which has to exist by now. The action is the tool's id and
  // the data its tool_info row, so that table has to stay in place as long as the menu does.
  for (int i = 0; i < num_tools; i++) {
    const ToolInfo& row = tool_info[i];
    // Tools without a menu path can be chosen by other means only and get no entry here.
    if (!row.menu_path) continue;
    GtkItemFactoryEntry e = entry(row.menu_path, row.menu_accel, CMD(tools_select_command),
                                  guint(row.tool_id), nullptr);
    gtk_item_factory_create_item(menus.image, &e, &tool_info[i], command_callback_type);
  }

  // Comes last, so the user's keys are applied over the defaults the entries above have
  // registered.
  read_menurc();
}

// Like its six companions, may be the first call into the menus and then sets off the whole build.
void menus_get_toolbox_menu(GtkWidget** m, GtkAccelGroup** g) { get_menu(&Menus::toolbox, m, g); }
void menus_get_image_menu(GtkWidget** m, GtkAccelGroup** g) { get_menu(&Menus::image, m, g); }
void menus_get_load_menu(GtkWidget** m, GtkAccelGroup** g) { get_menu(&Menus::load, m, g); }
void menus_get_save_menu(GtkWidget** m, GtkAccelGroup** g) { get_menu(&Menus::save, m, g); }
void menus_get_layers_menu(GtkWidget** m, GtkAccelGroup** g) { get_menu(&Menus::layers, m, g); }
void menus_get_channels_menu(GtkWidget** m, GtkAccelGroup** g) {
  get_menu(&Menus::channels, m, g);
}
void menus_get_paths_menu(GtkWidget** m, GtkAccelGroup** g) { get_menu(&Menus::paths, m, g); }

// Adds entries while the program runs and stores each resulting widget in its entry, or null where
// none was made. Entries are handled one by one, so one that cannot be placed does not stop the
// others.
void menus_create(MenuEntry* entries, int n) {
  menus_init();
  gboolean image_entry = FALSE;
  for (int i = 0; i < n; i++) {
    MenuEntry& e = entries[i];
    e.widget = nullptr;
    if (!e.path) continue;
    size_t prefix_length = 0;
    GtkItemFactory* factory = factory_of(e.path, &prefix_length);
    if (!factory) {
      g_warning("Unable to create menu entry for a menu which doesn't exist:\n%s", e.path);
      continue;
    }
    if (factory == menus.image) {
      image_entry = TRUE;
      // Has to come before the item itself: creating the item would open the submenu and leave the
      // tear-off below it.
      add_image_tearoffs(e.path);
    }
    // Each entry gets a record on the heap because the caller's array may be gone by the time the
    // item is activated.
    auto* command = g_new(RuntimeCommand, 1);
    *command = {e.callback, e.callback_data};
    // Creation takes the path without the factory prefix, while the lookup below uses the full
    // one.
    GtkItemFactoryEntry item =
        entry(e.path + prefix_length, e.accelerator, CMD(runtime_activate), 0, nullptr);
    gtk_item_factory_create_item(factory, &item, command, command_callback_type);
    e.widget = gtk_item_factory_get_widget(factory, e.path);
    // The widget becomes the owner of the record, which is freed together with it when the entry
    // is deleted or the menus are torn down. If no widget was made there is no owner, so the
    // record is freed at once.
    if (e.widget)
      g_object_set_data_full(G_OBJECT(e.widget), "kesp-menu-command", command, g_free);
    else
      g_free(command);
  }
  // New entries are appended and would end up below Quit. Moving the three to the end one after
  // another restores the order separator, Close, Quit, so these calls must keep their sequence.
  if (image_entry) {
    move_to_end("<Image>/File/---moved");
    move_to_end("<Image>/File/Close");
    move_to_end("<Image>/File/Quit");
  }
}

// Deletes an entry in whichever factory the path names. The null first argument means that the
// path already carries its prefix. Destroying a run-time item also frees its command record.
void menus_destroy(const char* path) {
  menus_init();
  gtk_item_factories_path_delete(nullptr, path);
}

// The path has to be complete, such as "<Image>/Edit/Undo". An unknown factory and an unknown
// entry end in the same warning, and nothing changes.
void menus_set_sensitive(const char* path, gboolean sensitive) {
  menus_init();
  GtkItemFactory* factory = gtk_item_factory_from_path(path);
  GtkWidget* widget = factory ? gtk_item_factory_get_widget(factory, path) : nullptr;
  if (!widget) {
    g_warning("Unable to set sensitivity for menu which doesn't exist:\n%s", path);
    return;
  }
  gtk_widget_set_sensitive(widget, sensitive);
}

// Sets a check mark. Entries that are not check items are refused with the same warning as missing
// ones.
void menus_set_state(const char* path, gboolean state) {
  menus_init();
  GtkItemFactory* factory = gtk_item_factory_from_path(path);
  GtkWidget* widget = factory ? gtk_item_factory_get_widget(factory, path) : nullptr;
  if (!widget || !GTK_IS_CHECK_MENU_ITEM(widget)) {
    g_warning("Unable to set state for menu which doesn't exist:\n%s\n", path);
    return;
  }
  // When the state differs from the present one the toolkit activates the item, so the entry's
  // command runs as if the user had chosen it. An equal state does nothing.
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), state);
}

// The factories file entries under their untranslated paths: the path is
// joined as it is, not translated first.
void menus_set_sensitive_translated(const char* prefix, const char* path, gboolean sensitive) {
  // Prefix and path are simply put together: "<Image>" and "/View/Toggle Rulers" give
  // "<Image>/View/Toggle Rulers".
  char* full = g_strdup_printf("%s%s", prefix, path);
  menus_set_sensitive(full, sensitive);
  g_free(full);
}

// The counterpart for check marks, with the same joining of untranslated parts.
void menus_set_state_translated(const char* prefix, const char* path, gboolean state) {
  char* full = g_strdup_printf("%s%s", prefix, path);
  menus_set_state(full, state);
  g_free(full);
}

// Puts a file at the head of the recent list. A name that is already listed changes nothing: it
// keeps its place and is not moved to the front.
void menus_last_opened_add(const char* filename) {
  if (!filename) return;
  menus_init();
  for (GSList* l = menus.last_opened_list; l; l = l->next)
    if (strcmp(static_cast<const char*>(l->data), filename) == 0) return;
  // Besides switching the list off, this protects the step below: with size 0 an empty list would
  // count as full and have no oldest name to remove.
  if (menus.recent_size == 0) return;
  guint length = g_slist_length(menus.last_opened_list);
  // At the limit the last name goes first, so with room for four the fifth file pushes out the
  // oldest.
  if (length >= guint(menus.recent_size)) {
    GSList* oldest = g_slist_last(menus.last_opened_list);
    g_free(oldest->data);
    menus.last_opened_list = g_slist_delete_link(menus.last_opened_list, oldest);
  }
  // The length was counted before any removal, so 0 means this is the first name and the separator
  // has something to separate from now on.
  if (length == 0 && menus.recent_separator) gtk_widget_show(menus.recent_separator);
  // The list keeps its own copy, so the caller may free the name afterwards.
  menus.last_opened_list = g_slist_prepend(menus.last_opened_list, g_strdup(filename));
  relabel_recent_entries();
}

// Handler shared by all recent entries; the action is the index into the list, 0 being the newest.
void menus_last_opened_command(GtkWidget*, gpointer, guint action) {
  // The entries' accelerators work while the entries are still hidden.
  auto* name = static_cast<const char*>(g_slist_nth_data(menus.last_opened_list, action));
  if (!name) return;
  std::string filename = name;  // opening may change the list
  // The second argument is the name without its directories; a name with no slash is used whole.
  const char* base = strrchr(filename.c_str(), '/');
  if (!file_open(filename.c_str(), base ? base + 1 : filename.c_str()))
    g_message(_("Error opening file: %s\n"), filename.c_str());
}

// The list still belongs to this code: callers must not free or change it, and names can disappear
// with the next menus_last_opened_add.
GSList* menus_last_opened_list() { return menus.last_opened_list; }

// Saves the accelerators where allowed, then destroys the factories and the recent list. It may be
// called when no menus were made, and a second call finds nothing to do.
void menus_quit() {
  if (menus.menurc == MENURC_READ) write_menurc();
  // Reset at once, so that a repeated call does not write the file again.
  menus.menurc = MENURC_NOT_READ;
  if (menus.initialize) return;
  for (GtkItemFactory** f : {&menus.toolbox, &menus.image, &menus.load, &menus.save, &menus.layers,
                             &menus.channels, &menus.paths}) {
    // Destroying takes down the factory's widgets and the command records attached to them; the
    // unref then gives up the reference held since new_factory.
    gtk_object_destroy(GTK_OBJECT(*f));
    g_object_unref(*f);
    *f = nullptr;
  }
  g_slist_free_full(menus.last_opened_list, g_free);
  // Sets all fields back to their defaults, including initialize, so no stale pointer remains to
  // the separator or the freed list.
  menus = Menus();
}

// Hands the plug-in side a table of functions, so it can work on the menus without calling this
// code by name. Most slots are the public functions themselves; adding entries goes through a
// converter.
PdbMenusPort menus_port() {
  return {
      .add_entries = port_menus_create,
      .remove_entry = menus_destroy,
      .set_sensitive = menus_set_sensitive,
      .set_sensitive_translated = menus_set_sensitive_translated,
      .set_state_translated = menus_set_state_translated,
      .get = [](const char* prefix, GtkWidget** menu, GtkAccelGroup** accel_group) {
        // Finds the factory by its prefix at run time, where the getters use a fixed slot. For an
        // unknown prefix the outputs are set to null rather than left untouched, so the caller can
        // test them.
        menus_init();
        GtkItemFactory* factory = gtk_item_factory_from_path(prefix);
        if (menu) *menu = factory ? factory->widget : nullptr;
        if (accel_group) *accel_group = factory ? factory->accel_group : nullptr;
      },
  };
}
