// Image windows wired to the tool system as the shell wires them, for the
// tests (and benchmarks) that drive tools on real windows.
#pragma once

#include "bench/support/model_port.h"
#include "display/display_ports.h"
#include "model/model_ports.h"
#include "tools/tools.h"

namespace tools_test {

// The shell port with the tool system's hooks: the windows' events and
// tool calls reach the active tool.
inline DisplayPorts tool_shell_port() {
  DisplayPorts port = display_ports();
  port.tool_control = tools_port_tool_control;
  port.active_tool = tools_port_active_tool;
  port.tool_event = tools_port_tool_event;
  port.tool_initialize = tools_port_tool_initialize;
  port.tool_set_drawable = tools_port_tool_set_drawable;
  return port;
}

inline void install_tool_shell_port() {
  const DisplayPorts port = tool_shell_port();
  display_ports_install(port);
}

// The model's tool port as the tool system fills it, with paint's hook for
// the last painted point when the test paints.
inline void install_tool_model_port(KespPaintPoint* (*paint_last_point)(int tool_ID) = nullptr) {
  ModelToolsPort model = tools_model_port();
  if (paint_last_point) model.paint_last_point = paint_last_point;
  replace_model_port(&ModelPorts::tools, model);
}

}  // namespace tools_test
