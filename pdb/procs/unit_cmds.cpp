// The "Units" group: the unit table and user units. A unit argument names a
// unit of the table (0 pixels to the last user unit). Declared as in
// pdb/procs/proc_decl.h.
#include "pdb/procs/unit_cmds.h"

#include <float.h>

#include "base/intl.h"
#include "base/kespunit.h"
#include "pdb/procs/proc_decl.h"

namespace {

// Shared by the getters below that take just a unit. Their invokers read it as c.int32(0) and hand
// it on without a test of their own, so they rely on this declaration to describe which IDs are
// valid.
constexpr ProcArg the_unit[] = {arg::unit("unit_id", "The unit's integer ID")};

// The most decimal places a unit may ask to be shown with.
constexpr int max_digits = 10;

constexpr ProcArg number_outargs[] = {out::int32("num_units", "The number of units")};
// The count also bounds the IDs: with the five built-in units and two user units it is 7, and the
// IDs run from 0 to 6. It grows as units are made, so a caller that loops over the table should
// not keep an old value.
bool number_invoker(ProcCall& c) {
  c.set_int32(0, kesp_unit_get_number_of_units());
  return true;
}
constexpr ProcDecl number_proc = {
    "kesp_unit_get_number_of_units", "Returns the number of units",
    "The five built-in units and the user units.", "1999", {}, number_outargs, number_invoker};

// The order here is the order of the indices in unit_new_invoker, so an argument moved or inserted
// must be moved there too. DBL_MIN is the smallest positive normal double, not the most negative
// one, so the range leaves out zero and negative factors. With a factor of 2, a length of 10 units
// is 10 / 2 = 5 inches. The upper limit of digits is also spelled out in its text and must change
// together with max_digits.
constexpr ProcArg unit_new_inargs[] = {
    arg::string_non_null("identifier", "The new unit's identifier"),
    // Units per inch: a divisor wherever lengths are converted.
    arg::real_range("factor", "The new unit's factor (units per inch, greater than 0)", DBL_MIN,
                    DBL_MAX),
    arg::range("digits", "The new unit's digits (0 <= digits <= 10)", 0, max_digits),
    arg::string_non_null("symbol", "The new unit's symbol"),
    arg::string_non_null("abbreviation", "The new unit's abbreviation"),
    arg::string_non_null("singular", "The new unit's singular form"),
    arg::string_non_null("plural", "The new unit's plural form")};
constexpr ProcArg unit_new_outargs[] = {out::int32("unit_id", "The new unit's ID")};
bool unit_new_invoker(ProcCall& c) {
  const int unit = kesp_unit_new(c.string(0), c.real(1), c.int32(2), c.string(3), c.string(4),
                                 c.string(5), c.string(6));
  // A negative ID means that the user units are used up. The call then fails with its result
  // unset, so no caller can take the negative number for a unit.
  if (unit < 0) {
    g_message(_("kesp_unit_new: no more than %d user units can be made"), UNIT_MAX_USER_UNITS);
    return false;
  }
  c.set_int32(0, unit);
  return true;
}
// To keep the unit in unitrc, a plug-in follows this call with kesp_unit_set_deletion_flag,
// passing the new ID and 0.
constexpr ProcDecl unit_new_proc = {
    "kesp_unit_new", "Creates a new unit and returns it's integer ID",
    "Its deletion flag is set: unitrc keeps it only once the flag is cleared.", "1999",
    unit_new_inargs, unit_new_outargs, unit_new_invoker};

constexpr ProcArg deletion_outargs[] = {
    out::int32("deletion_flag", "The unit's deletion flag")};
bool get_deletion_invoker(ProcCall& c) {
  // Arguments and results are numbered separately, each from 0: the unit is read from argument 0
  // and the flag goes to result 0.
  c.set_int32(0, kesp_unit_get_deletion_flag(c.int32(0)) ? 1 : 0);
  return true;
}
constexpr ProcDecl get_deletion_proc = {
    "kesp_unit_get_deletion_flag", "Returns the deletion flag of the unit",
    "0 for the built-in units.", "1999", the_unit, deletion_outargs, get_deletion_invoker};

constexpr ProcArg set_deletion_inargs[] = {
    arg::unit("unit_id", "The unit's integer ID"),
    arg::flag("deletion_flag", "The new deletion flag of the unit")};
// Reports success whether or not the flag was changed. Setting 1 on a built-in unit succeeds too,
// yet the getter still returns 0 for it.
bool set_deletion_invoker(ProcCall& c) {
  kesp_unit_set_deletion_flag(c.int32(0), c.flag(1));
  return true;
}
constexpr ProcDecl set_deletion_proc = {
    "kesp_unit_set_deletion_flag", "Sets the deletion flag of a unit",
    "The built-in units keep theirs.", "1999", set_deletion_inargs, {}, set_deletion_invoker};

// One body for the five text getters. The getter is a template argument, so each instance is a
// plain function with the signature a record needs and no state to carry. A getter fits only if it
// takes the unit alone and returns a const char*.
template <const char* (*Get)(int)>
bool text_invoker(ProcCall& c) {
  c.set_string(0, Get(c.int32(0)));
  return true;
}

constexpr ProcArg identifier_outargs[] = {out::string("identifier", "The unit's textual identifier")};
constexpr ProcDecl identifier_proc = {
    "kesp_unit_get_identifier", "Returns the identifier of the unit", "A copy.", "1999",
    the_unit, identifier_outargs, text_invoker<kesp_unit_get_identifier>};

constexpr ProcArg factor_outargs[] = {out::real("factor", "The unit's factor")};
// Pixels yield 0, so a caller has to test for that before dividing by the factor.
bool factor_invoker(ProcCall& c) {
  c.set_real(0, kesp_unit_get_factor(c.int32(0)));
  return true;
}
constexpr ProcDecl factor_proc = {"kesp_unit_get_factor", "Returns the factor of the unit",
                                  "Units per inch; 0 for pixels.", "1999", the_unit,
                                  factor_outargs, factor_invoker};

constexpr ProcArg digits_outargs[] = {out::int32("digits", "The unit's number of digits")};
bool digits_invoker(ProcCall& c) {
  c.set_int32(0, kesp_unit_get_digits(c.int32(0)));
  return true;
}
constexpr ProcDecl digits_proc = {"kesp_unit_get_digits", "Returns the digits of the unit",
                                  "Decimal places to show.", "1999", the_unit, digits_outargs,
                                  digits_invoker};

constexpr ProcArg symbol_outargs[] = {out::string("symbol", "The unit's symbol")};
constexpr ProcDecl symbol_proc = {"kesp_unit_get_symbol", "Returns the symbol of the unit",
                                  "A copy.", "1999", the_unit, symbol_outargs,
                                  text_invoker<kesp_unit_get_symbol>};

constexpr ProcArg abbreviation_outargs[] = {
    out::string("abbreviation", "The unit's abbreviation")};
constexpr ProcDecl abbreviation_proc = {
    "kesp_unit_get_abbreviation", "Returns the abbreviation of the unit", "A copy.", "1999",
    the_unit, abbreviation_outargs, text_invoker<kesp_unit_get_abbreviation>};

constexpr ProcArg singular_outargs[] = {out::string("singular", "The unit's singular form")};
constexpr ProcDecl singular_proc = {
    "kesp_unit_get_singular", "Returns the singular form of the unit",
    "A copy; translated for the built-in units.", "1999", the_unit, singular_outargs,
    text_invoker<kesp_unit_get_singular>};

// Like the singular, this text follows the user's language for built-in units, so it suits
// display, not comparison with fixed words.
constexpr ProcArg plural_outargs[] = {out::string("plural", "The unit's plural form")};
constexpr ProcDecl plural_proc = {
    "kesp_unit_get_plural", "Returns the plural form of the unit",
    "A copy; translated for the built-in units.", "1999", the_unit, plural_outargs,
    text_invoker<kesp_unit_get_plural>};

}  // namespace

// The records are local to this file and reach the host only through this list: a new one must be
// added here as well as declared above. Keep the existing order, which is meant to be fixed.
void units_procedures_register() {
  proc_register_group<number_proc, unit_new_proc, get_deletion_proc, set_deletion_proc,
                      identifier_proc, factor_proc, digits_proc, symbol_proc, abbreviation_proc,
                      singular_proc, plural_proc>();
}
