// Histograms of drawables (the arithmetic is color/histogram.h).
#pragma once

struct Histogram;
struct KespDrawable;

// Counts the drawable inside its selection bounds, each pixel weighted by
// the selection mask when there is a selection (the whole drawable with
// weight 1 otherwise). A drawable without image counts whole.
void histogram_calculate_drawable(Histogram* histogram, KespDrawable* drawable);
