// Thumbnails: the small previews kept beside image files, in the hidden
// directory ".xvpics" of the file's directory, in a text-headed format of
// one byte per pixel (3 bits red, 3 green, 2 blue) no larger than 80 x 60.
//
// Every failure here is local: a thumbnail that cannot be written leaves
// the save that asked for it successful; one that cannot be read shows no
// preview. Warnings go to the message handler. Main thread only; nothing
// here needs a display.
#pragma once

#include <glib.h>

struct KespImage;
struct TempBuf;

// DIR/.xvpics/NAME for the file DIR/NAME (NAME alone: ".xvpics/NAME").
// g_free it.
char* thumbnail_name(const char* filename);

// The thumbnail size of an image: itself when it fits in 80 x 60, else
// scaled to touch that box, no side below 1.
void thumbnail_size(int width, int height, int* thumb_width, int* thumb_height);

// The image's composite preview at the thumbnail size: two bytes a pixel
// (value, alpha) for gray images, four for RGB and indexed ones. Owned by
// the image's preview cache: do not free it, and use it before the image
// changes.
TempBuf* thumbnail_tempbuf_make(KespImage* image);

// Three bytes a pixel from a thumbnail temp buf, transparent pixels over a
// checkerboard; g_free it. Null (after a warning) for a buffer of another
// depth.
guchar* make_RGBbuf_from_tempbuf(TempBuf* buf, int* width, int* height);

// Writes the thumbnail of image for the image file filename, which must
// exist (the header records its size). The file is written whole or not at
// all. TRUE when it was written.
gboolean thumbnail_write(KespImage* image, const char* filename, TempBuf* buf);

// Reads the thumbnail file thumbname: its pixel bytes (g_free them) and
// size, and in *info (g_free it; may be null) the text of its last
// "#IMGINFO:" line. Null, after a warning, for a file that is not a
// thumbnail, has a bad size or depth, or ends before its pixels do.
guchar* thumbnail_read(const char* thumbname, int* width, int* height, char** info);

// TRUE when both files exist and the thumbnail is older than the image file.
gboolean thumbnail_out_of_date(const char* filename, const char* thumbname);

// Writes the thumbnail after a successful save when "thumbnail-mode" asks
// for it.
void thumbnail_write_after_save(KespImage* image, const char* filename);
