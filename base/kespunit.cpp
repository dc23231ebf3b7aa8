/*
 * Keeps the unit table and moves the user's part of it to and from disk. A unit's number is its
 * position: numbers below UNIT_END index a fixed array, higher ones a vector that grows as units
 * are made, and percent has a record of its own. The getters check the number and then reach the
 * record through unit_info. At load the rc parser runs parse_unit_info for a statement, which adds
 * a unit through kesp_unit_new; saving writes the kept units in the same syntax. The load must
 * come before the save, because its outcome decides whether the file may be overwritten.
 */
#include "base/kespunit.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/check.h"
#include "base/file_write.h"
#include "base/glib_ptr.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/kesprc.h"
#include "base/startup_status.h"

// The conditions of the getters' checks are reported as written.
#pragma GCC diagnostic ignored "-Wparentheses"

namespace {
UnitInfo builtin_units[UNIT_END] = {
    {FALSE, 0.0, 0, (char*)"pixels", (char*)"px", (char*)"px", (char*)N_("pixel"),
     (char*)N_("pixels")},
    {FALSE, 1.0, 2, (char*)"inches", (char*)"''", (char*)"in", (char*)N_("inch"),
     (char*)N_("inches")},
    {FALSE, 25.4, 1, (char*)"millimeters", (char*)"mm", (char*)"mm", (char*)N_("millimeter"),
     (char*)N_("millimeters")},
    {FALSE, 72.0, 0, (char*)"points", (char*)"pt", (char*)"pt", (char*)N_("point"),
     (char*)N_("points")},
    {FALSE, 6.0, 1, (char*)"picas", (char*)"pc", (char*)"pc", (char*)N_("pica"),
     (char*)N_("picas")},
};
// The factor and digits here are not reached through the getters: their range check ends at
// UNIT_END plus the user units, which is at most 65536, so percent itself is rejected.
UnitInfo percent_unit = {FALSE, 0.0, 0, (char*)"percent", (char*)"%", (char*)"%",
                         (char*)N_("percent"), (char*)N_("percent")};

// Kept for the whole run and never destroyed, so the texts stay reachable at
// exit.
std::vector<UnitInfo>& user_units = *new std::vector<UnitInfo>;
// Equals user_units.size(). The range checks use this count while unit_info indexes the vector, so
// both must change together, as they do in kesp_unit_new and kesp_units_reset.
int number_of_user_units = 0;
// What unitrc_load found: a file that exists but was not read to its end is
// not overwritten at shut-down.
gboolean unitrc_unreadable = FALSE;

// Does no range check; callers make theirs first. Unit 7, for example, is user_units[2]. The
// pointer is good only until the next kesp_unit_new, since push_back may move the records.
UnitInfo* unit_info(int unit) {
  // Percent has to be tested first: it is larger than UNIT_END and would otherwise index the
  // vector at 65531, one past the last place a user unit can have.
  if (unit == UNIT_PERCENT) return &percent_unit;
  if (unit < UNIT_END) return &builtin_units[unit];
  return &user_units[size_t(unit - UNIT_END)];
}

const char* text(const char* s) { return s ? s : ""; }
// Never translate "": the catalogue would answer its header.
const char* translated(const char* s) { return (s && *s) ? _(s) : ""; }
}  // namespace

int kesp_unit_get_number_of_units() { return UNIT_END + number_of_user_units; }
int kesp_unit_get_number_of_built_in_units() { return UNIT_END; }

int kesp_unit_new(const char* identifier, double factor, int digits, const char* symbol,
                  const char* abbreviation, const char* singular, const char* plural) {
  // Refused before any text is copied, so there is nothing to free on this path.
  if (number_of_user_units >= UNIT_MAX_USER_UNITS) return -1;
  // g_strdup of null gives null, so a missing text stays distinguishable from an empty one, which
  // unitrc_write relies on.
  UnitInfo u = {TRUE,
                factor,
                digits,
                g_strdup(identifier),
                g_strdup(symbol),
                g_strdup(abbreviation),
                g_strdup(singular),
                g_strdup(plural)};
  // The record is copied but not its strings: from here the table owns them, and kesp_units_reset
  // frees them.
  user_units.push_back(u);
  number_of_user_units++;
  // The count is already raised, so the first user unit gets 5 + 1 - 1 = 5.
  return UNIT_END + number_of_user_units - 1;
}

gboolean kesp_unit_get_deletion_flag(int unit) {
  kesp_return_val_if_fail((unit >= UNIT_PIXEL) && (unit < (UNIT_END + number_of_user_units)),
                          FALSE);
  if (unit < UNIT_END) return FALSE;
  return unit_info(unit)->delete_on_exit;
}

