// Reading the native format.
//
// Every number taken from the file is checked before it is used: sizes
// against TVD_MAX_SIZE, types against the image's base type, counts and
// lengths against the bytes left in the file and in their property, offsets
// against the file's size. A read that cannot be completed fails the load.
// The first failure shows one message; a file that does not begin with the
// format's magic fails without one.
#include <fcntl.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/check.h"
#include "base/file_read.h"
#include "base/intl.h"
#include "base/kespunit.h"
#include "files/tvd.h"
#include "files/tvd_format.h"
#include "files/files_ports.h"
#include "files/tvd_rle.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/parasite.h"
#include "pixel/tile.h"
#include "pixel/tile_manager.h"

namespace {

// Bounded reads from the file through a window. After the first failure
// every read fails; reason says why.
class Reader {
 public:
  explicit Reader(int fd, uint64_t size) : fd_(fd), size_(size), window_(kViewWindow) {}

  uint64_t pos() const { return pos_; }
  uint64_t size() const { return size_; }
  bool failed() const { return failed_; }
  const std::string& reason() const { return reason_; }
  // Reads may not go beyond this position (the end of the current
  // property); the file's end otherwise.
  uint64_t limit() const { return limit_ ? limit_ : size_; }
  void set_limit(uint64_t limit) { limit_ = limit; }
  uint64_t left() const { return pos_ < limit() ? limit() - pos_ : 0; }

  void fail(const char* reason) {
    if (!failed_) reason_ = reason;
    failed_ = true;
  }

  bool tvd_read_bytes(void* dst, size_t n) {
    if (failed_ || !room_for(n)) return false;
    uint8_t* out = static_cast<uint8_t*>(dst);
    while (n > 0) {
      if (pos_ >= win_start_ && pos_ < win_start_ + win_len_) {
        size_t take = std::min<uint64_t>(n, win_start_ + win_len_ - pos_);
        memcpy(out, window_.data() + (pos_ - win_start_), take);
        out += take;
        pos_ += take;
        n -= take;
        continue;
      }
      if (n >= kWindow) {
        ssize_t got = pread(fd_, out, n, off_t(pos_));
        if (got <= 0) return io_failed();
        out += got;
        pos_ += uint64_t(got);
        n -= size_t(got);
        continue;
      }
      ssize_t got = pread(fd_, window_.data(), kWindow, off_t(pos_));
      if (got <= 0) return io_failed();
      win_start_ = pos_;
      win_len_ = size_t(got);
    }
    return true;
  }
  // The next n bytes where they lie in the window, without copying them
  // out: valid until the next read. Spans the window cannot hold are read
  // into *scratch. Null after a failure. A span that runs on past the
  // window's end fills the whole window: views walk tile data, where a short
  // window would be read again from the middle of its last tile every few
  // tiles; after a jump the usual part is read.
  const uint8_t* tvd_view_bytes(size_t n, std::vector<uint8_t>* scratch) {
    if (failed_ || !room_for(n)) return nullptr;
    const bool inside = pos_ >= win_start_ && pos_ <= win_start_ + win_len_;
    if (n <= window_.size() && !(inside && pos_ + n <= win_start_ + win_len_)) {
      const size_t fill = inside ? window_.size() : std::max(n, kWindow);
      ssize_t got = pread(fd_, window_.data(), fill, off_t(pos_));
      if (got <= 0) return io_failed(), nullptr;
      win_start_ = pos_;
      win_len_ = size_t(got);
    }
    if (pos_ >= win_start_ && pos_ + n <= win_start_ + win_len_) {
      const uint8_t* p = window_.data() + (pos_ - win_start_);
      pos_ += n;
      return p;
    }
    scratch->resize(n);
    return tvd_read_bytes(scratch->data(), n) ? scratch->data() : nullptr;
  }
  uint32_t tvd_read_int32() {
    uint8_t b[4] = {};
    tvd_read_bytes(b, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  }
  int32_t i32() { return int32_t(tvd_read_int32()); }
  uint8_t u8() {
    uint8_t b = 0;
    tvd_read_bytes(&b, 1);
    return b;
  }
  float tvd_read_float() {
    uint32_t bits = tvd_read_int32();
    float v;
    memcpy(&v, &bits, 4);
    return v;
  }
  // A stored string: FALSE on failure, *present FALSE for none. The text
  // ends at its last stored byte at the latest.
  bool tvd_read_string(std::string* out, bool* present = nullptr) {
    uint32_t n = tvd_read_int32();
    if (failed_) return false;
    if (present) *present = n != 0;
    out->clear();
    if (n == 0) return true;
    if (n > left()) {
      fail(_("a text is longer than the bytes left"));
      return false;
    }
    std::string s(n, '\0');
    if (!tvd_read_bytes(s.data(), n)) return false;
    s.resize(strnlen(s.data(), n));
    *out = std::move(s);
    return true;
  }
  bool tvd_seek(uint64_t p) {
    if (failed_) return false;
    if (p > size_) {
      fail(_("an offset points past the end of the file"));
      return false;
    }
    pos_ = p;
    return true;
  }

 private:
  // Other reads fill a smaller part: they hop between small records.
  static constexpr size_t kWindow = 65536, kViewWindow = 262144;
  bool room_for(size_t n) {
    if (n <= left()) return true;
    fail(limit_ && limit_ < size_ ? _("a property is shorter than its contents")
                                  : _("the file ends early"));
    return false;
  }
  bool io_failed() {
    fail(_("the file could not be read"));
    return false;
  }
  int fd_;
  uint64_t size_;
  uint64_t pos_ = 0;
  uint64_t limit_ = 0;
  std::vector<uint8_t> window_;
  uint64_t win_start_ = 0;
  size_t win_len_ = 0;
  bool failed_ = false;
  std::string reason_;
};

enum ListKind { IMAGE_LIST, LAYER_LIST, CHANNEL_LIST, MASK_LIST };

// The load's stream record: the reader and what the records leave for the
// image.
struct TvdStream {
  Reader r;
  const char* filename;
  KespImage* image = nullptr;
  int version = 0;
  int compression = COMPRESS_NONE;
  KespLayer* active_layer = nullptr;
  KespChannel* active_channel = nullptr;
  KespLayer* floating = nullptr;  // read, and ours until attached
  bool floating_attached = false;
  uint32_t floating_offset = 0;  // the record it floats on
  bool have_selection = false;
  int tattoo_state = -1;  // the image's counter as stored, set once all is read
  uint64_t props_resume = 0;  // where the next property starts, when not after the length
  bool reported = false;
  // A level's tiles: stored bytes that do not fit the reader's window, the
  // tile being read and the one before it (as planes when run-length coded),
  // and the level's tile offsets read ahead.
  std::vector<uint8_t> stored, tile, previous;
  std::vector<uint32_t> offsets;

