// A module directory for the loader and browser tests: the test modules
// copied in under the names a test gives, "module-path" pointing at it and
// the personal directory (for "modulerc") beside it.
#pragma once

#include <gmodule.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <string>

#include "app/module_db.h"
#include "base/kesp_dirs.h"
#include "base/settings.h"
#include "tests/support/kesp_test.h"

namespace module_test {

inline bool copy_file(const std::string& from, const std::string& to) {
  gchar* data = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(from.c_str(), &data, &length, nullptr)) return false;
  bool ok = g_file_set_contents(to.c_str(), data, gssize(length), nullptr);
  g_free(data);
  return ok;
}

// TRUE while the library at path is mapped into this process.
inline bool mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
      return true;
  return false;
}

inline ModuleInfo* find(const std::string& path) { return module_find_by_path(path.c_str()); }

class ModuleDir {
 public:
  explicit ModuleDir(const std::string& root) : dir_(root + "/modules"), personal_(root + "/home") {
    g_mkdir_with_parents(dir_.c_str(), 0755);
    g_mkdir_with_parents(personal_.c_str(), 0755);
    g_setenv("KESP_DIRECTORY", personal_.c_str(), TRUE);
    kesp_dirs_forget();
    g_free(module_path);
    module_path = g_strdup(dir_.c_str());
  }
  ~ModuleDir() {
    // Unload what can be unloaded, so the next test starts clean.
    if (modules) {
      GSList* all = nullptr;
      kesp_set_foreach(
          modules, [](gpointer o, gpointer d) { *static_cast<GSList**>(d) = g_slist_prepend(*static_cast<GSList**>(d), o); },
          &all);
      for (GSList* l = all; l; l = l->next) {
        ModuleInfo* mod = MODULE_INFO(l->data);
        if (mod->module && mod->unload && mod->state == ST_LOADED_OK) mod_unload(mod, FALSE);
      }
      g_slist_free(all);
    }
    module_db_forget();
    g_unsetenv("KESP_DIRECTORY");
    kesp_dirs_forget();
  }
  std::string add(const char* built, const std::string& name) const {
    const std::string to = dir_ + "/" + name;
    EXPECT_TRUE(copy_file(built, to)) << built;
    return to;
  }
  std::string add_text(const std::string& name, const std::string& text) const {
    const std::string to = dir_ + "/" + name;
    EXPECT_TRUE(write_file(to, text));
    return to;
  }
  const std::string& dir() const { return dir_; }
  std::string modulerc() const { return personal_ + "/modulerc"; }

 private:
  std::string dir_, personal_;
};

}  // namespace module_test
