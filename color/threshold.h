// Threshold: pixels whose intensity lies in low..high (both included)
// become white, all others black; alpha is kept. The intensity is the
// largest of red, green and blue for colour pixels, the gray byte
// otherwise.
#pragma once

struct PixelRegion;

// What the region function reads; the threshold dialog and the threshold
// procedure each pass their own.
struct ThresholdParams {
  int color;  // 1 for RGB and RGBA pixels
  int low;    // 0 <= low <= high <= 255
  int high;
};

// The image map's form: maps src into dest.
void threshold_region(PixelRegion* src, PixelRegion* dest, ThresholdParams* params);
// The same in the argument order of a per-portion function of the pixel
// processor.
void threshold_region_process(ThresholdParams* params, PixelRegion* src, PixelRegion* dest);
