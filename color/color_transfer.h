// The colour-balance transfer tables: six constant curves indexed by an
// 8-bit channel value, filled once at start-up by color_transfer_init and
// only read afterwards. Which table a setting uses depends on its range
// and sign (see color_balance.h); four of them hold the same curve.
#pragma once

extern double shadows_pos[256];     // setting > 0
extern double shadows_neg[256];     // setting <= 0
extern double midtones_pos[256];
extern double midtones_neg[256];
extern double highlights_pos[256];
extern double highlights_neg[256];

// Fills the six tables. Call once, before anything reads them.
void color_transfer_init();
