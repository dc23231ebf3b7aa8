// Test support shared by every test program.
//
// LogCapture records every GLib log message (all domains) of the levels
// message, warning and critical while it is alive, instead of printing them.
// TempDir (bench/support/temp_dir.h) makes a private directory and removes
// it with its contents.
// KespTest is a fixture that restores the built-in settings, points
// "temp-path" and "swap-path" at a private directory and captures the log.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/support/temp_dir.h"

struct LoggedMessage {
  GLogLevelFlags level;
  std::string domain;
  std::string text;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LoggedMessage>& messages() const { return messages_; }
  // Texts of the messages of one level, in order.
  std::vector<std::string> texts(GLogLevelFlags level) const;
  // TRUE when some message of the level contains the fragment.
  bool contains(GLogLevelFlags level, const std::string& fragment) const;
  int count(GLogLevelFlags level) const;
  void clear() { messages_.clear(); }

 private:
  static void handler(const char* domain, GLogLevelFlags level, const char* message,
                      gpointer data);
  std::vector<LoggedMessage> messages_;
  // Captures nest: the innermost one alive receives the messages.
  LogCapture* outer_ = nullptr;
  GLogFunc old_default_ = nullptr;
  guint message_handler_id_ = 0;
};

// Writes a whole file; returns false on any failure.
bool write_file(const std::string& path, const std::string& contents);
// Reads a whole file; an unreadable file gives the empty string.
std::string read_file(const std::string& path);
// The names in a directory, sorted; none when it cannot be read.
std::vector<std::string> dir_entries(const std::string& dir);

class KespTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TempDir dir_;
  LogCapture log_;
};

// The directory of the source tree and of the build tree, from the
// environment CTest sets (falls back to the compile-time values).
std::string kesp_test_source_dir();
std::string kesp_test_binary_dir();
