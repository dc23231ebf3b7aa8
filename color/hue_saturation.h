// Hue-saturation: hue offsets, lightness and saturation changes for all
// hues (the master setting) and for six hue sectors, turned into per-sector
// tables of HLS components, and the region function that maps pixels
// through them.
//
// HueSaturationDialog is the record of the one hue-saturation dialog and
// also a plain parameter record: a caller without a dialog fills the
// settings, calls hue_saturation_build_tables, then hue_saturation_region
// per portion with the record as its data. Each record holds its own
// tables, so building them for one record (a procedure run while the
// dialog previews) changes nothing of another. The widget, drawable and
// image-map fields belong to the dialog (color/tools).
#pragma once

#include <glib.h>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAdjustment GtkAdjustment;
struct KespDrawable;
struct ImageMap;
struct PixelRegion;

enum HueRange {
  ALL_HUES = 0,
  RED_HUES,
  YELLOW_HUES,
  GREEN_HUES,
  CYAN_HUES,
  BLUE_HUES,
  MAGENTA_HUES
};

struct HueSaturationDialog {
  GtkWidget* shell;
  GtkWidget* hue_entry;
  GtkWidget* lightness_entry;
  GtkWidget* saturation_entry;
  GtkWidget* sector_swatches[6];  // red..magenta
  GtkAdjustment* hue_adjustment;
  GtkAdjustment* lightness_adjustment;
  GtkAdjustment* saturation_adjustment;
  KespDrawable* drawable;
  ImageMap* image_map;
  double hue[7];         // per HueRange, degrees -180..180
  double lightness[7];   // -100..100
  double saturation[7];  // -100..100
  int hue_range;         // the HueRange the sliders show
  int preview;
  // Built from the settings: per sector (red..magenta) the new hue,
  // lightness and saturation of each component value.
  int hue_transfer[6][256];
  int lightness_transfer[6][256];
  int saturation_transfer[6][256];
};

// The sector (0 red .. 5 magenta) of an HLS hue 0..255.
int hue_saturation_sector(int hue);

// Rebuilds the record's three tables from its settings; each sector
// combines the master setting with its own.
void hue_saturation_build_tables(HueSaturationDialog* hs);

// Maps src into dest: each pixel to HLS, through the tables of its hue's
// sector, back to RGB; alpha is copied. Pixels of fewer than 3 bytes (gray)
// are copied unchanged. The tables of the record must be built.
void hue_saturation_region(PixelRegion* src, PixelRegion* dest, HueSaturationDialog* hs);

// The sector's primary colour as the sector's tables map it (into rgb).
void hue_saturation_swatch_color(const HueSaturationDialog* hs, int sector, guchar rgb[3]);
