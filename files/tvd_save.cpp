// Writing the native format.
//
// The file is produced front to back, but its offset tables come before the
// records they point to. The writer runs over the same code in passes:
// - a bounding pass counts every tile at the most its code can take, without
//   reading it, to learn whether the file can exceed the format's 4 GiB;
// - when it cannot, one writing pass emits the bytes with zeros in the
//   tables, noting each record's position as it goes, and the tables are
//   filled in at the end (kesp_file_write_patch): every tile is read and
//   encoded once;
// - when it may, an exact counting pass encodes every tile to learn the
//   positions (refusing the save, with nothing written, when the file would
//   be too large), and the writing pass emits the bytes with the positions
//   in the tables, checking that every record lands where the counting pass
//   put it.
// Both give the same bytes as seeking back to fill the tables.
#include <errno.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/file_write.h"
#include "base/check.h"
#include "base/intl.h"
#include "base/kespunit.h"
#include "files/tvd.h"
#include "files/tvd_format.h"
#include "files/files_ports.h"
#include "files/tvd_rle.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "pixel/tile.h"
#include "pixel/tile_manager.h"

namespace {

// What a position belongs to: an object and a part of it.
enum : uint32_t { PART_RECORD = 0, PART_HIERARCHY = 1, PART_LEVEL = 2, PART_TILE = 64 };

struct Key {
  const void* object;
  uint32_t part;
  bool operator==(const Key&) const = default;
};
struct KeyHash {
  size_t operator()(const Key& k) const {
    return std::hash<const void*>()(k.object) * 31 + k.part;
  }
};

// The format's values, big-endian, on top of a sink's tvd_write_bytes: the
// same encoding for the file's stream and for a property's payload.
template <class Sink>
class Encoder {
 public:
  void u8(uint8_t v) { sink().tvd_write_bytes(&v, 1); }
  void tvd_write_int32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    sink().tvd_write_bytes(b, 4);
  }
  void i32(int32_t v) { tvd_write_int32(uint32_t(v)); }
  void tvd_write_float(float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    tvd_write_int32(bits);
  }
  // NULL is the length 0; else the length with the terminating zero, and
  // the bytes with it.
  void tvd_write_string(const char* s) {
    if (!s) {
      tvd_write_int32(0);
      return;
    }
    size_t n = strlen(s) + 1;
    tvd_write_int32(uint32_t(n));
    sink().tvd_write_bytes(s, n);
  }

 private:
  Sink& sink() { return static_cast<Sink&>(*this); }
};

class Writer : public Encoder<Writer> {
 public:
  Writer() : buffer_(size_t(1) << 20) {}

  // Starts a pass: counting (no file), or writing into w after a counting
  // pass, whose positions it keeps.
  void start(KespFileWrite* w) {
    file_ = w;
    pos_ = 0;
    fill_ = 0;
    bounding_ = patching_ = false;
    if (!w) too_large_ = false;
  }
  // A counting pass that takes every tile at its bound (see skip).
  void start_bound() {
    start(nullptr);
    bounding_ = true;
    marks_.clear();
  }
  // A writing pass without a counting pass: the tables are filled in by
  // fill_tables at its end.
  void start_patched(KespFileWrite* w) {
    start(w);
    patching_ = true;
    marks_.clear();
    fixups_.clear();
  }
  bool counting() const { return file_ == nullptr; }
  bool bounding() const { return bounding_; }
  // Counts n bytes in a counting pass without producing them.
  void skip(size_t n) { pos_ += n; }
  uint64_t pos() const { return pos_; }
  int error() const { return error_; }
  bool too_large() const { return too_large_; }

