/*
 * Moves pixels between the editor's drawables and JPEG members, using libjpeg. A layer is loaded
 * in two steps: qlpg_load_layer makes it from the colour member, then qlpg_load_layer_alpha gives
 * it an alpha from a second, gray member. qlpg_load_channel makes a channel or fills a given
 * drawable, and qlpg_save_drawable writes a drawable's colours or its alpha. Each call keeps what
 * it owns in a Reader or Writer. A library error jumps back to the setjmp of the function at work,
 * so that must run before the first library call, and every way out must pass through finish().
 */
#include "plug-ins/qlt/qlpeg.h"

#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

#include "libs/kesp116/kesp116.h"
#include "libs/kesp116/kesp116_drawable.h"
#include "libs/kesp116/kesp116_image.h"
#include "libs/kesp116/kesp116_layer.h"
#include "libs/kesp116/kesp116_props.h"

namespace {

// The error manager: the library's message is printed and the call jumps
// back to the recovery point of the function at work.
struct QlpgErrorMgr {
  // Must stay the first member: the library knows only this part, and qlpg_error_exit casts its
  // pointer back to the whole struct.
  jpeg_error_mgr pub;
  jmp_buf setjmp_buffer;
};

[[noreturn]] void qlpg_error_exit(j_common_ptr cinfo) {
  // The library does not expect error_exit to return. The jump passes over read_rows and the
  // library's own frames, so nothing in between may rely on a destructor to be released.
  QlpgErrorMgr* err = reinterpret_cast<QlpgErrorMgr*>(cinfo->err);
  (*cinfo->err->output_message)(cinfo);
  longjmp(err->setjmp_buffer, 1);
}

// Warnings while decoding (a premature end, corrupt data) end the load
// like errors: the rest of the member would be made up.
void qlpg_emit_message(j_common_ptr cinfo, int msg_level) {
  // libjpeg passes -1 for a warning and 0 or more for trace messages, which are dropped here.
  if (msg_level < 0) qlpg_error_exit(cinfo);
}

// Opens a member for reading: only a plain file, never through a link,
// never blocking. NULL with errno set otherwise.
FILE* open_member(const char* filename) {
  // A link makes open fail, and O_NONBLOCK keeps a FIFO without a writer from holding the call up.
  const int fd = open(filename, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // The open descriptor is tested, not the name, so the answer holds for the very file that will
  // be read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // Set after close, which may change errno. It must differ from ENOENT, which
    // qlpg_load_layer_alpha takes to mean that there is no alpha member.
    errno = EINVAL;
    return nullptr;
  }
  FILE* f = fdopen(fd, "rb");
  // From a successful fdopen on, the stream owns the descriptor and fclose closes both.
  if (!f) close(fd);
  return f;
}

// One decompression: what it owns, released by finish().
struct Reader {
  jpeg_decompress_struct cinfo;
  QlpgErrorMgr jerr;
  FILE* file = nullptr;
  guchar* buf = nullptr;
  guchar* pixels = nullptr;
  JSAMPROW* rows = nullptr;
  KespPlugInDrawable* drawable = nullptr;
  // Tells whether cinfo may be destroyed. Until jpeg_create_decompress has returned, its contents
  // are unset.
  bool created = false;

