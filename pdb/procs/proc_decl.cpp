/*
 * Carries a call to a declared internal procedure from raw arguments to its return-value array.
 * proc_invoke has check_arguments make three passes over the declaration's table: callable, then
 * valid, then related. The second pass stores the objects it looks up in the ProcCall, where the
 * third pass and the body read them, so the passes cannot be reordered. After that the body fills
 * the value slots through the ProcCall setters, or a relay builds the whole array itself. Refusals
 * found here end in failure, which gives them one common shape.
 */
#include "pdb/procs/proc_decl.h"

#include <math.h>
#include <string.h>

#include "base/kespunit.h"
#include "display/qdisplay.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/parasite.h"

const char proc_author[] = "KESP developers";
const char proc_copyright[] = "KESP developers";

namespace {

// The types whose element count is read from the argument before them.
bool is_array(PDBArgType type) {
  return type == PDB_INT32ARRAY || type == PDB_INT16ARRAY || type == PDB_INT8ARRAY ||
         type == PDB_FLOATARRAY || type == PDB_STRINGARRAY;
}

// A channel that only its layer or its image may hold: a layer mask, or the
// selection mask of the image it belongs to.
bool is_mask(KespChannel* channel) {
  if (KESP_IS_LAYER_MASK(channel)) return true;
  // A channel that belongs to no image cannot be a selection mask, hence the test of owner before
  // it is read.
  KespImage* owner = kesp_drawable_qimage(KESP_DRAWABLE(channel));
  return owner && owner->selection_mask == channel;
}

bool float_ok(const ProcArg& spec, double v) {
  // Infinity passes here because clamping gives it a definite end of the range; NaN compares false
  // with both ends.
  if (spec.check == ArgCheck::clamped) return !isnan(v);
  if (!isfinite(v)) return false;
  return spec.check != ArgCheck::offset || (v >= -PROC_MAX_OFFSET && v <= PROC_MAX_OFFSET);
}

// Step 2 for one argument: FALSE when it is a calling error.
bool callable(const ProcArg& spec, const Argument* args, int i) {
  const Argument& a = args[i];
  if (spec.type == PDB_FLOAT) return float_ok(spec, a.value.pdb_float);
  if (spec.type == PDB_FLOATARRAY) {
    // A missing array or a negative count is step 3's refusal.
    const gint32 count = i > 0 ? args[i - 1].value.pdb_int : 0;
    const auto* v = static_cast<const double*>(a.value.pdb_pointer);
    for (gint32 k = 0; v && k < count; k++)
      if (!float_ok(spec, v[k])) return false;
    return true;
  }
  // Just the upper bound is tested here: 65537 is a calling error, while 0 or -5 passes this step
  // and is refused by valid as an execution error.
  if (spec.check == ArgCheck::size) return a.value.pdb_int <= PROC_MAX_SIZE;
  if (spec.check == ArgCheck::offset) return proc_position_ok(a.value.pdb_int);
  return true;
}

// Step 3 for the values and look-ups of one argument; stores the object.
bool valid(const ProcArg& spec, Argument* args, int i, ProcCall& call) {
  const Argument& a = args[i];
  const gint32 n = a.value.pdb_int;
  if (is_array(spec.type)) {
    // The count is the INT32 just before; elements must be there for it.
    const gint32 count = i > 0 ? args[i - 1].value.pdb_int : 0;
    // A count of 0 with a NULL array is accepted; a count of 3 with a NULL array is not.
    if (count < 0 || (count > 0 && !a.value.pdb_pointer)) return false;
  }
  switch (spec.check) {
    case ArgCheck::none:
      return true;
    case ArgCheck::range: {
      // A 32-bit integer converts to double exactly, so one comparison serves both types and the
      // bounds stay exact.
      const double v = spec.type == PDB_FLOAT ? a.value.pdb_float : double(n);
      return v >= spec.min && v <= spec.max;
    }
    case ArgCheck::size:
      return n >= 1;
    case ArgCheck::offset:
    case ArgCheck::clamped:
      return true;
    case ArgCheck::nonzero:
      return n != 0;
    case ArgCheck::non_null:
      return a.value.pdb_pointer != nullptr;
    case ArgCheck::image: {
      KespImage* image = pdb_id_to_image(n);
      call.set_object(i, image);
      return image != nullptr;
    }
    case ArgCheck::drawable: {
      KespDrawable* drawable = kesp_drawable_get_by_ID(n);
      call.set_object(i, drawable);
      return drawable != nullptr;
    }
    case ArgCheck::floating_sel: {
      KespLayer* layer = layer_get_ID(n);
      call.set_object(i, layer);
      return layer && layer_is_floating_sel(layer);
    }
    case ArgCheck::display: {
      QDisplay* display = qdisplay_get_by_ID(n);
      call.set_object(i, display);
      return display != nullptr;
    }
    case ArgCheck::color:
      return a.value.pdb_pointer != nullptr;
    case ArgCheck::parasite: {
      // The wire carries a parasite with a null name, or a size without
      // data; the model takes neither.
      auto* p = static_cast<const KespParasite*>(a.value.pdb_pointer);
      return p && p->name && (p->size == 0 || p->data);
    }
    case ArgCheck::unit:  // compared unsigned: negative numbers are out
      return guint32(n) < guint32(kesp_unit_get_number_of_units());
    case ArgCheck::layer:
    // This pass just finds the layer; whether it is in the image's stack is left to related, since
    // the image argument may stand later in the table.
    case ArgCheck::layer_in_stack: {
      KespLayer* layer = layer_get_ID(n);
      call.set_object(i, layer);
      return layer != nullptr;
    }
    case ArgCheck::channel:
    case ArgCheck::channel_in_stack: {
      KespChannel* channel = channel_get_ID(n);
      call.set_object(i, channel);
      return channel != nullptr;
    }
    case ArgCheck::stackable_channel: {
      KespChannel* channel = channel_get_ID(n);
      call.set_object(i, channel);
      return channel && !is_mask(channel);
    }
    case ArgCheck::layer_mask:
    // As with the stacks, the owner and image of a free mask are checked in related.
    case ArgCheck::free_layer_mask: {
      KespLayerMask* mask = layer_mask_get_ID(n);
      call.set_object(i, mask);
      return mask != nullptr;
    }
  }
  // Each ArgCheck value returns inside the switch; a new one without a case would end here and be
  // refused.
  return false;
}

// Step 3 for an item and the image it is checked against (looked up before).
bool related(const ProcArg& spec, int i, const ProcCall& call) {
  if (spec.of < 0) return true;
  // spec.of must name an argument declared with ArgCheck::image. Other checks do not store an
  // image in that slot, and an unchecked one leaves it NULL, yet the cases below read through the
  // pointer.
  KespImage* image = call.image(spec.of);
  switch (spec.check) {
    case ArgCheck::layer_in_stack:
      return g_slist_find(image->layers, call.layer(i)) != nullptr;
    case ArgCheck::channel_in_stack:
      return g_slist_find(image->channels, call.channel(i)) != nullptr;
    case ArgCheck::free_layer_mask: {
      KespLayerMask* mask = call.layer_mask(i);
      return !mask->layer && kesp_drawable_qimage(KESP_DRAWABLE(mask)) == image;
    }
    default:
      return true;
  }
}

Argument* failure(ProcedureRecord* record, PDBStatusType status) {
  // A negative num_values is treated as 0, so the status slot always exists.
  const gint32 n = record->num_values > 0 ? record->num_values : 0;
  Argument* r = g_new0(Argument, n + 1);  // every value slot PDB_INT32 0
  r[0].arg_type = PDB_STATUS;
  r[0].value.pdb_int = status;
  return r;
}

}  // namespace

