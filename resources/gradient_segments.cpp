/*
 * Edits a gradient held as a doubly linked chain of segments, in which neighbours share a boundary
 * stored twice, as one's right and the next one's left. A pointer press is turned into a position,
 * then into a handle or segment; the drag functions move boundaries within limits, and a click
 * without a drag changes the selection. The run operations work on the chain between a
 * SegmentRun's first and last and update that run whenever they replace its segments. Code that
 * frees linked segments also clears grad->last_visited. Colour lookups go through the global
 * current_gradient, which is swapped in and put back around them.
 */
#include "resources/gradient_segments.h"

#include <math.h>
#include <string.h>

#include "base/intl.h"

namespace {

// Smallest gap the drag code tries to keep between a boundary and the midpoint beside it. Segments
// may still be narrower than this, so each limit built from it needs a fallback.
constexpr double kEps = kSegmentEpsilon;

// Rounding can put a computed middle an ulp outside its segment.
void fix_middle(GradientSegment* seg) {
  if (seg->middle < seg->left) seg->middle = seg->left;
  if (seg->middle > seg->right) seg->middle = seg->right;
}

void copy_segment_fields(GradientSegment* to, const GradientSegment* from) {
  // The struct assignment below overwrites the links as well, so the target's own are saved here
  // and put back afterwards.
  GradientSegment* prev = to->prev;
  GradientSegment* next = to->next;
  *to = *from;
  to->prev = prev;
  to->next = next;
}

// Links run first .. last in place of old_first .. old_last and frees the
// old segments.
void splice_run(Gradient* grad, GradientSegment* old_first, GradientSegment* old_last,
                GradientSegment* first, GradientSegment* last) {
  // Both outer neighbours are read before any link changes. A null one means the run touches that
  // end of the gradient, and on the left grad->segments must then be moved to the new run.
  GradientSegment* before = old_first->prev;
  GradientSegment* after = old_last->next;
  first->prev = before;
  if (before)
    before->next = first;
  else
    grad->segments = first;
  last->next = after;
  if (after) after->prev = last;
  // Cuts the old run off from the segments that stay, so that freeing the chain from old_first
  // ends at old_last.
  old_last->next = nullptr;
  seg_free_segments(old_first);
  // The cached segment may be one of those just freed.
  grad->last_visited = nullptr;
}

// Appends seg to the run *first .. *last.
void append(GradientSegment** first, GradientSegment** last, GradientSegment* seg) {
  seg->prev = *last;
  seg->next = nullptr;
  if (*last)
    (*last)->next = seg;
  else
    *first = seg;
  *last = seg;
}

// Ends the new run first .. last exactly at right and puts it in place of
// the selection, which it becomes.
void replace_selection(Gradient* grad, SegmentRun* sel, GradientSegment* first,
                       GradientSegment* last, double right) {
  // Summed or scaled positions can miss the old right end by a rounding error, which would leave a
  // gap or overlap with the following segment.
  last->right = right;
  // This loop runs to a null next, so it has to come before splice_run, which links last to the
  // rest of the gradient.
  for (GradientSegment* n = first; n; n = n->next) fix_middle(n);
  splice_run(grad, sel->first, sel->last, first, last);
  sel->first = first;
  sel->last = last;
}

// Counts both ends, so a run of one segment gives 1. A null first gives 0, and the count stops at
// the chain's end if last is never met.
int count_run(GradientSegment* first, GradientSegment* last) {
  int n = 0;
  for (GradientSegment* s = first; s; s = s->next) {
    n++;
    if (s == last) break;
  }
  return n;
}

}  // namespace

// Pixel 0 maps to value and the last pixel, kGradientEditorWidth - 1, to value + page, so both
// edges of the visible window can be reached exactly.
double control_x_to_pos(double value, double page, int x) {
  return value + x * page / (kGradientEditorWidth - 1);
}

// Inverse of control_x_to_pos. Adding 0.5 before the truncation rounds to the nearest pixel for
// positions from value rightwards; page must not be zero.
int control_pos_to_x(double value, double page, double pos) {
  return int((kGradientEditorWidth - 1) * (pos - value) / page + 0.5);
}

void zoom_range_all(ZoomRange* range) {
  range->zoom = 1;
  range->value = 0.0;
  range->page = 1.0;
  range->step = 0.05;
  range->page_step = 0.75;
}

// Widens the window about its centre, then pushes it back inside 0..1. From zoom 2 with value 0.5,
// page grows from 0.5 to 1, value becomes 0.25, the right edge would be 1.25, and so value ends at
// 0. At zoom 1 nothing changes and FALSE is returned.
gboolean zoom_range_minus(ZoomRange* range) {
  if (range->zoom <= 1) return FALSE;
  range->zoom--;
  const double page = 1.0 / range->zoom;
  double value = range->value - (page - range->page) / 2.0;
  if (value < 0.0)
    value = 0.0;
  else if (value + page > 1.0)
    value = 1.0 - page;
  range->value = value;
  range->page = page;
  range->step = 0.05 * page;
  range->page_step = 0.75 * page;
  return TRUE;
}