  // May be called at any stage and more than once: whatever is released is also cleared, and free
  // takes null.
  void finish() {
    if (created) jpeg_destroy_decompress(&cinfo);
    created = false;
    if (file) fclose(file);
    file = nullptr;
    free(buf);
    free(pixels);
    free(rows);
    buf = pixels = nullptr;
    rows = nullptr;
    if (drawable) kesp_drawable_detach(drawable);
    drawable = nullptr;
  }
};

// Sets up the decompressor on the open file and reads the header; the
// caller has set the recovery point.
void start_reading(Reader* r) {
  // Fills in all the default handlers, so the two replacements must come after it. The error
  // manager has to be in place before jpeg_create_decompress, which can already raise an error.
  r->cinfo.err = jpeg_std_error(&r->jerr.pub);
  r->jerr.pub.error_exit = qlpg_error_exit;
  r->jerr.pub.emit_message = qlpg_emit_message;
  jpeg_create_decompress(&r->cinfo);
  r->created = true;
  jpeg_stdio_src(&r->cinfo, r->file);
  jpeg_read_header(&r->cinfo, TRUE);
}

// Reads every scanline in chunks of the tile height and hands each chunk
// (rows first .. first + count) to store.
template <class Store>
void read_rows(Reader* r, Store store) {
  // The output sizes read next are set by this call.
  jpeg_start_decompress(&r->cinfo);
  const int width = int(r->cinfo.output_width), height = int(r->cinfo.output_height);
  const int comps = r->cinfo.output_components;
  const int tile_height = int(kesp_tile_height());
  r->buf = static_cast<guchar*>(malloc(size_t(tile_height) * size_t(width) * size_t(comps)));
  r->rows = static_cast<JSAMPROW*>(malloc(sizeof(JSAMPROW) * size_t(tile_height)));
  // Points each entry at its row in buf, so that a scanline lands at its place within the chunk.
  for (int i = 0; i < tile_height; i++) r->rows[i] = r->buf + size_t(width) * size_t(comps) * size_t(i);
  while (int(r->cinfo.output_scanline) < height) {
    const int first = int(r->cinfo.output_scanline);
    // The last chunk may be shorter. With a tile height of 64 and 150 rows, the chunks start at 0,
    // 64 and 128, and the last has 22 rows.
    const int end = MIN(first + tile_height, height);
    while (int(r->cinfo.output_scanline) < end)
      jpeg_read_scanlines(&r->cinfo, &r->rows[int(r->cinfo.output_scanline) - first], 1);
    store(first, end - first);
    kesp_progress_update(double(r->cinfo.output_scanline) / double(height));
  }
  // Can still raise an error after all rows are stored; the caller's recovery point then undoes
  // the load.
  jpeg_finish_decompress(&r->cinfo);
}

bool too_large(const jpeg_decompress_struct& c) {
  // Multiplied as long long: 65536 times 65536 is 2 to the 32nd, which would wrap to 0 in 32 bits
  // and pass the limit.
  return c.image_width == 0 || c.image_height == 0 || c.image_width > 65536 || c.image_height > 65536 ||
         (long long)(c.image_width) * (long long)(c.image_height) > QLT_MAX_LAYER_PIXELS;
}

}  // namespace

gint32 qlpg_load_layer(const char* filename, gint32 image_id, int image_type, const char* layer_name,
                       double opacity, int layer_mode) {
  Reader r;
  r.file = open_member(filename);
  if (!r.file) {
    g_warning("can't open \"%s\"\n", filename);
    return -1;
  }
  // Set after the recovery point and read there: volatile. A layer made
  // before the failure is deleted again.
  volatile gint32 layer_id = -1;
  // Returns 0 when set and 1 after a jump. finish() runs before the layer is deleted, so the
  // drawable is detached first.
  if (setjmp(r.jerr.setjmp_buffer)) {
    g_printerr("QLT: JPEG load error\n");
    r.finish();
    if (layer_id >= 0) kesp_layer_delete(layer_id);
    return -1;
  }
  start_reading(&r);
  const int comps = r.cinfo.num_components;
  // Leaves out four-component files such as CMYK; the layer types used below hold one or three
  // bytes per pixel.
  if (comps != 1 && comps != 3) {
    g_printerr("QLT: cant load layer %s (type is not GRAY and not RGB)\n", filename);
    r.finish();
    return -1;
  }
  // A layer of the other kind would not go into the image.
  if ((image_type == KESP_RGB && comps != 3) || (image_type == KESP_GRAY && comps != 1)) {
    g_printerr("QLT: cant load layer %s (%s layer in a %s image)\n", filename, comps == 3 ? "RGB" : "GRAY",
               image_type == KESP_RGB ? "RGB" : "GRAY");
    r.finish();
    return -1;
  }
  // Tested on the header alone, before the layer and the row buffers of that size are made.
  if (too_large(r.cinfo)) {
    g_printerr("QLT: cant load layer %s (%u x %u is too large)\n", filename, r.cinfo.image_width,
               r.cinfo.image_height);
    r.finish();
    return -1;
  }
  layer_id = kesp_layer_new(image_id, layer_name, r.cinfo.image_width, r.cinfo.image_height,
                            comps == 3 ? KESP_RGB_IMAGE : KESP_GRAY_IMAGE, opacity, layer_mode);
  if (layer_id < 0) {
    g_printerr("QLT: cant create new layer\n");
    r.finish();
    return -1;
  }
  r.drawable = kesp_drawable_get(layer_id);
  if (!r.drawable) {
    r.finish();
    kesp_layer_delete(layer_id);
    return -1;
  }
  KespPixelRgn rgn;
  kesp_pixel_rgn_init(&rgn, r.drawable, 0, 0, int(r.drawable->width), int(r.drawable->height), TRUE, FALSE);
  const int width = int(r.cinfo.image_width);
  // Decoded rows have the layer's own layout, three bytes for RGB or one for GRAY, and go in
  // unchanged.
  read_rows(&r, [&](int first, int count) { kesp_pixel_rgn_set_rect(&rgn, r.buf, 0, first, width, count); });
  r.finish();
  return layer_id;
}

