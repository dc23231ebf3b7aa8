/*
 * Holds the installed table, which starts with a query box that opens nothing and returns null.
 */
#include "model/ui/model_ui_port.h"

namespace {

GtkWidget* no_query_box(const char*, const char*, const char*, GtkObject*, const char*, QueryFunc,
                        gpointer) {
  return nullptr;
}

const KespModelUIPort default_port = {no_query_box};
KespModelUIPort port = default_port;

}  // namespace

void kesp_model_ui_port_install(const KespModelUIPort* p) {
  // Resetting first keeps members of an earlier table from surviving.
  port = default_port;
  if (p && p->query_string_box) port.query_string_box = p->query_string_box;
}

const KespModelUIPort& kesp_model_ui_port() { return port; }
