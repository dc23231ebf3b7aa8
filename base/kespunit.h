// The unit database: five built-in units (0 pixels, 1 inches, 2 millimeters,
// 3 points, 4 picas), the user's units from 5 up in the order of their
// creation, and the pseudo-unit percent (65536), whose texts, but not its
// factor or digits, the getters answer.
//
// Every getter checks its unit: an invalid one gives a critical assertion
// message and the answer for inches. The texts returned belong to the unit
// table. User units are never removed while the program runs; a unit's
// deletion flag only decides whether "unitrc" keeps it. A unit read from
// "unitrc" has the flag clear, one made by kesp_unit_new has it set.
#pragma once

#include <glib.h>

#include "base/rc_tokenizer.h"

enum {
  UNIT_PIXEL = 0,
  UNIT_INCH = 1,
  UNIT_MM = 2,
  UNIT_POINT = 3,
  UNIT_PICA = 4,
  UNIT_END = 5,
  UNIT_PERCENT = 65536,
};

struct UnitInfo {
  gboolean delete_on_exit;
  double factor;  // units per inch; 0 for pixels and percent
  int digits;
  char* identifier;
  char* symbol;
  char* abbreviation;
  char* singular;  // untranslated; the getter translates
  char* plural;
};

int kesp_unit_get_number_of_units();
int kesp_unit_get_number_of_built_in_units();
// The user units fit below the number of percent.
constexpr int UNIT_MAX_USER_UNITS = UNIT_PERCENT - UNIT_END;

// Appends a user unit with copies of the texts (null: none) and the deletion
// flag set; returns its number. -1, and nothing made, when there are
// UNIT_MAX_USER_UNITS already (the next number would be percent's).
int kesp_unit_new(const char* identifier, double factor, int digits, const char* symbol,
                  const char* abbreviation, const char* singular, const char* plural);
gboolean kesp_unit_get_deletion_flag(int unit);
void kesp_unit_set_deletion_flag(int unit, gboolean deletion_flag);
double kesp_unit_get_factor(int unit);
int kesp_unit_get_digits(int unit);
// The text getters answer "" for a text that a user unit was made without.
const char* kesp_unit_get_identifier(int unit);
const char* kesp_unit_get_symbol(int unit);
const char* kesp_unit_get_abbreviation(int unit);
const char* kesp_unit_get_singular(int unit);  // translated
const char* kesp_unit_get_plural(int unit);    // translated

// Reads "unitrc" of the personal directory; start-up calls it before the
// main configuration, so "kesprc" may name user units.
void unitrc_load();
// Rewrites "unitrc" with the user units whose deletion flag is clear. The
// file is replaced only after it was written completely, and not at all when
// unitrc_load found it but could not read it to its end.
void unitrc_save();
// Writes the unit file to path through base/file_write.h (mode and links
// kept); FALSE when it could not be written (the old file then stays as it
// was).
gboolean unitrc_write(const char* path);

// Handler of the "unit-info" statement.
RcParseStatus parse_unit_info(void* val1, void* val2);

// Removes every user unit and forgets what unitrc_load found. For test
// fixtures only.
void kesp_units_reset();
