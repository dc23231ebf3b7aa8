// Records of internal procedures. A record's argument and return-value
// counts are taken from its arrays, so a count never disagrees with the
// declarations it describes.
#pragma once

#include <cstddef>

#include "pdb/procedural_db.h"

// The declared arguments or return values of a record: an array of
// definitions (its length is the count), or none ({}).
struct ProcedureArgList {
  ProcedureArgDef* defs = nullptr;
  gint32 count = 0;

  constexpr ProcedureArgList() = default;
  template <std::size_t N>
  constexpr ProcedureArgList(ProcedureArgDef (&array)[N]) : defs(array), count(gint32(N)) {}
};

// An INTERNAL record run by its marshal. The texts and arrays must outlive
// the record (they are static tables of the group).
constexpr ProcedureRecord internal_procedure(const char* name, const char* blurb,
                                             const char* help, const char* author,
                                             const char* copyright, const char* date,
                                             ProcedureArgList args, ProcedureArgList values,
                                             MarshalFunc marshal) {
  return {name, blurb,      help,        author,       copyright, date,
          INTERNAL, args.count, args.defs, values.count, values.defs, {marshal}};
}
