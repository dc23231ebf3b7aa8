// Segment chains for the gradient editor's tests.
#pragma once

#include <vector>

#include "resources/gradients.h"

// A chain of segments between the bounds (0.0 first, 1.0 last), midpoints
// centred, each from opaque black to opaque white.
inline GradientSegment* segment_chain(const std::vector<double>& bounds) {
  GradientSegment *first = nullptr, *last = nullptr;
  for (size_t i = 0; i + 1 < bounds.size(); i++) {
    GradientSegment* s = seg_new_segment();
    s->left = bounds[i];
    s->right = bounds[i + 1];
    s->middle = (s->left + s->right) / 2;
    s->prev = last;
    (last ? last->next : first) = s;
    last = s;
  }
  return first;
}

inline GradientSegment* nth(Gradient* grad, int n) {
  GradientSegment* s = grad->segments;
  while (n-- > 0) s = s->next;
  return s;
}

inline int count(Gradient* grad) {
  int n = 0;
  for (GradientSegment* s = grad->segments; s; s = s->next) n++;
  return n;
}
