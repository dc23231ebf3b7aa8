// The histogram view's arithmetic, without the widget: where a bin's bar
// stands, how high it is, which bin lies under the pointer.
#pragma once

// The column of bin i in a view w pixels wide (inside its border).
int histogram_bar_column(int bin, int w);
// The bar height of a bin with that count, 0..h, on a logarithmic scale
// whose top is the channel's largest count. Counts of 1 or less give no
// bar, and a largest count of 1 or less gives a scale of 1: ln(1) would
// divide by zero, and fractions (masked counts) would make the scale
// negative.
int histogram_bar_height(double count, double maximum, int h);
// The bin under the pointer at x, 0..255.
int histogram_bin_at(double x, int w);
