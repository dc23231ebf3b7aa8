/*
 * Converts the wire protocol's parameter lists into the procedure database's argument lists and
 * back, and frees both kinds. A conversion makes a new array of the same length and order;
 * full_copy decides whether strings, arrays and parasites are duplicated or borrowed from the
 * source, and the matching destroy call must be given the same choice. An array's length is not
 * stored with it but read from the PDB_INT32 value just before it. Colours differ: an argument
 * points at three allocated bytes, while a parameter holds them inline.
 */
#include "pdb/plug_in_params.h"

#include <stddef.h>
#include <string.h>

#include "base/intl.h"
#include "model/parasite.h"

// Without a full copy a parasite argument points straight at the parameter's
// parasite fields, so the two records must keep one layout.
static_assert(sizeof(PlugInParasite) == sizeof(KespParasite));
// Equal sizes would not reveal two swapped fields of the same size, so the offsets are compared
// too.
static_assert(offsetof(PlugInParasite, name) == offsetof(KespParasite, name));
static_assert(offsetof(PlugInParasite, flags) == offsetof(KespParasite, flags));
static_assert(offsetof(PlugInParasite, size) == offsetof(KespParasite, size));
static_assert(offsetof(PlugInParasite, data) == offsetof(KespParasite, data));

namespace {

void region_message() { g_message(_("the \"region\" arg type is not currently supported")); }

gsize element_size(gint32 type) {
  switch (type) {
    case PDB_INT32ARRAY: return 4;
    case PDB_INT16ARRAY: return 2;
    case PDB_INT8ARRAY: return 1;
    case PDB_FLOATARRAY: return 8;
    default: return sizeof(gchar*);
  }
}

// Gives the length of the array at index i. For the arguments {INT32 3, FLOATARRAY}, index 1 gives
// 3. An array that comes first or follows another type counts as empty, and so does one after a
// negative number.
gint32 count_before_arg(const Argument* args, int i) {
  if (i == 0 || args[i - 1].arg_type != PDB_INT32) return 0;
  return MAX(args[i - 1].value.pdb_int, 0);
}

gint32 count_before_param(const PlugInParam* params, int i) {
  if (i == 0 || params[i - 1].type != PDB_INT32) return 0;
  return MAX(params[i - 1].data.d_int32, 0);
}

// An empty or negative count gives null even when src is not null. The caller owns the result; for
// a string array that means the strings as well as the block of pointers.
gpointer copy_array(gint32 type, gconstpointer src, gint32 n) {
  if (!src || n <= 0) return nullptr;
  if (type == PDB_STRINGARRAY) {
    auto* from = static_cast<gchar* const*>(src);
    auto* to = g_new(gchar*, n);
    // g_strdup gives null for null, so missing strings stay missing.
    for (gint32 k = 0; k < n; k++) to[k] = g_strdup(from[k]);
    return to;
  }
  // Three PDB_FLOATARRAY elements make 8 * 3 = 24 bytes.
  return g_memdup2(src, element_size(type) * static_cast<gsize>(n));
}

void free_string_array(gchar** strings, gint32 n) {
  if (!strings) return;
  for (gint32 k = 0; k < n; k++) g_free(strings[k]);
  g_free(strings);
}

// The handle types are recognised by their place between PDB_DISPLAY and PDB_PATH, so this test
// and is_array_type depend on the order of the enumeration.
bool is_int_type(gint32 type) {
  return type == PDB_INT32 || type == PDB_STATUS || (type >= PDB_DISPLAY && type <= PDB_PATH);
}

bool is_array_type(gint32 type) { return type >= PDB_INT32ARRAY && type <= PDB_STRINGARRAY; }

}  // namespace

// Without full_copy the result borrows from params, and a parasite argument even points into the
// array itself, so params must stay alive and in place as long as the arguments are used.
Argument* plug_in_params_to_args(PlugInParam* params, int nparams, gboolean full_copy) {
  if (nparams <= 0 || !params) return nullptr;
  Argument* args = g_new0(Argument, nparams);
  for (int i = 0; i < nparams; i++) {
    const PlugInParam* p = &params[i];
    Argument* a = &args[i];
    a->arg_type = static_cast<PDBArgType>(p->type);
    if (is_int_type(p->type)) {
      a->value.pdb_int = p->data.d_int32;
    } else if (is_array_type(p->type)) {
      // The pointer is read through d_int8array for every element type, which relies on the array
      // members sharing storage.
      gconstpointer src = p->data.d_int8array;
      a->value.pdb_pointer =
          full_copy ? copy_array(p->type, src, count_before_param(params, i)) : const_cast<gpointer>(src);
    } else {
      switch (p->type) {
        case PDB_INT16: a->value.pdb_int = p->data.d_int16; break;
        case PDB_INT8: a->value.pdb_int = p->data.d_int8; break;
        case PDB_FLOAT: a->value.pdb_float = p->data.d_float; break;
        case PDB_STRING:
          a->value.pdb_pointer = full_copy ? g_strdup(p->data.d_string) : p->data.d_string;
          break;
        // Allocated even without full_copy, since an argument has no room for the bytes;
        // plug_in_args_destroy therefore frees colours whatever its flag.
        case PDB_COLOR: {
          auto* rgb = static_cast<guint8*>(g_malloc(3));
          rgb[0] = p->data.d_color.red;
          rgb[1] = p->data.d_color.green;
          rgb[2] = p->data.d_color.blue;
          a->value.pdb_pointer = rgb;
          break;
        }
        case PDB_REGION: region_message(); break;
        case PDB_PARASITE: {
          const PlugInParasite* par = &p->data.d_parasite;
          // A parasite is never nameless: pass such a value on as none.
          if (!par->name)
            a->value.pdb_pointer = nullptr;
          else if (full_copy)
            a->value.pdb_pointer = parasite_new(par->name, par->flags, par->size, par->data);
          else
            a->value.pdb_pointer = const_cast<PlugInParasite*>(par);
          break;
        }
        default: break;
      }
    }
  }
  return args;
}

