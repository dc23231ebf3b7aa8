// Convex shapes stored as one horizontal span per row: the ink pen's tip.
// Pure geometry, no dependency on the rest of the editor.
//
// A blob is one allocation made by a constructor below and released by its
// caller with blob_free; no operation keeps a reference to its arguments.
// Rows run from y to y + height - 1; a row is empty when right < left (the
// fill leaves empty rows as left 0, right -1).
#pragma once

struct BlobSpan {
  int left;   // first column of the row, included
  int right;  // last column of the row, included
};

struct BlobPoint {
  int x;
  int y;
};

struct Blob {
  int y;       // first row
  int height;  // number of rows, 0 allowed
  BlobSpan* data() { return reinterpret_cast<BlobSpan*>(this + 1); }
  const BlobSpan* data() const { return reinterpret_cast<const BlobSpan*>(this + 1); }
};

// Row flags of a blob under construction, one int per row.
enum : int { BLOB_LEFT = 1, BLOB_RIGHT = 2, BLOB_BOTH = 3 };

// (xc, yc) is the centre, p = (xp, yp) and q = (xq, yq) the two half-axis
// vectors. A negatively oriented pair (xp * yq - yp * xq < 0) is turned
// round by negating q, so both orientations give the same shape.
using BlobFunc = Blob* (*)(double xc, double yc, double xp, double yp, double xq, double yq);

// A blob of that many rows; the spans are not initialised.
Blob* blob_new(int y, int height);
void blob_free(Blob* blob);

// Completes a blob whose rows hold the ends that `flags` marks known:
// rows before the first and after the last flagged row become empty, a
// row with one known end gets a one-column span, and unknown ends between
// are interpolated along the straight edges (left rounded up, right down).
void blob_fill(Blob* blob, int* flags);
// Drops known ends that would make either side concave, then fills. Rows
// with a known end must not be inverted (left <= right).
void blob_convexify(Blob* blob, int* flags);
// The convex hull of the two, as a new blob. Two blobs without any
// non-empty row give a blob of empty rows.
Blob* blob_convex_union(const Blob* a, const Blob* b);
// A filled convex polygon; the vertices run so that the right side goes
// upward (the order blob_square and blob_diamond produce). count >= 1.
Blob* blob_polygon(const BlobPoint* points, int count);

Blob* blob_square(double xc, double yc, double xp, double yp, double xq, double yq);
Blob* blob_diamond(double xc, double yc, double xp, double yp, double xq, double yq);
// c + cos t * p + sin t * q, sampled in fixed point at up to 256 points.
Blob* blob_ellipse(double xc, double yc, double xp, double yp, double xq, double yq);

// Bounding box of the first run of non-empty rows, in blob coordinates;
// all four 0 when no row is non-empty.
void blob_bounds(const Blob* blob, int* x, int* y, int* width, int* height);

// Adds the pixels of the line (x0, y0)-(x1, y1), both ends included, to
// the rows they fall in. The rows must lie in the blob and its spans be
// initialised (empty or not) first.
void blob_line(Blob* blob, int x0, int y0, int x1, int y1);
