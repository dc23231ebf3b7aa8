// Message handling on a plug-in record without a process: the test writes the
// plug-in's side of two pipes itself and reads the host's replies.
#include <gtest/gtest.h>

#include "tests/pdb/plug_in_test_host.h"
#include "tests/support/kesp_test.h"

namespace {
}  // namespace