// The reverse conversion. A null result stands for an empty list, and both destroy functions
// accept it.
PlugInParam* plug_in_args_to_params(Argument* args, int nargs, gboolean full_copy) {
  if (nargs <= 0 || !args) return nullptr;
  PlugInParam* params = g_new0(PlugInParam, nargs);
  for (int i = 0; i < nargs; i++) {
    const Argument* a = &args[i];
    PlugInParam* p = &params[i];
    p->type = a->arg_type;
    if (is_int_type(a->arg_type)) {
      p->data.d_int32 = a->value.pdb_int;
    } else if (is_array_type(a->arg_type)) {
      gpointer src = a->value.pdb_pointer;
      p->data.d_int8array = static_cast<gint8*>(
          full_copy ? copy_array(a->arg_type, src, count_before_arg(args, i)) : src);
    } else {
      switch (a->arg_type) {
        // Values too wide for the type are cut to its low bits: 70000 becomes 4464 here.
        case PDB_INT16: p->data.d_int16 = static_cast<gint16>(a->value.pdb_int); break;
        case PDB_INT8: p->data.d_int8 = static_cast<gint8>(a->value.pdb_int); break;
        case PDB_FLOAT: p->data.d_float = a->value.pdb_float; break;
        case PDB_STRING: {
          auto* s = static_cast<gchar*>(a->value.pdb_pointer);
          p->data.d_string = full_copy ? g_strdup(s) : s;
          break;
        }
        case PDB_COLOR: {
          auto* rgb = static_cast<const guint8*>(a->value.pdb_pointer);
          // A null colour leaves the zeroed field, which reads as black.
          if (rgb) p->data.d_color = {rgb[0], rgb[1], rgb[2]};
          break;
        }
        case PDB_REGION: region_message(); break;
        case PDB_PARASITE: {
          auto* par = static_cast<const KespParasite*>(a->value.pdb_pointer);
          // The parameter then keeps a null name, which plug_in_params_to_args turns back into a
          // null argument.
          if (!par) break;
          if (full_copy) {
            KespParasite* copy = parasite_copy(par);
            if (copy) {
              p->data.d_parasite = {copy->name, copy->flags, copy->size, copy->data};
              g_free(copy);  // the fields now belong to the parameter
            }
          } else {
            p->data.d_parasite = {par->name, par->flags, par->size, par->data};
          }
          break;
        }
        default: break;
      }
    }
  }
  return params;
}

// full_destroy must be FALSE for a borrowed list, or memory that still belongs to the source would
// be freed. The array itself is freed either way.
void plug_in_params_destroy(PlugInParam* params, int nparams, gboolean full_destroy) {
  if (!params) return;
  for (int i = 0; i < nparams; i++) {
    PlugInParam* p = &params[i];
    if (p->type == PDB_REGION) {
      region_message();
      continue;
    }
    if (!full_destroy) continue;
    switch (p->type) {
      case PDB_STRING: g_free(p->data.d_string); break;
      case PDB_INT32ARRAY:
      case PDB_INT16ARRAY:
      case PDB_INT8ARRAY:
      case PDB_FLOATARRAY: g_free(p->data.d_int8array); break;
      // The count is read again from the preceding parameter, so it must not change between
      // copying and freeing: a smaller one leaks strings, a larger one reads past the end.
      case PDB_STRINGARRAY:
        free_string_array(p->data.d_stringarray, count_before_param(params, i));
        break;
      case PDB_PARASITE:
        g_free(p->data.d_parasite.name);
        g_free(p->data.d_parasite.data);
        p->data.d_parasite.name = nullptr;
        p->data.d_parasite.data = nullptr;
        break;
      default: break;
    }
  }
  g_free(params);
}

// Takes the flag the list was converted with. For a borrowed parasite TRUE would be wrong twice
// over, as the pointer leads into a parameter array and not to a block of its own.
void plug_in_args_destroy(Argument* args, int nargs, gboolean full_destroy) {
  if (!args) return;
  for (int i = 0; i < nargs; i++) {
    Argument* a = &args[i];
    switch (a->arg_type) {
      case PDB_REGION: region_message(); break;
      case PDB_COLOR: g_free(a->value.pdb_pointer); break;
      case PDB_STRING:
      case PDB_INT32ARRAY:
      case PDB_INT16ARRAY:
      case PDB_INT8ARRAY:
      case PDB_FLOATARRAY:
        if (full_destroy) g_free(a->value.pdb_pointer);
        break;
      case PDB_STRINGARRAY:
        if (full_destroy)
          free_string_array(static_cast<gchar**>(a->value.pdb_pointer), count_before_arg(args, i));
        break;
      case PDB_PARASITE:
        if (full_destroy) parasite_free(static_cast<KespParasite*>(a->value.pdb_pointer));
        break;
      default: break;
    }
  }
  g_free(args);
}