  void tvd_write_bytes(const void* data, size_t n) {
    pos_ += n;
    if (counting() || error_) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
      if (fill_ == buffer_.size()) flush();
      if (error_) return;
      size_t take = std::min(n, buffer_.size() - fill_);
      memcpy(buffer_.data() + fill_, p, take);
      fill_ += take;
      p += take;
      n -= take;
    }
  }

  // Here begins what key names; the counting pass records it, the writing
  // pass checks it.
  void mark(Key key) {
    if (pos_ > 0xFFFFFFFFu) too_large_ = true;
    if (bounding_) return;  // its positions are only bounds
    if (counting() || patching_) {
      marks_[key] = uint32_t(pos_);
    } else if (!error_) {
      auto it = marks_.find(key);
      if (it == marks_.end() || it->second != pos_) error_ = EIO;  // the passes disagree
    }
  }
  // The position of what key names (0 in the counting pass; in a patched
  // pass 0 for now, filled in at its end).
  uint32_t at(Key key) {
    if (counting()) return 0;
    if (patching_) {
      fixups_.push_back({pos_, key});
      return 0;
    }
    auto it = marks_.find(key);
    return it == marks_.end() ? 0 : it->second;
  }

  // The end of a patched pass: every table entry gets the position of what
  // it names (0 for what was never written), in one write per stretch of
  // adjacent entries.
  void fill_tables() {
    flush();
    std::vector<uint8_t> run;
    for (size_t i = 0; i < fixups_.size() && !error_;) {
      const uint64_t first = fixups_[i].pos;
      run.clear();
      for (; i < fixups_.size() && fixups_[i].pos == first + run.size(); i++) {
        auto it = marks_.find(fixups_[i].key);
        const uint32_t v = it == marks_.end() ? 0 : it->second;
        const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        run.insert(run.end(), b, b + 4);
      }
      error_ = kesp_file_write_patch(file_, off_t(first), run.data(), run.size());
    }
  }

  void flush() {
    if (counting() || error_ || fill_ == 0) return;
    error_ = kesp_file_write_append(file_, buffer_.data(), fill_);
    fill_ = 0;
  }

 private:
  KespFileWrite* file_ = nullptr;
  uint64_t pos_ = 0;
  std::vector<uint8_t> buffer_;
  size_t fill_ = 0;
  int error_ = 0;
  bool too_large_ = false;
  bool bounding_ = false;
  bool patching_ = false;
  std::unordered_map<Key, uint32_t, KeyHash> marks_;
  struct Fixup {
    uint64_t pos;  // where the table entry is
    Key key;       // what it names
  };
  std::vector<Fixup> fixups_;
};

// The save's stream record: the writer and what the records need.
struct TvdStream {
  Writer w;
  KespImage* image;
  KespLayer* floating;       // the image's floating selection, or null
  KespDrawable* float_over;  // what it floats on
  std::vector<uint8_t> rle;  // one tile's code
  std::vector<uint8_t> raw;  // one tile's bytes
};

