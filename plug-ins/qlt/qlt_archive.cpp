/*
 * Packs an image into a tar of JPEG members and a PRP text, and builds an image again from such an
 * archive. Saving writes layers, alphas, masks and channels as l0.jpg, la0.jpg, lm0.jpg and c0.jpg
 * into a working directory, lets tar and perhaps gzip or bzip2 pack them, and copies the result to
 * the target. Loading goes the other way, with the PRP records giving the numbers of the members
 * to read. Both share the name patterns and the compression rule, which must change together. Once
 * the working directory exists, errors do not return early: control runs on to the cleanup at the
 * end.
 */
#include "plug-ins/qlt/qlt_archive.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/file_read.h"
#include "base/file_write.h"
#include "base/glib_ptr.h"
#include "base/unique_fd.h"
#include "libs/kesp116/kesp116.h"
#include "libs/kesp116/kesp116_drawable.h"
#include "libs/kesp116/kesp116_image.h"
#include "libs/kesp116/kesp116_layer.h"
#include "libs/kesp116/kesp116_props.h"
#include "plug-ins/fileops/fileops.h"
#include "plug-ins/qlt/core/qlt_members.h"
#include "plug-ins/qlt/core/qlt_prp.h"
#include "plug-ins/qlt/xpdb_calls.h"

namespace {

// p_system: one tool; 0, or -1 after the message of a failure.
int p_system(const fileops::Tool& tool, const QltRun& run) {
  // Built for messages only; run_tool gets the tool itself, not this line.
  const std::string line = fileops::command_line(tool);
  if (run.debug) printf("CMD: %s\n", line.c_str());
  // Starts at -1 so that the message below has a defined number to print even if no tool status
  // was filled in.
  int raw = -1;
  std::string why;
  const int status = fileops::run_tool(tool, &raw, &why);
  if (status == 0) return 0;
  // In the usual wait status the exit code sits in the second byte, so a raw 512 prints as "512
  // 2".
  g_printerr("ERROR system: %s\nreturncodes %d %d", line.c_str(), raw, raw >> 8);
  if (!why.empty()) g_printerr("\nQLT: %s", why.c_str());
  return -1;
}

// The format must hold exactly one %d: "lm%d.jpg" with 3 gives DIR/lm3.jpg. The save and the load
// use the same formats, and that is how a record finds its file.
std::string member(const std::string& dir, const char* format, int index) {
  gchar* name = g_strdup_printf(format, index);
  std::string path = dir + "/" + name;
  g_free(name);
  return path;
}

// The length test comes first, since a tail longer than the string would make the pointer start
// before it.
bool ends_with(const char* s, const char* tail) {
  const size_t n = strlen(s), m = strlen(tail);
  return n >= m && strcmp(s + n - m, tail) == 0;
}

// The property records of a layer, a mask or a channel, from the editor.
PrpLayer layer_props(gint32 image, gint32 layer, gint32 active, gint32 attached_to) {
  PrpLayer l = p_new_layer_prop();
  // The flags for active, floating and attached layer come from comparing IDs. An ID of -1 for
  // "none" matches no real layer, so all of them stay false.
  l.active_layer = layer == active;
  l.floating_selection = kesp_layer_is_floating_sel(layer);
  l.floating_attached = layer == attached_to;
  l.opacity = kesp_layer_get_opacity(layer);
  l.mode = kesp_layer_get_mode(layer);
  l.visible = kesp_layer_get_visible(layer);
  l.linked = p_layer_get_linked(layer);
  l.preserve_trans = kesp_layer_get_preserve_trans(layer);
  l.apply_mask = kesp_layer_get_apply_mask(layer);
  l.edit_mask = kesp_layer_get_edit_mask(layer);
  l.show_mask = kesp_layer_get_show_mask(layer);
  kesp_drawable_offsets(layer, &l.offx, &l.offy);
  l.tattoo = p_kesp_layer_get_tattoo(layer);
  char* name = kesp_layer_get_name(layer);
  // A null name is stored as empty, because a std::string must not be built from a null pointer.
  l.name = name ? name : "";
  g_free(name);
  (void)image;
  return l;
}

// Serves masks and the selection as well as plain channels; the caller's letter before the number,
// "m" or "c", tells masks from the rest.
PrpChannel channel_props(gint32 channel, gint32 active, gint32 selection, gint32 attached_to) {
  PrpChannel c = p_new_channel_prop();
  c.active_channel = channel == active;
  // The loader relies on this flag to turn the saved member back into the selection and not into
  // an ordinary channel.
  c.selection = channel == selection;
  c.floating_attached = channel == attached_to;
  c.opacity = kesp_channel_get_opacity(channel);
  c.visible = kesp_channel_get_visible(channel);
  c.show_masked = kesp_channel_get_show_masked(channel);
  kesp_channel_get_color(channel, &c.color_r, &c.color_g, &c.color_b);
  kesp_drawable_offsets(channel, &c.offx, &c.offy);
  c.tattoo = p_kesp_channel_get_tattoo(channel);
  char* name = kesp_channel_get_name(channel);
  c.name = name ? name : "";
  g_free(name);
  return c;
}

// The stored opacity, written with three decimals, back to its level: the
// editor truncates, so the percentage handed over lies half a level above
// the nearest one (a plain truncation would lose a level in 125 of 256).
double opacity_for_editor(double percent) {
  // NaN or an infinity counts as fully opaque; finite values out of range are clamped, so 150 ends
  // as 100.
  if (!std::isfinite(percent)) return 100.0;
  const double level = std::clamp(std::round(percent * 255.0 / 100.0), 0.0, 255.0);
  // Level 255 would give 100.196, hence the cap at 100.
  return std::min(100.0, (level + 0.5) * 100.0 / 255.0);
}

bool write_prp(const std::string& path, const std::string& text) {
  // The "x" makes the open fail if the file is already there, so nothing existing is overwritten.
  FILE* f = fopen(path.c_str(), "wx");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that it runs even after a short write. Its result counts, as buffered
  // text may reach the disk only then.
  return fclose(f) == 0 && ok;
}

// Debug mode keeps a save's working directory under the name
// "ARCHIVE.tmpdir.PID", which no later save or load of the archive sweeps
// away; where that name is taken (or on another file system) it stays
// under its own.
void keep_for_inspection(const std::string& dir, const std::string& target, const QltRun& run) {
  // Ended with the keep flag before the rename, while the directory still has the name it was made
  // under.
  kesp_file_write_end_work_dir(dir, true);
  const std::string kept = target + ".tmpdir." + std::to_string(run.pid);
  // RENAME_NOREPLACE makes the call fail when the name exists, so the directory kept by an earlier
  // run is not replaced.
  const bool renamed = renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0;
  printf("QLT-DEBUG: the working directory is kept as %s\n", renamed ? kept.c_str() : dir.c_str());
}

}  // namespace