  TvdStream(int fd, uint64_t size, const char* name) : r(fd, size), filename(name) {}

  // Shows the first failure's message; always FALSE.
  bool fail(const std::string& message) {
    if (!reported) g_message("%s", message.c_str());
    reported = true;
    r.fail("");
    return false;
  }
  bool fail_damaged(const char* reason) {
    char* text = g_strdup_printf(_("TVD error: \"%s\" is damaged: %s"), filename, reason);
    fail(text);
    g_free(text);
    return false;
  }
  // FALSE (with the reader's reason shown once) after a failed read.
  bool ok() {
    if (!r.failed()) return true;
    if (!reported) fail_damaged(r.reason().c_str());
    return false;
  }
};

bool read_bool(TvdStream& s, int* target) {
  uint32_t v = s.r.tvd_read_int32();
  if (!s.ok()) return false;
  *target = v != 0;
  return true;
}

// A tattoo, stored as it is (its value is the model's to judge).
bool read_tattoo(TvdStream& s, int* target) {
  uint32_t v = s.r.tvd_read_int32();
  if (!s.ok()) return false;
  *target = int(v);
  return true;
}

bool read_opacity(TvdStream& s, int* target) {
  uint32_t v = s.r.tvd_read_int32();
  if (!s.ok()) return false;
  if (v > 255) return s.fail_damaged(_("an opacity above 255"));
  *target = int(v);
  return true;
}

// Records until the property's length is used up. A record that does not
// fit is warned about; reading goes on after the property.
bool read_parasites(TvdStream& s, uint64_t end, KespImage* image, KespDrawable* drawable,
                    const char* error_text) {
  Reader& r = s.r;
  bool good = true;
  while (r.pos() < end) {
    uint32_t n = r.left() >= 4 ? r.tvd_read_int32() : 0;
    if (n == 0 || n > r.left()) {
      good = false;
      break;
    }
    std::string name(n, '\0');
    r.tvd_read_bytes(name.data(), n);
    name.resize(strnlen(name.data(), n));
    if (r.left() < 8) {
      good = false;
      break;
    }
    uint32_t flags = r.tvd_read_int32();
    uint32_t size = r.tvd_read_int32();
    if (size > r.left()) {
      good = false;
      break;
    }
    std::vector<uint8_t> data(size);
    r.tvd_read_bytes(data.data(), size);
    if (!s.ok()) return false;
    KespParasite* p = parasite_new(name.c_str(), flags, size, data.data());
    if (image)
      kesp_image_attach_parasite(image, p);
    else
      kesp_drawable_attach_parasite(drawable, p);
    parasite_free(p);
  }
  if (!good || r.pos() != end) g_message("%s", error_text);
  return s.ok();
}

bool read_paths(TvdStream& s, uint64_t end) {
  Reader& r = s.r;
  TvdPaths paths;
  paths.last_selected_row = r.tvd_read_int32();
  uint32_t count = r.tvd_read_int32();
  if (!s.ok()) return false;
  // The smallest path record takes 21 bytes.
  if (count > r.left() / 21) return s.fail_damaged(_("too many paths for their property"));
  for (uint32_t i = 0; i < count; i++) {
    TvdPath path;
    r.tvd_read_string(&path.name, &path.has_name);
    path.locked = r.tvd_read_int32();
    path.state = r.u8();
    path.closed = r.tvd_read_int32();
    uint32_t npoints = r.tvd_read_int32();
    uint32_t version = r.tvd_read_int32();
    if (!s.ok()) return false;
    if (version < 1 || version > 3) {
      g_warning("Unknown path type..Possibly corrupt TVD file");
      paths.paths.push_back(path);
      break;  // where the next record starts is unknown
    }
    if (version >= 2) path.path_type = r.tvd_read_int32();
    if (version == 3) path.tattoo = r.tvd_read_int32();
    if (!s.ok()) return false;
    if (npoints > r.left() / 12) return s.fail_damaged(_("too many path points for their property"));
    path.points.reserve(npoints);
    for (uint32_t k = 0; k < npoints; k++) {
      TvdPathPoint pt;
      pt.type = r.tvd_read_int32();
      if (version == 1) {
        pt.x = r.i32();
        pt.y = r.i32();
      } else {
        pt.x = r.tvd_read_float();
        pt.y = r.tvd_read_float();
      }
      path.points.push_back(pt);
    }
    if (!s.ok()) return false;
    paths.paths.push_back(std::move(path));
  }
  (void)end;
  files_ports().paths.set_image_paths(s.image, paths);
  return true;
}

bool read_user_unit(TvdStream& s) {
  Reader& r = s.r;
  float factor = r.tvd_read_float();
  int digits = int(r.tvd_read_int32());
  std::string texts[5];
  for (std::string& t : texts) r.tvd_read_string(&t);
  if (!s.ok()) return false;
  int unit = -1;
  const int n = kesp_unit_get_number_of_units();
  for (int u = kesp_unit_get_number_of_built_in_units(); u < n; u++) {
    if (fabs(kesp_unit_get_factor(u) - factor) < 0.00001 &&
        texts[0] == kesp_unit_get_identifier(u)) {
      unit = u;
      break;
    }
  }
  if (unit < 0)
    unit = kesp_unit_new(texts[0].c_str(), factor, digits, texts[1].c_str(), texts[2].c_str(),
                         texts[3].c_str(), texts[4].c_str());
  if (unit < 0) {
    g_message("%s", _("Warning, no room for the TVD file's unit, falling back to inches"));
    unit = UNIT_INCH;
  }
  s.image->unit = unit;
  return true;
}

bool read_colormap(TvdStream& s) {
  Reader& r = s.r;
  KespImage* image = s.image;
  uint32_t n = r.tvd_read_int32();
  if (!s.ok()) return false;
  if (n > TVD_MAX_COLORS) return s.fail_damaged(_("a colormap of more than 256 colours"));
  if (!image->cmap) image->cmap = static_cast<guchar*>(g_malloc0(COLORMAP_SIZE));
  if (s.version == 0) {
    // Only n bytes were stored, whatever length the property declares: the
    // next property follows them.
    std::vector<uint8_t> skip(n);
    r.set_limit(0);
    if (!r.tvd_read_bytes(skip.data(), n)) return s.ok();
    s.props_resume = r.pos();
    for (uint32_t i = 0; i < n; i++) memset(image->cmap + 3 * i, int(i), 3);
    g_message(
        "%s",
        _("TVD warning: version 0 of TVD file format\ndid not save indexed colormaps correctly.\n"
          "Substituting grayscale map."));
  } else {
    if (!r.tvd_read_bytes(image->cmap, size_t(n) * 3)) return s.ok();
  }
  image->num_cols = int(n);
  return true;
}

bool unexpected(TvdStream& s, ListKind kind, uint32_t type) {
  const char* text = kind == IMAGE_LIST   ? _("unexpected/unknown image property: %d (skipping)")
                     : kind == LAYER_LIST ? _("unexpected/unknown layer property: %d (skipping)")
                                          : _("unexpected/unknown channel property: %d (skipping)");
  g_message(text, int(type));
  return true;
}

// One property of the image's list.
bool image_prop(TvdStream& s, uint32_t type, uint64_t end) {
  Reader& r = s.r;
  KespImage* image = s.image;
  switch (type) {
    case TVD_PROP_COLORMAP:
      return read_colormap(s);
    case TVD_PROP_COMPRESSION: {
      uint8_t c = r.u8();
      if (!s.ok()) return false;
      if (c > COMPRESS_FRACTAL) {
        char* text = g_strdup_printf(_("unknown compression type: %d"), int(c));
        s.fail(text);
        g_free(text);
        return false;
      }
      s.compression = c;
      return true;
    }
    case TVD_PROP_GUIDES: {
      const uint64_t n = r.left() / 5;
      std::vector<std::pair<int32_t, uint8_t>> guides;
      for (uint64_t i = 0; i < n; i++) {
        int32_t position = r.i32();
        uint8_t orientation = r.u8();
        if (!s.ok()) return false;
        if (orientation != HORIZONTAL && orientation != VERTICAL)
          return s.fail_damaged(_("a guide of unknown orientation"));
        guides.emplace_back(position, orientation);
      }
      // Each guide goes to the front of the list: added in file order, the
      // new ones are then turned round so that the list keeps that order.
      GList* before = image->guides;
      image->guides = nullptr;
      for (auto& [position, orientation] : guides) {
        KespGuide* g = orientation == HORIZONTAL ? kesp_image_add_hguide(image)
                                                 : kesp_image_add_vguide(image);
        g->position = position;
      }
      image->guides = g_list_concat(g_list_reverse(image->guides), before);
      return true;
    }
    case TVD_PROP_RESOLUTION: {
      float x = r.tvd_read_float(), y = r.tvd_read_float();
      if (!s.ok()) return false;
      const float lo = 1.0f / 65536.0f, hi = 65536.0f;
      if (!(x >= lo && x <= hi) || !(y >= lo && y <= hi)) {
        g_message("%s", _("Warning, resolution out of range in TVD file"));
        x = y = 72.0f;
      }
      image->xresolution = x;
      image->yresolution = y;
      return true;
    }
    case TVD_PROP_TATTOO:
      return read_tattoo(s, &s.tattoo_state);
    case TVD_PROP_PARASITES:
      return read_parasites(s, end, image, nullptr,
                            _("Error detected while loading an image's parasites"));
    case TVD_PROP_UNIT: {
      uint32_t unit = r.tvd_read_int32();
      if (!s.ok()) return false;
      if (unit >= uint32_t(kesp_unit_get_number_of_units())) {
        g_message("%s", _("Warning, unit out of range in TVD file, falling back to inches"));
        unit = UNIT_INCH;
      }
      image->unit = int(unit);
      return true;
    }
    case TVD_PROP_PATHS:
      return read_paths(s, end);
    case TVD_PROP_USER_UNIT:
      return read_user_unit(s);
    default:
      return unexpected(s, IMAGE_LIST, type);
  }
}

bool layer_prop(TvdStream& s, KespLayer* layer, uint64_t start, uint32_t type, uint64_t end) {
  Reader& r = s.r;
  KespDrawable* d = KESP_DRAWABLE(layer);
  switch (type) {
    case TVD_PROP_ACTIVE_LAYER:
      s.active_layer = layer;
      return true;
    case TVD_PROP_FLOATING_SELECTION: {
      uint32_t target = r.tvd_read_int32();
      if (!s.ok()) return false;
      if (s.floating) return s.fail_damaged(_("more than one floating selection"));
      if (target == 0 || target == start)
        return s.fail_damaged(_("the floating selection floats on nothing or on itself"));
      s.floating = layer;
      s.floating_offset = target;
      return true;
    }
    case TVD_PROP_OPACITY:
      return read_opacity(s, &layer->opacity);
    case TVD_PROP_MODE: {
      uint32_t v = r.tvd_read_int32();
      if (!s.ok()) return false;
      if (v >= TVD_NUM_LAYER_MODES) return s.fail_damaged(_("an unknown layer mode"));
      layer->mode = int(v);
      return true;
    }
    case TVD_PROP_VISIBLE:
      return read_bool(s, &d->visible);
    case TVD_PROP_LINKED:
      return read_bool(s, &layer->linked);
    case TVD_PROP_PRESERVE_TRANSPARENCY:
      return read_bool(s, &layer->preserve_trans);
    case TVD_PROP_APPLY_MASK:
      return read_bool(s, &layer->apply_mask);
    case TVD_PROP_EDIT_MASK:
      return read_bool(s, &layer->edit_mask);
    case TVD_PROP_SHOW_MASK:
      return read_bool(s, &layer->show_mask);
    case TVD_PROP_OFFSETS: {
      int32_t x = r.i32(), y = r.i32();
      if (!s.ok()) return false;
      if (x < -TVD_MAX_OFFSET || int64_t(x) + d->width > TVD_MAX_OFFSET || y < -TVD_MAX_OFFSET ||
          int64_t(y) + d->height > TVD_MAX_OFFSET)
        return s.fail_damaged(_("a layer offset out of range"));
      d->offset_x = x;
      d->offset_y = y;
      return true;
    }
    case TVD_PROP_TATTOO:
      return read_tattoo(s, &d->tattoo);
    case TVD_PROP_PARASITES:
      return read_parasites(s, end, nullptr, d,
                            "Error detected while loading a layer's parasites");
    default:
      return unexpected(s, LAYER_LIST, type);
  }
}

// is_selection: set when the channel carries the selection property.
bool channel_prop(TvdStream& s, KespChannel* channel, ListKind kind, uint32_t type, uint64_t end,
                  bool* is_selection) {
  Reader& r = s.r;
  KespDrawable* d = KESP_DRAWABLE(channel);
  switch (type) {
    case TVD_PROP_ACTIVE_CHANNEL:
      // A layer mask has its own place; it never becomes the active channel.
      if (kind == MASK_LIST) return unexpected(s, kind, type);
      s.active_channel = channel;
      return true;
    case TVD_PROP_SELECTION:
      // Nor does it become the selection.
      if (kind == MASK_LIST) return unexpected(s, kind, type);
      if (s.have_selection) return s.fail_damaged(_("more than one selection"));
      s.have_selection = true;
      *is_selection = true;
      return true;
    case TVD_PROP_OPACITY:
      return read_opacity(s, &channel->opacity);
    case TVD_PROP_VISIBLE:
      return read_bool(s, &d->visible);
    case TVD_PROP_SHOW_MASKED:
      return read_bool(s, &channel->show_masked);
    case TVD_PROP_COLOR:
      return r.tvd_read_bytes(channel->col, 3) || s.ok();
    case TVD_PROP_TATTOO:
      return read_tattoo(s, &d->tattoo);
    case TVD_PROP_PARASITES:
      return read_parasites(s, end, nullptr, d,
                            "Error detected while loading a channel's parasites");
    default:
      return unexpected(s, kind, type);
  }
}

// Walks a property list; each property is read within its declared length
// and the next one starts right after that length, whatever its reader took.
template <class Each>
bool read_props(TvdStream& s, Each each) {
  Reader& r = s.r;
  for (;;) {
    uint32_t type = r.tvd_read_int32();
    uint32_t length = r.tvd_read_int32();
    if (!s.ok()) return false;
    if (type == TVD_PROP_END) return true;
    if (length > r.left()) return s.fail_damaged(_("a property is longer than the file"));
    const uint64_t end = r.pos() + length;
    r.set_limit(end);
    s.props_resume = 0;
    bool good = each(type, end);
    r.set_limit(0);
    if (!good || !s.ok()) return false;
    r.tvd_seek(s.props_resume ? s.props_resume : end);
  }
}

// A level's tile offsets, one after another from where they start, read
// ahead in blocks: read one at a time they would pull the reader's window
// away from the tile data at every tile.
class OffsetCursor {
 public:
  OffsetCursor(TvdStream& s, uint64_t start) : s_(s), pos_(start) { s_.offsets.clear(); }

