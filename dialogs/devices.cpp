/*
 * Keeps a record of tool, colour, brush and pattern for each input device, switches between them
 * as events arrive from another device, and stores them in "devicerc". At start-up devices_init
 * must come first, recording the devices present; devices_restore then merges the file into those
 * records through devices_rc_update and appends devices that are absent, so a later save keeps
 * them. devices_check_change leads to select_device, which saves the outgoing device's settings
 * and applies the incoming one's. Devices are listed and configured through a replaceable
 * DeviceLayer, and current_device and suppress_update are shared with the Device Status window.
 */
#include "dialogs/devices.h"

#include <errno.h>
#include <string.h>

#include <map>
#include <unordered_map>

#include "base/check.h"
#include "base/file_write.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/settings.h"
#include "dialogs/device_status.h"
#include "resources/brushes.h"
#include "resources/palettes.h"
#include "resources/patterns.h"
#include "tools/tools.h"
#include "widgets/widgets_ports.h"

std::vector<DeviceInfo> devices_info;
guint32 current_device = CORE_POINTER_ID;
bool suppress_update = false;

namespace {

// The toolkit's devices under ids of their own.
std::map<GdkDevice*, guint32>& toolkit_ids() {
  static std::map<GdkDevice*, guint32> ids;
  return ids;
}

guint32 toolkit_id(GdkDevice* device) {
  // The core pointer has a fixed id, so current_device can name it before any device has been
  // listed.
  if (device == gdk_device_get_core_pointer()) return CORE_POINTER_ID;
  auto& ids = toolkit_ids();
  auto it = ids.find(device);
  if (it != ids.end()) return it->second;
  // Entries are never erased, so the size plus one is always a fresh number: the first device seen
  // gets 1, the next 2. CORE_POINTER_ID has to stay outside this sequence.
  const guint32 id = guint32(ids.size() + 1);
  ids[device] = id;
  return id;
}

// Searches the toolkit's present list, so an id whose device has gone gives null. Devices not met
// before receive their ids on the way.
GdkDevice* toolkit_device(guint32 id) {
  for (GList* l = gdk_devices_list(); l; l = l->next)
    if (toolkit_id(GDK_DEVICE(l->data)) == id) return GDK_DEVICE(l->data);
  return nullptr;
}

// A snapshot by value: a mode, axis or key set later does not show in it, so callers ask for a new
// list when they need the present state.
std::vector<DeviceLayerDevice> toolkit_list() {
  std::vector<DeviceLayerDevice> out;
  for (GList* l = gdk_devices_list(); l; l = l->next) {
    GdkDevice* d = GDK_DEVICE(l->data);
    DeviceLayerDevice dev{toolkit_id(d), gdk_device_get_name(d), int(gdk_device_get_mode(d)), {}, {}};
    for (int i = 0; i < gdk_device_get_n_axes(d); i++)
      dev.axes.push_back(int(gdk_device_get_axis_use(d, guint(i))));
    for (int i = 0; i < d->num_keys; i++) {
      // Both start at zero, so a key with nothing bound reads as 0 even if the call leaves them
      // unwritten.
      guint keyval = 0;
      GdkModifierType mods = GdkModifierType(0);
      gdk_device_get_key(d, guint(i), &keyval, &mods);
      dev.keys.push_back({int32_t(keyval), int32_t(mods)});
    }
    out.push_back(std::move(dev));
  }
  return out;
}

// Answering current_device means "no switch", since devices_check_change compares the two. That is
// the reply for event types not handled here and for events that carry no device.
guint32 toolkit_event_device(GdkEvent* event) {
  GdkDevice* d = nullptr;
  switch (event->type) {
    case GDK_MOTION_NOTIFY: d = event->motion.device; break;
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: d = event->button.device; break;
    case GDK_PROXIMITY_OUT: d = event->proximity.device; break;
    default: return current_device;  // double clicks, proximity in, keys, crossings
  }
  return d ? toolkit_id(d) : current_device;
}

DeviceLayer& layer() {
  // Built at first use with the toolkit's functions. The reference returned is also what
  // devices_set_layer assigns through.
  static DeviceLayer l = devices_toolkit_layer();
  return l;
}

// How "devicerc" was read: after a parse error or an unreadable file a
// save would drop the statements that were never read.
bool rc_read_incomplete = false;

// The position of the first record of each name in devices_info, so that a
// "devicerc" of many devices, read statement by statement at start-up, does
// not search the records for each. Records keep their names and are only
// appended or all cleared (devices.h), so the index catches up with new ones
// at the end and starts over when the records were cleared.
struct NameIndex {
  std::unordered_map<std::string, size_t> first;
  size_t covered = 0;
};

NameIndex& name_index() {
  static NameIndex index;
  return index;
}

DeviceInfo* device_info_named(const char* name) {
  NameIndex& index = name_index();
  // Fewer records than were indexed means they were cleared, so the stored positions are
  // worthless.
  if (index.covered > devices_info.size()) index = NameIndex();
  // emplace keeps an existing entry, so with the same name at positions 0 and 3 the lookup gives
  // 0. The pointer returned below is good until the next record is appended, as that may move the
  // vector.
  for (; index.covered < devices_info.size(); index.covered++)
    index.first.emplace(devices_info[index.covered].name, index.covered);
  const auto it = index.first.find(name);
  return it == index.first.end() ? nullptr : &devices_info[it->second];
}

// The tool table's name of a row a device may keep, 0 to 24; none beyond.
const char* device_tool_name(int type) {
  return type >= 0 && type <= 24 ? tool_info[type].tool_name : nullptr;
}

void apply_tool_settings(const DeviceInfo& d) {
  // A device without settings of its own leaves the active tool, colour, brush and pattern alone;
  // it takes them over as its own at the next save.
  if (!d.has_tool_settings) return;
  // Names are looked up again: the lists may have been refreshed. An
  // unknown name selects nothing.
  if (d.has_brush)
    if (KespBrush* brush = kesp_brush_list_find_by_name(brush_list, d.brush.c_str()))
      brushes_set_active(brush);
  // Only tools shown in the toolbox; selected before the call returns, so a
  // device switch applies it while the Device Status rows are held, and a
  // save at once records it.
  if (d.tool >= 0 && d.tool < num_tools && tool_info[d.tool].tool_widget &&
      tool_info[d.tool].icon_data)
    tools_select_with_button(d.tool);
  palette_set_foreground(d.foreground[0], d.foreground[1], d.foreground[2]);
  if (d.has_pattern)
    if (Pattern* pattern = pattern_list_find_by_name(patterns_list, d.pattern.c_str()))
      patterns_set_active(pattern);
}

// Indexed by the toolkit's GdkInputMode and GdkAxisUse values, so the order of the names must
// follow those enums.
const char* const mode_names[] = {"disabled", "screen", "window"};
const char* const axis_names[] = {"ignore", "x", "y", "pressure", "xtilt", "ytilt", "wheel"};

// A string for the tokenizer: quotes and backslashes escaped, line breaks
// spelled out, so no name can end the statement early.
void put_quoted(std::string* out, const std::string& text) {
  *out += '"';
  // A name such as Pen "A" comes out as "Pen \"A\"", which the tokenizer reads back as one string.
  for (char c : text) {
    if (c == '"' || c == '\\') {
      *out += '\\';
      *out += c;
    } else if (c == '\n') {
      *out += "\\n";
    } else if (c == '\r') {
      *out += "\\r";
    } else if (c == '\0') {
      *out += "\\0";
    } else {
      *out += c;
    }
  }
  *out += '"';
}

// Only key values 1..127 are one character the reader gives back; others
// are written as "" (value 0).
std::string key_text(const KesprcDeviceKey& key) {
  if (key.keyval < 1 || key.keyval > 127) return "";
  std::string text;
  // The bits are GDK's masks: shift 1, control 4, alt 8. Key value 97 with modifiers 5 gives
  // "<control><shift>a"; other modifier bits are not written.
  if (key.modifiers & 4) text += "<control>";
  if (key.modifiers & 1) text += "<shift>";
  if (key.modifiers & 8) text += "<alt>";
  text += char(key.keyval);
  return text;
}

}  // namespace

