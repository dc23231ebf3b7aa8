/*
 * Makes, writes and reads the small preview kept for an image file in a .xvpics directory beside
 * it. Writing puts a text header before the pixels and packs each pixel of the scaled image into
 * one byte of 3 red, 3 green and 2 blue bits, spreading the rounding error along the row. Reading
 * checks the header and returns those packed bytes unexpanded. The image file must exist before
 * its thumbnail is written, because its size goes into the header, and the modification times of
 * the two later tell whether the thumbnail is stale.
 */
#include "files/thumbnail.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "base/file_read.h"
#include "base/file_write.h"
#include "base/glib_ptr.h"
#include "base/settings.h"
#include "model/image_projection.h"
#include "model/kesp_image.h"
#include "pixel/temp_buf.h"

namespace {

constexpr int kMaxWidth = 80;
constexpr int kMaxHeight = 60;

inline int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The checkerboard behind transparent pixels, in thumbnail coordinates.
inline int check_value(int row, int col) { return ((row ^ col) & 4) ? 192 : 64; }

// The colour shown for pixel (row, col) of a 2- or 4-byte temp buf.
inline void shown_color(const guchar* p, int bytes, int row, int col, int rgb[3]) {
  // The last byte is alpha, used as a switch without blending: from 128 up the pixel's own colour
  // shows, below that the checkerboard.
  if (p[bytes - 1] >= 128) {
    if (bytes == 2) {
      rgb[0] = rgb[1] = rgb[2] = p[0];
    } else {
      rgb[0] = p[0];
      rgb[1] = p[1];
      rgb[2] = p[2];
    }
  } else {
    rgb[0] = rgb[1] = rgb[2] = check_value(row, col);
  }
}

const char* type_text(int base_type) {
  switch (base_type) {
    case RGB: return "RGB";
    case GRAY: return "Greyscale";
    case INDEXED: return "Indexed";
    default: return "(UNKNOWN COLOUR TYPE)";
  }
}

}  // namespace

// "/pics/x.png" gives "/pics/.xvpics/x.png", and a bare "x.png" gives "./.xvpics/x.png". The
// caller frees the result with g_free.
char* thumbnail_name(const char* filename) {
  GCharPtr dir(g_path_get_dirname(filename));
  GCharPtr base(g_path_get_basename(filename));
  return g_build_filename(dir.get(), ".xvpics", base.get(), nullptr);
}

// Fits the size into 80 x 60 keeping the proportions, and never enlarges. 600 x 800 is limited by
// its height and gives 45 x 60; 1000 x 2 is limited by its width, and its height of 0 after
// division is raised to 1. The 64-bit products keep large images from overflowing.
void thumbnail_size(int width, int height, int* tw, int* th) {
  if (width <= kMaxWidth && height <= kMaxHeight) {
    *tw = width;
    *th = height;
  } else if (gint64(width) * kMaxHeight < gint64(height) * kMaxWidth) {
    *tw = MAX(1, int(gint64(width) * kMaxHeight / height));
    *th = kMaxHeight;
  } else {
    *tw = kMaxWidth;
    *th = MAX(1, int(gint64(height) * kMaxWidth / width));
  }
}

TempBuf* thumbnail_tempbuf_make(KespImage* image) {
  int w, h;
  thumbnail_size(image->width, image->height, &w, &h);
  int component = image->base_type == GRAY      ? GRAY_CHANNEL
                  : image->base_type == INDEXED ? INDEXED_CHANNEL
                                                : RED_CHANNEL;
  return kesp_image_composite_preview(image, component, w, h);
}

guchar* make_RGBbuf_from_tempbuf(TempBuf* buf, int* width, int* height) {
  if (buf->bytes != 2 && buf->bytes != 4) {
    g_warning("UNKNOWN TempBuf width in make_RGBbuf_from_tempbuf()");
    return nullptr;
  }
  const guchar* src = temp_buf_data(buf);
  // Three bytes a pixel without row padding; the caller frees the buffer with g_free.
  auto* rgb = static_cast<guchar*>(g_malloc(size_t(buf->width) * buf->height * 3));
  guchar* d = rgb;
  for (int row = 0; row < buf->height; row++)
    for (int col = 0; col < buf->width; col++, src += buf->bytes) {
      int c[3];
      shown_color(src, buf->bytes, row, col, c);
      *d++ = guchar(c[0]);
      *d++ = guchar(c[1]);
      *d++ = guchar(c[2]);
    }
  *width = buf->width;
  *height = buf->height;
  return rgb;
}

