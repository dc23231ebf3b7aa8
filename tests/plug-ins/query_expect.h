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

}  // namespace plugtest
