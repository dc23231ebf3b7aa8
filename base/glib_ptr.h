// Owners of GLib memory for a function's temporaries: the memory is freed
// (g_free) when the owner goes out of scope, so no return path leaks it or
// frees it twice.
//
//   GCharPtr shown(g_filename_display_name(path));
//   if (!ok) return FALSE;            // freed here
//   g_message(_("..."), shown.get());  // and here
//
// Memory that outlives the function (stored in a record, handed to the
// toolkit, returned) stays a plain pointer; release() hands it over from an
// owner, after which the receiver frees it.
#pragma once

#include <glib.h>

#include <memory>

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};

// Memory of any type from g_malloc, g_new or a GLib function that returns
// newly allocated memory; GPtr<T[]> holds an array and reads its elements
// with [].
template <typename T>
using GPtr = std::unique_ptr<T, GFree>;

// A string from g_strdup, g_strdup_printf, g_build_filename and the like.
using GCharPtr = GPtr<gchar>;