  // The next offset; the reader fails, as one read of it would, when the
  // file ends first.
  uint32_t next() {
    if (i_ == s_.offsets.size()) {
      Reader& r = s_.r;
      if (!r.tvd_seek(pos_)) return 0;
      const size_t count = size_t(std::min<uint64_t>(kBlock, r.left() / 4));
      if (count == 0) return r.tvd_read_int32();
      uint8_t bytes[kBlock * 4];
      if (!r.tvd_read_bytes(bytes, count * 4)) return 0;
      s_.offsets.resize(count);
      for (size_t k = 0; k < count; k++) {
        const uint8_t* b = bytes + 4 * k;
        s_.offsets[k] = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
      }
      pos_ += count * 4;
      i_ = 0;
    }
    return s_.offsets[i_++];
  }

 private:
  static constexpr size_t kBlock = 1024;
  TvdStream& s_;
  uint64_t pos_;
  size_t i_ = 0;
};

bool tvd_read_level(TvdStream& s, TileManager* tm) {
  Reader& r = s.r;
  uint32_t w = r.tvd_read_int32(), h = r.tvd_read_int32();
  if (!s.ok()) return false;
  if (w != uint32_t(tm->width) || h != uint32_t(tm->height))
    return s.fail_damaged(_("a level does not match its drawable"));
  uint32_t offset = r.tvd_read_int32();
  if (!s.ok()) return false;
  if (offset == 0) return true;  // no tiles: the drawable keeps its first pixels
  const int ntiles = tm->ntile_rows * tm->ntile_cols;
  const int bpp = tm->bpp;
  OffsetCursor offsets(s, r.pos());
  s.previous.clear();
  int prev_w = 0, prev_h = 0;
  for (int n = 0; n < ntiles; n++) {
    if (offset == 0) return s.fail(_("not enough tiles found in level"));
    uint32_t next = offsets.next();
    if (!s.ok()) return false;
    uint64_t stored = next > offset ? std::min<uint64_t>(next - offset, TVD_MAX_TILE_STORED)
                                    : TVD_MAX_TILE_STORED;
    if (!r.tvd_seek(offset)) return s.ok();
    const int col = n % tm->ntile_cols, row = n / tm->ntile_cols;
    const int ew = std::min(TILE_WIDTH, tm->width - col * TILE_WIDTH);
    const int eh = std::min(TILE_HEIGHT, tm->height - row * TILE_HEIGHT);
    const size_t size = size_t(ew) * eh * bpp;
    // The tile's bytes as pixels when stored plain, as planes when coded:
    // either way equal bytes are equal tiles, and every byte is read or
    // decoded before the tile is used.
    const uint8_t* bytes = nullptr;
    bool planes = false;
    switch (s.compression) {
      case COMPRESS_NONE:
        bytes = r.tvd_view_bytes(size, &s.stored);
        if (!bytes) return s.ok();
        break;
      case COMPRESS_RLE: {
        stored = std::min(stored, r.left());
        const uint8_t* code = r.tvd_view_bytes(stored, &s.stored);
        if (!code) return s.ok();
        s.tile.resize(size);
        TvdRleResult res = tvd_rle_decode_planes(code, stored, s.tile.data(), ew, eh, bpp);
        if (!res.complete) return s.fail_damaged(_("a tile's data ends early"));
        if (res.overrun_sum >= 0)
          g_message(_("tvd: uh oh! tvd rle tile loading error: %d"), res.overrun_sum);
        bytes = s.tile.data();
        planes = true;
        break;
      }
      case COMPRESS_ZLIB:
        return s.fail(_("tvd: zlib compression unimplemented"));
      default:
        return s.fail(_("tvd: fractal compression unimplemented"));
    }
    // Identical neighbours share one tile, so uniform areas stay small.
    if (n > 0 && prev_w == ew && prev_h == eh && memcmp(s.previous.data(), bytes, size) == 0) {
      tile_manager_map(tm, n, tile_manager_get(tm, n - 1, false, false));
    } else {
      // Written whole here, so its memory need not be zeroed first.
      TileLock lock = tile_manager_lock_for_overwrite(tm, n);
      if (!lock) return s.fail_damaged(_("a tile could not be stored"));
      if (planes) {
        tvd_rle_merge_planes(bytes, ew, eh, bpp, lock->data);
        std::swap(s.previous, s.tile);
      } else {
        memcpy(lock->data, bytes, size);
        s.previous.assign(bytes, bytes + size);
      }
    }
    prev_w = ew;
    prev_h = eh;
    offset = next;
  }
  if (offset != 0) {
    char* text = g_strdup_printf("encountered garbage after reading level: %d", int(offset));
    s.fail(text);
    g_free(text);
    return false;
  }
  return true;
}

bool tvd_read_hierarchy(TvdStream& s, TileManager* tm) {
  Reader& r = s.r;
  uint32_t w = r.tvd_read_int32(), h = r.tvd_read_int32(), bpp = r.tvd_read_int32();
  if (!s.ok()) return false;
  if (w != uint32_t(tm->width) || h != uint32_t(tm->height) || bpp != uint32_t(tm->bpp))
    return s.fail_damaged(_("a hierarchy does not match its drawable"));
  uint32_t first = r.tvd_read_int32();
  std::vector<uint32_t> others;
  for (uint32_t offset; (offset = r.tvd_read_int32()) != 0 && !r.failed();)
    others.push_back(offset);
  if (!s.ok()) return false;
  if (first == 0) return s.fail_damaged(_("a hierarchy without levels"));
  const uint64_t resume = r.pos();
  // Only the first level holds pixels; the others must still be there.
  for (uint32_t offset : others) {
    if (!r.tvd_seek(offset)) return s.ok();
    r.tvd_read_int32(), r.tvd_read_int32(), r.tvd_read_int32();
    if (!s.ok()) return false;
  }
  if (!r.tvd_seek(first) || !tvd_read_level(s, tm)) return s.ok() && false;
  return r.tvd_seek(resume) || s.ok();
}

// The floating selection is attached when what it floats on has been read.
void attach_floating(TvdStream& s, uint64_t start, KespDrawable* d) {
  if (s.floating && !s.floating_attached && start == s.floating_offset) {
    // What the editor cannot attach it does not write (a gray float over a
    // layer of a colour image).
    if (!floating_sel_suits(s.floating, d)) {
      s.fail_damaged(_("the floating selection does not suit what it floats on"));
      return;
    }
    s.floating_attached = floating_sel_attach(s.floating, d);
  }
}

// A channel record, or a layer mask's (kind MASK_LIST, owner its layer).
KespChannel* read_channel_record(TvdStream& s, ListKind kind, KespLayer* owner,
                                 bool* is_selection) {
  Reader& r = s.r;
  const uint64_t start = r.pos();
  uint32_t w = r.tvd_read_int32(), h = r.tvd_read_int32();
  std::string name;
  bool has_name = false;
  r.tvd_read_string(&name, &has_name);
  if (!s.ok()) return nullptr;
  if (kind == MASK_LIST) {
    if (w != uint32_t(KESP_DRAWABLE(owner)->width) || h != uint32_t(KESP_DRAWABLE(owner)->height)) {
      s.fail_damaged(_("a layer mask differs in size from its layer"));
      return nullptr;
    }
    if (s.floating == owner && start == s.floating_offset) {
      s.fail_damaged(_("the floating selection floats on its own mask"));
      return nullptr;
    }
  } else if (w != uint32_t(s.image->width) || h != uint32_t(s.image->height)) {
    s.fail_damaged(_("a channel differs in size from the image"));
    return nullptr;
  }
  static const guchar black[3] = {0, 0, 0};
  const char* n = has_name ? name.c_str() : nullptr;
  KespChannel* channel =
      kind == MASK_LIST
          ? KESP_CHANNEL(layer_mask_new(s.image, int(w), int(h), n, 255, black))
          : channel_new(s.image, int(w), int(h), n, 255, black);
  auto release = [&] {
    if (kind == MASK_LIST)
      layer_mask_delete(KESP_LAYER_MASK(channel));
    else
      channel_delete(channel);
    return nullptr;
  };
  bool selection = false;
  if (!read_props(s, [&](uint32_t type, uint64_t end) {
        return channel_prop(s, channel, kind, type, end, &selection);
      }))
    return release();
  uint32_t hierarchy = r.tvd_read_int32();
  if (!s.ok() || !r.tvd_seek(hierarchy) || !tvd_read_hierarchy(s, KESP_DRAWABLE(channel)->tiles) ||
      !s.ok())
    return release();
  if (is_selection) *is_selection = selection;
  if (kind == MASK_LIST) return channel;  // attached by its layer first
  attach_floating(s, start, KESP_DRAWABLE(channel));
  return channel;
}

// A channel of the image; *is_selection tells whether it is the selection.
KespChannel* tvd_read_channel(TvdStream& s, bool* is_selection) {
  return read_channel_record(s, CHANNEL_LIST, nullptr, is_selection);
}

// The mask of the layer, not attached yet.
KespLayerMask* tvd_read_layer_mask(TvdStream& s, KespLayer* layer) {
  KespChannel* mask = read_channel_record(s, MASK_LIST, layer, nullptr);
  return mask ? KESP_LAYER_MASK(mask) : nullptr;
}

KespLayer* tvd_read_layer(TvdStream& s) {
  Reader& r = s.r;
  const uint64_t start = r.pos();
  const bool is_target = s.floating && start == s.floating_offset;
  uint32_t w = r.tvd_read_int32(), h = r.tvd_read_int32(), type = r.tvd_read_int32();
  std::string name;
  bool has_name = false;
  r.tvd_read_string(&name, &has_name);
  if (!s.ok()) return nullptr;
  // Layers have the image's type; only a floating selection over a channel
  // or a layer mask is gray with alpha in any image (seen in its properties).
  const bool own_type = int(type) / 2 == s.image->base_type;
  if (w < 1 || w > TVD_MAX_SIZE || h < 1 || h > TVD_MAX_SIZE || type > INDEXEDA_GIMAGE ||
      (!own_type && type != GRAYA_GIMAGE)) {
    s.fail_damaged(_("a layer of a wrong size or type"));
    return nullptr;
  }
  KespLayer* layer = layer_new(s.image, int(w), int(h), int(type), has_name ? name.c_str() : nullptr,
                               255, 0);
  if (!layer) {
    s.fail_damaged(_("a layer could not be made"));
    return nullptr;
  }
  auto release = [&] {
    if (s.floating == layer) s.floating = nullptr;
    layer_delete(layer);
    return nullptr;
  };
  if (!read_props(s, [&](uint32_t t, uint64_t end) { return layer_prop(s, layer, start, t, end); }))
    return release();
  if (!own_type && s.floating != layer) {
    s.fail_damaged(_("a layer of a wrong size or type"));
    return release();
  }
  uint32_t hierarchy = r.tvd_read_int32(), mask_offset = r.tvd_read_int32();
  if (!s.ok()) return release();
  const uint64_t after = r.pos();
  if (!r.tvd_seek(hierarchy) || !tvd_read_hierarchy(s, KESP_DRAWABLE(layer)->tiles))
    return release();
  if (mask_offset != 0) {
    if (!r.tvd_seek(mask_offset)) return release();
    const uint64_t mask_start = r.pos();
    KespLayerMask* mask = tvd_read_layer_mask(s, layer);
    if (!mask) return release();
    KespDrawable* md = KESP_DRAWABLE(mask);
    md->offset_x = KESP_DRAWABLE(layer)->offset_x;
    md->offset_y = KESP_DRAWABLE(layer)->offset_y;
    const int apply = layer->apply_mask, edit = layer->edit_mask, show = layer->show_mask;
    layer_add_mask(layer, mask);
    layer->apply_mask = apply;
    layer->edit_mask = edit;
    layer->show_mask = show;
    attach_floating(s, mask_start, md);
  }
  r.tvd_seek(after);
  if (is_target) attach_floating(s, start, KESP_DRAWABLE(layer));
  return layer;
}

bool read_image_body(TvdStream& s) {
  Reader& r = s.r;
  KespImage* image = s.image;
  if (!read_props(s, [&](uint32_t type, uint64_t end) { return image_prop(s, type, end); }))
    return false;
  for (;;) {
    uint32_t offset = r.tvd_read_int32();
    if (!s.ok()) return false;
    if (offset == 0) break;
    const uint64_t resume = r.pos();
    if (!r.tvd_seek(offset)) return s.ok();
    KespLayer* layer = tvd_read_layer(s);
    if (!layer) return s.ok() && false;
    // Each on top (below a floating selection), turned round at the end:
    // adding at the bottom would walk the whole list every time.
    if (layer != s.floating) kesp_image_add_layer(image, layer, 0);
    if (!r.tvd_seek(resume)) return s.ok();
  }
  if (image->floating_sel && image->layers && image->layers->data == image->floating_sel)
    image->layers->next = g_slist_reverse(image->layers->next);
  else
    image->layers = g_slist_reverse(image->layers);
  // Channels go into the image as they are read (so that a later failure
  // finds them owned), each on top; the list is turned round at the end so
  // that it keeps the file's order.
  for (;;) {
    uint32_t offset = r.tvd_read_int32();
    if (!s.ok()) return false;
    if (offset == 0) break;
    const uint64_t resume = r.pos();
    if (!r.tvd_seek(offset)) return s.ok();
    bool is_selection = false;
    KespChannel* channel = tvd_read_channel(s, &is_selection);
    if (!channel) return s.ok() && false;
    if (is_selection) {
      KespChannel* old = image->selection_mask;
      image->selection_mask = channel_ref(channel);
      channel->boundary_known = FALSE;
      channel_invalidate_bounds(channel);
      if (old) channel_unref(old);
    } else {
      kesp_image_add_channel(image, channel, -1);
    }
    if (!r.tvd_seek(resume)) return s.ok();
  }
  image->channels = g_slist_reverse(image->channels);
  if (s.floating && !s.floating_attached)
    return s.fail_damaged(_("the floating selection floats on nothing"));
  // Making the drawables drew tattoos from the counter; it goes on from
  // where the file left it.
  if (s.tattoo_state >= 0) image->tattoo_state = s.tattoo_state;
  if (s.active_layer) kesp_image_set_active_layer(image, s.active_layer);
  if (s.active_channel)
    kesp_image_set_active_channel(image, s.active_channel);
  else
    kesp_image_unset_active_channel(image);
  return true;
}

KespImage* tvd_read_image(TvdStream& s) {
  Reader& r = s.r;
  uint32_t w = r.tvd_read_int32(), h = r.tvd_read_int32(), base = r.tvd_read_int32();
  if (!s.ok()) return nullptr;
  if (w < 1 || w > TVD_MAX_SIZE || h < 1 || h > TVD_MAX_SIZE || base > INDEXED) {
    s.fail_damaged(_("an image of a wrong size or type"));
    return nullptr;
  }
  KespImage* image = qimage_new(int(w), int(h), int(base));
  if (!image) {
    s.fail_damaged(_("the image could not be made"));
    return nullptr;
  }
  s.image = image;
  const int undo_on = image->undo_on;
  kesp_image_disable_undo(image);
  if (!read_image_body(s)) {
    if (s.floating && !s.floating_attached) layer_delete(s.floating);
    qimage_delete(image);
    return nullptr;
  }
  if (undo_on) kesp_image_enable_undo(image);
  kesp_image_set_filename(image, s.filename);
  return image;
}

}  // namespace

KespImage* tvd_load_image(const char* filename) {
  kesp_return_val_if_fail(filename != NULL, nullptr);
  // A regular file only (a FIFO or a device in its place fails at once); the
  // stream reads nothing past the size it had at the open.
  int fd;
  struct stat st;
  if (kesp_file_open_regular(filename, KESP_READ_REGULAR, &fd, &st) != 0) return nullptr;
  TvdStream s(fd, uint64_t(st.st_size), filename);
  char magic[TVD_MAGIC_SIZE + 1] = {};
  KespImage* image = nullptr;
  if (s.r.tvd_read_bytes(magic, TVD_MAGIC_SIZE) &&
      memcmp(magic, TVD_MAGIC_PREFIX, TVD_MAGIC_PREFIX_SIZE) == 0) {
    int version = -1;
    bool known = true;
    if (strcmp(magic + 9, "file") == 0) {
      version = 0;
    } else if (magic[9] == 'v') {
      char digits[5] = {magic[10], magic[11], magic[12], magic[13], 0};
      version = int(strtol(digits, nullptr, 10));
    } else {
      known = false;
    }
    if (known && (version == 0 || version == 1)) {
      s.version = version;
      image = tvd_read_image(s);
    } else if (known) {
      g_message(_("TVD error: unsupported TVD file version %d encountered"), version);
    }
  }
  close(fd);
  return image;
}
