// The property file "PRP" of a qlt archive, without the editor: the table
// of properties that drives writer and reader, the writer of one line per
// image, layer, layer mask and channel, and the reader that turns the file
// back into records.
//
// Numbers are written and read in the "C" form whatever the locale (a
// toolkit may have switched LC_NUMERIC). Lines may be of any length, and
// every name is written, also an empty one (n:""), so that each archive
// written reads back.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

// Value types of the table.
enum PrpValueType : int32_t {
  PTYP_NOT_SUPPORTED = 0,
  PTYP_BOOLEAN = 1,
  PTYP_INT = 2,
  PTYP_FLT = 3,
  PTYP_STRING = 4,
  PTYP_2xINT = 5,
  PTYP_3xINT = 6,
  PTYP_2xFLT = 7,
  PTYP_3xFLT = 8
};

enum PrpPropId : int32_t {
  PROP_END = 0,
  PROP_COLORMAP = 1,
  PROP_ACTIVE_LAYER = 2,
  PROP_ACTIVE_CHANNEL = 3,
  PROP_SELECTION = 4,
  PROP_FLOATING_SELECTION = 5,
  PROP_OPACITY = 6,
  PROP_MODE = 7,
  PROP_VISIBLE = 8,
  PROP_LINKED = 9,
  PROP_PRESERVE_TRANSPARENCY = 10,
  PROP_APPLY_MASK = 11,
  PROP_EDIT_MASK = 12,
  PROP_SHOW_MASK = 13,
  PROP_SHOW_MASKED = 14,
  PROP_OFFSETS = 15,
  PROP_COLOR = 16,
  PROP_COMPRESSION = 17,
  PROP_GUIDES = 18,
  PROP_RESOLUTION = 19,
  PROP_TATTOO = 20,
  PROP_PARASITES = 21,
  PROP_NAME = 90,
  PROP_DIMENSION = 91,
  PROP_TYPE = 92,
  PROP_VERSION = 93,
  PROP_FLOATING_ATTACHED = 94,
  // The mark of an unknown or skipped token.
  PROP_SYNTAX_ERROR = 99
};

struct PrpTableRow {
  int32_t prop_id;
  const char* prop_name;
  int32_t type;
  double default_val1, default_val2, default_val3;
};
constexpr int PROP_TABLE_ENTRIES = 27;
extern const PrpTableRow g_prop_table[PROP_TABLE_ENTRIES];

// The row of a property id; row 0 when the id is absent.
int p_prop_index(int32_t prop_id);

// One token's value.
struct PrpValue {
  int32_t int_val1 = 0, int_val2 = 0, int_val3 = 0;
  double flt_val1 = 0, flt_val2 = 0, flt_val3 = 0;
  std::string string_val;
  bool has_string = false;
};

// The records. Make them with p_new_*_prop, which give every field the
// table's default (a plain declaration leaves the defaults that are not
// zero unset: opacity, visibility, resolution).
struct PrpGuide {
  int32_t position = 0;
  int32_t orientation = 0;
};

struct PrpLayer {
  int32_t active_layer = 0;
  int32_t floating_selection = 0;
  int32_t floating_attached = 0;
  double opacity = 0;
  int32_t mode = 0;
  int32_t visible = 0;
  int32_t linked = 0;
  int32_t preserve_trans = 0;
  int32_t apply_mask = 0;
  int32_t edit_mask = 0;
  int32_t show_mask = 0;
  int32_t offx = 0, offy = 0;
  std::string name;  // "" also when the line had none
  int32_t tattoo = 0;
  int32_t layer_pos = -1;
  int32_t has_alpha = 0;
};

struct PrpChannel {
  int32_t active_channel = 0;
  int32_t selection = 0;
  int32_t floating_attached = 0;
  double opacity = 0;
  int32_t visible = 0;
  int32_t show_masked = 0;
  uint8_t color_r = 0, color_g = 0, color_b = 0;
  int32_t offx = 0, offy = 0;
  std::string name;
  int32_t tattoo = 0;
  int32_t channel_pos = -1;
};

// The records of one file. The lists hold the lines in file order (the
// first layer line is the top layer); loading walks them from the end.
struct PrpImage {
  std::string version;
  int32_t image_type = 0;
  int32_t width = 0, height = 0;
  double x_resolution = 0, y_resolution = 0;
  int32_t tattoo_state = 0;
  int32_t n_layers = 0;
  int32_t n_channels = 0;
  std::vector<PrpLayer> layers;
  std::vector<PrpChannel> channels;
  std::vector<PrpChannel> masks;
  std::vector<PrpGuide> guides;
};

// Where the reader's messages go: errors to standard error and debug
// echoes to standard output, or, for tests, into strings.
struct PrpSink {
  bool debug = false;
  std::string* errors = nullptr;  // null: standard error
  std::string* echoes = nullptr;  // null: standard output
  void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void echo(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// New records with the table's defaults (lists empty, counts 0); a guide
// is all zeros.
PrpImage p_new_image_prop();
PrpLayer p_new_layer_prop();
PrpChannel p_new_channel_prop();
PrpGuide p_new_guide_prop();

// ---- Writer ----

// Appends one token (preceded by a blank) to line; nothing when the value
// equals the table's defaults and write_all is false. Strings are always
// written (an empty one too), double quotes turned into single quotes and
// newlines into blanks.
void p_put_prop(std::string* line, int32_t prop_id, const PrpValue& value, bool write_all);

// The lines, each ending with a newline. key is "l0", "L0", "m0", "c0"...
std::string p_put_image_line(const PrpImage& image);
std::string p_put_layer_line(const std::string& key, const PrpLayer& layer);
std::string p_put_channel_line(const std::string& key, const PrpChannel& channel);

// ---- Reader ----

// Reads one token at scan (blanks before it are skipped): its id (0 at the
// end of the line, PROP_SYNTAX_ERROR for an unknown or broken one) and
// value; the position after it.
const char* p_scan_token(const char* scan, PrpValue* value, int32_t* prop_id, PrpSink& sink);

// The line parsers; false when the line fails.
bool p_scann_image_prop(const char* line, PrpImage* image, const char* path, PrpSink& sink);
bool p_scann_layer_prop(const char* line, PrpImage* image, PrpSink& sink);
bool p_scann_channel_prop(const char* line, PrpImage* image, PrpSink& sink);

// Reads the whole text of a file (path is for messages); false when it
// cannot be used: an empty text, a bad image line, or any line that fails.
bool p_read_prop_text(const std::string& text, const char* path, PrpImage* image, PrpSink& sink);
// Reads the file; false with its message when there is none or it is empty.
bool p_load_prop_file(const char* path, PrpImage* image, PrpSink& sink);