DeviceLayer devices_toolkit_layer() {
  // The setters look the device up by id at each call and do nothing when it is no longer listed.
  return {toolkit_list,
          [](guint32 id, int mode) {
            if (GdkDevice* d = toolkit_device(id)) gdk_device_set_mode(d, GdkInputMode(mode));
          },
          [](guint32 id, int axis, int use) {
            if (GdkDevice* d = toolkit_device(id)) gdk_device_set_axis_use(d, guint(axis), GdkAxisUse(use));
          },
          [](guint32 id, int index, guint keyval, int modifiers) {
            if (GdkDevice* d = toolkit_device(id))
              gdk_device_set_key(d, guint(index), keyval, GdkModifierType(modifiers));
          },
          toolkit_event_device};
}

void devices_set_layer(const DeviceLayer& l) { layer() = l; }
const DeviceLayer& devices_layer() { return layer(); }
guint32 devices_toolkit_id(GdkDevice* device) { return toolkit_id(device); }
GdkDevice* devices_current_toolkit_device() {
  GdkDevice* d = toolkit_device(current_device);
  // Falls back to the core pointer when current_device matches no toolkit device, as after it was
  // unplugged.
  return d ? d : gdk_device_get_core_pointer();
}

DeviceInfo* device_info_find(guint32 id) {
  // Absent records are skipped, since they were made from the file and were never given an id from
  // the layer. Like any pointer into devices_info, the result must not be kept across an append.
  for (DeviceInfo& d : devices_info)
    if (d.is_present && d.device_id == id) return &d;
  return nullptr;
}

