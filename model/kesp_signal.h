// Signal creation for the model's classes.
//
// Every class makes its signals through kesp_signal_new with one of the five
// signal-type records. Each marshaller calls the handler with (emitting
// object, the signal's arguments in order, the handler's user data) and
// passes no value back; all records return GTK_TYPE_NONE.
#pragma once

#include <gtk/gtk.h>

struct KespSignalType {
  GtkSignalMarshaller marshaller;
  GtkType return_type;
  guint nparams;
  const GtkType* param_types;
};

using KespSignalID = guint;

extern const KespSignalType* const kesp_sigtype_void;
extern const KespSignalType* const kesp_sigtype_pointer;
extern const KespSignalType* const kesp_sigtype_int;
extern const KespSignalType* const kesp_sigtype_double;
extern const KespSignalType* const kesp_sigtype_int4;  // x, y, width, height

// Handler forms the marshallers call.
using KespHandlerPointer = void (*)(GtkObject* object, gpointer arg, gpointer data);
using KespHandlerInt = void (*)(GtkObject* object, gint arg, gpointer data);
using KespHandlerDouble = void (*)(GtkObject* object, gdouble arg, gpointer data);
using KespHandlerInt4 = void (*)(GtkObject* object, gint a, gint b, gint c, gint d,
                                 gpointer data);

void kesp_marshal_pointer(GClosure* closure, GValue* return_value, guint n_param_values,
                          const GValue* param_values, gpointer invocation_hint,
                          gpointer marshal_data);
void kesp_marshal_int(GClosure* closure, GValue* return_value, guint n_param_values,
                      const GValue* param_values, gpointer invocation_hint,
                      gpointer marshal_data);
void kesp_marshal_double(GClosure* closure, GValue* return_value, guint n_param_values,
                         const GValue* param_values, gpointer invocation_hint,
                         gpointer marshal_data);
void kesp_marshal_int4(GClosure* closure, GValue* return_value, guint n_param_values,
                       const GValue* param_values, gpointer invocation_hint,
                       gpointer marshal_data);

// Creates a toolkit signal with the record's marshaller, return type and
// parameters. A class-slot offset of 0 means no class handler. Run flags
// without RUN_FIRST or RUN_LAST behave as RUN_FIRST (the toolkit needs one).
KespSignalID kesp_signal_new(const char* name, GtkSignalRunType run_flags, GtkType object_type,
                             guint function_offset, const KespSignalType* signal_type);