// Keeps the centre fixed: going from zoom 1 to 2, page drops from 1 to 0.5 and value rises from 0
// to 0.25. The new window lies within the old one, so no clamping is needed here.
void zoom_range_plus(ZoomRange* range) {
  range->zoom++;
  const double page = 1.0 / range->zoom;
  range->value += (range->page - page) / 2.0;
  range->page = page;
  range->step = 0.05 * page;
  range->page_step = 0.75 * page;
}

// Handle 1 is the left boundary of seg, or the gradient's right end when seg is null; handle 2 is
// the midpoint of seg. The hit area widens downwards like a triangle: at y = 10 it reaches 5
// pixels to either side, at y = 0 it is a single column.
gboolean control_point_in_handle(Gradient* grad, double value, double page, int x, int y,
                                 GradientSegment* seg, int handle) {
  double pos;
  switch (handle) {
    case 1:
      if (seg) {
        pos = seg->left;
      } else {
        GradientSegment* last = seg_find_last(grad->segments);
        if (!last) return FALSE;
        pos = last->right;
      }
      break;
    case 2:
      if (!seg) return FALSE;
      pos = seg->middle;
      break;
    default:
      g_message("control_point_in_handle(): oops, can not handle drag mode %d", handle);
      return FALSE;
  }
  const int hx = control_pos_to_x(value, page, pos);
  return hx - y / 2 <= x && x <= hx + y / 2;
}

void control_select_one(SegmentRun* sel, GradientSegment* seg) {
  sel->first = seg;
  sel->last = seg;
}

// Moves whichever end of the selection lies nearer to pos, so it can shrink the selection as well
// as grow it. With a selection of 0.2..0.6, pos 0.3 moves first and pos 0.5 moves last; a tie
// moves last.
void control_select_extend(SegmentRun* sel, GradientSegment* seg, double pos) {
  if (fabs(pos - sel->first->left) < fabs(pos - sel->last->right))
    sel->first = seg;
  else
    sel->last = seg;
}

// The result tells the caller what was filled in: CONTROL_PRESS_DRAG means drag is set and sel is
// untouched, CONTROL_PRESS_SELECTED means sel has changed and drag is untouched. For a drag,
// control_drag_to or control_click carries on from there.
ControlPress control_press(Gradient* grad, double value, double page, int x, int y, gboolean shift,
                           SegmentRun* sel, ControlDrag* drag) {
  const double pos = control_x_to_pos(value, page, x);
  GradientSegment* seg = nullptr;
  int handle = 0;
  seg_nearest_handle(grad, pos, &seg, &handle);
  if (control_point_in_handle(grad, value, page, x, y, seg, handle)) {
    if (handle == 1) {
      // Only a boundary with a segment on both sides can be dragged, because control_drag_to reads
      // and writes s->prev in this mode.
      if (seg && seg->prev) {
        drag->mode = CONTROL_DRAG_HANDLE;
        drag->segment = seg;
        drag->compress = shift;
        return CONTROL_PRESS_DRAG;
      }
      // An outer end: its segment is selected at once.
      GradientSegment* end = seg ? seg : seg_find_last(grad->segments);
      if (shift)
        control_select_extend(sel, end, pos);
      else
        control_select_one(sel, end);
      return CONTROL_PRESS_SELECTED;
    }
    if (handle == 2) {
      // Shift on a midpoint extends the selection at once, so a midpoint drag never carries
      // compress.
      if (shift) {
        control_select_extend(sel, seg, pos);
        return CONTROL_PRESS_SELECTED;
      }
      drag->mode = CONTROL_DRAG_MIDDLE;
      drag->segment = seg;
      drag->compress = FALSE;
      return CONTROL_PRESS_DRAG;
    }
    g_message("control_button_press(): oops, in_handle is true yet we got handle type %d", handle);
    return CONTROL_PRESS_NOTHING;
  }
  drag->mode = CONTROL_DRAG_SEGMENT;
  drag->segment = seg_get_segment_at(grad, pos);
  // press_pos stays as the origin for the reported total, while drag_pos advances with the
  // movement really applied.
  drag->drag_pos = drag->press_pos = pos;
  drag->compress = shift;
  return CONTROL_PRESS_DRAG;
}