// A property of computed length: its payload is assembled first.
class Payload : public Encoder<Payload> {
 public:
  void tvd_write_bytes(const void* p, size_t n) {
    data.insert(data.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  }
  std::vector<uint8_t> data;
};

void prop(Writer& w, uint32_t type, const Payload& p) {
  w.tvd_write_int32(type);
  w.tvd_write_int32(uint32_t(p.data.size()));
  w.tvd_write_bytes(p.data.data(), p.data.size());
}
void prop_u32(Writer& w, uint32_t type, uint32_t v) {
  w.tvd_write_int32(type);
  w.tvd_write_int32(4);
  w.tvd_write_int32(v);
}
void prop_empty(Writer& w, uint32_t type) {
  w.tvd_write_int32(type);
  w.tvd_write_int32(0);
}

// The persistent parasites, by name, so that the same list always gives the
// same bytes whatever order its table keeps.
std::vector<KespParasite*> persistent(ParasiteList* list) {
  std::vector<KespParasite*> out;
  if (!list) return out;
  parasite_list_foreach(
      list,
      [](const char*, KespParasite* p, gpointer data) {
        if (parasite_is_persistent(p)) static_cast<std::vector<KespParasite*>*>(data)->push_back(p);
      },
      &out);
  std::sort(out.begin(), out.end(),
            [](KespParasite* a, KespParasite* b) { return strcmp(a->name, b->name) < 0; });
  return out;
}

void prop_parasites(Writer& w, ParasiteList* list) {
  std::vector<KespParasite*> ps = persistent(list);
  if (ps.empty()) return;
  Payload p;
  for (KespParasite* par : ps) {
    p.tvd_write_string(par->name);
    p.tvd_write_int32(par->flags);
    p.tvd_write_int32(par->size);
    p.tvd_write_bytes(par->data, par->size);
  }
  prop(w, TVD_PROP_PARASITES, p);
}

// Level 0, the only one with tiles.
void tvd_write_level(TvdStream& s, TileManager* tm) {
  Writer& w = s.w;
  w.tvd_write_int32(uint32_t(tm->width));
  w.tvd_write_int32(uint32_t(tm->height));
  if (!tm->tiles) {
    w.tvd_write_int32(0);
    return;
  }
  const int ntiles = tm->ntile_rows * tm->ntile_cols;
  for (int n = 0; n < ntiles; n++) w.tvd_write_int32(w.at({tm, PART_TILE + uint32_t(n)}));
  w.tvd_write_int32(0);
  if (w.bounding()) {
    for (int n = 0; n < ntiles; n++) {
      w.mark({tm, PART_TILE + uint32_t(n)});
      w.skip(tvd_rle_buffer_size(tm->bpp));
    }
    return;
  }
  s.rle.resize(tvd_rle_buffer_size(tm->bpp));
  for (int n = 0; n < ntiles && !w.error(); n++) {
    w.mark({tm, PART_TILE + uint32_t(n)});
    size_t len;
    int bad = -1;
    {
      TileLock tile = tile_manager_lock(tm, n, false);
      if (!tile) {
        w.flush();
        continue;
      }
      len = tvd_write_tile_rle(tile->data, tile->ewidth, tile->eheight, tile->bpp, s.rle.data(),
                               &bad);
    }
    if (bad >= 0 && !w.counting())
      g_message(_("tvd: uh oh! tvd rle tile saving error: %d"), bad);
    w.tvd_write_bytes(s.rle.data(), len);
  }
}

void tvd_write_hierarchy(TvdStream& s, TileManager* tm) {
  Writer& w = s.w;
  w.mark({tm, PART_HIERARCHY});
  w.tvd_write_int32(uint32_t(tm->width));
  w.tvd_write_int32(uint32_t(tm->height));
  w.tvd_write_int32(uint32_t(tm->bpp));
  const int nlevels =
      std::max(tvd_levels(uint32_t(tm->width)), tvd_levels(uint32_t(tm->height)));
  for (int k = 0; k < nlevels; k++) w.tvd_write_int32(w.at({tm, PART_LEVEL + uint32_t(k)}));
  w.tvd_write_int32(0);
  uint32_t lw = uint32_t(tm->width), lh = uint32_t(tm->height);
  for (int k = 0; k < nlevels; k++) {
    w.mark({tm, PART_LEVEL + uint32_t(k)});
    if (k == 0) {
      tvd_write_level(s, tm);
    } else {
      lw /= 2;
      lh /= 2;
      w.tvd_write_int32(lw);
      w.tvd_write_int32(lh);
      w.tvd_write_int32(0);
    }
  }
}

// The start of a drawable record, and the floating selection's pointer to
// it when it is what the floating selection floats on.
void begin_record(TvdStream& s, KespDrawable* d) { s.w.mark({d, PART_RECORD}); }

void tvd_write_channel(TvdStream& s, KespChannel* channel) {
  Writer& w = s.w;
  KespDrawable* d = KESP_DRAWABLE(channel);
  begin_record(s, d);
  w.tvd_write_int32(uint32_t(d->width));
  w.tvd_write_int32(uint32_t(d->height));
  w.tvd_write_string(d->name);
  if (s.image->active_channel == channel) prop_empty(w, TVD_PROP_ACTIVE_CHANNEL);
  if (s.image->selection_mask == channel) prop_empty(w, TVD_PROP_SELECTION);
  prop_u32(w, TVD_PROP_OPACITY, uint32_t(channel->opacity));
  prop_u32(w, TVD_PROP_VISIBLE, uint32_t(d->visible));
  prop_u32(w, TVD_PROP_SHOW_MASKED, uint32_t(channel->show_masked));
  w.tvd_write_int32(TVD_PROP_COLOR);
  w.tvd_write_int32(3);
  w.tvd_write_bytes(channel->col, 3);
  prop_u32(w, TVD_PROP_TATTOO, uint32_t(d->tattoo));
  prop_parasites(w, d->parasites);
  prop_empty(w, TVD_PROP_END);
  w.tvd_write_int32(w.at({d->tiles, PART_HIERARCHY}));
  tvd_write_hierarchy(s, d->tiles);
}

void tvd_write_layer(TvdStream& s, KespLayer* layer) {
  Writer& w = s.w;
  KespDrawable* d = KESP_DRAWABLE(layer);
  begin_record(s, d);
  w.tvd_write_int32(uint32_t(d->width));
  w.tvd_write_int32(uint32_t(d->height));
  w.tvd_write_int32(uint32_t(d->type));
  w.tvd_write_string(d->name);
  if (s.image->active_layer == layer) prop_empty(w, TVD_PROP_ACTIVE_LAYER);
  if (layer == s.floating) {
    w.tvd_write_int32(TVD_PROP_FLOATING_SELECTION);
    w.tvd_write_int32(4);
    w.tvd_write_int32(w.at({s.float_over, PART_RECORD}));
  }
  prop_u32(w, TVD_PROP_OPACITY, uint32_t(layer->opacity));
  prop_u32(w, TVD_PROP_VISIBLE, uint32_t(d->visible));
  prop_u32(w, TVD_PROP_LINKED, uint32_t(layer->linked));
  prop_u32(w, TVD_PROP_PRESERVE_TRANSPARENCY, uint32_t(layer->preserve_trans));
  prop_u32(w, TVD_PROP_APPLY_MASK, uint32_t(layer->apply_mask));
  prop_u32(w, TVD_PROP_EDIT_MASK, uint32_t(layer->edit_mask));
  prop_u32(w, TVD_PROP_SHOW_MASK, uint32_t(layer->show_mask));
  w.tvd_write_int32(TVD_PROP_OFFSETS);
  w.tvd_write_int32(8);
  w.i32(d->offset_x);
  w.i32(d->offset_y);
  prop_u32(w, TVD_PROP_MODE, uint32_t(layer->mode));
  prop_u32(w, TVD_PROP_TATTOO, uint32_t(d->tattoo));
  prop_parasites(w, d->parasites);
  prop_empty(w, TVD_PROP_END);
  KespChannel* mask = layer->mask ? KESP_CHANNEL(layer->mask) : nullptr;
  w.tvd_write_int32(w.at({d->tiles, PART_HIERARCHY}));
  w.tvd_write_int32(mask ? w.at({KESP_DRAWABLE(mask), PART_RECORD}) : 0);
  tvd_write_hierarchy(s, d->tiles);
  if (mask) tvd_write_channel(s, mask);
}

void write_image_props(TvdStream& s) {
  Writer& w = s.w;
  KespImage* image = s.image;
  if (image->cmap) {
    Payload p;
    const int n = std::clamp(image->num_cols, 0, 256);
    p.tvd_write_int32(uint32_t(n));
    p.tvd_write_bytes(image->cmap, size_t(n) * 3);
    prop(w, TVD_PROP_COLORMAP, p);
  }
  w.tvd_write_int32(TVD_PROP_COMPRESSION);
  w.tvd_write_int32(1);
  w.u8(COMPRESS_RLE);
  {
    // Guides taken out (position -1, kept for undo) are not part of the image.
    Payload p;
    for (GList* l = image->guides; l; l = l->next) {
      auto* g = static_cast<KespGuide*>(l->data);
      if (g->position < 0) continue;
      p.tvd_write_int32(uint32_t(g->position));
      p.u8(uint8_t(g->orientation));
    }
    if (!p.data.empty()) prop(w, TVD_PROP_GUIDES, p);
  }
  w.tvd_write_int32(TVD_PROP_RESOLUTION);
  w.tvd_write_int32(8);
  w.tvd_write_float(float(image->xresolution));
  w.tvd_write_float(float(image->yresolution));
  prop_u32(w, TVD_PROP_TATTOO, uint32_t(image->tattoo_state));
  prop_parasites(w, image->parasites);
  if (image->unit < UNIT_END) prop_u32(w, TVD_PROP_UNIT, uint32_t(image->unit));
  TvdPaths paths;
  if (files_ports().paths.image_paths(image, &paths)) {
    Payload p;
    p.tvd_write_int32(paths.last_selected_row);
    p.tvd_write_int32(uint32_t(paths.paths.size()));
    for (const TvdPath& path : paths.paths) {
      p.tvd_write_string(path.has_name ? path.name.c_str() : nullptr);
      p.tvd_write_int32(path.locked);
      p.u8(path.state);
      p.tvd_write_int32(path.closed);
      p.tvd_write_int32(uint32_t(path.points.size()));
      p.tvd_write_int32(3);
      p.tvd_write_int32(path.path_type);
      p.tvd_write_int32(path.tattoo);
      for (const TvdPathPoint& pt : path.points) {
        p.tvd_write_int32(pt.type);
        p.tvd_write_float(float(pt.x));
        p.tvd_write_float(float(pt.y));
      }
    }
    prop(w, TVD_PROP_PATHS, p);
  }
  if (image->unit >= UNIT_END) {
    const int unit = image->unit;
    Payload p;
    p.tvd_write_float(float(kesp_unit_get_factor(unit)));
    p.tvd_write_int32(uint32_t(kesp_unit_get_digits(unit)));
    p.tvd_write_string(kesp_unit_get_identifier(unit));
    p.tvd_write_string(kesp_unit_get_symbol(unit));
    p.tvd_write_string(kesp_unit_get_abbreviation(unit));
    p.tvd_write_string(kesp_unit_get_singular(unit));
    p.tvd_write_string(kesp_unit_get_plural(unit));
    prop(w, TVD_PROP_USER_UNIT, p);
  }
  prop_empty(w, TVD_PROP_END);
}

// Version 1 when the image has a colormap (version 0 could not keep one),
// else 0.
bool tvd_save_one_pass = true;

int tvd_save_choose_format(const KespImage* image) { return image->cmap ? 1 : 0; }

void tvd_write_image(TvdStream& s) {
  Writer& w = s.w;
  KespImage* image = s.image;
  char magic[TVD_MAGIC_SIZE] = {};
  if (const int version = tvd_save_choose_format(image))
    snprintf(magic, sizeof magic, "kesp tvd v%03d", version);
  else
    memcpy(magic, "kesp tvd file", 13);
  w.tvd_write_bytes(magic, TVD_MAGIC_SIZE);
  w.tvd_write_int32(uint32_t(image->width));
  w.tvd_write_int32(uint32_t(image->height));
  w.tvd_write_int32(uint32_t(image->base_type));
  int x1, y1, x2, y2;
  KespChannel* selection =
      image->selection_mask && qimage_mask_bounds(image, &x1, &y1, &x2, &y2) ? image->selection_mask
                                                                            : nullptr;
  write_image_props(s);
  for (GSList* l = image->layers; l; l = l->next) w.tvd_write_int32(w.at({l->data, PART_RECORD}));
  w.tvd_write_int32(0);
  for (GSList* l = image->channels; l; l = l->next) w.tvd_write_int32(w.at({l->data, PART_RECORD}));
  if (selection) w.tvd_write_int32(w.at({selection, PART_RECORD}));
  w.tvd_write_int32(0);
  for (GSList* l = image->layers; l && !w.error(); l = l->next)
    tvd_write_layer(s, KESP_LAYER(l->data));
  for (GSList* l = image->channels; l && !w.error(); l = l->next)
    tvd_write_channel(s, KESP_CHANNEL(l->data));
  if (selection && !w.error()) tvd_write_channel(s, selection);
  w.flush();
}

}  // namespace

