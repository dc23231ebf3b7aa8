// The procedure-details extension's logic without the toolkit: list names
// and date texts of plug-in procedures, the tree of their menu paths, the
// list's sort order and the details' menu-path text. The window code calls
// these; tests call them alone.
#pragma once

#include <glib.h>

#include <map>
#include <string>

// One listed procedure, owned by its list row (and shown by its tree leaf).
struct PluginInfoRecord {
  std::string menu_path, accel, location, image_types, name;
  gint32 install_time = 0;  // seconds since the epoch, 0 when unknown
};

// The part of the menu path after its last "/" (the whole path without one).
std::string procinfo_list_name(const std::string& menu_path);
// The install time as local time in strftime's "%c" (at most 50
// characters); "" for 0.
std::string procinfo_date_text(gint32 install_time);
// The menu path with every "/" written as "->".
std::string procinfo_menu_path_arrows(const std::string& menu_path);
// The type name of a procedure type (0 to 3); "" for any other number.
const char* procinfo_type_name(int proc_type);

// The tree of menu paths. Nodes belong to the caller's tree widget; the
// builder finds or makes the branch nodes through make_branch (parent node
// or nullptr for the top level, and the component shown) and keeps them by
// path.
using ProcinfoMakeBranch = void* (*)(void* parent, const std::string& component, void* data);
struct ProcinfoBranches {
  std::map<std::string, void*> by_path;
  ProcinfoMakeBranch make_branch = nullptr;
  void* data = nullptr;
};
// The node a leaf for the menu path hangs below (its branch path is the
// part before the last "/", made as needed); nullptr when the path has no
// "/", which gets no leaf.
void* procinfo_leaf_parent(ProcinfoBranches* branches, const std::string& menu_path);

// The list's sort: a column and a direction. A click on the column sorted
// by reverses the direction; another column becomes the sort column,
// ascending.
struct ProcinfoSort {
  int column = 0;
  bool descending = false;
};
void procinfo_click_column(ProcinfoSort* sort, int column);
// Ascending order of two rows by a column (0 name, 1 date, 2 menu path, 3
// image types): below 0 when a comes first. Dates put newer before older.
int procinfo_compare(const PluginInfoRecord& a, const PluginInfoRecord& b, int column);
