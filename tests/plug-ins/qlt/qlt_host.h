// The editor in the test process with qlt registered (as start-up does),
// and a short way to call its procedures and read what they return.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/file_write.h"
#include "bench/support/plug_in_host.h"
#include "tests/plug-ins/plug_in_support.h"
#include "tests/support/kesp_test.h"

namespace qlthost {

// What a procedure returned: the status and its values by kind.
struct Result {
  int status = -1;
  std::vector<int> ints;
  std::vector<double> floats;
  std::vector<std::string> strings;
  std::vector<std::vector<guchar>> colors;
  int first() const { return ints.empty() ? -1 : ints[0]; }
};

template <class... A>
Result call(const char* name, A... args) {
  int n = 0;
  Argument* r = procedural_db_run_proc(name, &n, args..., PDB_END);
  Result out;
  if (!r) return out;
  out.status = r[0].value.pdb_int;
  for (int i = 1; i <= n; i++) {
    switch (r[i].arg_type) {
      case PDB_FLOAT: out.floats.push_back(r[i].value.pdb_float); break;
      case PDB_STRING:
        out.strings.push_back(r[i].value.pdb_pointer ? static_cast<char*>(r[i].value.pdb_pointer) : "");
        break;
      case PDB_COLOR: {
        const guchar* c = static_cast<const guchar*>(r[i].value.pdb_pointer);
        out.colors.push_back(c ? std::vector<guchar>(c, c + 3) : std::vector<guchar>{});
        break;
      }
      case PDB_INT32ARRAY:
      case PDB_INT8ARRAY:
      case PDB_STRINGARRAY: break;
      default: out.ints.push_back(r[i].value.pdb_int); break;
    }
  }
  procedural_db_destroy_args(r, n + 1);
  return out;
}

inline int image_count() { return call("kesp_list_images").first(); }

inline pixel_access::Bytes pixels(int drawable) {
  return pixel_access::read_all(kesp_drawable_get_by_ID(drawable)->tiles);
}
inline void set_pixels(int drawable, const pixel_access::PixelFn& f) {
  pixel_access::fill_fn(kesp_drawable_get_by_ID(drawable)->tiles, f);
}

// The IDs of a stack, topmost first.
inline std::vector<int> stack(const char* name, int image) {
  std::vector<int> ids;
  int n = 0;
  Argument* r = procedural_db_run_proc(name, &n, PDB_IMAGE, image, PDB_END);
  if (r && r[0].value.pdb_int == PDB_SUCCESS) {
    const gint32* a = static_cast<const gint32*>(r[2].value.pdb_pointer);
    for (int i = 0; i < r[1].value.pdb_int; i++) ids.push_back(a[i]);
  }
  if (r) procedural_db_destroy_args(r, n + 1);
  return ids;
}

// Drawable IDs grow by one for every drawable made and are never reused: a
// new one is above every ID made before it (here the selection mask of an
// image made and deleted for it).
inline int next_drawable_id() {
  const int image = call("kesp_image_new", PDB_INT32, 1, PDB_INT32, 1, PDB_INT32, 0).first();
  const int id = call("kesp_image_get_selection", PDB_IMAGE, image).first();
  call("kesp_image_delete", PDB_IMAGE, image);
  return id;
}

// The drawables made after the ID first and before the ID last that the
// editor still holds.
inline std::vector<int> live_drawables(int first, int last) {
  std::vector<int> ids;
  for (int id = first + 1; id < last; id++)
    if (kesp_drawable_get_by_ID(id)) ids.push_back(id);
  return ids;
}

// Every drawable of the image: its layers with their masks, its channels
// and its selection mask, in ID order.
inline std::vector<int> drawables_of(int image) {
  std::vector<int> ids = stack("kesp_image_get_channels", image);
  for (int layer : stack("kesp_image_get_layers", image)) {
    ids.push_back(layer);
    const int mask = call("kesp_layer_mask", PDB_LAYER, layer).first();
    if (mask >= 0) ids.push_back(mask);
  }
  ids.push_back(call("kesp_image_get_selection", PDB_IMAGE, image).first());
  std::sort(ids.begin(), ids.end());
  return ids;
}

inline int save(int image, const std::string& path, double quality = 0.75, double smoothing = 0.0,
                int optimize = 0, int clear = 0, int run_mode = 1) {
  const int drawable = call("kesp_image_get_active_layer", PDB_IMAGE, image).first();
  return call("file_qlt_save", PDB_INT32, run_mode, PDB_IMAGE, image, PDB_DRAWABLE, drawable, PDB_STRING,
              path.c_str(), PDB_STRING, path.c_str(), PDB_FLOAT, quality, PDB_FLOAT, smoothing, PDB_INT32,
              optimize, PDB_INT32, clear)
      .status;
}

// The loaded image, or -1; the status in *status.
inline int load(const std::string& path, int* status = nullptr) {
  const Result r = call("file_qlt_load", PDB_INT32, 1, PDB_STRING, path.c_str(), PDB_STRING, path.c_str());
  if (status) *status = r.status;
  return r.status == PDB_SUCCESS ? r.first() : -1;
}

// TRUE for the name of a run's working directory or temporary file: the
// temporary form while it works, or the name debug mode keeps it under.
inline bool is_working_name(const std::string& name) {
  return kesp_file_write_is_temporary_name(name.c_str(), nullptr) ||
         name.find(".tmpdir.") != std::string::npos;
}

}  // namespace qlthost
