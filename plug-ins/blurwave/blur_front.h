// The front end that the two gaussian blur programs share: the procedure
// they register, the run modes, the stored settings, the dialog, and the
// passes over the selection's bounding box through pixel regions. Each
// program gives its texts and the maker of its line filter.
#pragma once

#include <glib.h>

#include <memory>

#include "libs/kesp116/kesp116.h"
#include "libs/kesp116/kesp116_run_mode.h"
#include "plug-ins/blurwave/core/blur_core.h"

// Stored by the editor under the procedure name after an interactive run.
struct BlurSettings {
  double radius;       // pixels, at least 1.0
  gint32 horizontal;   // blur along rows when non-zero
  gint32 vertical;     // blur along columns when non-zero
};
static_assert(sizeof(BlurSettings) == 16, "the stored record has 16 bytes");

inline constexpr BlurSettings BLUR_DEFAULTS = {5.0, 1, 1};

// TRUE when a stored record may be used: a finite radius of at least 1.0.
gboolean blur_settings_valid(const BlurSettings& settings);

struct BlurProgram {
  const char* name;        // procedure name and key of the stored settings
  const char* help;
  const char* menu_path;
  const char* title;       // progress text and dialog title
  const char* prefix;      // program name that starts its messages
  // The program's blur of the drawable (blur_drawable with its line filter).
  void (*blur)(KespPlugInDrawable* drawable, bool horizontal, bool vertical, double std_dev);
  // When non-zero, a radius above this many times the drawable's longer
  // side is a calling error: a filter whose work grows with the radius gains
  // nothing beyond it.
  double max_radius_per_side = 0;
};

// A filter for lines up to max_length pixels of bpp bytes.
using BlurFilterMaker = std::unique_ptr<BlurLineFilter> (*)(double std_dev, int max_length,
                                                            int bpp);

// The passes over the drawable's selection bounds into its shadow, merged
// with undo; progress under the title.
void blur_drawable(KespPlugInDrawable* drawable, const char* title, bool horizontal,
                   bool vertical, double std_dev, BlurFilterMaker make_filter);

// Registers the program's procedure (from its query entry point).
void blur_query(const BlurProgram& program);
// The run entry point's work; return_vals points at a static array.
void blur_run(const BlurProgram& program, int nparams, const PlugInParam* params,
              int* nreturn_vals, PlugInParam** return_vals);
// The dialog, once plug_in_toolkit_start succeeded: TRUE when closed by OK;
// settings take what the user set.
gboolean blur_dialog(const BlurProgram& program, BlurSettings* settings);
