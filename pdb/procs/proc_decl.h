// Internal procedures declared once, as data.
//
// A procedure is one ProcDecl: its name and texts, a table of arguments and
// a table of return values (ProcArg: type, name, description and what is
// checked), and a body that holds only what is special to it. From that
// declaration come the ProcedureRecord the database registers, the
// argument definitions plug-ins see through the query procedures, the
// argument checks, and the shape of a failure. A group file reads:
//
//   constexpr ProcArg image_new_inargs[] = {
//       arg::size("width", "The width of the image"),
//       arg::size("height", "The height of the image"),
//       arg::range("type", "The type of image: { RGB (0), GRAY (1), INDEXED (2) }", 0, 2)};
//   constexpr ProcArg image_new_outargs[] = {
//       out::image("image", "The ID of the newly created image")};
//   bool image_new_invoker(ProcCall& c) {
//     return c.set_image(0, qimage_new(c.int32(0), c.int32(1), c.int32(2)));
//   }
//   constexpr ProcDecl image_new_proc = {"kesp_image_new", "Creates a new image", "...",
//                                        "1995-1996", image_new_inargs, image_new_outargs,
//                                        image_new_invoker};
//
// and its register function is proc_register_group<image_new_proc, ...>().
//
// A procedure that hands its call on to another one (the file load and save
// procedures pass on a handler's answer, status included) has a relay in
// place of a body: it runs after the same checks and returns the whole
// return-value array itself.
//
// What a call goes through, in order (ProcCall is the body's view of it):
//   1. The database compares the argument types with the record
//      (PDB_CALLING_ERROR, nothing runs).
//   2. Calling checks: every FLOAT must be finite (a position the body
//      clamps may be infinite, never NaN), no size may exceed PROC_MAX_SIZE
//      and no offset PROC_MAX_OFFSET (PDB_CALLING_ERROR, nothing runs).
//   3. Execution checks: ranges, non-NULL strings, array counts, ID look-ups
//      and the relations of items to the image argument they name
//      (PDB_EXECUTION_ERROR, nothing runs, no message).
//   4. The body. It returns FALSE when the operation refused (the
//      operation may have shown its own message).
// A failure, of any step, returns the status in slot 0 and every value slot
// PDB_INT32 0; the body's values are freed. On success the values are the
// caller's (procedural_db_destroy_args): bodies store copies, never
// pointers into the model.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "pdb/procedural_db.h"

struct KespImage;
struct KespDrawable;
struct KespLayer;
struct KespChannel;
struct KespLayerMask;
struct KespParasite;
struct QDisplay;

// The largest width or height that a procedure accepts for a new or resized
// image, layer, channel or drawable; larger sizes are calling errors. It
// keeps tile tables and byte counts of any accepted size far inside what the
// allocator and 64-bit products handle.
constexpr int PROC_MAX_SIZE = 65536;
// The largest distance from 0 of a coordinate, offset or translation that a
// procedure accepts (farther: a calling error), and of any position it
// makes: a position plus a size of at most PROC_MAX_SIZE, and two positions'
// difference, then stay far inside 32 bits wherever the model adds them.
constexpr int PROC_MAX_OFFSET = 1 << 30;
// TRUE when a position computed in 64 bits is one a procedure may make.
constexpr bool proc_position_ok(long long position) {
  return position >= -PROC_MAX_OFFSET && position <= PROC_MAX_OFFSET;
}

// What is checked of one argument before the body runs.
enum class ArgCheck : unsigned char {
  none,              // any value of the type (a FLOAT must still be finite)
  range,             // INT32 or FLOAT within [min, max], bounds inclusive
  size,              // INT32 from 1 to PROC_MAX_SIZE (above: a calling error)
  offset,            // INT32 or FLOAT from -PROC_MAX_OFFSET to PROC_MAX_OFFSET, or a
                     // FLOATARRAY whose elements all are (else a calling error)
  nonzero,           // INT32 other than 0
  non_null,          // STRING that must not be NULL
  image,             // IMAGE: an open image
  drawable,          // DRAWABLE: any drawable
  layer,             // LAYER: a layer (floating selections too)
  channel,           // CHANNEL: any channel (layer masks and selection masks too)
  layer_mask,        // CHANNEL: a layer mask
  layer_in_stack,    // LAYER: in the layer stack of the image argument `of`
  channel_in_stack,  // CHANNEL: in the channel stack of the image argument `of`
  stackable_channel, // CHANNEL: neither a layer mask nor a selection mask
  free_layer_mask,   // CHANNEL: a layer mask of the image `of` that no layer holds
  floating_sel,      // LAYER: a floating selection
  display,           // DISPLAY: an open display
  color,             // COLOR: three bytes, not NULL
  parasite,          // PARASITE: not NULL, with a name, and data for its size
  unit,              // INT32: a unit of the unit table, 0 to its number of units - 1
  clamped,           // FLOAT or FLOATARRAY elements the body clamps to its range:
                     // infinite values too, NaN is a calling error
};

