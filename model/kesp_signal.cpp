/*
 * Bridges toolkit closures to plain C handlers and creates signals from shared type records. A
 * record pairs a marshaller with the parameter types it unpacks, and kesp_signal_new hands both to
 * the toolkit, which runs the marshaller for a handler during an emission. The marshallers defined
 * here check the value count, let split choose the two pointer arguments and the function, then
 * read the signal's arguments from the values after the instance.
 */
#include "model/kesp_signal.h"

#include "base/check.h"

// The marshallers follow the closure form: parameter 0 is the instance; the
// "swap" flag of a closure exchanges instance and user data.
namespace {

// Works out a handler's first and last arguments and the function to call. F is deduced from the
// callback variable, so the type of cb in each marshaller fixes the signature used.
template <typename F>
void split(GClosure* closure, const GValue* param_values, gpointer marshal_data,
           gpointer* data1, gpointer* data2, F* callback) {
  if (G_CCLOSURE_SWAP_DATA(closure)) {
    *data1 = closure->data;
    *data2 = g_value_peek_pointer(param_values + 0);
  } else {
    *data1 = g_value_peek_pointer(param_values + 0);
    *data2 = closure->data;
  }
  // A non-null marshal_data wins over the closure's own callback: GObject passes a class handler's
  // address that way. The cast is unchecked, so the connected function must really have the form
  // F.
  GCClosure* cc = reinterpret_cast<GCClosure*>(closure);
  *callback = reinterpret_cast<F>(marshal_data ? marshal_data : cc->callback);
}

}  // namespace

void kesp_marshal_pointer(GClosure* closure, GValue*, guint n_param_values,
                          const GValue* param_values, gpointer, gpointer marshal_data) {
  // Instance plus one argument makes 2 values. The check precedes the read of param_values + 1.
  kesp_return_if_fail(n_param_values == 2);
  gpointer d1, d2;
  KespHandlerPointer cb;
  split(closure, param_values, marshal_data, &d1, &d2, &cb);
  cb(static_cast<GtkObject*>(d1), g_value_get_pointer(param_values + 1), d2);
}

void kesp_marshal_int(GClosure* closure, GValue*, guint n_param_values,
                      const GValue* param_values, gpointer, gpointer marshal_data) {
  kesp_return_if_fail(n_param_values == 2);
  gpointer d1, d2;
  KespHandlerInt cb;
  split(closure, param_values, marshal_data, &d1, &d2, &cb);
  cb(static_cast<GtkObject*>(d1), g_value_get_int(param_values + 1), d2);
}

void kesp_marshal_double(GClosure* closure, GValue*, guint n_param_values,
                         const GValue* param_values, gpointer, gpointer marshal_data) {
  kesp_return_if_fail(n_param_values == 2);
  gpointer d1, d2;
  KespHandlerDouble cb;
  split(closure, param_values, marshal_data, &d1, &d2, &cb);
  cb(static_cast<GtkObject*>(d1), g_value_get_double(param_values + 1), d2);
}

void kesp_marshal_int4(GClosure* closure, GValue*, guint n_param_values,
                       const GValue* param_values, gpointer, gpointer marshal_data) {
  // Instance plus four ints makes 5 values, one more than nparams in sigtype_int4.
  kesp_return_if_fail(n_param_values == 5);
  gpointer d1, d2;
  KespHandlerInt4 cb;
  split(closure, param_values, marshal_data, &d1, &d2, &cb);
  cb(static_cast<GtkObject*>(d1), g_value_get_int(param_values + 1),
     g_value_get_int(param_values + 2), g_value_get_int(param_values + 3),
     g_value_get_int(param_values + 4), d2);
}

namespace {

// These arrays leave out the instance, so a record's nparams is one less than the count its
// marshaller checks.
const GtkType pointer_params[1] = {G_TYPE_POINTER};
const GtkType int_params[1] = {G_TYPE_INT};
const GtkType double_params[1] = {G_TYPE_DOUBLE};
const GtkType int4_params[4] = {G_TYPE_INT, G_TYPE_INT, G_TYPE_INT, G_TYPE_INT};

const KespSignalType sigtype_void = {g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0, nullptr};
const KespSignalType sigtype_pointer = {kesp_marshal_pointer, G_TYPE_NONE, 1, pointer_params};
const KespSignalType sigtype_int = {kesp_marshal_int, G_TYPE_NONE, 1, int_params};
const KespSignalType sigtype_double = {kesp_marshal_double, G_TYPE_NONE, 1, double_params};
const KespSignalType sigtype_int4 = {kesp_marshal_int4, G_TYPE_NONE, 4, int4_params};

}  // namespace

const KespSignalType* const kesp_sigtype_void = &sigtype_void;
const KespSignalType* const kesp_sigtype_pointer = &sigtype_pointer;
const KespSignalType* const kesp_sigtype_int = &sigtype_int;
const KespSignalType* const kesp_sigtype_double = &sigtype_double;
const KespSignalType* const kesp_sigtype_int4 = &sigtype_int4;

KespSignalID kesp_signal_new(const char* name, GtkSignalRunType run_flags, GtkType object_type,
                             guint function_offset, const KespSignalType* signal_type) {
  // 0 is not a valid signal id, so callers can tell this failure apart.
  kesp_return_val_if_fail(signal_type != nullptr, 0);
  int flags = run_flags;
  if (!(flags & (GTK_RUN_FIRST | GTK_RUN_LAST))) flags |= GTK_RUN_FIRST;
  return gtk_signal_newv(name, static_cast<GtkSignalRunType>(flags), object_type,
                         function_offset, signal_type->marshaller, signal_type->return_type,
                         signal_type->nparams,
                         const_cast<GtkType*>(signal_type->param_types));
}
