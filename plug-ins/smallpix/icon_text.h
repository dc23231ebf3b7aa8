// The icon text format of smallpix, without the editor: a small gray image
// as C source, one quoted string per pixel row, one letter per pixel ("a"
// black to "h" white, "." transparent). Reading works on the whole file in
// memory, so no word, row or size of the file can reach past what was read.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

// The largest icon read: each side at most this, and at most
// ICON_MAX_PIXELS pixels in all. Larger sizes in a file are refused.
constexpr int ICON_MAX_SIDE = 65536;
constexpr long ICON_MAX_PIXELS = 16L * 1024 * 1024;
// Files longer than this are refused before they are read.
constexpr long ICON_MAX_FILE = ICON_MAX_PIXELS + 64L * 1024 * 1024;

// A read icon: width x height pixels of two bytes, gray then alpha (GRAYA).
struct IconPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// The gray a letter stands for: ((L - 'a') * 255) / 7, truncated toward
// zero, its low 8 bits; also for codes outside "a" to "h".
uint8_t icon_letter_gray(unsigned char letter);
// The letter of a gray: 'a' + trunc(g * 7 / 255 + 0.5).
char icon_gray_letter(uint8_t gray);

// Reads the text (not terminated, len bytes). False with a message in
// *error (without the file name) when it is no icon file: a first line
// whose word is not "KESP" gives "Not a Smallpix file". A row shorter than
// the width ends in transparent pixels; a missing row, a size outside
// 1..ICON_MAX_SIDE or above ICON_MAX_PIXELS is refused.
bool icon_read(const char* text, size_t len, IconPicture* picture, std::string* error);

// True when name can stand in the defines and comments the format writes:
// a C identifier (a letter or '_', then letters, digits or '_') of 1 to
// 255 characters.
bool icon_name_valid(const char* name);

// Writes the header (comments, defines, the array's opening) for an icon
// of that name and size; then each row with icon_write_row, last = true
// for the last. A row is width pixels of bpp bytes: gray, or red, green and
// blue (bpp 3, or 4 with alpha), then alpha when has_alpha; a colour is
// written as its gray value, trunc(0.30 r + 0.59 g + 0.11 b + 0.001), as the
// editor's conversion to gray makes it. Both answer false when a write
// failed.
bool icon_write_header(FILE* f, const char* name, int width, int height);
bool icon_write_row(FILE* f, const uint8_t* row, int width, int bpp, bool has_alpha, bool last);
