// A weak handle on an image window's display, for whoever keeps a display
// across a callback, a timeout, an open dialog or a nested main loop (a
// tool's events, a progress that handles events, a question left open):
// get() gives the display while it is open (in the display list) and none
// once it closed. The handle holds the display's ID, which no later display
// is given again, so it never finds another display that took the freed
// record's place. It owns nothing; copy it freely; none is the default.
#pragma once

struct QDisplay;

class DisplayHandle {
 public:
  DisplayHandle() = default;
  // A handle on the display, which must be open (or still being closed), or
  // on none for null. Reads the display's ID.
  explicit DisplayHandle(const QDisplay* display);
  // For a pointer that someone else keeps and that may have been freed (a
  // tool's display, a context's): a handle on it while it is open, none
  // otherwise. The pointer is compared with the open displays, never read.
  static DisplayHandle find(const QDisplay* display);

  // The display while it is open; none after it closed, and for none.
  QDisplay* get() const;
  // TRUE when display (open, or still being closed: not freed) is the one
  // the handle names.
  bool is(const QDisplay* display) const;
  void reset() { ID_ = 0; }

 private:
  int ID_ = 0;  // display IDs start at 1
};
