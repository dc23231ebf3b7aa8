// A plug-in program's window, the program run by the fake editor
// (scripted_host.h) under an X server of the test's own, with a home
// folder of its own and the "C" locale: where the window tests of the
// extensions start.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/plug-ins/dialog_driver.h"
#include "tests/plug-ins/scripted_host.h"

namespace scripted {

class Window {
 public:
  // Once the display is up: starts the run (env added to HOME and
  // LC_ALL), finds the window of that title and gives it the keyboard.
  Window(const std::string& program, const std::string& procedure, Values args, Reply reply,
         const std::string& title, const std::vector<std::string>& env = {}) {
    if (!display_.up()) return;
    std::vector<std::string> all = {"HOME=" + home_.path(), "LC_ALL=C"};
    all.insert(all.end(), env.begin(), env.end());
    run_ = std::make_unique<Run>(program, procedure, std::move(args), std::move(reply), all);
    id_ = dialogs::find_window(title);
    if (!id_.empty()) dialogs::focus(id_);
  }

  // Success when the display came up and the window showed; else which of
  // them failed, with what the program wrote on standard error.
  testing::AssertionResult shown() const {
    if (!display_.up()) return testing::AssertionFailure() << "no X server of the test's own";
    if (id_.empty())
      return testing::AssertionFailure() << "no window showed:\n" << run_->error_output();
    return testing::AssertionSuccess();
  }

  // The run; only after the display came up.
  Run& run() { return *run_; }
  // The window's X ID, as dialogs::find_window gives it; "" when none showed.
  const std::string& id() const { return id_; }

 private:
  dialogs::OwnDisplay display_;  // first: the run's DISPLAY
  TempDir home_;
  std::unique_ptr<Run> run_;  // ended (waited for) before the home and the display go
  std::string id_;
};

}  // namespace scripted