// One declared argument or return value.
struct ProcArg {
  PDBArgType type;
  const char* name;
  const char* description;
  ArgCheck check = ArgCheck::none;
  double min = 0, max = 0;  // ArgCheck::range
  int of = -1;              // the image argument an item is checked against
};

// The arguments, as constructors that read like the group tables.
namespace arg {
constexpr ProcArg int32(const char* n, const char* d) { return {PDB_INT32, n, d}; }
constexpr ProcArg range(const char* n, const char* d, int min, int max) {
  return {PDB_INT32, n, d, ArgCheck::range, double(min), double(max)};
}
// TRUE or FALSE: the body reads it with ProcCall::flag, as 1 or 0.
constexpr ProcArg flag(const char* n, const char* d) { return {PDB_INT32, n, d}; }
constexpr ProcArg size(const char* n, const char* d) { return {PDB_INT32, n, d, ArgCheck::size}; }
constexpr ProcArg offset(const char* n, const char* d) {
  return {PDB_INT32, n, d, ArgCheck::offset};
}
constexpr ProcArg nonzero(const char* n, const char* d) {
  return {PDB_INT32, n, d, ArgCheck::nonzero};
}
constexpr ProcArg real(const char* n, const char* d) { return {PDB_FLOAT, n, d}; }
constexpr ProcArg real_range(const char* n, const char* d, double min, double max) {
  return {PDB_FLOAT, n, d, ArgCheck::range, min, max};
}
// A coordinate, angle or amount that reaches whole-number conversions:
// finite and within PROC_MAX_OFFSET of 0 (else a calling error).
constexpr ProcArg coord(const char* n, const char* d) {
  return {PDB_FLOAT, n, d, ArgCheck::offset};
}
// Counted by the INT32 argument just before it; every element must be
// finite, and for coord_array within PROC_MAX_OFFSET of 0 (else a calling
// error).
constexpr ProcArg floatarray(const char* n, const char* d) { return {PDB_FLOATARRAY, n, d}; }
constexpr ProcArg coord_array(const char* n, const char* d) {
  return {PDB_FLOATARRAY, n, d, ArgCheck::offset};
}
// Counted by the INT32 argument just before it; elements the body clamps
// (gradient positions to 0 .. 1), so ±inf take the ends. NaN has no place
// to go: a calling error.
constexpr ProcArg clamped_array(const char* n, const char* d) {
  return {PDB_FLOATARRAY, n, d, ArgCheck::clamped};
}
constexpr ProcArg string(const char* n, const char* d) { return {PDB_STRING, n, d}; }
constexpr ProcArg string_non_null(const char* n, const char* d) {
  return {PDB_STRING, n, d, ArgCheck::non_null};
}
// Counted by the INT32 argument just before it.
constexpr ProcArg int8array(const char* n, const char* d) { return {PDB_INT8ARRAY, n, d}; }
constexpr ProcArg image(const char* n, const char* d) { return {PDB_IMAGE, n, d, ArgCheck::image}; }
constexpr ProcArg drawable(const char* n, const char* d) {
  return {PDB_DRAWABLE, n, d, ArgCheck::drawable};
}
// A DRAWABLE argument the body looks up itself (accessors that answer
// unknown IDs with a neutral value).
constexpr ProcArg drawable_id(const char* n, const char* d) { return {PDB_DRAWABLE, n, d}; }
// An IMAGE argument passed on unchecked (to a procedure that checks it).
constexpr ProcArg image_id(const char* n, const char* d) { return {PDB_IMAGE, n, d}; }
constexpr ProcArg layer(const char* n, const char* d) { return {PDB_LAYER, n, d, ArgCheck::layer}; }
constexpr ProcArg channel(const char* n, const char* d) {
  return {PDB_CHANNEL, n, d, ArgCheck::channel};
}
constexpr ProcArg layer_mask(const char* n, const char* d) {
  return {PDB_CHANNEL, n, d, ArgCheck::layer_mask};
}
constexpr ProcArg layer_in_stack(const char* n, const char* d, int of) {
  return {PDB_LAYER, n, d, ArgCheck::layer_in_stack, 0, 0, of};
}
constexpr ProcArg channel_in_stack(const char* n, const char* d, int of) {
  return {PDB_CHANNEL, n, d, ArgCheck::channel_in_stack, 0, 0, of};
}
constexpr ProcArg stackable_channel(const char* n, const char* d) {
  return {PDB_CHANNEL, n, d, ArgCheck::stackable_channel};
}
constexpr ProcArg free_layer_mask(const char* n, const char* d, int of) {
  return {PDB_CHANNEL, n, d, ArgCheck::free_layer_mask, 0, 0, of};
}
constexpr ProcArg floating_sel(const char* n, const char* d) {
  return {PDB_LAYER, n, d, ArgCheck::floating_sel};
}
constexpr ProcArg display(const char* n, const char* d) {
  return {PDB_DISPLAY, n, d, ArgCheck::display};
}
constexpr ProcArg color(const char* n, const char* d) { return {PDB_COLOR, n, d, ArgCheck::color}; }
constexpr ProcArg parasite(const char* n, const char* d) {
  return {PDB_PARASITE, n, d, ArgCheck::parasite};
}
constexpr ProcArg unit(const char* n, const char* d) { return {PDB_INT32, n, d, ArgCheck::unit}; }
}  // namespace arg