void ProcCall::set_string(int v, const char* text) {
  // Slot 0 holds the status, so value v lives in slot v + 1 here and in the other setters.
  values_[v + 1].value.pdb_pointer = g_strdup(text);
}

void ProcCall::set_bytes(int v, const void* data, gsize n) {
  values_[v + 1].value.pdb_pointer = n ? g_memdup2(data, n) : nullptr;
}

void ProcCall::set_int32s(int v, const gint32* data, gsize n) {
  // n counts elements but g_memdup2 wants bytes: 3 values copy 12 bytes.
  values_[v + 1].value.pdb_pointer = n ? g_memdup2(data, n * sizeof(gint32)) : nullptr;
}

void ProcCall::set_strings(int v, const char* const* names, gsize n) {
  // The array has no terminating NULL, so the body must also set the matching count value to n.
  char** copy = n ? g_new(char*, n) : nullptr;
  for (gsize i = 0; i < n; i++) copy[i] = g_strdup(names[i]);
  values_[v + 1].value.pdb_pointer = copy;
}

void ProcCall::set_image_or_none(int v, KespImage* image) {
  set_int32(v, image ? pdb_image_to_id(image) : -1);
}

void ProcCall::set_drawable_or_none(int v, const void* drawable) {
  set_int32(v, drawable ? drawable_ID(KESP_DRAWABLE(drawable)) : -1);
}

bool ProcCall::set_image(int v, KespImage* image) {
  // With no image, -1 is written first, but a body that returns this false has its values thrown
  // away by proc_invoke.
  set_image_or_none(v, image);
  return image != nullptr;
}

bool ProcCall::set_drawable(int v, const void* drawable) {
  set_drawable_or_none(v, drawable);
  return drawable != nullptr;
}

namespace {

// Steps 2 and 3: PDB_SUCCESS when every check passes; the objects looked up
// are stored in call.
PDBStatusType check_arguments(const ProcDecl& decl, Argument* args, ProcCall& call) {
  const int n = int(decl.args.size());
  // Each pass covers all arguments before the next begins. With sizes 0 and 70000 the result is
  // PDB_CALLING_ERROR for the second, although the first would fail the next pass.
  for (int i = 0; i < n; i++)
    if (!callable(decl.args[i], args, i)) return PDB_CALLING_ERROR;
  for (int i = 0; i < n; i++)
    if (!valid(decl.args[i], args, i, call)) return PDB_EXECUTION_ERROR;
  for (int i = 0; i < n; i++)
    if (!related(decl.args[i], i, call)) return PDB_EXECUTION_ERROR;
  return PDB_SUCCESS;
}

}  // namespace

Argument* proc_invoke(const ProcDecl& decl, ProcedureRecord* record, Argument* args) {
  if (decl.relay) {
    // The looked-up objects are dropped after the checks; the relay gets the plain arguments and
    // must look up again what it needs.
    ProcCall checked(args, nullptr);  // fills no value slots
    PDBStatusType status = check_arguments(decl, args, checked);
    return status == PDB_SUCCESS ? decl.relay(record, args) : failure(record, status);
  }
  Argument* values = procedural_db_return_args(record, TRUE);
  ProcCall call(args, values);
  PDBStatusType status = check_arguments(decl, args, call);
  // The body runs only after the checks pass, so it can use its looked-up objects without testing
  // them.
  if (status == PDB_SUCCESS && !decl.body(call)) status = PDB_EXECUTION_ERROR;
  if (status == PDB_SUCCESS) return values;
  // Frees what the body had already stored before it refused; the extra one counts the status
  // slot.
  procedural_db_destroy_args(values, record->num_values + 1);
  return failure(record, status);
}