// Returns the new position of the handle in the two handle modes, but the total displacement since
// the press when a segment is dragged.
double control_drag_to(Gradient*, SegmentRun* sel, ControlDrag* drag, double pos) {
  GradientSegment* s = drag->segment;
  switch (drag->mode) {
    case CONTROL_DRAG_HANDLE:
      if (drag->compress) {
        control_squeeze_around(sel->first, sel->last, s, pos);
      } else {
        // Without compress the boundary moves alone and the midpoints on either side stay put, so
        // they are its limits. With midpoints at 0.25 and 0.75 it can go from 0.25 + kEps to 0.75
        // - kEps.
        if (pos > s->middle - kEps)
          pos = s->middle - kEps;
        else if (pos < s->prev->middle + kEps)
          pos = s->prev->middle + kEps;
        // Segments narrower than the epsilon: stay between the midpoints.
        pos = CLAMP(pos, s->prev->middle, s->middle);
        s->left = s->prev->right = pos;
      }
      return s->left;
    case CONTROL_DRAG_MIDDLE:
      if (pos > s->right - kEps) pos = s->right - kEps;
      if (pos < s->left + kEps) pos = s->left + kEps;
      // Reached only when the segment is narrower than kEps, where left + kEps already lies beyond
      // right; the centre is used instead.
      if (pos > s->right) pos = (s->left + s->right) / 2.0;
      s->middle = pos;
      return s->middle;
    case CONTROL_DRAG_SEGMENT: {
      const double d = pos - drag->drag_pos;
      double applied;
      // A segment within the selection takes the whole selection along; one outside it moves alone
      // and leaves the selection where it is.
      if (s->left >= sel->first->left && s->right <= sel->last->right)
        applied = control_shift_range(sel->first, sel->last, d, drag->compress);
      else
        applied = control_shift_range(s, s, d, drag->compress);
      // Only the applied part is added, so a pointer that overshoots a limit must come back to it
      // before the segment moves again. If a drag from 0.5 to 0.8 is cut to 0.2, drag_pos is 0.7,
      // and moving back to 0.75 still asks for a shift to the right.
      drag->drag_pos += applied;
      return drag->drag_pos - drag->press_pos;
    }
    default:
      // g_error ends the program, so the return below serves the compiler rather than this case.
      g_error("control_motion(): aieee, attempt to move bogus handle %d", drag->mode);
  }
  return 0.0;
}

// Completes a press that did not turn into a drag. Boundary drags leave the selection alone; a
// segment pressed with shift extends it, and otherwise the pressed segment becomes the whole
// selection.
void control_click(SegmentRun* sel, const ControlDrag* drag, double pos) {
  if (drag->mode != CONTROL_DRAG_MIDDLE && drag->mode != CONTROL_DRAG_SEGMENT) return;
  if (drag->mode == CONTROL_DRAG_SEGMENT && drag->compress)
    control_select_extend(sel, drag->segment, pos);
  else
    control_select_one(sel, drag->segment);
}

// Follows the same cases as control_press, so a change to what a press does must be made in both.
// N_ only marks the texts for translation; the caller gets the untranslated string, or null
// outside 0..1.
const char* control_hint(Gradient* grad, double value, double page, int x, int y) {
  const double pos = control_x_to_pos(value, page, x);
  if (pos < 0.0 || pos > 1.0) return nullptr;
  GradientSegment* seg = nullptr;
  int handle = 0;
  seg_nearest_handle(grad, pos, &seg, &handle);
  if (!control_point_in_handle(grad, value, page, x, y, seg, handle))
    return N_("Click: select    Shift+click: extend selection    Drag: move    Shift+drag: move & "
              "compress");
  if (handle == 1) {
    if (seg && seg->prev) return N_("Drag: move    Shift+drag: move & compress");
    return N_("Click: select    Shift+click: extend selection");
  }
  if (handle == 2) return N_("Click: select    Shift+click: extend selection    Drag: move");
  g_message("control_do_hint: oops, in_handle is true yet we got handle type %d", handle);
  return nullptr;
}

void control_nearest_handle(Gradient* grad, double value, double page, int x, GradientSegment** seg,
                            int* handle) {
  const double pos = CLAMP(control_x_to_pos(value, page, x), 0.0, 1.0);
  seg_nearest_handle(grad, pos, seg, handle);
}

// Maps the run linearly from its old extent onto new_left..new_right, midpoints included. Halving
// 0.2..0.6 to 0.2..0.4 gives k = 0.5 and moves an inner boundary from 0.4 to 0.3. Segments outside
// the run are not touched, so the caller must make their boundaries agree.
void control_rescale_range(GradientSegment* first, GradientSegment* last, double new_left,
                           double new_right) {
  // Taken before the loop, which overwrites the ends that the mapping is measured from.
  const double left = first->left;
  const double width = last->right - left;
  if (!(width > 0.0)) {
    // Nothing to scale: the run collapses onto the new left end and its
    // last segment takes the whole new width.
    for (GradientSegment* s = first;; s = s->next) {
      s->left = s->middle = s->right = new_left;
      if (s == last) break;
    }
    last->right = new_right;
    last->middle = (new_left + new_right) / 2.0;
    return;
  }
  const double k = (new_right - new_left) / width;
  for (GradientSegment* s = first;; s = s->next) {
    // A segment's left is its predecessor's right, mapped once.
    s->left = (s == first) ? new_left : s->prev->right;
    s->middle = new_left + (s->middle - left) * k;
    // The last right is assigned rather than computed, so that it equals the neighbour's boundary
    // to the last bit.
    s->right = (s == last) ? new_right : new_left + (s->right - left) * k;
    fix_middle(s);
    if (s == last) break;
  }
}

