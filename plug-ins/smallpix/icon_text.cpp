/*
 * Turns icon text held in memory into gray and alpha bytes, and writes pixels back as the same
 * text. Reading moves one Scan cursor through the header and then the rows; a failed match does
 * not rewind it, so icon_read gives up at the first failure. Writing keeps no state between calls:
 * the caller writes the header once, then the rows from top to bottom. The two letter conversions
 * undo each other for "a" to "h".
 */
#include "plug-ins/smallpix/icon_text.h"

#include <ctype.h>
#include <string.h>

namespace {

// A cursor over the text, matching patterns as the format's reader always
// did: a blank in a pattern matches any run of white space (also none),
// other characters match themselves; a word runs up to white space.
struct Scan {
  const char* p;
  const char* end;

  void skip_space() {
    while (p < end && isspace(static_cast<unsigned char>(*p))) p++;
  }
  bool literal(const char* pattern) {
    for (const char* q = pattern; *q; q++) {
      if (isspace(static_cast<unsigned char>(*q))) {
        skip_space();
      } else {
        if (p >= end || *p != *q) return false;
        p++;
      }
    }
    return true;
  }
  // A word of at most max characters (longer ones are no part of the format).
  bool word(std::string* out, size_t max) {
    skip_space();
    const char* start = p;
    while (p < end && !isspace(static_cast<unsigned char>(*p))) p++;
    if (p == start || size_t(p - start) > max) return false;
    out->assign(start, p);
    return true;
  }
  // The value is built from at most 12 digits, so it stays below 10^12, which a 64-bit long holds.
  // A 13th digit makes the read fail instead of being left for the next pattern.
  bool number(long* out) {
    skip_space();
    const char* start = p;
    if (p < end && (*p == '-' || *p == '+')) p++;
    long v = 0;
    const char* digits = p;
    while (p < end && isdigit(static_cast<unsigned char>(*p)) && p - digits < 12) v = v * 10 + (*p++ - '0');
    if (p == digits || (p < end && isdigit(static_cast<unsigned char>(*p)))) return false;
    *out = *start == '-' ? -v : v;
    return true;
  }
};

constexpr size_t kMaxWord = 4096;

bool size_ok(long v) { return v >= 1 && v <= ICON_MAX_SIDE; }

}  // namespace

// 'b' gives 255 / 7 = 36 and 'd' gives 765 / 7 = 109. The cut loses less than one gray, so
// icon_gray_letter rounds back to the same letter.
uint8_t icon_letter_gray(unsigned char letter) {
  return uint8_t(((int(letter) - 'a') * 255) / 7);
}

// Rounds to the nearest of eight steps: gray 127 gives 3.99, cut to 3, so 'd'; gray 128 gives
// 4.01, so 'e'.
char icon_gray_letter(uint8_t gray) { return char('a' + int(gray * 7.0 / 255.0 + 0.5)); }

bool icon_read(const char* text, size_t len, IconPicture* picture, std::string* error) {
  Scan s{text, text + len};
  std::string word;
  if (!s.literal("/* ") || !s.word(&word, kMaxWord) || word != "KESP" ||
      !s.literal(" icon image format -- R. Ostrand, T. Velloc */ ")) {
    *error = "Not a Smallpix file";
    return false;
  }
  long width = 0, height = 0;
  if (!s.literal("/* Image name: ") || !s.word(&word, kMaxWord) || !s.literal(" */ ") ||
      !s.literal("#define ") || !s.word(&word, kMaxWord) || !s.number(&width) ||
      !s.literal(" #define ") || !s.word(&word, kMaxWord) || !s.number(&height) ||
      !s.literal(" static char *") || !s.word(&word, kMaxWord) || !s.literal(" [] = {")) {
    *error = "broken header";
    return false;
  }
  // The sides are checked before the product, which keeps it at 65536 * 65536 or less.
  if (!size_ok(width) || !size_ok(height) || width * height > ICON_MAX_PIXELS) {
    *error = "size " + std::to_string(width) + " x " + std::to_string(height) + " refused";
    return false;
  }
  // From here on the picture is being filled, so a later false leaves it with its size and the
  // rows read so far.
  picture->width = int(width);
  picture->height = int(height);
  // Every pixel a row does not give stays transparent.
  picture->pixels.assign(size_t(width) * size_t(height) * 2, 0);
  for (long y = 0; y < height; y++) {
    // Rows must be parted by white space, since whatever follows the letters up to the next blank
    // is skipped with the quote and comma.
    s.skip_space();
    if (!s.literal("\"")) {
      *error = "row " + std::to_string(y + 1) + " missing";
      return false;
    }
    uint8_t* out = &picture->pixels[size_t(y) * size_t(width) * 2];
    // The row's letters end at its closing quote.
    for (long x = 0; s.p < s.end && *s.p != '"' && !isspace(static_cast<unsigned char>(*s.p)); s.p++, x++) {
      // Letters beyond the width are passed over, and '.' keeps the zero gray and alpha set above.
      if (x >= width || *s.p == '.') continue;
      out[x * 2] = icon_letter_gray(static_cast<unsigned char>(*s.p));
      out[x * 2 + 1] = 255;
    }
    while (s.p < s.end && !isspace(static_cast<unsigned char>(*s.p))) s.p++;  // quote, comma
  }
  return true;
}

bool icon_name_valid(const char* name) {
  if (!name || !*name || strlen(name) > 255) return false;
  if (!isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_') return false;
  // Starts again at the first character, so a non-ASCII letter that isalpha takes in some locales
  // is still refused.
  for (const char* p = name; *p; p++)
    if (!isascii(static_cast<unsigned char>(*p)) ||
        (!isalnum(static_cast<unsigned char>(*p)) && *p != '_'))
      return false;
  return true;
}

bool icon_write_header(FILE* f, const char* name, int width, int height) {
  return fprintf(f,
                 "/*  KESP icon image format -- R. Ostrand, T. Velloc  */\n"
                 "/*  Image name: %s  */\n\n\n"
                 "#define %s_width %d\n"
                 "#define %s_height %d\n"
                 "static char *%s_bits [] = \n{\n",
                 name, name, width, name, height, name) > 0;
}

bool icon_write_row(FILE* f, const uint8_t* row, int width, int bpp, bool has_alpha, bool last) {
  std::string line = "  \"";
  // Three characters of lead, the letters, and at most five of ending.
  line.reserve(size_t(width) + 8);
  const bool colour = bpp - (has_alpha ? 1 : 0) == 3;
  for (int x = 0; x < width; x++) {
    const uint8_t* px = row + size_t(x) * size_t(bpp);
    // The 0.001 keeps a sum that floating point leaves just under a whole number from being cut to
    // the gray below.
    const int gray = colour ? int(0.30 * px[0] + 0.59 * px[1] + 0.11 * px[2] + 0.001) : px[0];
    line += has_alpha && px[bpp - 1] == 0 ? '.' : icon_gray_letter(gray);
  }
  line += last ? "\"\n};\n" : "\",\n";
  return fwrite(line.data(), 1, line.size(), f) == line.size();
}
