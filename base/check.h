// Argument checks and invariants.
//
// kesp_return_if_fail / kesp_return_val_if_fail guard a function's entry: a
// failed check logs the critical message
//   file %s: line %d (%s): assertion `%s' failed.
// and the function returns (the neutral value for the _val_ form).
// kesp_assert and kesp_assert_not_reached guard invariants that no input can
// break; they log at the error level, which ends the program through the
// fatal-log handler.
#pragma once

#include <glib.h>
#include <stdlib.h>

#define KESP_CHECK_FUNC __func__

// The message of a failed entry check; text is the check as written (it is
// stringized by the caller, before its macros expand).
#define KESP_CHECK_FAILED_(text)                                               \
  g_log(G_LOG_DOMAIN, G_LOG_LEVEL_CRITICAL,                                    \
        "file %s: line %d (%s): assertion `%s' failed.", __FILE__, __LINE__,   \
        KESP_CHECK_FUNC, text)

#define kesp_return_if_fail(expr)                                              \
  do {                                                                         \
    if (G_LIKELY(expr)) {                                                      \
    } else {                                                                   \
      KESP_CHECK_FAILED_(#expr);                                               \
      return;                                                                  \
    }                                                                          \
  } while (0)

#define kesp_return_val_if_fail(expr, val)                                     \
  do {                                                                         \
    if (G_LIKELY(expr)) {                                                      \
    } else {                                                                   \
      KESP_CHECK_FAILED_(#expr);                                               \
      return (val);                                                            \
    }                                                                          \
  } while (0)

#define kesp_assert(expr)                                                      \
  do {                                                                         \
    if (G_LIKELY(expr)) {                                                      \
    } else {                                                                   \
      g_log(G_LOG_DOMAIN, G_LOG_LEVEL_ERROR,                                   \
            "file %s: line %d (%s): assertion failed: (%s)", __FILE__,         \
            __LINE__, KESP_CHECK_FUNC, #expr);                                 \
      abort();                                                                 \
    }                                                                          \
  } while (0)

#define kesp_assert_not_reached()                                              \
  do {                                                                         \
    g_log(G_LOG_DOMAIN, G_LOG_LEVEL_ERROR,                                     \
          "file %s: line %d (%s): should not be reached", __FILE__, __LINE__,  \
          KESP_CHECK_FUNC);                                                    \
    abort();                                                                   \
  } while (0)
