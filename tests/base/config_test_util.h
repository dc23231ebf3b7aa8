// Helpers of the configuration tests: reading rc text from memory, capturing
// the reader's reports, and a fixture that starts from an empty token list,
// no user units, no hooks and fresh directories.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/kesp_dirs.h"
#include "base/kesprc.h"
#include "base/kespunit.h"
#include "base/settings.h"
#include "tests/support/kesp_test.h"

// Sets an environment variable for the life of the object (null: unset).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// Reads rc text as a file would be read; the reports printed go to *report.
inline gboolean parse_text(const std::string& text, std::string* report = nullptr) {
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (text.empty()) f = fopen("/dev/null", "r");
  testing::internal::CaptureStdout();
  gboolean ok = parse_kesprc_input(f, "test.rc");
  std::string out = testing::internal::GetCapturedStdout();
  if (report) *report = out;
  fclose(f);
  return ok;
}

class ConfigTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    kesprc_tokens_clear();
    kesp_units_reset();
    kesprc_hooks = KesprcStatementHooks();
    kesp_dirs_forget();
    kesprc_parser_init();
  }
  void TearDown() override {
    kesprc_tokens_clear();
    kesp_units_reset();
    kesprc_hooks = KesprcStatementHooks();
    kesp_dirs_forget();
    KespTest::TearDown();
  }
};
