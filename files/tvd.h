// The native layered file format ("tvd"): its two procedures "kesp_tvd_load"
// and "kesp_tvd_save", which are also the file handlers for the extension
// "tvd" and for files beginning with "kesp tvd ", and the load and save
// functions behind them.
//
// Saving writes a new file beside the target and renames it into place only
// once every byte was written, synced and closed: a failed save leaves the
// old file as it was. Loading checks every size, type, count, offset and
// length against the file before using it; a file it refuses leaves no image
// behind and has shown one message (none for a file that is not in the
// format at all).
#pragma once

#include <glib.h>

struct KespImage;
struct PlugInProcDef;

// Start-up, after the procedure database and before the plug-ins: registers
// the two procedures and hands their file-handler definitions to the plug-in
// host, which registers them as handlers with the others.
void tvd_init();

// The file-handler definitions (owned here, for the life of the program).
PlugInProcDef* tvd_load_handler_def();
PlugInProcDef* tvd_save_handler_def();

// Writes the image (RLE tiles; version 1 when it has a colormap, else 0).
// FALSE on failure: an unopenable file has shown "open failed on %s: %s\n",
// a file beyond 4 GiB a message of its own, a failed write or close
// nothing (the caller reports it). The image is unchanged either way.
gboolean tvd_save_image(KespImage* image, const char* filename);
// Test switch: false makes every save count its tiles exactly before it
// writes them, as saves that may pass 4 GiB do (the bytes are the same).
void tvd_save_use_one_pass(bool allowed);

// Reads the file into a new image in the image set (held by nobody yet:
// ref_count 0), named after the file; null on failure.
KespImage* tvd_load_image(const char* filename);
