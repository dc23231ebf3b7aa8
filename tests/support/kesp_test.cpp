/*
 * Captures GLib's log for tests and gives them file, directory and settings helpers. Live captures
 * form a stack linked through outer_, with its top in innermost_capture, which the one static
 * handler consults for each message. Captures must therefore end in the reverse order of their
 * making. The fixture pairs a settings reset before each test with another after it.
 */
#include "tests/support/kesp_test.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/settings.h"

namespace {
LogCapture* innermost_capture = nullptr;
}

LogCapture::LogCapture() {
  outer_ = innermost_capture;
  innermost_capture = this;
  // For a nested capture the handler returned here is LogCapture::handler itself; only the
  // outermost one gets the handler that was there before any capture.
  old_default_ = g_log_set_default_handler(&LogCapture::handler, nullptr);
  // The message level has a handler of its own in the program; catch it here too.
  message_handler_id_ = g_log_set_handler(
      nullptr, GLogLevelFlags(G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL |
                              G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
      &LogCapture::handler, nullptr);
}

LogCapture::~LogCapture() {
  g_log_remove_handler(nullptr, message_handler_id_);
  innermost_capture = outer_;
  g_log_set_default_handler(outer_ ? &LogCapture::handler : old_default_, nullptr);
}

void LogCapture::handler(const char* domain, GLogLevelFlags level, const char* message,
                         gpointer data) {
  LogCapture* self = innermost_capture;
  if (!self) {
    g_log_default_handler(domain, level, message, nullptr);
    return;
  }
  // GLib ors fatal and recursion flags into the level; masking them off lets tests compare levels
  // directly.
  GLogLevelFlags bare = GLogLevelFlags(level & G_LOG_LEVEL_MASK);
  if (bare & (G_LOG_LEVEL_ERROR)) {
    fprintf(stderr, "fatal log: %s\n", message);
    abort();
  }
  self->messages_.push_back({bare, domain ? domain : "", message ? message : ""});
}

std::vector<std::string> LogCapture::texts(GLogLevelFlags level) const {
  std::vector<std::string> out;
  for (const auto& m : messages_)
    if (m.level & level) out.push_back(m.text);
  return out;
}

bool LogCapture::contains(GLogLevelFlags level, const std::string& fragment) const {
  for (const auto& m : messages_)
    if ((m.level & level) && m.text.find(fragment) != std::string::npos) return true;
  return false;
}

int LogCapture::count(GLogLevelFlags level) const {
  int n = 0;
  for (const auto& m : messages_)
    if (m.level & level) n++;
  return n;
}

bool write_file(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  return bool(out);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// g_dir_read_name leaves out "." and ".." and promises no order, hence the sort.
std::vector<std::string> dir_entries(const std::string& dir) {
  std::vector<std::string> names;
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d)) names.push_back(n);
    g_dir_close(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void KespTest::SetUp() {
  kesprc_settings_reset();
  temp_path = g_strdup(dir_.path().c_str());
  swap_path = g_strdup(dir_.path().c_str());
}

// Runs before dir_ is destroyed, so the reset happens while the directory still exists.
void KespTest::TearDown() { kesprc_settings_reset(); }

// Only an unset variable falls back; one set but empty is returned as it is.
std::string kesp_test_source_dir() {
  const char* s = getenv("KESP_TEST_SOURCE_DIR");
  return s ? s : KESP_TEST_SOURCE_DIR_DEFAULT;
}

std::string kesp_test_binary_dir() {
  const char* s = getenv("KESP_TEST_BINARY_DIR");
  return s ? s : KESP_TEST_BINARY_DIR_DEFAULT;
}