void devices_init() {
  // Needed before "devicerc" is read: a device not recorded by then would be taken for an absent
  // one, and its mode, axes and keys would be stored instead of applied.
  for (const DeviceLayerDevice& d : layer().list()) {
    DeviceInfo info;
    info.device_id = d.id;
    info.name = d.name;
    info.is_present = true;
    devices_info.push_back(std::move(info));
  }
}

// Handles one device statement; mask tells which parts it contained. For a present device, mode,
// axes and keys go straight to the layer, while the tool settings go into the record. A name not
// known yet gets a new record that holds everything, so the next save can write it back. A second
// statement for an absent device is refused with a warning.
void devices_rc_update(const char* name, int mask, int mode, int num_axes, const int* axes,
                       int num_keys, const KesprcDeviceKey* keys, const char* brush_name,
                       int tool, guchar red, guchar green, guchar blue, const char* pattern_name) {
  kesp_return_if_fail(name != NULL);
  DeviceInfo* info = device_info_named(name);
  if (info && info->is_present) {
    const DeviceLayerDevice* live = nullptr;
    // Must outlive live, which points into it.
    const std::vector<DeviceLayerDevice> present = layer().list();
    for (const DeviceLayerDevice& d : present)
      if (d.id == info->device_id) live = &d;
    if (!live) {
      g_warning("%s", _("devices_rc_update called multiple times for not present device\n"));
      return;
    }
    if (mask & DEVICE_MODE) layer().set_mode(live->id, mode);
    // Applied just when the file gives at least as many axes as the device has, which keeps
    // axes[i] in range. For a device with 5 axes, a statement with 3 is skipped as a whole, and
    // one with 6 has its first five used. Keys follow the same rule.
    if ((mask & DEVICE_AXES) && num_axes >= int(live->axes.size()))
      for (size_t i = 0; i < live->axes.size(); i++) layer().set_axis_use(live->id, int(i), axes[i]);
    if ((mask & DEVICE_KEYS) && num_keys >= int(live->keys.size()))
      for (size_t i = 0; i < live->keys.size(); i++)
        layer().set_key(live->id, int(i), guint(keys[i].keyval), keys[i].modifiers);
  } else if (info) {
    // A second statement for a device that is not here.
    g_warning("%s", _("devices_rc_update called multiple times for not present device\n"));
    return;
  } else {
    DeviceInfo d;
    d.name = name;
    d.mode = (mask & DEVICE_MODE) ? mode : 0;
    if ((mask & DEVICE_AXES) && axes) d.axes.assign(axes, axes + num_axes);
    if ((mask & DEVICE_KEYS) && keys) d.keys.assign(keys, keys + num_keys);
    devices_info.push_back(std::move(d));
    // Taken after the append, which may have moved the vector; the settings below are then written
    // to the stored record, not to the local d.
    info = &devices_info.back();
  }
  // One of these four parts is enough to mark the record as having settings, so
  // apply_tool_settings will also use the fields the statement left out.
  if (mask & (DEVICE_BRUSH | DEVICE_TOOL | DEVICE_FOREGROUND | DEVICE_PATTERN))
    info->has_tool_settings = true;
  // A missing name leaves the earlier brush in place instead of recording an empty one.
  if ((mask & DEVICE_BRUSH) && brush_name) {
    info->has_brush = true;
    info->brush = brush_name;
  }
  if ((mask & DEVICE_PATTERN) && pattern_name) {
    info->has_pattern = true;
    info->pattern = pattern_name;
  }
  if (mask & DEVICE_TOOL) info->tool = tool;
  if (mask & DEVICE_FOREGROUND) {
    info->foreground[0] = red;
    info->foreground[1] = green;
    info->foreground[2] = blue;
  }
}

