// The library's check of its callers' programming errors: a failed check
// logs at error level, which ends the program. The message names the module
// (the same text wherever the file is built) and the failed expression as
// written at the call.
#pragma once

#include <glib.h>

#define HOX_CHECK(module, expr)                                                              \
  do {                                                                                        \
    if (!(expr)) g_error("file %s: line %d (%s): assertion failed: (%s)", module, __LINE__, \
                         __func__, #expr);                                                   \
  } while (0)
