/*
 * Turns plug-in records into the texts, tree nodes and row order that a list and a tree show. The
 * text helpers depend on their arguments alone, while the tree keeps its state in the caller's
 * ProcinfoBranches, whose map lets later leaves find a branch made earlier. Sorting is split: a
 * click changes the column and direction, but the comparison takes only the column, so the caller
 * has to apply the direction.
 */
#include "plug-ins/procinfo/procinfo_model.h"

#include <string.h>
#include <time.h>

std::string procinfo_list_name(const std::string& menu_path) {
  const size_t slash = menu_path.rfind('/');
  return slash == std::string::npos ? menu_path : menu_path.substr(slash + 1);
}

std::string procinfo_date_text(gint32 install_time) {
  if (install_time == 0) return "";
  const time_t t = time_t(install_time);
  struct tm local;
  if (!localtime_r(&t, &local)) return "";
  char text[51];
  // strftime returns 0 when the text does not fit, so an overlong date gives an empty string.
  const size_t n = strftime(text, sizeof text, "%c", &local);
  return std::string(text, n);
}

std::string procinfo_menu_path_arrows(const std::string& menu_path) {
  std::string out;
  for (char c : menu_path) {
    if (c == '/')
      out += "->";
    else
      out += c;
  }
  return out;
}

const char* procinfo_type_name(int proc_type) {
  static const char* const names[] = {"Internal KESP procedure", "KESP Plug-In", "KESP Extension",
                                      "Temporary Procedure"};
  return proc_type >= 0 && proc_type < 4 ? names[proc_type] : "";
}

namespace {

// Recurses to the top before making anything: for "A/B/C" it asks for "A/B", which asks for "A",
// and the nodes are made on the way back, so a parent exists before its child.
void* branch(ProcinfoBranches* b, const std::string& path) {
  auto found = b->by_path.find(path);
  if (found != b->by_path.end()) return found->second;
  const size_t slash = path.rfind('/');
  void* parent = slash == std::string::npos ? nullptr : branch(b, path.substr(0, slash));
  void* node =
      b->make_branch(parent, slash == std::string::npos ? path : path.substr(slash + 1), b->data);
  b->by_path[path] = node;
  return node;
}

}  // namespace

void* procinfo_leaf_parent(ProcinfoBranches* branches, const std::string& menu_path) {
  const size_t slash = menu_path.rfind('/');
  if (slash == std::string::npos) return nullptr;
  return branch(branches, menu_path.substr(0, slash));
}

void procinfo_click_column(ProcinfoSort* sort, int column) {
  if (sort->column == column) {
    sort->descending = !sort->descending;
  } else {
    sort->column = column;
    sort->descending = false;
  }
}

int procinfo_compare(const PluginInfoRecord& a, const PluginInfoRecord& b, int column) {
  switch (column) {
    case 0:
      return strcmp(procinfo_list_name(a.menu_path).c_str(),
                    procinfo_list_name(b.menu_path).c_str());
    case 1:
      // Comparing instead of subtracting keeps two times far apart from overflowing.
      return a.install_time > b.install_time ? -1 : a.install_time < b.install_time ? 1 : 0;
    case 2:
      return strcmp(a.menu_path.c_str(), b.menu_path.c_str());
    default:
      return strcmp(a.image_types.c_str(), b.image_types.c_str());
  }
}
