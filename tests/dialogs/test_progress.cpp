// Progress indicators on real image windows and in their own dialog: what
// the bar takes, the count of indicators on a display, Cancel and the window
// manager's close, and a display closed while its indicator runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <math.h>

#include <string>

#include "dialogs/progress.h"
#include "display/qdisplay.h"
#include "model/kesp_image.h"
#include "tests/display/window_support.h"
#include "tests/support/screenshot.h"
#include "tests/widgets/widget_driver.h"

using namespace display_test;

namespace {

// Counts Cancel callbacks across the whole file; SetUp sets it back to 0 for each test.
int cancels = 0;
// The data is either null or the address of a bool that is set, which lets a test check that its
// own pointer arrived.
void count_cancel(GtkWidget*, gpointer data) {
  cancels++;
  if (data) *static_cast<bool*>(data) = true;
}

// Ends the indicator, as the plug-in host's Cancel does.
void end_on_cancel(GtkWidget*, gpointer data) {
  // The data is the address of the test's Progress pointer. It is cleared after the end, so the
  // test can see that the indicator is gone and cannot use it again.
  cancels++;
  auto** p = static_cast<Progress**>(data);
  progress_end(*p);
  *p = nullptr;
}

double bar(Progress* p) { return gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(p->progressbar)); }

std::string status_text(QDisplay* d) {
  GtkWidget* label = GTK_STATUSBAR(d->statusbar)->label;
  return gtk_label_get_text(GTK_LABEL(label));
}

void wm_close(GtkWidget* window) {
  GdkEvent* e = gdk_event_new(GDK_DELETE);
  // gdk_event_free drops a reference to the window, so the event is given one of its own.
  e->any.window = GDK_WINDOW(g_object_ref(window->window));
  e->any.send_event = TRUE;
  gtk_main_do_event(e);
  gdk_event_free(e);
  widget_driver::pump();
}

class ProgressTest : public ImageWindowTest {
 protected:
  void SetUp() override {
    ImageWindowTest::SetUp();
    cancels = 0;
  }
  QDisplay* window() { return open_window(qimage_new(200, 150, RGB)); }
};

TEST_F(ProgressTest, NoDisplayAndNotImportantGivesNone) {
  // The third argument marks the indicator as important. Without that and without a display there
  // is nowhere to show it, and callers must be ready for null.
  EXPECT_EQ(progress_start(nullptr, "x", FALSE, nullptr, nullptr), nullptr);
  // Callers pass none on; flushing none changes nothing.
  progress_update_and_flush(0, 10, 5, nullptr);
  // Updating none is a caller's error.
  progress_update(nullptr, 0.5);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL,
                            "(progress_update): assertion `progress != NULL' failed."));
}

