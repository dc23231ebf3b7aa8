// Tools on real image windows: the toolkit, the Tool Options dialog and the
// tool system wired to the windows as the shell wires it, for the tests that
// drive tools by synthesized events.
//
// A fixture derives from ToolWindowTest, adds its own set-up after the base
// SetUp (a port installed again replaces the base's) and its own tear-down
// in tools_released, which runs once the tools have let go of the displays
// and before the tool port goes.
#pragma once

#include "bench/support/model_port.h"
#include "bench/support/tool_ports.h"
#include "tests/display/window_support.h"
#include "tools/tools.h"

namespace tools_test {

class ToolWindowTest : public display_test::ImageWindowTest {
 protected:
  static void SetUpTestSuite() {
    ImageWindowTest::SetUpTestSuite();
    if (HasFatalFailure()) return;
    tool_options_dialog_new();
  }
  void SetUp() override {
    ImageWindowTest::SetUp();
    install_tool_shell_port();
    install_tool_model_port();
  }
  void TearDown() override {
    tools_select(final_tool_);  // lets go of the displays
    tools_released();
    reset_model_port(&ModelPorts::tools);
    ImageWindowTest::TearDown();
  }
  virtual void tools_released() {}

  // The tool selected at the tear-down: another than the one under test.
  int final_tool_ = MOVE;
};

}  // namespace tools_test
