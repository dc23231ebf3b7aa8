// The about window: the logo appearing by a random dissolve of 2 x 2 cells,
// the version and authors, the project's web address and a strip in which
// the contributors' names scroll past one by one in a shuffled order.
//
// One window at a time (made again after the window manager destroyed it);
// a click anywhere hides it. The animation is one toolkit timeout at a time,
// main loop only: 16 ticks of 75 ms reveal the logo, then each name comes in
// from the right 15 pixels a tick, stands centred for 700 ms and leaves to
// the left. The logo file is "kesp_logo.ppm" in the data directory; when it
// is missing or bad nothing is shown and the next request tries again.
#pragma once

#include <gtk/gtk.h>

// Builds the window on the first call; shows it and restarts the dissolve
// when hidden; raises it when shown. The argument is not used.
void about_dialog_create(GtkWidget* unused);
// TRUE when the logo pixmap exists or could be made from the file.
gboolean about_dialog_load_logo(GtkWidget* window);
// One animation step (the 75 ms or 700 ms timeout); FALSE when its own
// timeout is to end (a new one was started in its place).
gboolean about_dialog_timer(gpointer data);

// For tests: the animation's state.
struct AboutDialogState {
  GtkWidget* window;
  gboolean dissolving, scrolling;
  int pause_state;  // 0 in, 1 centred, 2 pausing, 3 out
  int dissolve_step;
  int offset;
  int current_name;   // index into the name table
  gboolean timer_running;
  int credits_width;  // of the credits area
  int name_width;     // of the current name
};
AboutDialogState about_dialog_state();