TEST_F(ProgressTest, BarTakesOnlyFractionsFromZeroToOne) {
  Progress* p = progress_start(nullptr, nullptr, TRUE, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  progress_update(p, 0.5);
  // NaN is false in every comparison, so a test for "below 0 or above 1" would let it through.
  // Each bad value must leave the bar at 0.5.
  for (double bad : {1.5, -0.1, double(NAN), double(INFINITY)}) {
    progress_update(p, bad);
    EXPECT_DOUBLE_EQ(bar(p), 0.5) << bad;
  }
  for (double good : {0.0, 1.0}) {
    progress_update(p, good);
    EXPECT_DOUBLE_EQ(bar(p), good);
  }
  // One step adds 0.01, and 0.995 + 0.01 is past 1.
  progress_update(p, 0.995);
  progress_step(p);
  EXPECT_DOUBLE_EQ(bar(p), 0.0) << "past 1 the step goes back to 0";
  progress_step(p);
  EXPECT_NEAR(bar(p), 0.01, 1e-9);
  // The position is taken within the range: (150 - 100) / (300 - 100) = 0.25.
  progress_update_and_flush(100, 300, 150, p);
  EXPECT_DOUBLE_EQ(bar(p), 0.25);
  progress_update_and_flush(7, 7, 7, p);  // an empty range: no division
  EXPECT_DOUBLE_EQ(bar(p), 0.25);
  progress_end(p);
}

TEST_F(ProgressTest, DialogFormTextsCancelAndRestart) {
  Progress* p = progress_start(nullptr, nullptr, TRUE, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->display, nullptr);
  EXPECT_STREQ(GTK_WINDOW(p->dialog)->wmclass_name, "plug_in_progress");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(p->dialog)), "Progress");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(p->label)), "Please wait...");
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(p->cancelbutton)) << "no callback, no Cancel";

  bool hit = false;
  progress_restart(p, "Blurring", G_CALLBACK(count_cancel), &hit);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(p->label)), "Blurring");
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(p->cancelbutton));
  // Kept to compare after the restart. A second connection of the same callback would make one
  // click count twice.
  const gulong handler = p->cancel_handler;
  progress_update(p, 0.7);
  progress_restart(p, nullptr, G_CALLBACK(count_cancel), &hit);
  EXPECT_EQ(p->cancel_handler, handler) << "the same callback keeps its connection";
  // A restart empties the bar, which stood at 0.7, and a null message brings back the default
  // text.
  EXPECT_DOUBLE_EQ(bar(p), 0.0);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(p->label)), "Please wait...");
  widget_driver::settle(100);
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/progress-dialog.png"));
  gtk_button_clicked(GTK_BUTTON(p->cancelbutton));
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(hit);
  progress_end(p);
  widget_driver::pump();
}

// The window manager's close is one Cancel; the window stays for the end.
TEST_F(ProgressTest, WindowManagerCloseRunsCancelOnce) {
  Progress* p = progress_start(nullptr, "Waiting", TRUE, G_CALLBACK(count_cancel), nullptr);
  widget_driver::settle(50);
  wm_close(p->dialog);
  EXPECT_EQ(cancels, 1);
  // GTK destroys a window on a delete event unless a handler stops it. The job is still running
  // here, so the dialog has to survive until progress_end.
  ASSERT_NE(p->dialog, nullptr);
  progress_update(p, 0.3);
  EXPECT_DOUBLE_EQ(bar(p), 0.3);
  progress_end(p);
  widget_driver::pump();
  EXPECT_EQ(cancels, 1) << "ending runs no Cancel";

  // Without a callback the close does nothing at all.
  p = progress_start(nullptr, "Waiting", TRUE, nullptr, nullptr);
  widget_driver::settle(50);
  wm_close(p->dialog);
  // Still 1 from the first part: this indicator has no callback to run, and the updates that
  // follow show that its window was kept.
  EXPECT_EQ(cancels, 1);
  progress_update(p, 0.4);
  progress_end(p);

  // A Cancel that ends the indicator from inside the close.
  p = progress_start(nullptr, "Waiting", TRUE, G_CALLBACK(end_on_cancel), &p);
  widget_driver::settle(50);
  wm_close(p->dialog);
  // The indicator was ended while its own close was being handled, so that handler must not use
  // the record once the callback has returned.
  EXPECT_EQ(cancels, 2);
  EXPECT_EQ(p, nullptr);
  widget_driver::pump();
}

TEST_F(ProgressTest, DialogDestroyedElsewhereLeavesTheRecordUsable) {
  Progress* p = progress_start(nullptr, "Waiting", TRUE, G_CALLBACK(count_cancel), nullptr);
  // Destroys the window directly, as its owner might. The record must notice and clear its
  // pointer, because the job still holds the record and goes on calling.
  gtk_widget_destroy(p->dialog);
  EXPECT_EQ(p->dialog, nullptr);
  progress_update(p, 0.5);
  progress_restart(p, "Again", nullptr, nullptr);
  progress_end(p);
  EXPECT_EQ(cancels, 0);
}