QltRun qlt_run_from_environment() {
  QltRun run;
  const char* v = getenv("QLT_DEBUG");
  // Unset, or a value starting with n or N, means off. Any other value means on, "0" included.
  run.debug = v && v[0] != 'n' && v[0] != 'N';
  run.pid = int(getpid());
  return run;
}

// Caps what an unpacker may write, by the size of the packed file. 1000 bytes would give 4096000,
// below the floor, so the limit is 16 MiB; from 4096 bytes on the factor decides, and 1 MiB allows
// 4 GiB.
uint64_t qlt_unpack_limit(uint64_t compressed_size) {
  constexpr uint64_t kFloor = uint64_t(16) << 20;
  constexpr uint64_t kFactor = 4096;
  // Tested by division, because the product itself could wrap round to a small limit.
  if (compressed_size > UINT64_MAX / kFactor) return UINT64_MAX;
  return std::max(kFloor, compressed_size * kFactor);
}

// Judges by the name alone, never by content, and is case-sensitive: "a.qltbz2" gives 'b',
// "a.qltgz" gives 'g', the rest 0.
char qlt_compression(const char* filename) {
  // A name that is no more than the suffix, such as "bz2", counts as plain.
  if (strlen(filename) <= 3) return 0;
  if (ends_with(filename, "bz2")) return 'b';
  if (ends_with(filename, "gz")) return 'g';
  return 0;
}