// The return values: only their type, name and description matter.
namespace out {
constexpr ProcArg value(PDBArgType t, const char* n, const char* d) { return {t, n, d}; }
constexpr ProcArg int32(const char* n, const char* d) { return {PDB_INT32, n, d}; }
constexpr ProcArg real(const char* n, const char* d) { return {PDB_FLOAT, n, d}; }
constexpr ProcArg string(const char* n, const char* d) { return {PDB_STRING, n, d}; }
constexpr ProcArg int32array(const char* n, const char* d) { return {PDB_INT32ARRAY, n, d}; }
constexpr ProcArg int8array(const char* n, const char* d) { return {PDB_INT8ARRAY, n, d}; }
constexpr ProcArg floatarray(const char* n, const char* d) { return {PDB_FLOATARRAY, n, d}; }
constexpr ProcArg image(const char* n, const char* d) { return {PDB_IMAGE, n, d}; }
constexpr ProcArg drawable(const char* n, const char* d) { return {PDB_DRAWABLE, n, d}; }
constexpr ProcArg layer(const char* n, const char* d) { return {PDB_LAYER, n, d}; }
constexpr ProcArg channel(const char* n, const char* d) { return {PDB_CHANNEL, n, d}; }
constexpr ProcArg selection(const char* n, const char* d) { return {PDB_SELECTION, n, d}; }
constexpr ProcArg display(const char* n, const char* d) { return {PDB_DISPLAY, n, d}; }
constexpr ProcArg color(const char* n, const char* d) { return {PDB_COLOR, n, d}; }
constexpr ProcArg parasite(const char* n, const char* d) { return {PDB_PARASITE, n, d}; }
constexpr ProcArg stringarray(const char* n, const char* d) { return {PDB_STRINGARRAY, n, d}; }
}  // namespace out

// The most arguments a declaration may have.
constexpr std::size_t PROC_MAX_ARGS = 17;  // kesp_text

// A body's view of one call: the checked arguments (objects already looked
// up), and the value slots it fills. Value indices count from 0 for the
// first declared value.
class ProcCall {
 public:
  ProcCall(Argument* args, Argument* values) : args_(args), values_(values) {}

  gint32 int32(int i) const { return args_[i].value.pdb_int; }
  int flag(int i) const { return args_[i].value.pdb_int ? 1 : 0; }
  double real(int i) const { return args_[i].value.pdb_float; }
  const char* string(int i) const { return static_cast<const char*>(args_[i].value.pdb_pointer); }
  const guint8* bytes(int i) const { return static_cast<const guint8*>(args_[i].value.pdb_pointer); }
  const double* reals(int i) const { return static_cast<const double*>(args_[i].value.pdb_pointer); }

