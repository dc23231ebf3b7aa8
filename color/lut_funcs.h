// Lookup-table builders of the colour tools. Each returns a new table object
// (free it with kesp_lut_free) for pixels of `bytes` bytes: with 2 or 4 bytes
// the last byte is alpha and maps to itself; with 1 or 3 bytes every byte is
// a colour value.
#pragma once

#include "pixel/kesp_lut.h"

// v → 255 - v.
KespLut* invert_lut_new(int bytes);
// v → 0 when v / 255 is below threshold (0 to 1), else 255.
KespLut* threshold_lut_new(double threshold, int bytes);