// Returns 0, or -1 after a message. The old target stays as it is until the new archive is
// complete.
gint32 p_save_archive(const char* filename, gint32 image, const QltSaveSettings* settings, const QltRun& run) {
  const gint32 base_type = kesp_image_base_type(image);
  if (base_type == KESP_INDEXED) {
    g_message("qlt: cannot operate on indexed color images");
    return -1;
  }
  if (base_type != KESP_RGB && base_type != KESP_GRAY) {
    g_message("qlt: cannot operate on unknown image types");
    return -1;
  }
  {
    gchar* text = g_strdup_printf("Saving %s:", filename);
    kesp_progress_init(text);
    g_free(text);
  }
  // The tools run inside the working directory, where a relative name would point elsewhere.
  const std::string target = fileops::absolute(filename);
  std::string error;
  // A target the archive may not replace fails the save before any work.
  if (fileops::check_target(target, &error)) {
    kesp_message(("QLT: " + error).c_str());
    return -1;
  }
  const std::string dir = fileops::make_work_dir(target, &error);
  if (dir.empty()) {
    g_message("can't create working dir: %s\n", error.c_str());
    return -1;
  }
  gint32 result = -1;
  // PRP is named first, so it becomes the first member of the tar.
  std::vector<std::string> members = {"PRP"};
  // The members made, by their names in the directory.
  auto made = [&](const std::string& path) {
    // An alpha that is 255 everywhere leaves no file, and tar would fail on a name that does not
    // exist. Only what is really there is listed.
    if (access(path.c_str(), F_OK) == 0) members.push_back(fileops::base_name(path));
  };

  PrpImage props = p_new_image_prop();
  props.width = kesp_image_width(image);
  props.height = kesp_image_height(image);
  // Preset in case the call does not fill in a resolution.
  float xres = 72, yres = 72;
  p_kesp_image_get_resolution(image, &xres, &yres);
  props.x_resolution = xres;
  props.y_resolution = yres;
  // Each call takes the guide found before and gives the next; 0 starts the walk, and a result of
  // 0 or less ends it.
  for (gint32 guide = p_kesp_image_findnext_guide(image, 0); guide > 0;
       guide = p_kesp_image_findnext_guide(image, guide))
    props.guides.push_back({p_kesp_image_get_guide_position(image, guide),
                            p_kesp_image_get_guide_orientation(image, guide)});
  props.image_type = base_type;
  std::string prp = p_put_image_line(props);

  const gint32 floating = kesp_image_floating_selection(image);
  if (floating >= 0) {
    if (run.debug) printf("QLT-DEBUG: call floating_sel_relax fsel_id=%d\n", floating);
    // Must be paired with floating_sel_rigor near the end. Hence no return between the two: a
    // failure sets ok to false and falls through.
    p_kesp_floating_sel_relax(floating, 0);
  }
  const gint32 attached_to = floating >= 0 ? p_kesp_image_floating_sel_attached_to(image) : -1;
  const gint32 active_layer = kesp_image_get_active_layer(image);
  const gint32 active_channel = kesp_image_get_active_channel(image);
  const gint32 selection = kesp_image_get_selection(image);

  gint nlayers = 0, nchannels = 0;
  // The editor's arrays belong to the caller; GPtr frees them on the way out.
  GPtr<gint32[]> layers(kesp_image_get_layers(image, &nlayers));
  GPtr<gint32[]> channels(kesp_image_get_channels(image, &nchannels));
  bool ok = true;
  for (int i = 0; i < nlayers && ok; i++) {
    const gint32 layer = layers[i];
    if (run.debug) printf("Layer [%d] id=%d\n", i, layer);
    const std::string colour = member(dir, "l%d.jpg", i);
    if (run.debug) printf("QLT-DEBUG: saving layer to file %s\n", colour.c_str());
    ok = qlpg_save_drawable(colour.c_str(), image, layer, 0, settings) == TRUE;
    if (!ok) break;
    made(colour);
    // The letter records whether the layer has alpha: "L0" with, "l0" without. The loader needs
    // this because a missing la0.jpg alone could mean either no alpha or an opaque one.
    const bool alpha = kesp_drawable_has_alpha(layer);
    prp += p_put_layer_line((alpha ? "L" : "l") + std::to_string(i),
                        layer_props(image, layer, active_layer, attached_to));
    if (alpha) {
      const std::string a = member(dir, "la%d.jpg", i);
      if (run.debug) printf("QLT-DEBUG: saving alpha-channel to file %s\n", a.c_str());
      ok = qlpg_save_drawable(a.c_str(), image, layer, 1, settings) == TRUE;
      if (!ok) break;
      made(a);
    }
    const gint32 mask = kesp_layer_mask(layer);
    if (mask >= 0) {
      const std::string m = member(dir, "lm%d.jpg", i);
      if (run.debug) printf("QLT-DEBUG: saving layer-mask to file %s\n", m.c_str());
      ok = qlpg_save_drawable(m.c_str(), image, mask, 0, settings) == TRUE;
      if (!ok) break;
      made(m);
      // The mask carries its layer's number, so "m2" belongs to layer 2; the loader matches them
      // by it.
      prp += p_put_channel_line("m" + std::to_string(i),
                                channel_props(mask, active_channel, selection, attached_to));
    }
  }
  // The selection goes after the channels, when there is one.
  std::vector<gint32> saved_channels(channels.get(), channels.get() + nchannels);
  gint32 x1, y1, x2, y2;
  // The bounds call also tells whether anything is selected; an empty selection is not saved. With
  // two channels the selection becomes c2.jpg.
  if (ok && selection >= 0 && p_get_kesp_selection_bounds(image, &x1, &y1, &x2, &y2))
    saved_channels.push_back(selection);
  for (size_t i = 0; i < saved_channels.size() && ok; i++) {
    const gint32 channel = saved_channels[i];
    if (run.debug) printf("channel [%d] id=%d\n", int(i), channel);
    const std::string c = member(dir, "c%d.jpg", int(i));
    if (run.debug) printf("QLT-DEBUG: saving channel to file %s\n", c.c_str());
    ok = qlpg_save_drawable(c.c_str(), image, channel, 0, settings) == TRUE;
    if (!ok) break;
    made(c);
    prp += p_put_channel_line("c" + std::to_string(i),
                              channel_props(channel, active_channel, selection, attached_to));
  }

  // Written last, when the text holds a record for each member saved.
  if (ok && !write_prp(dir + "/PRP", prp)) {
    g_message("can't open %s\n", (dir + "/PRP").c_str());
    ok = false;
  }
  if (ok) {
    // The fields are the arguments, the directory to run in, and the files for standard input and
    // output. Running in the directory keeps the member names free of paths.
    fileops::Tool tar{{"tar", "-cf", "arc.tar"}, dir, "", ""};
    tar.argv.insert(tar.argv.end(), members.begin(), members.end());
    result = p_system(tar, run);
    std::string archive = dir + "/arc.tar";
    const char compression = qlt_compression(filename);
    if (result == 0 && compression) {
      const std::string packed = archive + (compression == 'b' ? ".bz2" : ".gz");
      // bzip2 reads the tar by name and gzip reads it from standard input; both write to the
      // packed file through standard output.
      fileops::Tool pack = compression == 'b'
                               ? fileops::Tool{{"bzip2", "-cf", "arc.tar"}, dir, "", packed}
                               : fileops::Tool{{"gzip", "-cf"}, dir, archive, packed};
      result = p_system(pack, run);
      archive = packed;
    }
    // The old file is replaced only by a whole new archive, under the
    // editor's rules for what may be replaced.
    if (result == 0 && fileops::write_copy(archive, target, &error) != 0) {
      kesp_message(("QLT: " + error).c_str());
      result = -1;
    }
    // The built archive has become the target: a kept working directory
    // holds the members.
    if (result == 0) unlink(archive.c_str());
  }

  if (floating >= 0) {
    if (run.debug) printf("QLT-DEBUG: here we should call floating_sel_rigor sel_id=%d\n", floating);
    // Runs on success and on failure alike, so the user's image gets its floating selection back
    // after the relax above.
    p_kesp_floating_sel_rigor(floating, 0);
  }
  if (run.debug)
    keep_for_inspection(dir, target, run);
  else
    kesp_file_write_end_work_dir(dir, false);
  return result;
}

