// The "Image" group of internal procedures (54 records): images, their
// stacks, merging, properties and active items.
#pragma once

class ProcCall;
struct TempBuf;

// Registers the group's records in their fixed order. Called once at
// start-up by internal_procedures_init.
void image_procedures_register();

// Thumbnails, shared with the drawable group: a box fitted to an object's
// aspect ratio (at least 1 x 1), and the five thumbnail values (width,
// height, bpp, byte count, a copy of the bytes) from a preview, which is
// freed when owned.
void proc_fit_thumbnail(int object_w, int object_h, int* w, int* h);
void proc_set_thumbnail(ProcCall& c, TempBuf* preview, bool owned);