void devices_restore() {
  char* path = kesp_personal_file("devicerc");
  // The hooks are shared with the reading of other files, so the whole set is saved and put back
  // once this file is parsed.
  const KesprcStatementHooks old_hooks = kesprc_hooks;
  kesprc_hooks.devices_rc_update = devices_rc_update;
  kesprc_hooks.tool_name = device_tool_name;
  // A missing file is complete; one with an error or unreadable is not.
  rc_read_incomplete = !parse_kesprc_file(path) && g_file_test(path, G_FILE_TEST_EXISTS);
  kesprc_hooks = old_hooks;
  g_free(path);
  // Looked up after the parse, because devices_rc_update may have appended records and moved the
  // others.
  DeviceInfo* info = device_info_find(current_device);
  kesp_return_if_fail(info != NULL);
  // Held during the apply so that a device_status_update caused by it returns at once and does not
  // save half-applied settings over this record.
  suppress_update = true;
  apply_tool_settings(*info);
  suppress_update = false;
}

// The reverse of apply_tool_settings: copies the active settings into the current device's record.
// Brush and pattern are kept as names, not pointers, so a refreshed list cannot leave the record
// dangling. Without a record for the current device nothing happens.
void devices_save_current_info() {
  DeviceInfo* info = device_info_find(current_device);
  if (!info) return;
  info->has_tool_settings = true;
  const KespBrush* active_brush = brushes_get_active();
  const char* brush = active_brush ? active_brush->name : nullptr;
  info->has_brush = brush != nullptr;
  info->brush = brush ? brush : "";
  const Pattern* active_pattern = patterns_get_active();
  const char* pattern = active_pattern ? active_pattern->name : nullptr;
  info->has_pattern = pattern != nullptr;
  info->pattern = pattern ? pattern : "";
  // No active tool is stored as 0, a value devices_rc_format leaves out of the file.
  info->tool = active_tool ? active_tool->type : 0;
  palette_get_foreground(&info->foreground[0], &info->foreground[1], &info->foreground[2]);
}

gboolean devices_check_change(GdkEvent* event) {
  const guint32 id = layer().event_device(event);
  // This is the usual way out, as successive events mostly come from the same device.
  if (id == current_device) return FALSE;
  select_device(id);
  return TRUE;
}

void select_device(guint32 device_id) {
  suppress_update = true;
  // Has to run before current_device changes, as it saves under that id. The other way round, the
  // old device's tool and colour would be written into the new device's record and then applied
  // from there.
  devices_save_current_info();
  current_device = device_id;
  // An id without a record still becomes current; the active settings simply stay as they are.
  if (DeviceInfo* info = device_info_find(device_id)) apply_tool_settings(*info);
  suppress_update = false;
  device_status_update_current();
}

std::string devices_rc_format() {
  const std::vector<DeviceLayerDevice> present = layer().list();
  std::string out;
  for (const DeviceInfo& d : devices_info) {
    // The record's own mode, axes and keys serve absent devices. For a present one the live values
    // replace them, as changes made through the layer never reach the record.
    int mode = d.mode;
    std::vector<int> axes = d.axes;
    std::vector<KesprcDeviceKey> keys = d.keys;
    if (d.is_present)
      for (const DeviceLayerDevice& live : present)
        if (live.id == d.device_id) {
          mode = live.mode;
          axes = live.axes;
          keys = live.keys;
        }
    out += "(device ";
    put_quoted(&out, d.name);
    out += "\n        (mode ";
    // A mode outside 0 to 2 is written as "disabled", and below an unknown axis use as "ignore",
    // so the name tables are never read past their ends.
    out += mode >= 0 && mode <= 2 ? mode_names[mode] : "disabled";
    // The count goes before the values, as in "(axes 2 x y)"; keys are written the same way.
    out += ")\n        (axes " + std::to_string(axes.size());
    for (int use : axes) {
      out += ' ';
      out += use >= 0 && use <= 6 ? axis_names[use] : "ignore";
    }
    out += ")\n        (keys " + std::to_string(keys.size());
    for (const KesprcDeviceKey& key : keys) {
      out += ' ';
      put_quoted(&out, key_text(key));
    }
    out += ")";
    if (d.has_tool_settings) {
      if (d.has_brush) {
        out += "\n        (brush ";
        put_quoted(&out, d.brush);
        out += ")";
      }
      if (d.has_pattern) {
        out += "\n        (pattern ";
        put_quoted(&out, d.pattern);
        out += ")";
      }
      // Tool 0, which also stands for no active tool, gets no line, and neither does a number
      // device_tool_name has no name for.
      const char* tool = d.tool >= 1 ? device_tool_name(d.tool) : nullptr;
      if (tool) {
        out += "\n        (tool ";
        put_quoted(&out, tool);
        out += ")";
      }
      char fg[64];
      // Three values of at most three digits each fit the 64 bytes with room to spare.
      g_snprintf(fg, sizeof fg, "\n        (foreground %d %d %d)", d.foreground[0],
                 d.foreground[1], d.foreground[2]);
      out += fg;
    }
    out += ")\n";
  }
  return out;
}

