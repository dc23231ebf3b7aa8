#include "color/color_transfer.h"

double shadows_pos[256];
double shadows_neg[256];
double midtones_pos[256];
double midtones_neg[256];
double highlights_pos[256];
double highlights_neg[256];

void color_transfer_init() {
  for (int i = 0; i < 256; i++) {
    // A rises steeply from the dark end; B is a hump over the middle (and
    // dips just below 0 at 255).
    const double a = 1.075 - 1.0 / (i / 16.0 + 1.0);
    const double t = (i - 127.0) / 127.0;
    const double b = 0.667 * (1.0 - t * t);
    highlights_pos[i] = a;
    shadows_neg[255 - i] = a;
    midtones_pos[i] = b;
    midtones_neg[i] = b;
    shadows_pos[i] = b;
    highlights_neg[i] = b;
  }
}
