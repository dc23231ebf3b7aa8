// The program fills every table of the model's ports at once; a test
// replaces one table and keeps the others as they are.
#pragma once

#include "model/model_ports.h"

template <typename Table>
void replace_model_port(Table ModelPorts::*which, const Table& table) {
  ModelPorts ports = model_ports();
  ports.*which = table;
  model_ports_install(ports);
}
// The table's defaults again.
template <typename Table>
void reset_model_port(Table ModelPorts::*which) {
  replace_model_port(which, Table{});
}
