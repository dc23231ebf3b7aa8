// The five resource readers with a FIFO, a link to an endless device or a
// directory under a resource's name: each ends at once and loads nothing.
#include <gtest/gtest.h>

#include <string>

#include "resources/brush.h"
#include "resources/brush_generated.h"
#include "resources/gradients.h"
#include "resources/palettes.h"
#include "resources/patterns.h"
#include "tests/support/kesp_test.h"
#include "tests/support/special_files.h"

namespace {

// Hands every kind of special file to every reader, each time in a child process, so a reader that
// blocks on a FIFO or reads an endless device shows up as a child that did not end and cannot hang
// the test itself. The readers are wrapped to answer one question, whether something was loaded,
// and the child passes the answer back as a string.
class ResourceReaders : public KespTest {};

TEST_F(ResourceReaders, SpecialFilesLoadNothingAtOnce) {
  struct Reader {
    const char* what;
    const char* suffix;
    bool (*load)(const std::string& path);  // true when something was loaded
  } readers[] = {
      {"brush", ".qbr", [](const std::string& p) { return kesp_brush_new(p.c_str()) != nullptr; }},
      {"generated brush", ".vbr",
       [](const std::string& p) { return kesp_brush_generated_load(p.c_str()) != nullptr; }},
      {"pattern", ".pat",
       [](const std::string& p) {
         // The loader's result is not used; a changed count is the sign that a pattern was added.
         const int before = num_patterns;
         pattern_file_load(p.c_str());
         return num_patterns != before;
       }},
      {"palette", "",
       [](const std::string& p) {
         const guint before = g_slist_length(palettes_list);
         palette_file_load(p.c_str());
         return g_slist_length(palettes_list) != before;
       }},
      {"gradient", "",
       [](const std::string& p) {
         const int before = num_gradients;
         grad_load_gradient(p.c_str());
         return num_gradients != before;
       }},
  };
  for (const SpecialFile& s : special_files()) {
    const std::string path = dir_.file(std::string("resource ") + s.what);
    ASSERT_TRUE(s.make(path)) << s.what;
    for (const Reader& r : readers) {
      SCOPED_TRACE(std::string(r.what) + ", " + s.what);
      const std::string named = path + r.suffix;
      // A link with the suffix lets one special file serve the readers that expect an extension.
      // Palettes and gradients have none and open the path itself.
      if (*r.suffix) ASSERT_EQ(symlink(path.c_str(), named.c_str()), 0);
      const ChildRun run = run_in_child([&] { return r.load(named) ? "loaded" : "nothing"; });
      ASSERT_TRUE(run.ended) << "the reader did not end";
      EXPECT_EQ(run.value, "nothing");
    }
  }
}

}  // namespace