// Shifts the run by d, cut down to what fits, and returns the amount applied. The gradient's outer
// ends never move: there only the midpoint shifts. Beside a neighbour 0..0.4 with midpoint 0.2, a
// run starting at 0.4 can move left to about 0.2, or with compress to about 0, since the
// neighbour's midpoint is then squeezed along.
double control_shift_range(GradientSegment* first, GradientSegment* last, double d,
                           gboolean compress) {
  const bool first_is_first = !first->prev;
  const bool last_is_last = !last->next;
  double lower, upper;
  if (!compress) {
    lower = first_is_first ? first->left + kEps : first->prev->middle + kEps;
    upper = last_is_last ? last->right - kEps : last->next->middle - kEps;
  } else {
    lower = first_is_first ? first->left + kEps : first->prev->left + 2 * kEps;
    upper = last_is_last ? last->right - kEps : last->next->right - 2 * kEps;
  }
  const double wanted = d;
  if (d < 0) {
    // At the gradient's start the left end is fixed, so the first midpoint is what meets the
    // bound; elsewhere it is the left boundary.
    if (first_is_first && first->middle + d < lower) d = lower - first->middle;
    if (!first_is_first && first->left + d < lower) d = lower - first->left;
  } else {
    if (last_is_last && last->middle + d > upper) d = upper - last->middle;
    if (!last_is_last && last->right + d > upper) d = upper - last->right;
  }
  // Already past a bound (segments narrower than the epsilon): stay.
  if ((wanted < 0 && d > 0) || (wanted > 0 && d < 0)) d = 0.0;
  if (d == 0.0) return 0.0;

  for (GradientSegment* s = first;; s = s->next) {
    // The first segment adds d itself and later ones copy the right just written, so a shared
    // boundary is shifted once and stays identical on both sides.
    if (!(s == first && first_is_first)) s->left = (s == first) ? s->left + d : s->prev->right;
    s->middle += d;
    if (!(s == last && last_is_last)) s->right += d;
    fix_middle(s);
    if (s == last) break;
  }
  if (!compress) {
    if (!first_is_first) {
      // The neighbours fill the space: their facing boundary follows while their midpoints stay,
      // unless the boundary has passed one by rounding or in a very narrow segment.
      first->prev->right = first->left;
      fix_middle(first->prev);
    }
    if (!last_is_last) {
      last->next->left = last->right;
      fix_middle(last->next);
    }
  } else {
    // Rescaling the neighbour needs the run's final ends, so it has to follow the loop.
    if (!first_is_first)
      control_rescale_range(first->prev, first->prev, first->prev->left, first->left);
    if (!last_is_last) control_rescale_range(last->next, last->next, last->right, last->next->right);
  }
  return d;
}

// Moves the boundary at the left of seg to pos, squeezing what lies on one side and stretching the
// other. If the boundary belongs to the run first .. last, its outer ends stay fixed and all its
// segments take part; otherwise just the two segments meeting there do. seg->prev must exist.
void control_squeeze_around(GradientSegment* first, GradientSegment* last, GradientSegment* seg,
                            double pos) {
  GradientSegment* a = first;
  GradientSegment* b = last;
  // By chain order rather than by position, which segments of zero width
  // make ambiguous.
  bool inside = last->next == seg;
  for (GradientSegment* t = first; t && !inside; t = (t == last) ? nullptr : t->next)
    inside = (t == seg);
  if (!inside) a = b = seg;

  // Each squeezed segment is allowed 2 * kEps, one for each side of its midpoint. Three segments
  // between a and the boundary give a lower limit of a->left + 6 * kEps.
  double lower, upper;
  if (a == seg)
    lower = seg->prev->left + 2 * kEps;
  else
    lower = a->left + 2 * count_run(a, seg->prev) * kEps;
  if (b->next == seg)
    upper = seg->right - 2 * kEps;
  else
    upper = b->right - 2 * count_run(seg, b) * kEps;
  if (lower > upper) return;  // no room left to squeeze into
  if (pos > upper) pos = upper;
  if (pos < lower) pos = lower;

  if (a == seg)
    control_rescale_range(seg->prev, seg->prev, seg->prev->left, pos);
  else
    control_rescale_range(a, seg->prev, a->left, pos);
  if (b->next == seg)
    control_rescale_range(seg, seg, pos, seg->right);
  else
    control_rescale_range(seg, b, pos, b->right);
}

