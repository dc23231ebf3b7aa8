/*
 * Turns the records of one qlt archive into the lines of its property file and back. Both
 * directions go through g_prop_table: the writer leaves out a number or flag equal to its row's
 * default, and the reader starts each record from those defaults, so what was left out comes back.
 * Writing runs from a p_put_*_line function through p_put_prop, one token at a time. Reading runs
 * from p_load_prop_file to p_read_prop_text, which gives the first line to the image parser and
 * later ones to the layer or channel parser by their first letter. Messages go to the caller's
 * PrpSink.
 */
#include "plug-ins/qlt/core/qlt_prp.h"

#include <errno.h>
#include <glib.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

// Names and defaults are part of the file format. A changed default would change the meaning of
// files that left the value out, and a changed name would make old tokens unknown. Rows named "*"
// have the type PTYP_NOT_SUPPORTED and are neither written nor read. The first row must stay of
// that type, because p_prop_index falls back on it.
const PrpTableRow g_prop_table[PROP_TABLE_ENTRIES] = {
    {PROP_END, "*", PTYP_NOT_SUPPORTED, 0, 0, 0},
    {PROP_COLORMAP, "*", PTYP_NOT_SUPPORTED, 0, 0, 0},
    {PROP_ACTIVE_LAYER, "acl", PTYP_BOOLEAN, 0, 0, 0},
    {PROP_ACTIVE_CHANNEL, "acc", PTYP_BOOLEAN, 0, 0, 0},
    {PROP_SELECTION, "sel", PTYP_BOOLEAN, 0, 0, 0},
    {PROP_FLOATING_SELECTION, "fsl", PTYP_BOOLEAN, 0, 0, 0},
    {PROP_OPACITY, "op", PTYP_FLT, 100.0, 0, 0},
    {PROP_MODE, "md", PTYP_INT, 0, 0, 0},
    {PROP_VISIBLE, "iv", PTYP_BOOLEAN, 0, 0, 0},
    {PROP_LINKED, "ln", PTYP_BOOLEAN, 0, 0, 0},
    {PROP_PRESERVE_TRANSPARENCY, "pt", PTYP_BOOLEAN, 0, 0, 0},
    {PROP_APPLY_MASK, "aml", PTYP_BOOLEAN, 0, 0, 0},
    {PROP_EDIT_MASK, "eml", PTYP_BOOLEAN, 0, 0, 0},
    {PROP_SHOW_MASK, "sml", PTYP_BOOLEAN, 0, 0, 0},
    {PROP_SHOW_MASKED, "smc", PTYP_BOOLEAN, 0, 0, 0},
    {PROP_OFFSETS, "o", PTYP_2xINT, 0, 0, 0},
    {PROP_COLOR, "c", PTYP_3xINT, 0, 0, 0},
    {PROP_COMPRESSION, "*", PTYP_NOT_SUPPORTED, 0, 0, 0},
    {PROP_GUIDES, "g", PTYP_2xINT, 0, 0, 0},
    {PROP_RESOLUTION, "res", PTYP_2xFLT, 72.0, 72.0, 0},
    {PROP_TATTOO, "tto", PTYP_INT, 0, 0, 0},
    {PROP_PARASITES, "pte", PTYP_INT, 0, 0, 0},
    {PROP_FLOATING_ATTACHED, "fa", PTYP_BOOLEAN, 0, 0, 0},
    {PROP_NAME, "n", PTYP_STRING, 0, 0, 0},
    {PROP_DIMENSION, "w/h", PTYP_2xINT, 0, 0, 0},
    {PROP_TYPE, "typ", PTYP_INT, 0, 0, 0},
    {PROP_VERSION, "ver", PTYP_STRING, 0, 0, 0},
};

// A linear search, since the ids are not row numbers: PROP_FLOATING_ATTACHED is 94 but sits before
// PROP_NAME, which is 90.
int p_prop_index(int32_t prop_id) {
  for (int i = 0; i < PROP_TABLE_ENTRIES; i++)
    if (g_prop_table[i].prop_id == prop_id) return i;
  // An id without a row lands on row 0, for which p_put_prop writes nothing and whose defaults are
  // all 0.
  return 0;
}

namespace {

const PrpTableRow& row_of(int32_t prop_id) { return g_prop_table[p_prop_index(prop_id)]; }

}  // namespace

