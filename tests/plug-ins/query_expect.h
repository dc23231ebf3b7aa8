// What a blur's and the others' "-query" must install, shared by the
// programs' query tests. A want without a type is a plug-in (1).
#pragma once

#include "tests/plug-ins/plug_in_support.h"

namespace plugtest {

using Args = std::vector<std::tuple<int, std::string, std::string>>;

inline void expect_installed(const Installed& got, const Installed& want) {
  SCOPED_TRACE(want.name);
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.blurb, want.blurb);
  EXPECT_EQ(got.help, want.help);
  EXPECT_EQ(got.date, want.date);
  EXPECT_EQ(got.menu_path, want.menu_path);
  EXPECT_EQ(got.image_types, want.image_types);
  EXPECT_EQ(got.type, want.type < 0 ? 1 : want.type);  // a plug-in unless said
  EXPECT_EQ(got.params, want.params);
  EXPECT_TRUE(got.return_vals.empty());
  EXPECT_FALSE(got.author.empty());
  EXPECT_EQ(got.author, got.copyright);
}

// A load handler as the file handlers want it: run mode, file name and raw
// file name in, the image out; no image types.
inline void expect_load_handler(const Installed& got, const std::string& name, const std::string& blurb,
                                const std::string& help, const std::string& date,
                                const std::string& menu_path) {
  SCOPED_TRACE(name);
  EXPECT_EQ(got.name, name);
  EXPECT_EQ(got.blurb, blurb);
  EXPECT_EQ(got.help, help);
  EXPECT_EQ(got.date, date);
  EXPECT_EQ(got.menu_path, menu_path);
  EXPECT_EQ(got.image_types, "(null)");
  EXPECT_EQ(got.type, 1);
  EXPECT_EQ(got.params, (Args{{PDB_INT32, "run_mode", "Interactive, non-interactive"},
                              {PDB_STRING, "filename", "The name of the file to load"},
                              {PDB_STRING, "raw_filename", "The name of the file to load"}}));
  EXPECT_EQ(got.return_vals, (Args{{PDB_IMAGE, "image", "Output image"}}));
  EXPECT_FALSE(got.author.empty());
  EXPECT_EQ(got.author, got.copyright);
}

}  // namespace plugtest
