#include "files/files_ports.h"

#include "base/port_table.h"

namespace {
void no_entry(PlugInProcDef*) {}
void no_document(const char*) {}
void no_display(QDisplay*) {}
void no_views(KespImage*, KespImage*) {}
void to_message_handler(const char* text, void (*done)(gpointer), gpointer data) {
  g_message("%s", text);
  done(data);
}
bool no_paths(KespImage*, TvdPaths*) { return false; }
void drop_paths(KespImage*, const TvdPaths&) {}

const FilesPorts defaults = {
    {no_entry, no_entry},
    {no_document, no_display, no_views, to_message_handler},
    {no_paths, drop_paths},
};
const char* const slot_names[] = {
    "menus.add_load_entry",   "menus.add_save_entry",   "shell.document_add",
    "shell.display_opened",   "shell.replace_in_views", "shell.report_failure",
    "paths.image_paths",      "paths.set_image_paths"};
FilesPorts current = defaults;
}  // namespace

void files_ports_install(const FilesPorts& ports) { port_table::fill(current, ports, defaults); }
const FilesPorts& files_ports() { return current; }
std::vector<std::string> files_ports_unfilled() {
  return port_table::unfilled(current, defaults, slot_names);
}