void kesp_unit_set_deletion_flag(int unit, gboolean deletion_flag) {
  // Built-in units are refused as well as unknown numbers; their flag is fixed.
  kesp_return_if_fail((unit >= UNIT_END) && (unit < (UNIT_END + number_of_user_units)));
  unit_info(unit)->delete_on_exit = deletion_flag ? TRUE : FALSE;
}

double kesp_unit_get_factor(int unit) {
  kesp_return_val_if_fail((unit >= UNIT_PIXEL) && (unit < (UNIT_END + number_of_user_units)),
                          builtin_units[UNIT_INCH].factor);
  return unit_info(unit)->factor;
}

int kesp_unit_get_digits(int unit) {
  kesp_return_val_if_fail((unit >= UNIT_PIXEL) && (unit < (UNIT_END + number_of_user_units)),
                          builtin_units[UNIT_INCH].digits);
  return unit_info(unit)->digits;
}

const char* kesp_unit_get_identifier(int unit) {
  // && binds tighter than ||, so this reads as "in the table's range, or percent".
  kesp_return_val_if_fail((unit >= UNIT_PIXEL) && (unit < (UNIT_END + number_of_user_units)) ||
                              (unit == UNIT_PERCENT),
                          builtin_units[UNIT_INCH].identifier);
  return text(unit_info(unit)->identifier);
}

const char* kesp_unit_get_symbol(int unit) {
  kesp_return_val_if_fail((unit >= UNIT_PIXEL) && (unit < (UNIT_END + number_of_user_units)) ||
                              (unit == UNIT_PERCENT),
                          builtin_units[UNIT_INCH].symbol);
  return text(unit_info(unit)->symbol);
}

const char* kesp_unit_get_abbreviation(int unit) {
  kesp_return_val_if_fail((unit >= UNIT_PIXEL) && (unit < (UNIT_END + number_of_user_units)) ||
                              (unit == UNIT_PERCENT),
                          builtin_units[UNIT_INCH].abbreviation);
  return text(unit_info(unit)->abbreviation);
}

const char* kesp_unit_get_singular(int unit) {
  kesp_return_val_if_fail((unit >= UNIT_PIXEL) && (unit < (UNIT_END + number_of_user_units)) ||
                              (unit == UNIT_PERCENT),
                          translated(builtin_units[UNIT_INCH].singular));
  // Translated at each call; the table keeps the untranslated word, which is what unitrc_write
  // puts in the file.
  return translated(unit_info(unit)->singular);
}

const char* kesp_unit_get_plural(int unit) {
  kesp_return_val_if_fail((unit >= UNIT_PIXEL) && (unit < (UNIT_END + number_of_user_units)) ||
                              (unit == UNIT_PERCENT),
                          translated(builtin_units[UNIT_INCH].plural));
  return translated(unit_info(unit)->plural);
}

// Texts that the getters returned for user units dangle after this, and the numbering starts again
// at 5.
void kesp_units_reset() {
  for (UnitInfo& u : user_units) {
    g_free(u.identifier);
    g_free(u.symbol);
    g_free(u.abbreviation);
    g_free(u.singular);
    g_free(u.plural);
  }
  user_units.clear();
  number_of_user_units = 0;
  unitrc_unreadable = FALSE;
}

// ---- unitrc

namespace {
// A string between double quotes with the scanner's escapes for '"' and '\'.
std::string quoted(const char* s) {
  // The text a"b becomes "a\"b". Line breaks are written as they are, since the scanner accepts
  // them inside a string. s must not be null.
  std::string out = "\"";
  for (const char* p = s; *p; p++) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  out += '"';
  return out;
}

// Fixed-point text that reads back to the same double: six decimals where
// they suffice, more where a small factor needs them. The scanner reads no
// exponents, so "%g" forms are not used.
std::string factor_text(double v) {
  if (!isfinite(v)) v = 1.0;  // would not read back as a number
  // Room for the longest case: a double has up to 309 digits before the point, and a sign, the
  // point, 40 decimals and the end byte are added.
  char buf[512];
  // 25.4 stops at once with 25.400000. 0.0000005 does not survive six decimals but does survive
  // seven. After 40 decimals the last text is used as it is.
  for (int decimals = 6; decimals <= 40; decimals++) {
    char format[16];
    snprintf(format, sizeof format, "%%.%df", decimals);
    // Formatting and reading back both use a point whatever the locale, as the scanner does; plain
    // printf could write a decimal comma.
    g_ascii_formatd(buf, sizeof buf, format, v);
    if (g_ascii_strtod(buf, nullptr) == v) break;
  }
  return buf;
}
}  // namespace