void gradient_color_at(Gradient* grad, GradientSegment* seg, double pos, double c[4]) {
  // grad_get_color_at takes no gradient argument, so the global is pointed at grad for the call
  // and then restored for whoever had set it.
  Gradient* const saved = current_gradient;
  current_gradient = grad;
  // The lookup starts at seg, so a position on its boundary is seg's.
  if (seg) grad->last_visited = seg;
  grad_get_color_at(pos, &c[0], &c[1], &c[2], &c[3]);
  current_gradient = saved;
}

// Keeps s as the left half and links a new right half after it, so pointers to s stay valid. A
// segment 0..1 with its midpoint at 0.3 becomes 0..0.3 and 0.3..1, with new midpoints at 0.15 and
// 0.65.
void seg_split_at_midpoint(Gradient* grad, GradientSegment* s, GradientSegment** left,
                           GradientSegment** right) {
  double c[4];
  // Sampled first, while s still has its full extent and both of its end colours.
  gradient_color_at(grad, s, s->middle, c);
  GradientSegment* n = seg_new_segment();
  n->prev = s;
  n->next = s->next;
  if (s->next) s->next->prev = n;
  s->next = n;
  n->left = s->middle;
  n->right = s->right;
  n->middle = (n->left + n->right) / 2.0;
  s->right = n->left;
  s->middle = (s->left + s->right) / 2.0;
  fix_middle(s);
  fix_middle(n);
  // The new half must take the old right colour before the next lines replace it with the midpoint
  // colour.
  n->r1 = s->r1, n->g1 = s->g1, n->b1 = s->b1, n->a1 = s->a1;
  s->r1 = n->r0 = c[0];
  s->g1 = n->g0 = c[1];
  s->b1 = n->b0 = c[2];
  s->a1 = n->a0 = c[3];
  n->type = s->type;
  n->color = s->color;
  grad->last_visited = nullptr;
  *left = s;
  *right = n;
}

void seg_split_uniform(Gradient* grad, GradientSegment* s, int parts, GradientSegment** first_out,
                       GradientSegment** last_out) {
  if (parts < 1) parts = 1;
  const double size = (s->right - s->left) / parts;
  GradientSegment* first = nullptr;
  GradientSegment* last = nullptr;
  for (int i = 0; i < parts; i++) {
    GradientSegment* n = seg_new_segment();
    n->left = s->left + i * size;
    n->right = s->left + (i + 1) * size;
    n->middle = (n->left + n->right) / 2.0;
    double c[4];
    gradient_color_at(grad, s, n->left, c);
    n->r0 = c[0], n->g0 = c[1], n->b0 = c[2], n->a0 = c[3];
    gradient_color_at(grad, s, n->right, c);
    n->r1 = c[0], n->g1 = c[1], n->b1 = c[2], n->a1 = c[3];
    n->type = s->type;
    n->color = s->color;
    append(&first, &last, n);
  }
  // The outer ends take the position and colour of s directly, which avoids rounding and a lookup
  // that might land in the adjoining segment.
  first->left = s->left;
  first->r0 = s->r0, first->g0 = s->g0, first->b0 = s->b0, first->a0 = s->a0;
  last->right = s->right;
  last->r1 = s->r1, last->g1 = s->g1, last->b1 = s->b1, last->a1 = s->a1;
  for (GradientSegment* n = first; n; n = n->next) fix_middle(n);
  splice_run(grad, s, s, first, last);
  *first_out = first;
  *last_out = last;
}

void segments_split_midpoints(Gradient* grad, SegmentRun* sel) {
  GradientSegment* s = sel->first;
  for (;;) {
    const bool was_last = (s == sel->last);
    GradientSegment* left = nullptr;
    GradientSegment* right = nullptr;
    seg_split_at_midpoint(grad, s, &left, &right);
    if (was_last) {
      sel->last = right;
      break;
    }
    // Steps over the half just created, which would otherwise be split again. sel->first needs no
    // update because it remains the left half.
    s = right->next;
  }
  grad->last_visited = nullptr;
}

void segments_split_uniform(Gradient* grad, SegmentRun* sel, int parts) {
  GradientSegment* s = sel->first;
  GradientSegment* new_first = nullptr;
  for (;;) {
    const bool was_last = (s == sel->last);
    // Read before the split, which frees s.
    GradientSegment* after = s->next;
    GradientSegment* first = nullptr;
    GradientSegment* last = nullptr;
    seg_split_uniform(grad, s, parts, &first, &last);
    if (!new_first) new_first = first;
    if (was_last) {
      sel->first = new_first;
      sel->last = last;
      break;
    }
    s = after;
  }
  grad->last_visited = nullptr;
}