int qlpg_load_layer_alpha(const char* filename, gint32 image_id, gint32 layer_id) {
  // Done before the drawable is fetched, so that its bpp already counts the alpha byte, and also
  // when no alpha member exists.
  kesp_layer_add_alpha(layer_id);
  Reader r;
  r.file = open_member(filename);
  if (!r.file) {
    // errno still comes from open_member; a call put in between could change it.
    if (errno == ENOENT) return 0;  // no alpha member: an opaque alpha
    g_printerr("QLT: cant load %s as alpha channel\n", filename);
    return -1;
  }
  if (setjmp(r.jerr.setjmp_buffer)) {
    g_printerr("QLT: JPEG alpha load error\n");
    r.finish();
    // The layer was handed in, so it is left to the caller on failure, with any rows already
    // stored.
    return -1;
  }
  r.drawable = kesp_drawable_get(layer_id);
  if (!r.drawable) {
    g_printerr("QLT: kesp_drawable_get failed on layer id %d\n", layer_id);
    r.finish();
    return -1;
  }
  start_reading(&r);
  const int width = int(r.drawable->width), bpp = int(r.drawable->bpp);
  // The member must be gray and match the layer in size, since one decoded byte goes to each
  // pixel. A bpp of 2 is gray with alpha, 4 is RGB with alpha.
  if (r.cinfo.num_components != 1 || r.cinfo.image_width != r.drawable->width ||
      r.cinfo.image_height != r.drawable->height || (bpp != 2 && bpp != 4)) {
    g_printerr("QLT: cant load %s as alpha channel\n", filename);
    r.finish();
    return -1;
  }
  r.pixels = static_cast<guchar*>(malloc(size_t(kesp_tile_height()) * size_t(width) * size_t(bpp)));
  KespPixelRgn rgn;
  kesp_pixel_rgn_init(&rgn, r.drawable, 0, 0, width, int(r.drawable->height), TRUE, FALSE);
  read_rows(&r, [&](int first, int count) {
    // The chunk is read, changed and written back, because the drawable takes whole pixels and the
    // colours must survive.
    kesp_pixel_rgn_get_rect(&rgn, r.pixels, 0, first, width, count);
    const size_t n = size_t(width) * size_t(count);
    // Alpha is the last byte of a pixel: with a bpp of 4, pixel 2 has its alpha at byte 11.
    for (size_t i = 0; i < n; i++) r.pixels[i * size_t(bpp) + size_t(bpp - 1)] = r.buf[i];
    kesp_pixel_rgn_set_rect(&rgn, r.pixels, 0, first, width, count);
  });
  r.finish();
  (void)image_id;
  return 0;
}