gboolean unitrc_write(const char* path) {
  std::string out;
  out += _("# KESP unitrc\n");
  out += _("# This file contains your user unit database. You can\n");
  out += _("# modify this list with the unit editor. You are not\n");
  out += _("# supposed to edit it manually, but of course you can do.\n");
  out += _("# This file will be entirely rewritten every time you\n");
  out += _("# quit the kesp.\n\n");
  // The file holds no numbers, only this order. If units 5, 6 and 7 exist and 6 is flagged for
  // deletion, the unit that was 7 is read back as 6 at the next start.
  for (const UnitInfo& u : user_units) {
    if (u.delete_on_exit) continue;
    // Texts are kept as read (untranslated); a missing text is left out so
    // that it reads back as missing.
    out += "(unit-info " + quoted(text(u.identifier)) + "\n";
    out += "   (factor " + factor_text(u.factor) + ")\n";
    out += "   (digits " + std::to_string(u.digits) + ")";
    // These names must match text_names in parse_unit_info, where an unknown name is a parse
    // error.
    const std::pair<const char*, const char*> texts[] = {{"symbol", u.symbol},
                                                         {"abbreviation", u.abbreviation},
                                                         {"singular", u.singular},
                                                         {"plural", u.plural}};
    for (const auto& [name, value] : texts) {
      if (!value) continue;
      out += std::string("\n   (") + name + " " + quoted(value) + ")";
    }
    out += ")\n\n";
  }
  return kesp_file_write_contents(path, out.data(), out.size(), 0644) == 0;
}

void unitrc_load() {
  GCharPtr filename(kesp_personal_file("unitrc"));
  startup_update_status(nullptr, filename.get(), -1);
  // Asked separately from parsing so that a missing file is not taken for an unreadable one;
  // otherwise the first unitrc could never be saved.
  gboolean exists = g_file_test(filename.get(), G_FILE_TEST_EXISTS);
  gboolean ok = parse_kesprc_file(filename.get());
  unitrc_unreadable = exists && !ok;
}

void unitrc_save() {
  if (unitrc_unreadable) return;
  // The temporary GCharPtr lives until the end of the whole statement, so the path stays valid
  // during the write.
  unitrc_write(GCharPtr(kesp_personal_file("unitrc")).get());
}

// ---- "unit-info"

RcParseStatus parse_unit_info(void*, void*) {
  if (!rc_token_take_if(RC_TOKEN_STRING)) return RC_PARSE_ERROR;
  // Copied because the next token scanned overwrites the buffer that the value points into.
  std::string identifier(rc_token_value.string, size_t(rc_token_value.integer));
  // A statement without these clauses gets the same factor and digits as inches.
  double factor = 1.0;
  int digits = 2;
  // Each stays null when its clause is absent, and is freed on the early error returns as well.
  GCharPtr texts[4];  // symbol, abbreviation, singular, plural
  static const char* const text_names[4] = {"symbol", "abbreviation", "singular", "plural"};

  // Each pass reads one (name value) clause. Clauses may come in any order, and a repeated one
  // replaces the earlier value.
  while (rc_token_peek() == RC_TOKEN_OPEN) {
    rc_token_take();
    if (!rc_token_take_if(RC_TOKEN_SYMBOL)) return RC_PARSE_ERROR;
    std::string name = rc_token_value.text;
    if (name == "factor" || name == "digits") {
      if (!rc_token_take_if(RC_TOKEN_NUMBER)) return RC_PARSE_ERROR;
      // digits uses the integer conversion, so 2.7 would be read as 2.
      if (name == "factor")
        factor = rc_token_value.number;
      else
        digits = rc_token_value.integer;
    } else {
      int i = 0;
      while (i < 4 && name != text_names[i]) i++;
      if (i == 4) return RC_PARSE_ERROR;
      if (!rc_token_take_if(RC_TOKEN_STRING)) return RC_PARSE_ERROR;
      texts[i].reset(g_strdup(rc_token_value.string));
    }
    if (!rc_token_take_if(RC_TOKEN_CLOSE)) return RC_PARSE_ERROR;
  }
  if (!rc_token_take_if(RC_TOKEN_CLOSE)) return RC_PARSE_ERROR;

  // kesp_unit_new makes its own copies; those held here are freed on return.
  int unit = kesp_unit_new(identifier.c_str(), factor, digits, texts[0].get(), texts[1].get(),
                           texts[2].get(), texts[3].get());
  if (unit < 0) {
    // Reading stops here, so the file counts as not read completely and is
    // not rewritten without the units it holds.
    g_message(_("No more than %d user units can be kept: \"%s\" and the units after it are not "
                "read"),
              UNIT_MAX_USER_UNITS, rc_token_report_text(identifier.c_str()).c_str());
    return RC_PARSE_ERROR;
  }
  // kesp_unit_new sets the flag, so without this the next save would drop the unit just read.
  kesp_unit_set_deletion_flag(unit, FALSE);
  return RC_PARSE_OK;
}