// Closes the gap by stretching the neighbours to meet in its middle: deleting 0.4..0.6 makes them
// meet at 0.5. With one neighbour, that one stretches to 0 or 1. Returns FALSE and changes nothing
// when the selection is the whole gradient, which must keep a segment.
gboolean segments_delete(Gradient* grad, SegmentRun* sel) {
  GradientSegment* p = sel->first->prev;
  GradientSegment* q = sel->last->next;
  if (!p && !q) return FALSE;
  const double j = (p && q) ? (sel->first->left + sel->last->right) / 2.0 : (p ? 1.0 : 0.0);
  if (p) control_rescale_range(p, p, p->left, j);
  if (q) control_rescale_range(q, q, j, q->right);
  if (p)
    p->next = q;
  else
    grad->segments = q;
  if (q) q->prev = p;
  sel->last->next = nullptr;
  seg_free_segments(sel->first);
  // The selected segments are gone, so the selection passes to the right neighbour, or to the left
  // one at the gradient's end.
  sel->first = sel->last = q ? q : p;
  grad->last_visited = nullptr;
  return TRUE;
}

void segments_recenter(SegmentRun sel) {
  for (GradientSegment* s = sel.first;; s = s->next) {
    s->middle = (s->left + s->right) / 2.0;
    if (s == sel.last) break;
  }
}

void segments_redistribute(SegmentRun sel) {
  const double left = sel.first->left, right = sel.last->right;
  const int k = count_run(sel.first, sel.last);
  const double w = (right - left) / k;
  int i = 0;
  for (GradientSegment* s = sel.first;; s = s->next, i++) {
    s->left = (s == sel.first) ? left : s->prev->right;
    s->right = (s == sel.last) ? right : left + (i + 1) * w;
    s->middle = (s->left + s->right) / 2.0;
    fix_middle(s);
    if (s == sel.last) break;
  }
}

// Walks the selection backwards and builds a mirrored copy in which x becomes left + right - x. In
// a selection 0.2..0.8, a segment 0.2..0.4 with midpoint 0.25 turns into 0.6..0.8 with midpoint
// 0.75.
void segments_flip(Gradient* grad, SegmentRun* sel) {
  const double left = sel->first->left, right = sel->last->right;
  GradientSegment* first = nullptr;
  GradientSegment* last = nullptr;
  for (GradientSegment* o = sel->last;; o = o->prev) {
    GradientSegment* n = seg_new_segment();
    n->left = first ? last->right : left;
    n->middle = left + right - o->middle;
    n->right = left + right - o->left;
    n->r0 = o->r1, n->g0 = o->g1, n->b0 = o->b1, n->a0 = o->a1;
    n->r1 = o->r0, n->g1 = o->g0, n->b1 = o->b0, n->a1 = o->a0;
    // Swapping the end colours is not enough for types that have a direction; they must change to
    // their opposite for the result to be a true mirror image.
    switch (o->type) {
      case SEGMENT_SPHERICAL_INCREASING: n->type = SEGMENT_SPHERICAL_DECREASING; break;
      case SEGMENT_SPHERICAL_DECREASING: n->type = SEGMENT_SPHERICAL_INCREASING; break;
      default: n->type = o->type;
    }
    switch (o->color) {
      case SEGMENT_HSV_COUNTERCLOCKWISE: n->color = SEGMENT_HSV_CLOCKWISE; break;
      case SEGMENT_HSV_CLOCKWISE: n->color = SEGMENT_HSV_COUNTERCLOCKWISE; break;
      default: n->color = o->color;
    }
    append(&first, &last, n);
    if (o == sel->first) break;
  }
  replace_selection(grad, sel, first, last, right);
}

// Puts times shrunken copies of the selection side by side in its old extent. For 0.2..0.8 and 3
// copies the offsets are 0.2, 0.4 and 0.6, and a boundary at 0.5 lands at 0.3 in the first copy. A
// count below 1 is taken as 1.
void segments_replicate(Gradient* grad, SegmentRun* sel, int times) {
  if (times < 1) times = 1;
  const double left = sel->first->left, right = sel->last->right;
  GradientSegment* first = nullptr;
  GradientSegment* last = nullptr;
  for (int i = 0; i < times; i++) {
    const double offset = left + i * (right - left) / times;
    for (GradientSegment* o = sel->first;; o = o->next) {
      GradientSegment* n = seg_new_segment();
      copy_segment_fields(n, o);
      // Each left is the previous right, so copies meet without a gap.
      n->left = first ? last->right : left;
      n->middle = (o->middle - left) / times + offset;
      n->right = (o->right - left) / times + offset;
      append(&first, &last, n);
      if (o == sel->last) break;
    }
  }
  replace_selection(grad, sel, first, last, right);
}

