// The "Indexed Color Conversion" dialog of the image menu.
//
// Each call of convert_to_indexed opens a new, non-modal dialog with its own
// record; several may be open at once, on the same image or on others. The
// record belongs to the dialog and is freed when its window goes: by OK,
// Cancel, the window manager's close, or the destruction of its image (the
// dialog closes with its image). OK converts only when the image is still
// there and not INDEXED yet (another dialog may have converted it), then
// remembers the dialog's values for the next dialog; Cancel converts nothing
// and remembers nothing.
//
// Widgets carry names for the tests: "num_cols_entry", "make_button",
// "custom_button", "palette_menu", "web_button", "mono_button",
// "dither_button", "warning_frame".
#pragma once

#include <gtk/gtk.h>

struct KespImage;

struct ConvertDialog {
  GtkWidget* shell;
  KespImage* image;  // null once the image is gone
  int dither;
  int num_cols;  // 1..256
  int make, web, custom, mono;
  // Set while the palette menu was built: a palette named "Web" came before
  // any preselected item, so it is the custom choice and no WWW row is shown.
  int user_has_web_palette;
  GtkWidget* num_cols_entry;
};

// The values a new dialog starts from; written only by OK.
struct ConvertDialogValues {
  int num_cols;  // 256 at start
  int dither;    // TRUE at start
  int make, web, custom, mono;  // make at start
};

// Opens a new dialog for the image and returns at once; the record, owned by
// the dialog.
ConvertDialog* convert_to_indexed(KespImage* image);

// The custom-palette menu of the dialog (palettes of at most 256 colours,
// read first when the list is empty), making the preselected palette the
// custom choice; *preselect is its position. Null when there is no palette
// to offer.
GtkWidget* convert_palette_menu_new(ConvertDialog* dialog, int* preselect);

// The number of colours a text of the entry stands for: its decimal value
// with the fraction cut off, limited to 1..256 (no number gives 1).
int convert_parse_num_cols(const char* text);

const ConvertDialogValues& convert_dialog_values();
// Back to the values at start (for tests).
void convert_dialog_values_reset();