  // The objects of checked ID arguments (never NULL once the checks passed).
  KespImage* image(int i) const { return static_cast<KespImage*>(objects_[i]); }
  KespDrawable* drawable(int i) const { return static_cast<KespDrawable*>(objects_[i]); }
  KespLayer* layer(int i) const { return static_cast<KespLayer*>(objects_[i]); }
  KespChannel* channel(int i) const { return static_cast<KespChannel*>(objects_[i]); }
  KespLayerMask* layer_mask(int i) const { return static_cast<KespLayerMask*>(objects_[i]); }
  QDisplay* display(int i) const { return static_cast<QDisplay*>(objects_[i]); }
  // A COLOR argument's three bytes (r, g, b) and a PARASITE argument; both
  // stay the caller's.
  const guint8* color(int i) const { return bytes(i); }
  KespParasite* parasite(int i) const {
    return static_cast<KespParasite*>(args_[i].value.pdb_pointer);
  }

  void set_int32(int v, gint32 value) { values_[v + 1].value.pdb_int = value; }
  void set_real(int v, double value) { values_[v + 1].value.pdb_float = value; }
  // A copy of the string (NULL stays NULL).
  void set_string(int v, const char* text);
  // A new array of n elements copied from data; NULL when n is 0.
  void set_bytes(int v, const void* data, gsize n);
  void set_int32s(int v, const gint32* data, gsize n);
  // A new STRINGARRAY of copies of the n names; NULL when n is 0.
  void set_strings(int v, const char* const* names, gsize n);
  // A new three-byte COLOR value.
  void set_color(int v, const guint8* rgb) { set_bytes(v, rgb, 3); }
  // Takes a g_malloc'ed block as the value.
  void take_pointer(int v, gpointer block) { values_[v + 1].value.pdb_pointer = block; }
  // ID values: the object's ID, or -1 for none (that still succeeds). The
  // drawable form takes layers, channels and masks alike.
  void set_image_or_none(int v, KespImage* image);
  void set_drawable_or_none(int v, const void* drawable);
  // The same, where "none" is a failure: returns whether there was one.
  bool set_image(int v, KespImage* image);
  bool set_drawable(int v, const void* drawable);

  // Used by proc_invoke.
  void set_object(int i, void* object) { objects_[i] = object; }

 private:
  Argument* args_;
  Argument* values_;
  std::array<void*, PROC_MAX_ARGS> objects_{};
};

using ProcBody = bool (*)(ProcCall& call);
// Gets the checked arguments and the declaration's record; returns a new
// return-value array of the record's shape, which the caller owns.
using ProcRelay = Argument* (*)(ProcedureRecord* record, Argument* args);

struct ProcDecl {
  const char* name;
  const char* blurb;
  const char* help;
  const char* date;
  std::span<const ProcArg> args;
  std::span<const ProcArg> values;
  ProcBody body;
  ProcRelay relay = nullptr;  // set instead of body
};

// Checks, runs the body and builds the return-value array (see above).
// `record` is the declaration's registered record.
Argument* proc_invoke(const ProcDecl& decl, ProcedureRecord* record, Argument* args);

extern const char proc_author[];
extern const char proc_copyright[];

namespace proc_detail {
template <std::size_t N>
constexpr std::array<ProcedureArgDef, N> definitions(std::span<const ProcArg> table) {
  std::array<ProcedureArgDef, N> defs{};
  for (std::size_t i = 0; i < N; i++)
    defs[i] = {table[i].type, table[i].name, table[i].description};
  return defs;
}
}  // namespace proc_detail

// The registered form of a declaration: its argument definitions and its
// record, made once at compile time; the record's marshal is proc_invoke on
// the declaration.
template <const ProcDecl& D>
struct InternalProc {
  static_assert(D.args.size() <= PROC_MAX_ARGS, "too many arguments for one declaration");
  static inline constinit std::array<ProcedureArgDef, D.args.size()> inargs =
      proc_detail::definitions<D.args.size()>(D.args);
  static inline constinit std::array<ProcedureArgDef, D.values.size()> outargs =
      proc_detail::definitions<D.values.size()>(D.values);

  static Argument* marshal(Argument* args) { return proc_invoke(D, &record, args); }

  static inline constinit ProcedureRecord record = {
      D.name,           D.blurb,         D.help,           proc_author,
      proc_copyright,   D.date,          INTERNAL,         gint32(D.args.size()),
      inargs.data(),    gint32(D.values.size()),           outargs.data(),
      {&InternalProc::marshal}};
};

template <const ProcDecl& D>
ProcedureRecord* proc_record() {
  return &InternalProc<D>::record;
}

// Registers the records in the order given.
template <const ProcDecl&... Ds>
void proc_register_group() {
  (procedural_db_register(&InternalProc<Ds>::record), ...);
}
