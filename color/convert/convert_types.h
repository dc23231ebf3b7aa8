// The palette choice of the conversion to INDEXED, shared by the driver,
// the quantiser, the dialog and the conversion procedures.
#pragma once

enum ConvertPaletteType {
  MAKE_PALETTE = 0,
  REUSE_PALETTE = 1,  // gives the black-and-white palette
  WEB_PALETTE = 2,
  MONO_PALETTE = 3,
  CUSTOM_PALETTE = 4,
};
