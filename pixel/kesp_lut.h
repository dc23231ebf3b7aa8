// Lookup tables: every byte value of each channel mapped through its own
// 256-entry table, applied over pixel regions with the pixel processor.
//
// Build a table once per operation with kesp_lut_setup (a function of the
// normalised value), then run it:
//   pixel_regions_process_parallel(kesp_lut_process, lut, 2, &src, &dest);
// The regions must have bytes = the table's nchannels; a table object is
// read-only while applied. Single thread.
#pragma once

#include <glib.h>

struct PixelRegion;

struct KespLut {
  guchar** luts = nullptr;  // nchannels tables of 256 entries
  int nchannels = 0;
};

// value = input byte / 255 (single precision); result on the same 0-to-1
// scale, clamped and rounded halves up into the table.
using KespLutFunc = float (*)(void* user_data, int nchannels, int channel, float value);

KespLut* kesp_lut_new();
void kesp_lut_free(KespLut* lut);
// Replaces the tables by nchannels new ones filled from func.
void kesp_lut_setup(KespLut* lut, KespLutFunc func, void* user_data, int nchannels);
void kesp_lut_setup_alt(KespLut* lut, KespLutFunc func, void* user_data, int nchannels);

// Maps src into dest. A table of nchannels outside 1 to 4 writes nothing and
// prints "kesplut: Error: nchannels = %d" once per row; so does a region with
// fewer bytes per pixel than the table has channels.
void kesp_lut_process(KespLut* lut, PixelRegion* src, PixelRegion* dest);
void kesp_lut_process_inline(KespLut* lut, PixelRegion* region);
// kesp_lut_process in the argument order of the colour tools' preview engine.
void kesp_lut_image_map_process(PixelRegion* src, PixelRegion* dest, KespLut* lut);

// Off: four-channel tables run by the plain loop even where the processor
// has byte permutes, for tests comparing the two (same bytes). On by default.
void kesp_lut_use_vector(bool allowed);