// The resolution comes out as 72 by 72. An image line without a "res" token therefore reads back
// as 72 by 72, which is just the case in which the writer leaves it out.
PrpImage p_new_image_prop() {
  PrpImage image;
  image.x_resolution = row_of(PROP_RESOLUTION).default_val1;
  image.y_resolution = row_of(PROP_RESOLUTION).default_val2;
  return image;
}

// Gives opacity 100, mode 0 and visible 1. Every flag left at 0 here matches a table default of 0,
// so a line holding only its key yields a plain visible layer.
PrpLayer p_new_layer_prop() {
  PrpLayer layer;
  layer.opacity = row_of(PROP_OPACITY).default_val1;
  // The table's property is "invisible".
  layer.visible = row_of(PROP_VISIBLE).default_val1 == 0;
  layer.mode = int32_t(row_of(PROP_MODE).default_val1);
  return layer;
}

PrpChannel p_new_channel_prop() {
  PrpChannel channel;
  channel.opacity = row_of(PROP_OPACITY).default_val1;
  // Inverted as for layers: the table's 0 for "iv" makes a new channel visible.
  channel.visible = row_of(PROP_VISIBLE).default_val1 == 0;
  return channel;
}

PrpGuide p_new_guide_prop() { return PrpGuide{}; }

namespace {

// Must be the very first characters of the file's first line. Only this prefix is compared; the
// version is read as an ordinary token after it.
constexpr char kIdent[] = "KESP_QL_IMAGE";

// Formats into a buffer as long as the text needs, so a message that quotes a whole bad line is
// not cut. The buffer comes from GLib and goes back through g_free.
void vsink(std::string* to, FILE* fallback, const char* format, va_list ap) {
  gchar* text = g_strdup_vprintf(format, ap);
  if (to)
    *to += text;
  else
    fputs(text, fallback);
  g_free(text);
}

// The characters that end a property name. The line's end is among them, so a scan for a delimiter
// cannot run off the text; '!' and ':' are left in place for the caller, which tells the form of
// the value by them.
bool is_delimiter(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\0' || c == '!' || c == ':'; }
bool is_end(char c) { return c == '\0' || c == '\n'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
// Quotes mean nothing here: a blank inside a quoted string stops the scan too, so p_scan_token
// steps past the closing quote of a known string first.
const char* to_blank(const char* p) {
  while (!is_end(*p) && !is_blank(*p)) p++;
  return p;
}

// Floats as written: single precision, three decimals, then the zeros the
// writer always trimmed from the end of the whole text.
std::string float_text(const double* v, int n) {
  // Trims while the last two characters are both '0', so one digit stays after the point: 100
  // gives "100.000", then "100.00", then "100.0". Only the end of the whole list is trimmed: 300
  // and 72 give "300.000,72.0".
  std::string s;
  for (int i = 0; i < n; i++) {
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    if (i) s += ',';
    // g_ascii_formatd puts a point whatever the locale. A decimal comma would be mistaken for the
    // comma between two values.
    s += g_ascii_formatd(buf, sizeof buf, "%.3f", double(float(v[i])));
  }
  while (s.size() >= 2 && s.back() == '0' && s[s.size() - 2] == '0') s.pop_back();
  return s;
}

bool parse_int(const char* p, const char** end, int32_t* out) {
  // strtoll sets errno on overflow but does not clear it, so an old error would otherwise fail a
  // good number.
  errno = 0;
  char* e = nullptr;
  const long long v = strtoll(p, &e, 10);
  // Nothing converted, an overflow of long long and a value outside 32 bits all fail, and then
  // neither *end nor *out is touched. Text after the digits is no error here: "12x" gives 12 with
  // *end at the 'x'.
  if (e == p || errno || v < INT32_MIN || v > INT32_MAX) return false;
  *out = int32_t(v);
  *end = e;
  return true;
}

bool parse_float(const char* p, const char** end, double* out) {
  char* e = nullptr;
  const double v = g_ascii_strtod(p, &e);
  // Also turns down "inf", "nan" and numbers too large for a double, which come back as infinity.
  if (e == p || !std::isfinite(v)) return false;
  *out = v;
  *end = e;
  return true;
}

}  // namespace

// Errors are written whether or not debug is set.
void PrpSink::error(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vsink(errors, stderr, format, ap);
  va_end(ap);
}

void PrpSink::echo(const char* format, ...) {
  // Leaves before the arguments are formatted, so echoes cost next to nothing without debug.
  if (!debug) return;
  va_list ap;
  va_start(ap, format);
  vsink(echoes, stdout, format, ap);
  va_end(ap);
}

// ---- Writer ----

void p_put_prop(std::string* line, int32_t prop_id, const PrpValue& value, bool write_all) {
  // An unknown id takes row 0 here and ends in the default case, leaving the line as it was.
  const PrpTableRow& row = g_prop_table[p_prop_index(prop_id)];
  const int32_t ints[3] = {value.int_val1, value.int_val2, value.int_val3};
  const double flts[3] = {value.flt_val1, value.flt_val2, value.flt_val3};
  const double defaults[3] = {row.default_val1, row.default_val2, row.default_val3};
  // Grows by falling through the cases below: a 3x type passes two increments and ends at 3, a 2x
  // type at 2, a single value stays at 1.
  int parts = 1;
  switch (row.type) {
    case PTYP_BOOLEAN:
      // True is the bare name, as in " acl". False is " acl!" and appears only with write_all,
      // since the flags' defaults are 0.
      if (value.int_val1) {
        *line += std::string(" ") + row.prop_name;
      } else if (write_all) {
        *line += std::string(" ") + row.prop_name + "!";
      }
      return;
    case PTYP_3xINT: parts++; [[fallthrough]];
    case PTYP_2xINT: parts++; [[fallthrough]];
    case PTYP_INT: {
      bool differs = write_all;
      // One part that differs is enough to write all parts, because the reader wants the full
      // list: offsets 0 and 5 give " o:0,5".
      for (int i = 0; i < parts; i++) differs = differs || double(ints[i]) != defaults[i];
      if (!differs) return;
      *line += std::string(" ") + row.prop_name + ":";
      for (int i = 0; i < parts; i++) *line += (i ? "," : "") + std::to_string(ints[i]);
      return;
    }
    case PTYP_3xFLT: parts++; [[fallthrough]];
    case PTYP_2xFLT: parts++; [[fallthrough]];
    case PTYP_FLT: {
      bool differs = write_all;
      // Compares the full double, before rounding to three decimals. A resolution of 72 by 72
      // writes nothing; 300 by 72 writes " res:300.000,72.0".
      for (int i = 0; i < parts; i++) differs = differs || flts[i] != defaults[i];
      if (!differs) return;
      *line += std::string(" ") + row.prop_name + ":" + float_text(flts, parts);
      return;
    }
    case PTYP_STRING: {
      // has_string, not the text, decides, so an empty name still gives n:"".
      if (!value.has_string && !write_all) return;
      std::string s = value.string_val;
      for (char& c : s) {
        // The reader knows no escapes: a double quote would end the string early and a newline
        // would end the line. The replacement is one way, so a name holding either reads back
        // changed.
        if (c == '"') c = '\'';
        if (c == '\n') c = ' ';
      }
      *line += std::string(" ") + row.prop_name + ":\"" + s + "\"";
      return;
    }
    default:
      return;
  }
}

namespace {

// Brings any nonzero value to 1, the only true value a bare token can stand for.
PrpValue flag(int32_t v) {
  PrpValue p;
  p.int_val1 = v ? 1 : 0;
  return p;
}
PrpValue ints(int32_t a, int32_t b = 0, int32_t c = 0) {
  PrpValue p;
  p.int_val1 = a;
  p.int_val2 = b;
  p.int_val3 = c;
  return p;
}
PrpValue floats(double a, double b = 0) {
  PrpValue p;
  p.flt_val1 = a;
  p.flt_val2 = b;
  return p;
}
// Sets has_string, without which p_put_prop would drop the token.
PrpValue text(const std::string& s) {
  PrpValue p;
  p.string_val = s;
  p.has_string = true;
  return p;
}

}  // namespace

// An image of 640 by 480 with type 0 and the default resolution gives: KESP_QL_IMAGE ver:"1.1"
// w/h:640,480
std::string p_put_image_line(const PrpImage& image) {
  std::string line = kIdent;
  p_put_prop(&line, PROP_VERSION, text("1.1"), false);
  p_put_prop(&line, PROP_DIMENSION, ints(image.width, image.height), false);
  p_put_prop(&line, PROP_RESOLUTION, floats(image.x_resolution, image.y_resolution), false);
  // A property may repeat in a line: each guide gets its own token, and the reader appends one
  // guide per token, so their order is kept.
  for (const PrpGuide& g : image.guides) p_put_prop(&line, PROP_GUIDES, ints(g.position, g.orientation), false);
  p_put_prop(&line, PROP_TYPE, ints(image.image_type), false);
  return line + "\n";
}

// The record's has_alpha and layer_pos are not written from here. They travel in the key, whose
// 'L' means alpha and whose digits are the position, so the caller must build a key that agrees
// with the record. Key "l1" with opacity 50 and the name "Sky", the rest at defaults, gives: l1
// op:50.0 n:"Sky"
std::string p_put_layer_line(const std::string& key, const PrpLayer& l) {
  std::string line = key;
  p_put_prop(&line, PROP_ACTIVE_LAYER, flag(l.active_layer), false);
  p_put_prop(&line, PROP_FLOATING_SELECTION, flag(l.floating_selection), false);
  p_put_prop(&line, PROP_FLOATING_ATTACHED, flag(l.floating_attached), false);
  p_put_prop(&line, PROP_OPACITY, floats(l.opacity), false);
  p_put_prop(&line, PROP_MODE, ints(l.mode), false);
  // The token says "invisible", so the flag is turned round here and turned back in
  // p_scann_layer_prop.
  p_put_prop(&line, PROP_VISIBLE, flag(!l.visible), false);
  p_put_prop(&line, PROP_LINKED, flag(l.linked), false);
  p_put_prop(&line, PROP_PRESERVE_TRANSPARENCY, flag(l.preserve_trans), false);
  p_put_prop(&line, PROP_APPLY_MASK, flag(l.apply_mask), false);
  p_put_prop(&line, PROP_EDIT_MASK, flag(l.edit_mask), false);
  p_put_prop(&line, PROP_SHOW_MASK, flag(l.show_mask), false);
  p_put_prop(&line, PROP_OFFSETS, ints(l.offx, l.offy), false);
  p_put_prop(&line, PROP_TATTOO, ints(l.tattoo), false);
  p_put_prop(&line, PROP_NAME, text(l.name), false);
  return line + "\n";
}

// The key's first letter decides where the line is read back to: 'm' into the masks, 'c' into the
// channels. As with layers, the number in the key is the only trace of channel_pos.
std::string p_put_channel_line(const std::string& key, const PrpChannel& c) {
  std::string line = key;
  p_put_prop(&line, PROP_ACTIVE_CHANNEL, flag(c.active_channel), false);
  p_put_prop(&line, PROP_SELECTION, flag(c.selection), false);
  p_put_prop(&line, PROP_FLOATING_ATTACHED, flag(c.floating_attached), false);
  p_put_prop(&line, PROP_OPACITY, floats(c.opacity), false);
  p_put_prop(&line, PROP_VISIBLE, flag(!c.visible), false);
  p_put_prop(&line, PROP_SHOW_MASKED, flag(c.show_masked), false);
  p_put_prop(&line, PROP_COLOR, ints(c.color_r, c.color_g, c.color_b), false);
  p_put_prop(&line, PROP_OFFSETS, ints(c.offx, c.offy), false);
  p_put_prop(&line, PROP_TATTOO, ints(c.tattoo), false);
  p_put_prop(&line, PROP_NAME, text(c.name), false);
  return line + "\n";
}

// ---- Reader ----

const char* p_scan_token(const char* scan, PrpValue* value, int32_t* prop_id, PrpSink& sink) {
  while (is_blank(*scan)) scan++;
  // The position stays at the line's end, so a further call answers PROP_END again.
  if (is_end(*scan)) {
    *prop_id = PROP_END;
    return scan;
  }
  *prop_id = PROP_SYNTAX_ERROR;
  // The name is cut after 1023 characters. No table name is that long, so such a token ends up
  // skipped as a whole by to_blank.
  const char* p = scan;
  while (!is_delimiter(*p) && p - scan < 1023) p++;
  const std::string name(scan, p);
  sink.echo("QLT:TOKEN:%s:", name.c_str());

  const PrpTableRow* row = nullptr;
  // The type is tested as well as the name, so a "*" in a file does not match the rows that carry
  // it as a placeholder.
  for (const PrpTableRow& r : g_prop_table)
    if (r.type != PTYP_NOT_SUPPORTED && name == r.prop_name) row = &r;
  bool skipped = row == nullptr;
  if (row && (row->type < PTYP_BOOLEAN || row->type > PTYP_3xFLT)) {
    sink.error("QLT: ** Warning ** PRP file with unsupported property %s\n", name.c_str());
    skipped = true;
  }
  // A broken value ends the token where it broke.
  auto broken = [&](const char* message, const char* at) {
    // The next call goes on at the break and still moves forward. In "acl:5" it starts at the ':',
    // finds an empty name, which no row has, and skips to the next blank.
    sink.error(message, name.c_str());
    *prop_id = PROP_SYNTAX_ERROR;
    return at;
  };
  if (!skipped) {
    *value = PrpValue{};
    const bool is_float = row->type == PTYP_FLT || row->type == PTYP_2xFLT || row->type == PTYP_3xFLT;
    // The number of values the list must have; a shorter list breaks the token.
    const int parts = row->type == PTYP_2xINT || row->type == PTYP_2xFLT   ? 2
                      : row->type == PTYP_3xINT || row->type == PTYP_3xFLT ? 3
                                                                            : 1;
    if (row->type == PTYP_BOOLEAN) {
      value->int_val1 = 1;
      // A flag carries no value: it is the bare name, or the name with '!' for false.
      if (*p == ':') return broken("QLT: PRP syntax error (bool property %s terminated with :)\n", p);
      if (*p == '!') {
        value->int_val1 = 0;
        p++;
      }
    } else if (row->type == PTYP_STRING) {
      if (*p != ':') return broken("QLT: PRP syntax error (string property %s not terminated with :)\n", p);
      p++;
      if (*p != '"') return broken("QLT: PRP syntax error (string property %s starting \" is missing)\n", p);
      p++;
      // The text between the quotes is taken as it stands, blanks included.
      const char* start = p;
      while (*p != '"' && !is_end(*p)) p++;
      if (*p != '"') {
        // Without the closing quote the scan has run to the line's end, so every token after this
        // one is lost with it.
        sink.error("QLT: PRP syntax error (string property %s terminating \" is missing)\n", name.c_str());
        skipped = true;
      } else {
        value->string_val.assign(start, p);
        value->has_string = true;
        p++;
      }
    } else if (*p != ':') {
      sink.error(is_float ? "QLT: PRP syntax error (float property %s not terminated with :)\n"
                          : "QLT: PRP syntax error (int property %s not terminated with :)\n",
                 name.c_str());
      skipped = true;
    } else {
      p++;
      static const char* const missing_float[] = {
          "QLT: PRP syntax error (float property %s :float value missing)\n",
          "QLT: PRP syntax error (float property %s : 2.nd float value missing)\n",
          "QLT: PRP syntax error (float property %s : 3.rd float value missing)\n"};
      static const char* const missing_int[] = {
          "QLT: PRP syntax error (int property %s :integer value missing)\n",
          "QLT: PRP syntax error (int property %s : 2.nd integer value missing)\n",
          "QLT: PRP syntax error (int property %s : 3.rd integer value missing)\n"};
      double* flts[] = {&value->flt_val1, &value->flt_val2, &value->flt_val3};
      int32_t* its[] = {&value->int_val1, &value->int_val2, &value->int_val3};
      // For "res:300.000,72.0" the first round reads 300 and leaves p at the comma, the second
      // steps over it and reads 72. With "o:3" the first value is already stored when the comma is
      // missed, but the error id keeps callers from using it.
      for (int i = 0; i < parts; i++) {
        if (i > 0) {
          if (*p != ',')
            return broken(is_float ? "QLT: PRP syntax error (float property %s comma missing)\n"
                                   : "QLT: PRP syntax error (int property %s comma missing)\n",
                          p);
          p++;
        }
        const char* end = p;
        const bool ok = is_float ? parse_float(p, &end, flts[i]) : parse_int(p, &end, its[i]);
        if (!ok) return broken(is_float ? missing_float[i] : missing_int[i], p);
        p = end;
      }
    }
  }
  if (skipped) {
    // A skipped property is only a warning. The id becomes PROP_SYNTAX_ERROR, which the line
    // parsers let pass, so a file with unknown properties still loads.
    sink.error("QLT: ** Warning ** PRP file skipping property: %s\n", name.c_str());
    *prop_id = PROP_SYNTAX_ERROR;
  } else {
    *prop_id = row->prop_id;
  }
  // Drops whatever still clings to the token, such as the "x" in "op:50x", so that the next call
  // starts at a blank or the line's end.
  return to_blank(p);
}

namespace {

// Every token of the rest of a line to fill (id, value), which answers
// false to fail the line; true at the line's end.
template <class Fill>
bool each_token(const char* scan, PrpSink& sink, Fill fill) {
  // Ends because p_scan_token moves on with each token until it meets the line's end. Broken
  // tokens reach fill too, with PROP_SYNTAX_ERROR, and fall into its default case.
  for (;;) {
    PrpValue v;
    int32_t id = 0;
    scan = p_scan_token(scan, &v, &id, sink);
    if (id == PROP_END) return true;
    if (!fill(id, v)) return false;
  }
}

}  // namespace

bool p_scann_image_prop(const char* line, PrpImage* image, const char* path, PrpSink& sink) {
  // No blanks are skipped and no comment may come first: the identifier has to open the line.
  if (strncmp(line, kIdent, strlen(kIdent)) != 0) {
    sink.error("QLT: PRP file %s identstring missing, scanned bad line:\n%s\n", kIdent, line);
    return false;
  }
  (void)path;
  return each_token(line + strlen(kIdent), sink, [&](int32_t id, const PrpValue& v) {
    switch (id) {
      case PROP_GUIDES: {
        PrpGuide guide = p_new_guide_prop();
        guide.position = v.int_val1;
        // Keeps the low byte only, so 257 would become 1.
        guide.orientation = int32_t(uint8_t(v.int_val2));
        image->guides.push_back(guide);
        break;
      }
      case PROP_RESOLUTION:
        image->x_resolution = v.flt_val1;
        image->y_resolution = v.flt_val2;
        break;
      case PROP_TATTOO: image->tattoo_state = v.int_val1; break;
      case PROP_DIMENSION:
        image->width = v.int_val1;
        image->height = v.int_val2;
        break;
      case PROP_TYPE:
        // RGB, GRAY and INDEXED are the only base types there are.
        if (v.int_val1 < 0 || v.int_val1 > 2) {
          sink.error("QLT: PRP unsupported image_type %d\n", v.int_val1);
          // A bad type is the one property value that fails a line, and with it the whole file.
          return false;
        }
        image->image_type = v.int_val1;
        break;
      case PROP_VERSION: image->version = v.string_val; break;
      default: break;
    }
    return true;
  });
}

namespace {

// The key's letter and number; false when the number is missing.
bool key_number(const char* line, const char** after, int32_t* number) {
  const char* p = line;
  while (is_blank(*p)) p++;
  if (is_end(*p)) return false;
  p++;  // the key's letter
  // Checked before parse_int, because strtoll would also take blanks or a sign: "l 5" and "l-1"
  // are refused. For "l12 op:50.0" the number is 12 and *after points at the blank behind it.
  if (!g_ascii_isdigit(*p)) return false;
  return parse_int(p, after, number) && *number >= 0;
}

}  // namespace

bool p_scann_layer_prop(const char* line, PrpImage* image, PrpSink& sink) {
  // The record is appended before the line is parsed, so a failing line leaves it in the list. The
  // reference below holds because nothing else is added to the list while the line is read.
  image->layers.push_back(p_new_layer_prop());
  PrpLayer& l = image->layers.back();
  const char* p = line;
  while (is_blank(*p)) p++;
  // Only the capital letter marks alpha; there is no property for it.
  l.has_alpha = *p == 'L';
  const char* scan = nullptr;
  if (!key_number(line, &scan, &l.layer_pos)) {
    sink.error("QLT: PRP file layer# missing, scanned bad line:\n%s\n", line);
    l.layer_pos = 0;
    return false;
  }
  return each_token(scan, sink, [&](int32_t id, const PrpValue& v) {
    switch (id) {
      case PROP_ACTIVE_LAYER: l.active_layer = v.int_val1; break;
      case PROP_FLOATING_SELECTION: l.floating_selection = v.int_val1; break;
      case PROP_FLOATING_ATTACHED: l.floating_attached = v.int_val1; break;
      case PROP_OPACITY: l.opacity = v.flt_val1; break;
      case PROP_MODE: l.mode = v.int_val1; break;
      // A bare "iv" gives 1 and hides the layer; "iv!" gives 0 and shows it.
      case PROP_VISIBLE: l.visible = !v.int_val1; break;
      case PROP_LINKED: l.linked = v.int_val1; break;
      case PROP_PRESERVE_TRANSPARENCY: l.preserve_trans = v.int_val1; break;
      case PROP_APPLY_MASK: l.apply_mask = v.int_val1; break;
      case PROP_EDIT_MASK: l.edit_mask = v.int_val1; break;
      case PROP_SHOW_MASK: l.show_mask = v.int_val1; break;
      case PROP_OFFSETS:
        l.offx = v.int_val1;
        l.offy = v.int_val2;
        break;
      case PROP_TATTOO: l.tattoo = v.int_val1; break;
      case PROP_NAME: l.name = v.string_val; break;
      default: break;
    }
    return true;
  });
}

bool p_scann_channel_prop(const char* line, PrpImage* image, PrpSink& sink) {
  const char* p = line;
  while (is_blank(*p)) p++;
  // Masks and channels share one record type and one parser and differ only in the list they go
  // to.
  std::vector<PrpChannel>& list = *p == 'm' ? image->masks : image->channels;
  list.push_back(p_new_channel_prop());
  PrpChannel& c = list.back();
  const char* scan = nullptr;
  if (!key_number(line, &scan, &c.channel_pos)) {
    sink.error("QLT: PRP file channel# missing, scanned bad line:\n%s\n", line);
    c.channel_pos = 0;
    return false;
  }
  return each_token(scan, sink, [&](int32_t id, const PrpValue& v) {
    switch (id) {
      case PROP_ACTIVE_CHANNEL: c.active_channel = v.int_val1; break;
      case PROP_SELECTION: c.selection = v.int_val1; break;
      case PROP_FLOATING_ATTACHED: c.floating_attached = v.int_val1; break;
      case PROP_OPACITY: c.opacity = v.flt_val1; break;
      case PROP_VISIBLE: c.visible = !v.int_val1; break;
      case PROP_SHOW_MASKED: c.show_masked = v.int_val1; break;
      case PROP_COLOR:
        // Colours are cut to a byte without a message: 300 becomes 44.
        c.color_r = uint8_t(v.int_val1);
        c.color_g = uint8_t(v.int_val2);
        c.color_b = uint8_t(v.int_val3);
        break;
      case PROP_OFFSETS:
        c.offx = v.int_val1;
        c.offy = v.int_val2;
        break;
      case PROP_TATTOO: c.tattoo = v.int_val1; break;
      case PROP_NAME: c.name = v.string_val; break;
      default: break;
    }
    return true;
  });
}

// Starts by resetting *image, so nothing of an earlier read remains. On failure the image keeps
// what was read up to then, so it is to be used only after true.
bool p_read_prop_text(const std::string& text, const char* path, PrpImage* image, PrpSink& sink) {
  *image = p_new_image_prop();
  if (text.empty()) {
    sink.error("QLT: Error, %s is empty\n", path);
    return false;
  }
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    // A last line without a newline counts like any other. The position then passes the end and
    // the loop stops.
    if (nl == std::string::npos) nl = text.size();
    // A NUL in a line ends it, as it always did.
    std::string line = text.substr(at, nl - at);
    line.resize(strlen(line.c_str()));
    at = nl + 1;
    sink.echo("\nQLT:PRP_LINE:%s:\n", line.c_str());
    if (first) {
      first = false;
      if (!p_scann_image_prop(line.c_str(), image, path, sink)) return false;
      continue;
    }
    const char* p = line.c_str();
    while (is_blank(*p)) p++;
    switch (*p) {
      case '#':
      case '\0': break;
      case 'l':
      case 'L':
        // Counted before parsing, in step with the record that the parser appends even when it
        // fails.
        image->n_layers++;
        if (!p_scann_layer_prop(line.c_str(), image, sink)) return false;
        break;
      case 'c':
      case 'm':
        // Counts masks and channels together, so it equals the sizes of both lists added up.
        image->n_channels++;
        if (!p_scann_channel_prop(line.c_str(), image, sink)) return false;
        break;
      // A line of an unknown kind is reported and passed over; it does not fail the file.
      default: sink.error("QLT: Warning, undefined PRP line scanned:\n%s\n", line.c_str()); break;
    }
  }
  return true;
}

bool p_load_prop_file(const char* path, PrpImage* image, PrpSink& sink) {
  sink.echo("p_load_prop_file: %s\n", path);
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path, &contents, &length, nullptr)) {
    sink.error("QLT: Error, No Properties %s found\n", path);
    return false;
  }
  // Built with the length, not up to the first NUL, so a NUL ends only its own line and not the
  // file.
  const std::string text(contents, length);
  g_free(contents);
  return p_read_prop_text(text, path, image, sink);
}