// Returns the ID of a new image, which then belongs to the caller, or -1 with the half-built image
// deleted again.
gint32 p_load_archive(const char* filename, const QltRun& run) {
  {
    gchar* text = g_strdup_printf("Loading %s:", filename);
    kesp_progress_init(text);
    g_free(text);
  }
  const std::string source = fileops::absolute(filename);
  // The archive is opened once, as a regular file, and handed to the tools
  // by that descriptor: a FIFO or a device in its place is refused here,
  // before anything is made beside it.
  int archive_fd = -1;
  struct stat archive_st;
  if (int err = kesp_file_open_regular(source.c_str(), KESP_READ_REGULAR, &archive_fd, &archive_st)) {
    g_printerr("QLT: can't open %s: %s\n", filename, kesp_file_read_strerror(err));
    return -1;
  }
  // Owns the descriptor from here on, so each return below closes it. The tools are given it
  // through get() and must be done before this function ends.
  const UniqueFd archive(archive_fd);
  std::string error;
  const std::string dir = fileops::make_work_dir(source, &error);
  if (dir.empty()) {
    g_message("can't create working dir: %s\n", error.c_str());
    return -1;
  }
  gint32 image = -1;
  bool ok = true;

  // Unpack to a tar in the directory when compressed, list its members,
  // then extract only those.
  std::vector<std::string> names;
  std::string tar_file = "-";  // a plain archive is read from the descriptor
  const char compression = qlt_compression(filename);
  // The packed case has a real tar file to list and extract; the plain one uses the open
  // descriptor for both.
  if (compression) {
    tar_file = dir + "/arc.tar";
    fileops::Tool unpack = compression == 'b' ? fileops::Tool{{"bunzip2"}, dir, "", tar_file}
                                              : fileops::Tool{{"gzip", "-cdf"}, dir, "", tar_file};
    unpack.stdin_fd = archive.get();
    // A small packed file can expand enormously; the limit ends the tool's output before it fills
    // the disk.
    unpack.stdout_limit = qlt_unpack_limit(uint64_t(archive_st.st_size));
    ok = p_system(unpack, run) == 0;
    if (ok && !qlt_tar_file_members(tar_file, &names, &error)) {
      g_printerr("QLT: %s: %s\n", filename, error.c_str());
      ok = false;
    }
  } else if (!qlt_tar_fd_members(archive.get(), uint64_t(archive_st.st_size), &names, &error)) {
    g_printerr("QLT: %s: %s\n", filename, error.c_str());
    ok = false;
  }
  // Without names tar would extract every member.
  if (ok && std::find(names.begin(), names.end(), "PRP") == names.end()) {
    g_printerr("QLT: %s: the archive holds no PRP\n", filename);
    ok = false;
  }
  if (ok) {
    // The options give the extracted files to the current user, apply the umask to their modes,
    // and keep a listed directory from pulling in its contents.
    fileops::Tool tar{{"tar", "--no-same-owner", "--no-same-permissions", "--no-recursion", "-xf",
                       tar_file},
                      dir, "", ""};
    if (!compression) tar.stdin_fd = archive.get();
    // Extraction is limited to the names the listing accepted.
    tar.argv.insert(tar.argv.end(), names.begin(), names.end());
    ok = p_system(tar, run) == 0;
  }

  PrpImage props = p_new_image_prop();
  PrpSink sink;
  sink.debug = run.debug;
  ok = ok && p_load_prop_file((dir + "/PRP").c_str(), &props, sink);
  // Checked before the cast to unsigned below, where a width of -1 would turn into 4294967295.
  if (ok && (props.width < 1 || props.height < 1 || props.width > 65536 || props.height > 65536)) {
    g_printerr("QLT: PRP image size %d x %d refused\n", props.width, props.height);
    ok = false;
  }
  // Created only after PRP has been read and checked, so an earlier failure leaves no image to
  // delete.
  if (ok) image = kesp_image_new(guint(props.width), guint(props.height), KespImageBaseType(props.image_type));
  ok = ok && image >= 0;
  if (ok) {
    kesp_image_set_filename(image, filename);
    p_kesp_image_set_resolution(image, float(props.x_resolution), float(props.y_resolution));
  }

  // IDs gathered while the members load, for steps that must wait until all of them exist; -1
  // means none seen.
  gint32 floating = -1, attach_target = -1, active_layer = -1, active_channel = -1;
  int floating_x = 0, floating_y = 0;
  // Until it is attached or added, the floating selection is in no stack:
  // a failed load deletes it itself (deleting the image would not).
  bool floating_placed = false;
  // Linked flags are set once every layer has its offsets, the floating
  // selection's included: a layer placed while others are linked would move
  // them along.
  std::vector<std::pair<gint32, gint32>> linked;
  // Goes from last to first because each layer is inserted at position 0, on top. For records 0,
  // 1, 2 the inserts are 2, 1, 0, and layer 0 ends up topmost as in the file.
  for (auto it = props.layers.rbegin(); ok && it != props.layers.rend(); ++it) {
    const PrpLayer& l = *it;
    const std::string colour = member(dir, "l%d.jpg", l.layer_pos);
    if (run.debug) printf("QLT-DEBUG: loading layer from file %s\n", colour.c_str());
    // An RGB image's floating selection over a channel or a mask is gray.
    const int kind = l.floating_selection && props.image_type == KESP_RGB ? -1 : props.image_type;
    const gint32 layer = qlpg_load_layer(colour.c_str(), image, kind, l.name.c_str(),
                                         opacity_for_editor(l.opacity), l.mode);
    if (layer < 0) {
      ok = false;
      break;
    }
    if (l.floating_selection) {
      if (floating >= 0) {
        g_printerr("QLT: layer %s is a second floating selection\n", colour.c_str());
        // Not in the image and not held in floating, so neither of the deletions at the end would
        // reach this layer.
        kesp_layer_delete(layer);
        ok = false;
        break;
      }
      floating = layer;
    } else {
      if (!kesp_image_add_layer(image, layer, 0)) {
        g_printerr("QLT: layer %s does not fit the image\n", colour.c_str());
        kesp_layer_delete(layer);
        ok = false;
        break;
      }
      // The target may be a layer, a mask or a channel, so attaching waits until all three kinds
      // are loaded.
      if (l.floating_attached) attach_target = layer;
    }
    if (l.has_alpha) {
      const std::string a = member(dir, "la%d.jpg", l.layer_pos);
      if (run.debug) printf("QLT-DEBUG: loading alpha-channel from file %s\n", a.c_str());
      if (qlpg_load_layer_alpha(a.c_str(), image, layer) < 0) {
        ok = false;
        break;
      }
    }
    // Only a layer in the stack moves: the floating selection is placed
    // once it is attached.
    if (layer == floating) {
      floating_x = l.offx;
      floating_y = l.offy;
    } else {
      // Done before the mask is read and before any linked flag is set.
      kesp_layer_set_offsets(layer, l.offx, l.offy);
    }
    kesp_layer_set_visible(layer, l.visible);
    linked.emplace_back(layer, l.linked);
    kesp_layer_set_preserve_trans(layer, l.preserve_trans);
    if (l.active_layer) active_layer = layer;
    // Finds the record with this layer's number. The search runs from the end and stops at the
    // first match, so of two records for one layer the later one counts.
    for (auto m = props.masks.rbegin(); m != props.masks.rend(); ++m) {
      if (m->channel_pos != l.layer_pos) continue;
      const std::string path = member(dir, "lm%d.jpg", l.layer_pos);
      if (run.debug) printf("QLT-DEBUG: loading layer-mask from file %s\n", path.c_str());
      // Made first because qlpg_load_channel then reads the file over an existing drawable, which
      // must have the file's size.
      const gint32 mask = kesp_layer_create_mask(layer, 0);
      if (mask >= 0 &&
          qlpg_load_channel(path.c_str(), image, mask, m->name.c_str(), m->opacity, m->color_r, m->color_g,
                            m->color_b) >= 0 &&
          kesp_image_add_layer_mask(image, layer, mask)) {
        // The mask's own name, opacity and colour, as they were written.
        kesp_channel_set_name(mask, m->name.c_str());
        kesp_channel_set_opacity(mask, opacity_for_editor(m->opacity));
        kesp_channel_set_color(mask, m->color_r, m->color_g, m->color_b);
        if (m->floating_attached) attach_target = mask;
        kesp_layer_set_apply_mask(layer, l.apply_mask);
        kesp_layer_set_edit_mask(layer, l.edit_mask);
        kesp_layer_set_show_mask(layer, l.show_mask);
      } else {
        // A bad mask costs only the mask: unlike a bad layer or channel, it does not fail the
        // load.
        g_printerr("QLT: layer mask %s skipped\n", path.c_str());
        // The JPEG layer leaves a drawable it was given to its caller, so a mask that was not
        // taken is deleted here.
        if (mask >= 0) kesp_channel_delete(mask);
      }
      break;
    }
  }
  // Last to first for the same reason as the layers: each insert goes to position 0.
  for (auto it = props.channels.rbegin(); ok && it != props.channels.rend(); ++it) {
    const PrpChannel& c = *it;
    const std::string path = member(dir, "c%d.jpg", c.channel_pos);
    if (run.debug) printf("QLT-DEBUG: loading channel from file %s\n", path.c_str());
    const gint32 channel = qlpg_load_channel(path.c_str(), image, -1, c.name.c_str(),
                                             opacity_for_editor(c.opacity), c.color_r, c.color_g, c.color_b);
    if (channel < 0) {
      ok = false;
      break;
    }
    if (c.selection) {
      if (run.debug) printf("QLT-DEBUG: SELECTION loaded channel id = %d\n", channel);
      const bool loaded = p_kesp_selection_load(image, channel) == 1;
      // The channel only carried the pixels into the selection, so it goes whether or not that
      // worked.
      kesp_channel_delete(channel);
      if (!loaded) {
        g_printerr("QLT: the selection %s could not be loaded\n", path.c_str());
        ok = false;
      }
      // Keeps the selection out of the channel list; after a failure the loop condition ends the
      // loop.
      continue;
    }
    if (!kesp_image_add_channel(image, channel, 0)) {
      g_printerr("QLT: channel %s does not fit the image\n", path.c_str());
      kesp_channel_delete(channel);
      ok = false;
      break;
    }
    kesp_channel_set_visible(channel, c.visible);
    kesp_channel_set_show_masked(channel, c.show_masked);
    if (c.floating_attached) attach_target = channel;
    if (c.active_channel) active_channel = channel;
  }

  if (ok && floating >= 0) {
    if (attach_target >= 0) {
      if (run.debug) printf("QLT-DEBUG: attaching floating_selection id=%d to id %d\n", floating, attach_target);
      // The call returns 0 for success. On failure floating_placed stays false, and the fallback
      // below adds the selection as a normal top layer.
      floating_placed = p_kesp_floating_sel_attach(floating, attach_target) == 0;
      if (!floating_placed) printf("QLT: floating_selection is added as top-layer (attach failed)\n");
    } else {
      // Without a target in the file the pixels would be lost.
      printf("QLT: floating_selection is added as top-layer (no attach target)\n");
    }
    if (!floating_placed) {
      floating_placed = kesp_image_add_layer(image, floating, 0);
      if (!floating_placed) {
        g_printerr("QLT: the floating selection does not fit the image\n");
        ok = false;
      }
    }
    // Placed only now, with the offsets remembered in the layer loop, as it has just become part
    // of the image.
    if (ok) kesp_layer_set_offsets(floating, floating_x, floating_y);
  }
  for (const auto& [layer, state] : linked)
    if (ok && state) p_layer_set_linked(layer, state);
  if (ok) {
    // Where both flags are stored, the layer is made active after the channel and so has the last
    // word.
    if (active_channel >= 0) {
      if (run.debug) printf("SET active channel\n");
      kesp_image_set_active_channel(image, active_channel);
    }
    if (active_layer >= 0) {
      if (run.debug) printf("SET active layer\n");
      kesp_image_set_active_layer(image, active_layer);
    }
    for (auto g = props.guides.rbegin(); g != props.guides.rend(); ++g)
      p_kesp_image_add_guide(image, g->position, g->orientation);
  }

  // Used on success and failure alike: the pixels are in the editor by now, so the extracted
  // members are no longer needed.
  kesp_file_write_end_work_dir(dir, false);
  if (ok) return image;
  // Before the image is deleted, and only if the selection never got into it; a placed one goes
  // with the image.
  if (floating >= 0 && !floating_placed) kesp_layer_delete(floating);
  if (image >= 0) kesp_image_delete(image);
  return -1;
}
