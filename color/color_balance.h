// Colour balance: nine settings (three colour axes for three tonal ranges)
// turned into one 256-entry table per colour channel, and the region
// function that maps pixels through them.
//
// ColorBalanceDialog is the record of the one colour-balance dialog and
// also a plain parameter record: a caller without a dialog fills the nine
// settings and preserve_luminosity, calls color_balance_build_tables, then
// color_balance_region per portion. The widget, drawable and image-map
// fields belong to the dialog (color/tools) and are not read here.
// color_transfer_init must have run.
#pragma once

#include <glib.h>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAdjustment GtkAdjustment;
struct KespDrawable;
struct ImageMap;
struct PixelRegion;

enum TransferMode { SHADOWS = 0, MIDTONES = 1, HIGHLIGHTS = 2 };

struct ColorBalanceDialog {
  GtkWidget* shell;
  GtkWidget* cyan_red_entry;
  GtkWidget* magenta_green_entry;
  GtkWidget* yellow_blue_entry;
  GtkAdjustment* cyan_red_adjustment;
  GtkAdjustment* magenta_green_adjustment;
  GtkAdjustment* yellow_blue_adjustment;
  KespDrawable* drawable;
  ImageMap* image_map;
  double cyan_red[3];       // per TransferMode, -100..100
  double magenta_green[3];
  double yellow_blue[3];
  guchar r_lookup[256];
  guchar g_lookup[256];
  guchar b_lookup[256];
  int preserve_luminosity;
  int preview;
  int range;  // the TransferMode the sliders show
};

// Fills the three lookup tables from the nine settings. Each channel runs
// shadows, midtones, highlights in turn, each step indexing its table with
// the previous step's result.
void color_balance_build_tables(ColorBalanceDialog* cb);

// Maps src into dest through the tables; with preserve_luminosity each
// mapped pixel gets back the HLS lightness of its source. Alpha is copied.
// Pixels of fewer than 3 bytes (gray) have no colour to balance: they are
// copied unchanged.
void color_balance_region(PixelRegion* src, PixelRegion* dest, ColorBalanceDialog* cb);
