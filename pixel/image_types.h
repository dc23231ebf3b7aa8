// The image base types and the drawable types: the kinds of pixel every
// layer of the editor names, from the pixel routines (which pick their row
// function by them) up to the procedures. Their numbers are stored in files
// and passed over the wire: never renumber them.
#pragma once

enum KespImageBaseType { RGB = 0, GRAY = 1, INDEXED = 2 };

enum KespDrawableType {
  RGB_GIMAGE = 0,
  RGBA_GIMAGE = 1,
  GRAY_GIMAGE = 2,
  GRAYA_GIMAGE = 3,
  INDEXED_GIMAGE = 4,
  INDEXEDA_GIMAGE = 5,
};
