// Tests wait for the state they check, never for a time: they poll the
// condition they are about to assert, doing `between` (running the main
// loop, say) and sleeping a little in between. The limit is only a safety
// net against a fault that never brings the state, far beyond what a
// loaded machine needs; the caller then asserts as before, and fails.
#pragma once

#include <glib.h>

namespace test_support {

constexpr gint64 kSafetyNetSeconds = 60;

// Whether the condition held before the safety net ran out.
template <typename Condition, typename Between>
bool wait_until(Condition condition, Between between) {
  const gint64 give_up = g_get_monotonic_time() + kSafetyNetSeconds * G_USEC_PER_SEC;
  for (;;) {
    if (condition()) return true;
    if (g_get_monotonic_time() >= give_up) return false;
    between();
    g_usleep(2000);
  }
}

template <typename Condition>
bool wait_until(Condition condition) {
  return wait_until(condition, [] {});
}

}  // namespace test_support