TEST_F(ProgressTest, DisplayFormUsesTheStatusAreaAndCountsIndicators) {
  QDisplay* d = window();
  // Remembered so that the end of the last indicator can be checked to bring this text back.
  const std::string title = status_text(d);
  bool hit = false;
  Progress* a = progress_start(d, "Rotating...", FALSE, G_CALLBACK(count_cancel), &hit);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->display, d);
  EXPECT_EQ(a->dialog, nullptr);
  EXPECT_EQ(status_text(d), "Rotating...");
  EXPECT_EQ(d->progress_count, 1);
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(d->cancelbutton));
  progress_update(a, 0.6);
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(d->progressbar)), 0.6);
  widget_driver::settle(100);
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/progress-status-bar.png"));

  log_.clear();
  // A second indicator on the same display is allowed but warned about. The number in the warning
  // is the count before this one is added.
  Progress* b = progress_start(d, "Second", FALSE, nullptr, nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "1 progress bars already active for display"));
  EXPECT_EQ(d->progress_count, 2);
  EXPECT_EQ(status_text(d), "Second");

  // The second indicator has no callback, so the shared button still belongs to the first.
  gtk_button_clicked(GTK_BUTTON(d->cancelbutton));
  EXPECT_EQ(cancels, 1) << "the first indicator's Cancel";
  EXPECT_TRUE(hit);
  // Status texts are stacked: ending the second uncovers "Rotating...", and ending the first
  // uncovers the title.
  progress_end(b);
  EXPECT_EQ(d->progress_count, 1);
  EXPECT_EQ(status_text(d), "Rotating...");
  progress_end(a);
  EXPECT_EQ(d->progress_count, 0);
  EXPECT_EQ(status_text(d), title);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(d->cancelbutton));
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(d->progressbar)), 0.0);
}

TEST_F(ProgressTest, HiddenDisplayFallsBackToTheDialogWhenImportant) {
  QDisplay* d = window();
  // With the window hidden its status area cannot be seen. An unimportant indicator is then
  // dropped, while an important one gets a dialog and leaves the display's count at 0.
  gtk_widget_hide(d->shell);
  EXPECT_EQ(progress_start(d, "x", FALSE, nullptr, nullptr), nullptr);
  Progress* p = progress_start(d, "x", TRUE, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->dialog, nullptr);
  EXPECT_EQ(d->progress_count, 0);
  progress_end(p);
}

// The window closes while the operation still reports progress.
TEST_F(ProgressTest, DisplayClosedMidRunDetachesTheIndicator) {
  QDisplay* d = window();
  Progress* p = progress_start(d, "Working", FALSE, G_CALLBACK(count_cancel), nullptr);
  gtk_widget_destroy(d->shell);
  widget_driver::pump();
  // The link to the display is cut when the window goes, so the calls below have no destroyed
  // widgets to reach. The record itself lives until progress_end.
  EXPECT_EQ(p->display, nullptr);
  progress_update(p, 0.5);
  progress_step(p);
  progress_update_and_flush(0, 10, 9, p);
  progress_restart(p, "More", G_CALLBACK(count_cancel), &p);
  progress_end(p);
  EXPECT_EQ(cancels, 0);
}

// A job that reports every row: Cancel pressed meanwhile is handled.
TEST_F(ProgressTest, UpdateAndFlushHandlesCancelInTheMiddleOfAJob) {
  QDisplay* d = window();
  bool cancelled = false;
  Progress* p = progress_start(d, "Job", FALSE, G_CALLBACK(count_cancel), &cancelled);
  // The timer can fire only while the main loop runs, and in this test that happens inside
  // progress_update_and_flush. It presses Cancel once, after 30 milliseconds.
  g_timeout_add(
      30,
      [](gpointer button) -> gboolean {
        gtk_button_clicked(GTK_BUTTON(button));
        return G_SOURCE_REMOVE;
      },
      d->cancelbutton);
  int row = 0;
  // About a thousand million rows, far more than can be reported before the timer fires, so the
  // loop ends early only if Cancel was handled on the way.
  const int rows = 1 << 30;
  for (; row < rows && !cancelled; row++) progress_update_and_flush(0, rows, row, p);
  EXPECT_TRUE(cancelled);
  EXPECT_LT(row, rows);
  progress_end(p);
}

}  // namespace
