// The tip of the day.
#pragma once

// Creates the window once and shows it.
void tips_dialog_show();