// Spreads a linear ramp from c0 to c1 over the selection by position, not by segment count: in
// 0.2..0.6 a boundary at 0.3 gets a quarter of the way. Positions, midpoints and types are left as
// they are.
void selection_blend_endpoints(SegmentRun sel, const double c0[4], const double c1[4],
                               gboolean blend_colors, gboolean blend_opacity) {
  const double left = sel.first->left;
  const double len = sel.last->right - left;
  for (GradientSegment* s = sel.first;; s = s->next) {
    // A selection of zero width has no fractions to compute, so each of its segments runs from c0
    // to c1.
    const double tl = len > 0.0 ? (s->left - left) / len : 0.0;
    const double tr = len > 0.0 ? (s->right - left) / len : 1.0;
    if (blend_colors) {
      s->r0 = c0[0] + tl * (c1[0] - c0[0]);
      s->g0 = c0[1] + tl * (c1[1] - c0[1]);
      s->b0 = c0[2] + tl * (c1[2] - c0[2]);
      s->r1 = c0[0] + tr * (c1[0] - c0[0]);
      s->g1 = c0[1] + tr * (c1[1] - c0[1]);
      s->b1 = c0[2] + tr * (c1[2] - c0[2]);
    }
    if (blend_opacity) {
      s->a0 = c0[3] + tl * (c1[3] - c0[3]);
      s->a1 = c0[3] + tr * (c1[3] - c0[3]);
    }
    if (s == sel.last) break;
  }
  // The ends take c0 and c1 exactly, not c0 + (c1 - c0).
  if (blend_colors) {
    sel.first->r0 = c0[0], sel.first->g0 = c0[1], sel.first->b0 = c0[2];
    sel.last->r1 = c1[0], sel.last->g1 = c1[1], sel.last->b1 = c1[2];
  }
  if (blend_opacity) {
    sel.first->a0 = c0[3];
    sel.last->a1 = c1[3];
  }
}

// The copy is a separate chain owned by the caller, who must hand it to either selection_restore
// or selection_backup_free, not both.
GradientSegment* selection_backup(SegmentRun sel) {
  GradientSegment* first = nullptr;
  GradientSegment* last = nullptr;
  for (GradientSegment* s = sel.first;; s = s->next) {
    GradientSegment* n = seg_new_segment();
    copy_segment_fields(n, s);
    append(&first, &last, n);
    if (s == sel.last) break;
  }
  return first;
}

void selection_backup_free(GradientSegment* copy) {
  if (copy) seg_free_segments(copy);
}

// Frees the current selection and links copy in its place, so copy must not be null or be freed
// afterwards. Neighbours are not adjusted; the selection's outer ends must therefore be where they
// were at the backup.
void selection_restore(Gradient* grad, SegmentRun* sel, GradientSegment* copy) {
  GradientSegment* last = seg_find_last(copy);
  splice_run(grad, sel->first, sel->last, copy, last);
  sel->first = copy;
  sel->last = last;
}

void selection_left_endpoint(SegmentRun sel, double c[4]) {
  c[0] = sel.first->r0, c[1] = sel.first->g0, c[2] = sel.first->b0, c[3] = sel.first->a0;
}

void selection_right_endpoint(SegmentRun sel, double c[4]) {
  c[0] = sel.last->r1, c[1] = sel.last->g1, c[2] = sel.last->b1, c[3] = sel.last->a1;
}

namespace {

// Item 0 is the adjoining colour, 1 the selection's opposite end, 2 the foreground made opaque,
// and 3 to 12 the saved slots 0 to 9; larger items fall back to slot 9.
void load_color(Gradient* grad, SegmentRun sel, gboolean left, int item, const double fg[4],
                const double saved[10][4], double c[4]) {
  if (item == 0) {
    // The facing endpoint of the neighbour, round the gradient's ends.
    if (left) {
      // With no segment before the selection, the gradient is treated as a loop. If everything is
      // selected this yields the selection's own opposite end.
      GradientSegment* s = sel.first->prev ? sel.first->prev : seg_find_last(grad->segments);
      c[0] = s->r1, c[1] = s->g1, c[2] = s->b1, c[3] = s->a1;
    } else {
      GradientSegment* s = sel.last->next ? sel.last->next : grad->segments;
      c[0] = s->r0, c[1] = s->g0, c[2] = s->b0, c[3] = s->a0;
    }
  } else if (item == 1) {
    if (left)
      selection_right_endpoint(sel, c);
    else
      selection_left_endpoint(sel, c);
  } else if (item == 2) {
    for (int i = 0; i < 3; i++) c[i] = fg[i];
    c[3] = 1.0;
  } else {
    for (int i = 0; i < 4; i++) c[i] = saved[CLAMP(item - 3, 0, 9)][i];
  }
}

}  // namespace

void left_load_color(Gradient* grad, SegmentRun sel, int item, const double fg[4],
                     const double saved[10][4], double c[4]) {
  load_color(grad, sel, TRUE, item, fg, saved, c);
}

void right_load_color(Gradient* grad, SegmentRun sel, int item, const double fg[4],
                      const double saved[10][4], double c[4]) {
  load_color(grad, sel, FALSE, item, fg, saved, c);
}

void ed_load_default_colors(double saved[10][4]) {
  static const double defaults[10][4] = {
      {0, 0, 0, 1}, {0.5, 0.5, 0.5, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 0, 0, 1},
      {1, 1, 0, 1}, {0, 1, 0, 1},       {0, 1, 1, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}};
  for (int i = 0; i < 10; i++)
    for (int k = 0; k < 4; k++) saved[i][k] = defaults[i][k];
}

