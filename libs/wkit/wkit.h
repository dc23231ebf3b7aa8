// wkit116: the pieces of a filter plug-in's parameter dialog, one call each:
// the dialog with OK and Cancel and its run flag, scales coupled with text
// entries, number entries, radio groups, a check button, a colour button
// with its colour dialog, and a thumbnail preview of the drawable with a
// "Do Preview" switch.
//
// Every control writes straight into the plug-in's variable and then runs
// the preview step: while "Do Preview" is on and a preview callback was
// given to mw_preview_new, the callback is called with NULL. The callback
// and the flag are one per process.
//
// Thumbnails and colour-button records are the caller's and never freed by
// the library. Everything runs on the toolkit's one thread.
#pragma once

#include <gtk/gtk.h>

#include "libs/kesp116/kesp116.h"

extern "C" {

typedef void (*MwPreviewCallback)(void* data);

// Rows end with a NULL label.
struct MwRadioChoice {
  const char* label;
  gint32 state;  // non-zero for the chosen row; kept up to date
};
struct MwValueChoice {
  const char* label;
  gint32 value;
};

struct MwThumbnail {
  gint32 width, height;
  gint32 bpp;    // always 3
  double scale;  // drawable pixels per thumbnail pixel
  guchar* bits;  // width * height * 3 bytes R, G, B, or NULL
};

struct MwColorButton {
  gdouble* color;       // the caller's red, green, blue (and alpha with opacity), 0..1
  gdouble savcolor[4];  // the colour when the dialog opened
  gint32 opacity;
  const char* name;     // the dialog's title
  GtkWidget* dialog;    // the open colour dialog, or NULL
  GtkWidget* pview;     // the 30 x 30 swatch
};

// Initialises the toolkit, reads the editor's gtkrc (kesp_gtkrc_read, once
// for the process) and builds a dialog (not shown) with OK and Cancel. *runp is 0 until OK; the dialog's destruction
// (OK, Cancel or the window manager) leaves the main loop, so after
// gtk_main returns *runp tells whether to run.
GtkWidget* mw_app_new(const char* resname, const char* title, gint* runp);

// A label and a scale coupled with an entry, in table cells (left..right,
// top..bottom) and the next column. A typed number outside lower..upper is
// not taken but still runs the preview step.
void mw_fscale_entry_new(GtkWidget* table, const char* name, gfloat lorange, gfloat hirange,
                         gfloat step_increment, gfloat page_increment, gfloat page_size,
                         gint left, gint right, gint top, gint bottom, gdouble* var);
void mw_iscale_entry_new(GtkWidget* table, const char* name, gint lorange, gint hirange,
                         gint step_increment, gint page_increment, gint page_size, gint left,
                         gint right, gint top, gint bottom, gint* var);
// Number entries; the integer text is read with base 0 ("0x10" is 16,
// "010" is 8).
void mw_ientry_new(GtkWidget* parent, const char* fname, const char* name, gint* varp);
void mw_fentry_new(GtkWidget* parent, const char* fname, const char* name, gdouble* varp);

// One radio button per row. The toolkit keeps one button of a group active
// (the first, unless another starts active); the rows' states follow what
// the buttons show. The preview step runs once per change.
GSList* mw_radio_group_new(GtkWidget* parent, const char* name, MwRadioChoice* rc);
GSList* mw_radio_new(GSList* gl, GtkWidget* parent, const char* name, gint* varp, gint init);
// Position of the first row whose state is non-zero, or 0.
gint mw_radio_result(MwRadioChoice* rc);
// Buttons carry "Radio_ID" = their value; *varp gets the value of the
// active one.
GSList* mw_value_radio_group_new(GtkWidget* parent, const char* name, MwValueChoice* vc,
                                 gint* varp);
// Returns the frame, or without a frame label the parent.
GtkWidget* mw_toggle_button_new(GtkWidget* parent, const char* fname, const char* label,
                                gint* varp);
MwColorButton* mw_color_select_button_create(GtkWidget* parent, const char* name,
                                             gdouble* color, gint opacity);

// The "Preview" frame with a colour preview of the thumbnail's size (left
// empty: the plug-in draws into it) and the "Do Preview" switch; fun becomes
// the preview callback.
GtkWidget* mw_preview_new(GtkWidget* parent, MwThumbnail* mwp, MwPreviewCallback fun);
// The thumbnail's size and scale (100 pixels on the longer side), bits NULL.
MwThumbnail* mw_preview_build_virgin(KespPlugInDrawable* drw);
// The same with the drawable's pixels sampled: one source row read per
// thumbnail row.
MwThumbnail* mw_preview_build(KespPlugInDrawable* drw);

}  // extern "C"