void tvd_save_use_one_pass(bool allowed) { tvd_save_one_pass = allowed; }

gboolean tvd_save_image(KespImage* image, const char* filename) {
  kesp_return_val_if_fail(image != NULL && filename != NULL, FALSE);
  KespFileWrite* file = nullptr;
  int error = kesp_file_write_begin(filename, 0666, &file);
  if (error) {
    g_message(_("open failed on %s: %s\n"), filename, g_strerror(error));
    return FALSE;
  }
  TvdStream s;
  s.image = image;
  s.floating = kesp_image_floating_sel(image);
  s.float_over = s.floating ? s.floating->fs.drawable : nullptr;
  if (s.floating && !s.float_over) s.floating = nullptr;
  // The drawable under the floating selection is written without it.
  if (s.floating) floating_sel_relax(s.floating, FALSE);
  bool too_large = false;
  s.w.start_bound();
  tvd_write_image(s);
  if (!s.w.too_large() && tvd_save_one_pass) {
    s.w.start_patched(file);
    tvd_write_image(s);
    s.w.fill_tables();
  } else {
    s.w.start(nullptr);
    tvd_write_image(s);
    too_large = s.w.too_large();
    if (!too_large) {
      s.w.start(file);
      tvd_write_image(s);
    }
  }
  if (s.floating) floating_sel_rigor(s.floating, FALSE);
  if (too_large) {
    kesp_file_write_abort(file);
    g_message(_("TVD error: \"%s\" would be larger than 4 GiB, which the tvd format cannot hold"),
              filename);
    return FALSE;
  }
  if (s.w.error()) {
    kesp_file_write_abort(file);
    return FALSE;
  }
  return kesp_file_write_commit(file) == 0;
}