gint32 qlpg_load_channel(const char* filename, gint32 image_id, gint32 drawable_id,
                         const char* channel_name, double opacity, guchar red, guchar green, guchar blue) {
  Reader r;
  r.file = open_member(filename);
  if (!r.file) {
    g_warning("can't open \"%s\"\n", filename);
    return -1;
  }
  // The channel made here, deleted again when the load fails (volatile: see
  // qlpg_load_layer).
  volatile gint32 made = -1;
  if (setjmp(r.jerr.setjmp_buffer)) {
    g_printerr("QLT: JPEG load error\n");
    r.finish();
    if (made >= 0) kesp_channel_delete(made);
    return -1;
  }
  start_reading(&r);
  if (r.cinfo.num_components != 1) {
    g_printerr("QLT: cant load RGB layer %s into GRAY Image\n", filename);
    r.finish();
    return -1;
  }
  // A given drawable is overwritten; a negative id asks for a new channel.
  gint32 id = drawable_id;
  if (id < 0) {
    // A channel of another size would not go into the image.
    if (int(r.cinfo.image_width) != kesp_image_width(image_id) ||
        int(r.cinfo.image_height) != kesp_image_height(image_id)) {
      g_printerr("QLT: cant load channel %s (size missmatch)\n", filename);
      r.finish();
      return -1;
    }
    const guchar color[3] = {red, green, blue};
    id = kesp_channel_new(image_id, channel_name, r.cinfo.image_width, r.cinfo.image_height, opacity, color);
    if (id < 0) {
      g_printerr("QLT: cant create new channel\n");
      r.finish();
      return -1;
    }
    // Stays -1 for a drawable that was passed in, so that a failure never deletes what the caller
    // owns.
    made = id;
  }
  r.drawable = kesp_drawable_get(id);
  // Holds for both cases. As the member has one component, the drawable must have one byte per
  // pixel.
  if (!r.drawable || r.drawable->width != r.cinfo.image_width || r.drawable->height != r.cinfo.image_height ||
      int(r.drawable->bpp) != r.cinfo.num_components) {
    g_printerr("QLT: cant load-overwrite drawable (size missmatch)\n");
    r.finish();
    if (made >= 0) kesp_channel_delete(made);
    return -1;
  }
  KespPixelRgn rgn;
  const int width = int(r.drawable->width);
  kesp_pixel_rgn_init(&rgn, r.drawable, 0, 0, width, int(r.drawable->height), TRUE, FALSE);
  read_rows(&r, [&](int first, int count) { kesp_pixel_rgn_set_rect(&rgn, r.buf, 0, first, width, count); });
  r.finish();
  return id;
}

namespace {

// The counterpart of Reader for compression, with the same rule: nothing is released by itself, so
// each way out calls finish().
struct Writer {
  jpeg_compress_struct cinfo;
  QlpgErrorMgr jerr;
  FILE* file = nullptr;
  guchar* pixels = nullptr;
  guchar* row = nullptr;
  KespPlugInDrawable* drawable = nullptr;
  bool created = false;

  // Closing is checked: a full disk must not give a cut member.
  bool finish() {
    if (created) jpeg_destroy_compress(&cinfo);
    created = false;
    bool ok = true;
    // Data still in the stream's buffer is written only now, so a write error may first show here.
    if (file) ok = fclose(file) == 0;
    file = nullptr;
    free(pixels);
    free(row);
    pixels = row = nullptr;
    if (drawable) kesp_drawable_detach(drawable);
    drawable = nullptr;
    return ok;
  }
};

}  // namespace