std::string saved_color_label(const double c[4]) {
  // g_strdup_printf returns allocated memory, which is copied into the string and then released
  // with g_free.
  char* text = g_strdup_printf("RGBA (%0.3f, %0.3f, %0.3f, %0.3f)", c[0], c[1], c[2], c[3]);
  std::string out = text;
  g_free(text);
  return out;
}

// Compares every segment with the first, by blending type if blending is set and by coloring type
// otherwise. A single segment is uniform.
gboolean segment_types_uniform(SegmentRun sel, gboolean blending) {
  for (GradientSegment* s = sel.first;; s = s->next) {
    if (blending ? s->type != sel.first->type : s->color != sel.first->color) return FALSE;
    if (s == sel.last) break;
  }
  return TRUE;
}

const char* segment_label_text(SegmentLabel label, gboolean one) {
  // Rows are indexed by SegmentLabel without a check, so their order has to follow the enum.
  static const char* const texts[LABEL_COUNT][2] = {
      {N_("Blending function for segment"), N_("Blending function for selection")},
      {N_("Coloring type for segment"), N_("Coloring type for selection")},
      {N_("Split segment at midpoint"), N_("Split segments at midpoints")},
      {N_("Split segment uniformly"), N_("Split segments uniformly")},
      {N_("Delete segment"), N_("Delete selection")},
      {N_("Re-center segment's midpoint"), N_("Re-center midpoints in selection")},
      {N_("Re-distribute handles in segment"), N_("Re-distribute handles in selection")},
      {N_("Flip segment"), N_("Flip selection")},
      {N_("Replicate segment"), N_("Replicate selection")}};
  return texts[label][one ? 0 : 1];
}

// Draws the colour over a checkerboard of one-third and two-thirds grey with 8-pixel squares and a
// black border. rgb needs room for kSwatchWidth * kSwatchHeight * 3 bytes without row padding.
// Components should lie in 0..1, as the conversion to guchar does not clamp.
void swatch_render_rgb(guchar* rgb, double r, double g, double b, double a) {
  const double c[3] = {r, g, b};
  guchar dark[3], light[3];
  for (int k = 0; k < 3; k++) {
    // Mixes from the grey towards the colour by a: with a = 0 the plain grey shows, with a = 1
    // both squares have the same colour.
    dark[k] = guchar(255.0 * (1.0 / 3.0 + (c[k] - 1.0 / 3.0) * a));
    light[k] = guchar(255.0 * (2.0 / 3.0 + (c[k] - 2.0 / 3.0) * a));
  }
  // Just two different inner rows exist, so they are built once and copied; row_b has the light
  // and dark squares exchanged.
  guchar row_a[kSwatchWidth * 3], row_b[kSwatchWidth * 3];
  for (int x = 0; x < kSwatchWidth; x++) {
    for (int k = 0; k < 3; k++) {
      if (x == 0 || x == kSwatchWidth - 1) {
        row_a[x * 3 + k] = row_b[x * 3 + k] = 0;
      } else if ((x / 8) % 2 == 0) {
        row_a[x * 3 + k] = dark[k];
        row_b[x * 3 + k] = light[k];
      } else {
        row_a[x * 3 + k] = light[k];
        row_b[x * 3 + k] = dark[k];
      }
    }
  }
  for (int y = 0; y < kSwatchHeight; y++) {
    guchar* out = rgb + y * kSwatchWidth * 3;
    if (y == 0 || y == kSwatchHeight - 1)
      memset(out, 0, kSwatchWidth * 3);
    else
      memcpy(out, (y / 8) % 2 ? row_b : row_a, kSwatchWidth * 3);
  }
}

// Fills two rows of width * 3 bytes with the gradient from left to right over opposite phases of
// the checkerboard, so that alternating them vertically in bands forms the squares.
void gradient_preview_rows(Gradient* grad, int width, double left, double right, guchar* row_a,
                           guchar* row_b) {
  Gradient* const saved = current_gradient;
  current_gradient = grad;
  // Dividing by width - 1 puts the last pixel at right; a single pixel samples left and avoids a
  // division by zero.
  const double dx = width > 1 ? (right - left) / (width - 1) : 0.0;
  for (int i = 0; i < width; i++) {
    double c[4];
    grad_get_color_at(left + i * dx, &c[0], &c[1], &c[2], &c[3]);
    const double ka = (i / 8) % 2 ? 2.0 / 3.0 : 1.0 / 3.0;
    const double kb = (i / 8) % 2 ? 1.0 / 3.0 : 2.0 / 3.0;
    for (int k = 0; k < 3; k++) {
      row_a[i * 3 + k] = guchar(255.0 * (ka + (c[k] - ka) * c[3]));
      row_b[i * 3 + k] = guchar(255.0 * (kb + (c[k] - kb) * c[3]));
    }
  }
  current_gradient = saved;
}