int devices_write_rc() {
  // Brings the current device's record up to date first, or the file would hold its settings from
  // the last switch or refresh.
  devices_save_current_info();
  char* path = kesp_personal_file("devicerc");
  // The result when the write is skipped on purpose below. Otherwise the caller gets 0 for success
  // or the error number of the failed write.
  int error = EALREADY;
  if (rc_read_incomplete) {
    g_message(_("\"%s\" was not saved: it could not be read to its end at start-up."), path);
  } else {
    const std::string bytes = devices_rc_format();
    error = kesp_file_write_contents(path, bytes.data(), bytes.size(), 0644);
    if (error) g_message(_("Could not write \"%s\": %s"), path, g_strerror(error));
  }
  g_free(path);
  return error;
}

void devices_reset_for_tests() {
  devices_info.clear();
  // name_index notices a clear by the shrunken size alone. Records cleared and refilled to the old
  // count between two lookups would go unseen, so the index is dropped here as well.
  name_index() = NameIndex();
  current_device = CORE_POINTER_ID;
  suppress_update = false;
  rc_read_incomplete = false;
}

namespace {

GtkWidget* input_dialog = nullptr;

void input_dialog_device_changed(GtkWidget*, GdkDevice* device, gpointer) {
  // Enabling or disabling a device in the dialog changes its live mode, and this update hides or
  // shows its Device Status row to match.
  device_status_update(devices_toolkit_id(device));
}

void write_rc_clicked(GtkWidget*, gpointer) { devices_write_rc(); }
void devices_close_callback(GtkWidget*, gpointer dialog) { gtk_widget_hide(GTK_WIDGET(dialog)); }

}  // namespace

void create_input_dialog() {
  // The dialog is built once and then hidden by Close, so later calls just bring it back.
  if (input_dialog) {
    if (GTK_WIDGET_MAPPED(input_dialog))
      gdk_window_raise(input_dialog->window);
    else
      gtk_widget_show(input_dialog);
    return;
  }
  input_dialog = gtk_input_dialog_new();
  widgets_ports().dialogs.add(input_dialog);
  GtkInputDialog* inputd = GTK_INPUT_DIALOG(input_dialog);
  GtkWidget* area = GTK_DIALOG(input_dialog)->action_area;
  gtk_container_set_border_width(GTK_CONTAINER(area), 2);
  gtk_box_set_homogeneous(GTK_BOX(area), FALSE);
  // Save and Close side by side at the end of the action area.
  GtkWidget* hbbox = gtk_hbutton_box_new();
  gtk_box_set_spacing(GTK_BOX(hbbox), 4);
  for (GtkWidget* b : {inputd->save_button, inputd->close_button}) {
    // The container may hold the last reference to the button, so removing it would destroy it;
    // the extra reference keeps it alive until the new box has taken it.
    g_object_ref(b);
    gtk_container_remove(GTK_CONTAINER(b->parent), b);
    gtk_box_pack_start(GTK_BOX(hbbox), b, FALSE, FALSE, 0);
    g_object_unref(b);
    GTK_WIDGET_SET_FLAGS(b, GTK_CAN_DEFAULT);
  }
  gtk_box_pack_end(GTK_BOX(area), hbbox, FALSE, FALSE, 0);
  // Works because the loop above has set GTK_CAN_DEFAULT on the button.
  gtk_widget_grab_default(inputd->close_button);
  gtk_widget_show(hbbox);

  g_signal_connect(inputd->save_button, "clicked", G_CALLBACK(write_rc_clicked), nullptr);
  g_signal_connect(inputd->close_button, "clicked", G_CALLBACK(devices_close_callback),
                   input_dialog);
  // gtk_widget_destroyed sets input_dialog to null, so the next call builds a new dialog instead
  // of using a destroyed one.
  g_signal_connect(input_dialog, "destroy", G_CALLBACK(gtk_widget_destroyed), &input_dialog);
  for (const char* signal : {"enable-device", "disable-device"})
    g_signal_connect(input_dialog, signal, G_CALLBACK(input_dialog_device_changed), nullptr);
  gtk_widget_show(input_dialog);
}