gint qlpg_save_drawable(const char* filename, gint32 image_id, gint32 drawable_id, gint alpha_only,
                        const QltSaveSettings* settings) {
  const gint32 type = kesp_drawable_type(drawable_id);
  bool has_alpha = false;
  int comps = 0;
  J_COLOR_SPACE space = JCS_GRAYSCALE;
  switch (type) {
    case KESP_RGB_IMAGE:
    case KESP_GRAY_IMAGE:
      // Without alpha there is nothing to write, and no file has been touched yet.
      if (alpha_only) return FALSE;
      comps = type == KESP_RGB_IMAGE ? 3 : 1;
      space = type == KESP_RGB_IMAGE ? JCS_RGB : JCS_GRAYSCALE;
      break;
    case KESP_RGBA_IMAGE:
    case KESP_GRAYA_IMAGE:
      has_alpha = true;
      // Counts the bytes per pixel in the member, not in the drawable: an RGBA drawable has a bpp
      // of 4 but gives 3 for its colours or 1 for its alpha.
      comps = alpha_only ? 1 : (type == KESP_RGBA_IMAGE ? 3 : 1);
      space = alpha_only || type == KESP_GRAYA_IMAGE ? JCS_GRAYSCALE : JCS_RGB;
      break;
    default:
      return FALSE;
  }
  Writer w;
  w.drawable = kesp_drawable_get(drawable_id);
  if (!w.drawable) return FALSE;
  const int width = int(w.drawable->width), height = int(w.drawable->height), bpp = int(w.drawable->bpp);
  KespPixelRgn rgn;
  kesp_pixel_rgn_init(&rgn, w.drawable, 0, 0, width, height, FALSE, FALSE);
  // The AND of all alpha bytes. It stays 255 only if each of them is 255; a single 254 clears a
  // bit for good.
  guchar alpha_and = 255;
  if (setjmp(w.jerr.setjmp_buffer)) {
    w.finish();
    // Removes the partly written member, which could otherwise end up being taken for a whole one.
    unlink(filename);
    return FALSE;
  }
  w.cinfo.err = jpeg_std_error(&w.jerr.pub);
  w.jerr.pub.error_exit = qlpg_error_exit;
  jpeg_create_compress(&w.cinfo);
  w.created = true;
  {
    // Does not write through a link; an existing plain file is emptied and reused.
    const int fd = open(filename, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    w.file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!w.file) {
      if (fd >= 0) close(fd);
      g_message("can't open %s\n", filename);
      w.finish();
      return FALSE;
    }
  }
  jpeg_stdio_dest(&w.cinfo, w.file);
  w.cinfo.image_width = JDIMENSION(width);
  w.cinfo.image_height = JDIMENSION(height);
  w.cinfo.input_components = comps;
  w.cinfo.in_color_space = space;
  // Picks its defaults from in_color_space, which must be set before, and overwrites the other
  // parameters, so quality, smoothing and coding come after.
  jpeg_set_defaults(&w.cinfo);
  // Settings are fractions and the library wants percent: 0.75 becomes 75.
  jpeg_set_quality(&w.cinfo, int(settings->quality * 100), TRUE);
  w.cinfo.smoothing_factor = int(settings->smoothing * 100);
  w.cinfo.optimize_coding = settings->optimize ? TRUE : FALSE;
  jpeg_start_compress(&w.cinfo, TRUE);

  const int tile_height = int(kesp_tile_height());
  w.pixels = static_cast<guchar*>(malloc(size_t(tile_height) * size_t(width) * size_t(bpp)));
  w.row = static_cast<guchar*>(malloc(size_t(width) * size_t(comps)));
  const bool clear = settings->clr_transparent && has_alpha;
  for (int y = 0; y < height; y++) {
    // Fetches a new band at every multiple of the tile height. With a tile height of 64 and 150
    // rows, the one at 128 has only 22 rows.
    if (y % tile_height == 0)
      kesp_pixel_rgn_get_rect(&rgn, w.pixels, 0, y, width, MIN(tile_height, height - y));
    const guchar* src = w.pixels + size_t(y % tile_height) * size_t(width) * size_t(bpp);
    for (int x = 0; x < width; x++) {
      const guchar* px = src + size_t(x) * size_t(bpp);
      guchar* out = w.row + size_t(x) * size_t(comps);
      if (alpha_only) {
        out[0] = px[bpp - 1];
        alpha_and &= px[bpp - 1];
      } else {
        // With clr_transparent, the hidden colours under fully transparent pixels become 0: (200,
        // 10, 30) with alpha 0 is written as (0, 0, 0), while alpha 1 keeps its colour.
        const bool zero = clear && px[bpp - 1] == 0;
        for (int c = 0; c < comps; c++) out[c] = zero ? 0 : px[c];
      }
    }
    JSAMPROW row = w.row;
    jpeg_write_scanlines(&w.cinfo, &row, 1);
    if (y % 5 == 0) kesp_progress_update(double(y) / double(height));
  }
  // Must come before finish(): it writes the rest of the compressed data, which destroying the
  // compressor would drop.
  jpeg_finish_compress(&w.cinfo);
  const bool written = w.finish();
  if (!written) {
    g_printerr("QLT: cant write %s\n", filename);
    unlink(filename);
    return FALSE;
  }
  // An alpha that is opaque everywhere needs no member.
  if (alpha_only && alpha_and == 255) unlink(filename);
  (void)image_id;
  // Also the answer when an opaque alpha member was removed again. Success therefore does not mean
  // that the file exists; the loader reads its absence as opaque.
  return TRUE;
}
