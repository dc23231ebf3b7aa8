// Shared by the file-handling tests: images built through the model, files
// read back whole, a big-endian byte builder for files written by hand, a
// paths port that keeps paths per image, and a description of everything an
// image holds, for comparing an image with its reloaded copy.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "base/kespunit.h"
#include "files/tvd.h"
#include "files/files_ports.h"
#include "model/channel_ops.h"
#include "model/guides.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "tests/files/tvd_bytes.h"
#include "tests/model/image_fixture.h"

namespace tvd_test {

// The position of the first property (type, length) at or after from.
inline size_t find_prop(const Bytes& b, uint32_t type, uint32_t length, size_t from = 26) {
  // The builder lays out the type and length big-endian, just as a property header stands in a
  // file, so the search is a plain comparison of eight bytes.
  Builder k;
  k.u32(type).u32(length);
  // The scan goes byte by byte because headers have no alignment. Payload bytes that happen to
  // equal the header would match as well, so pass a later from to step past an earlier hit. Adding
  // 8 on the left keeps a file shorter than 8 bytes from wrapping the unsigned size.
  for (size_t i = from; i + 8 <= b.size(); i++)
    if (memcmp(b.data() + i, k.b.data(), 8) == 0) return i;
  // Check for npos before using the result as an index.
  return std::string::npos;
}

// Paths kept per image, as the paths subsystem would keep them.
inline std::map<KespImage*, TvdPaths>& kept_paths() {
  // One map serves the whole test program, since a static in an inline function is shared by its
  // includers. The key is the image's address and entries stay after an image is gone, so a new
  // image at the same address would find the old paths until the map is cleared.
  static std::map<KespImage*, TvdPaths> kept;
  return kept;
}
inline void install_paths_port() {
  static const FilePathsPort port = {
      [](KespImage* image, TvdPaths* out) {
        auto it = kept_paths().find(image);
        // With nothing kept for the image, *out stays as the caller left it.
        if (it == kept_paths().end()) return false;
        *out = it->second;
        return true;
      },
      [](KespImage* image, const TvdPaths& paths) { kept_paths()[image] = paths; }};
  // Installing the port also empties the map, so call it before loading or keeping any paths.
  kept_paths().clear();
  // Start from the ports already in place so that the others survive; only paths is replaced.
  FilesPorts ports = files_ports();
  ports.paths = port;
  files_ports_install(ports);
}

inline std::string parasites_of(ParasiteList* list) {
  // The map sorts by name, so two lists holding the same parasites in a different order give the
  // same text. A null list gives an empty string.
  std::map<std::string, std::string> all;
  if (list)
    parasite_list_foreach(
        list,
        [](const char* name, KespParasite* p, gpointer data) {
          auto* m = static_cast<std::map<std::string, std::string>*>(data);
          // The data is taken by its size, not as a C string, so zero bytes inside it are compared
          // too.
          if (parasite_is_persistent(p)) (*m)[name] = std::to_string(p->flags) + ":" +
                       std::string(static_cast<const char*>(p->data), p->size);
        },
        &all);
  std::string out;
  for (auto& [k, v] : all) out += k + "=" + v + ";";
  return out;
}

inline std::string pixels_of(TileManager* tm) {
  image_test::Bytes px = image_test::all_pixels(tm);
  // g_str_hash stops at the first zero byte, so it may see little of the pixels; the std::hash at
  // the end covers all of them. Compare these strings within one run only, as std::hash promises
  // no stable values between runs.
  return std::to_string(g_str_hash(std::string(px.begin(), px.end()).c_str())) + "/" +
         std::to_string(px.size()) + "/" +
         std::to_string(std::hash<std::string>()(std::string(px.begin(), px.end())));
}

inline std::string drawable_of(KespDrawable* d) {
  return std::string(d->name) + " " + std::to_string(d->width) + "x" + std::to_string(d->height) +
         " t" + std::to_string(d->type) + " @" + std::to_string(d->offset_x) + "," +
         std::to_string(d->offset_y) + " v" + std::to_string(d->visible) + " tat" +
         std::to_string(d->tattoo) + " par[" + parasites_of(d->parasites) + "] px" +
         pixels_of(d->tiles);
}

inline std::string channel_of(KespChannel* c) {
  return drawable_of(KESP_DRAWABLE(c)) + " op" + std::to_string(c->opacity) + " sm" +
         std::to_string(c->show_masked) + " col" + std::to_string(c->col[0]) + "," +
         std::to_string(c->col[1]) + "," + std::to_string(c->col[2]);
}

// Everything the format keeps of an image, as text (persistent parasites
// and placed guides only).
inline std::string describe(KespImage* image) {
  std::string s = std::to_string(image->width) + "x" + std::to_string(image->height) + " base" +
                  std::to_string(image->base_type) + " res" + std::to_string(image->xresolution) +
                  "," + std::to_string(image->yresolution) + " unit" +
                  std::to_string(image->unit) + " tattoo" + std::to_string(image->tattoo_state) +
                  " par[" + parasites_of(image->parasites) + "]\n";
  if (image->cmap) {
    s += "cmap " + std::to_string(image->num_cols) + ":";
    // Three numbers for each colour: a map of 2 colours lists 6.
    for (int i = 0; i < image->num_cols * 3; i++) s += std::to_string(image->cmap[i]) + ",";
    s += "\n";
  }
  for (GList* l = image->guides; l; l = l->next) {
    auto* g = static_cast<KespGuide*>(l->data);
    if (g->position < 0) continue;  // taken out
    s += "guide " + std::to_string(g->orientation) + " " + std::to_string(g->position) + "\n";
  }
  // Layers are written in list order, so a changed stacking order shows as a difference.
  for (GSList* l = image->layers; l; l = l->next) {
    KespLayer* layer = KESP_LAYER(l->data);
    s += "layer " + drawable_of(KESP_DRAWABLE(layer)) + " op" + std::to_string(layer->opacity) +
         " mode" + std::to_string(layer->mode) + " ln" + std::to_string(layer->linked) + " pt" +
         std::to_string(layer->preserve_trans) + " am" + std::to_string(layer->apply_mask) +
         " em" + std::to_string(layer->edit_mask) + " shm" + std::to_string(layer->show_mask);
    if (layer == image->active_layer) s += " ACTIVE";
    if (layer_is_floating_sel(layer)) {
      // The drawable underneath is given by name, because its address differs between an image and
      // its reloaded copy.
      KespDrawable* under = layer->fs.drawable;
      s += " FLOATS-ON " + std::string(under->name);
    }
    s += "\n";
    if (layer->mask) s += "  mask " + channel_of(KESP_CHANNEL(layer->mask)) + "\n";
  }
  for (GSList* l = image->channels; l; l = l->next) {
    s += "channel " + channel_of(KESP_CHANNEL(l->data));
    if (l->data == image->active_channel) s += " ACTIVE";
    s += "\n";
  }
  int x1, y1, x2, y2;
  // The bounds are asked for only to learn whether there is a selection. Their values go unused,
  // as the mask's pixels already carry the shape.
  if (qimage_mask_bounds(image, &x1, &y1, &x2, &y2))
    s += "selection " + channel_of(image->selection_mask) + "\n";
  auto it = kept_paths().find(image);
  // An image without an entry gets no paths line, while an entry with an empty list still writes
  // its row, so the two cases stay distinct.
  if (it != kept_paths().end()) {
    s += "paths row" + std::to_string(it->second.last_selected_row);
    for (const TvdPath& p : it->second.paths) {
      s += " [" + p.name + " l" + std::to_string(p.locked) + " s" + std::to_string(p.state) +
           " c" + std::to_string(p.closed) + " t" + std::to_string(p.path_type) + " tat" +
           std::to_string(p.tattoo);
      for (const TvdPathPoint& pt : p.points)
        s += " " + std::to_string(pt.type) + ":" + std::to_string(pt.x) + "," +
             std::to_string(pt.y);
      s += "]";
    }
    s += "\n";
  }
  return s;
}

}  // namespace tvd_test