gboolean thumbnail_write(KespImage* image, const char* filename, TempBuf* buf) {
  struct stat st;
  // The size goes into the header, so a file that cannot be examined gets no thumbnail.
  if (stat(filename, &st) != 0) return FALSE;
  GCharPtr dir(g_path_get_dirname(filename));
  GCharPtr xvpics(g_build_filename(dir.get(), ".xvpics", nullptr));
  // An existing directory is the usual case after the first thumbnail, not a failure.
  if (mkdir(xvpics.get(), 0755) != 0 && errno != EEXIST) return FALSE;

  const int w = buf->width, h = buf->height, bytes = buf->bytes;
  GCharPtr header(g_strdup_printf(
      "P7 332\n#IMGINFO:%dx%d %s (%lld %s)\n#END_OF_COMMENTS\n%d %d 255\n", image->width,
      image->height, type_text(image->base_type), (long long)st.st_size,
      st.st_size == 1 ? "byte" : "bytes", w, h));
  std::string out(header.get());

  const bool known = image->base_type == RGB || image->base_type == GRAY ||
                     image->base_type == INDEXED;
  if (!known) {
    g_warning("UNKNOWN QIMAGE TYPE IN THUMBNAIL SAVE");
  } else if (bytes == 2 || bytes == 4) {
    out.reserve(out.size() + size_t(w) * h);
    const guchar* src = temp_buf_data(buf);
    const bool gray = image->base_type == GRAY;
    for (int row = 0; row < h; row++) {
      // The errors start at zero in each row, so none carries over from the end of the row above.
      int er = 0, eg = 0, eb = 0;
      for (int col = 0; col < w; col++, src += bytes) {
        int c[3];
        shown_color(src, bytes, row, col, c);
        int r, g, b;
        if (gray) {
          // Red and green share one value and one error because both keep 3 bits. Blue keeps 2
          // bits, rounds differently and needs its own error.
          r = g = clamp255(c[0] + er);
          b = clamp255(c[0] + eb);
        } else {
          r = clamp255(c[0] + er);
          g = clamp255(c[1] + eg);
          b = clamp255(c[2] + eb);
        }
        // Red takes the top three bits, green the next three and blue the lowest two: 100, 100,
        // 100 packs to 96 + 12 + 1 = 109.
        out.push_back(char((r & 0xE0) | ((g >> 5) << 2) | (b >> 6)));
        // The error is the value less what its 3-bit level stands for. 100 has level 3, which
        // shows as 109, so -9 goes to the next pixel; another 100 becomes 91, level 2, shown as
        // 72, and passes on 19.
        er = r - ((r >> 5) * 255) / 7;
        eg = gray ? er : g - ((g >> 5) * 255) / 7;
        // Two bits give four levels, 85 apart.
        eb = b - (b >> 6) * 85;
      }
    }
  }

  char* thumbname = thumbnail_name(filename);
  int err = kesp_file_write_contents(thumbname, out.data(), out.size(), 0644);
  g_free(thumbname);
  return err == 0;
}

guchar* thumbnail_read(const char* thumbname, int* width, int* height, char** info) {
  // Cleared first, so that the caller finds null after a failure too.
  if (info) *info = nullptr;
  // A regular file of at most 1 MiB: a thumbnail is at most 80 x 60 pixels
  // and a line of text.
  int error = 0;
  FILE* f = kesp_file_fopen_regular(thumbname, size_t(1) << 20, KESP_READ_REGULAR, &error);
  if (!f) return nullptr;
  char magic[6];
  if (fread(magic, 1, 6, f) != 6 || memcmp(magic, "P7 332", 6) != 0) {
    g_warning("Thumbnail doesn't have the 'P7 332' header.");
    fclose(f);
    return nullptr;
  }
  // Drops the line end after the magic, so that the loop below starts on a fresh line.
  fgetc(f);
  char line[200];
  GCharPtr found_info;
  bool have_line = false;
  // The first line without a leading # is the size line. fgets stops right after its line end,
  // which leaves the stream at the first pixel byte.
  while (fgets(line, sizeof line, f)) {
    if (line[0] != '#') {
      have_line = true;
      break;
    }
    if (strncmp(line, "#IMGINFO:", 9) == 0 && line[9] && line[9] != '\n')
      found_info.reset(g_strndup(line + 9, strcspn(line + 9, "\n")));
  }
  int w = 0, h = 0, depth = 0;
  // A size line that is missing or does not parse is as bad as a wrong size.
  if (!have_line || sscanf(line, "%d %d %d", &w, &h, &depth) != 3) {
    g_warning("Thumbnail size bad.  Corrupted?");
  } else if (depth != 255) {
    g_warning("Thumbnail is of funky depth.");
  } else if (w < 1 || w > kMaxWidth || h < 1 || h > kMaxHeight) {
    g_warning("Thumbnail size bad.  Corrupted?");
  } else {
    // The size has been checked by now, so this asks for at most 4800 bytes. The holder frees them
    // if the read falls short.
    GPtr<guchar[]> pixels(static_cast<guchar*>(g_malloc(size_t(w) * h)));
    if (fread(pixels.get(), 1, size_t(w) * h, f) == size_t(w) * h) {
      fclose(f);
      *width = w;
      *height = h;
      // Ownership of the text passes to the caller; without info the holder frees it.
      if (info) *info = found_info.release();
      return pixels.release();
    }
    // Short pixel data: refused, not shown with garbage after it.
    g_warning("Thumbnail size bad.  Corrupted?");
  }
  fclose(f);
  return nullptr;
}

gboolean thumbnail_out_of_date(const char* filename, const char* thumbname) {
  struct stat file_st, thumb_st;
  // FALSE when either file cannot be examined, so a missing thumbnail does not count as out of
  // date.
  if (stat(filename, &file_st) != 0 || stat(thumbname, &thumb_st) != 0) return FALSE;
  // Nanoseconds count only within the same second, and equal times mean up to date.
  if (thumb_st.st_mtim.tv_sec != file_st.st_mtim.tv_sec)
    return thumb_st.st_mtim.tv_sec < file_st.st_mtim.tv_sec;
  return thumb_st.st_mtim.tv_nsec < file_st.st_mtim.tv_nsec;
}

// Expects the save to have finished, as thumbnail_write examines the file. Its result is dropped,
// so a thumbnail that cannot be written does not turn the save into a failure.
void thumbnail_write_after_save(KespImage* image, const char* filename) {
  if (thumbnail_mode == 0) return;
  TempBuf* buf = thumbnail_tempbuf_make(image);
  if (buf) thumbnail_write(image, filename, buf);
}
