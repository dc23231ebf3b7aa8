// Entry of every test program: the program's locale set-up (numbers always
// with a point), then GoogleTest.
#include <gtest/gtest.h>
#include <locale.h>

int main(int argc, char** argv) {
  setlocale(LC_ALL, "");
  setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
