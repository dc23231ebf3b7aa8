// The run mode a plug-in procedure takes as its first argument.
#pragma once

enum KespRunModeType {
  RUN_INTERACTIVE = 0,     // from a menu: with a dialog
  RUN_NONINTERACTIVE = 1,  // from the arguments alone
  RUN_WITH_LAST_VALS = 2   // with the settings stored by the last interactive run
};
