// What the thumbnail procedures of the image and the drawable groups have
// in common: the width and height arguments, the five return values, the
// box fitted to the object and the values filled from a preview.
#pragma once

#include "pdb/procs/proc_decl.h"

struct TempBuf;

// Arguments 1 and 2 of a thumbnail procedure (argument 0 is its object).
constexpr ProcArg proc_thumbnail_width =
    arg::range("width", "The thumbnail width (at most 128; larger gives no thumbnail)", 1,
               G_MAXINT32);
constexpr ProcArg proc_thumbnail_height =
    arg::range("height", "The thumbnail height (at most 128; larger gives no thumbnail)", 1,
               G_MAXINT32);

inline constexpr ProcArg proc_thumbnail_values[] = {
    out::int32("width", "The previews width"), out::int32("height", "The previews height"),
    out::int32("bpp", "The previews bpp"),
    out::int32("thumbnail_data_count", "The number of bytes in thumbnail data"),
    out::int8array("thumbnail_data", "The thumbnail data")};

// The requested box (arguments 1 and 2) fitted to an object's aspect ratio,
// at least one pixel each way (a 1000 x 1 image would otherwise get a
// height of 0). False when the request is larger than 128 either way: the
// procedure then succeeds with every value 0.
bool proc_thumbnail_box(const ProcCall& c, int object_w, int object_h, int* w, int* h);

// The five values (width, height, bpp, byte count, a copy of the bytes)
// from a preview, which is freed when owned (else the caller keeps it).
void proc_set_thumbnail(ProcCall& c, TempBuf* preview, bool owned);
