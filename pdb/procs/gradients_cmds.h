// The "Gradients" and "Gradient UI" groups of internal procedures.
#pragma once

// Register the groups' records in their fixed order. Called once at
// start-up by internal_procedures_init.
void gradients_procedures_register();
void gradient_ui_procedures_register();

// For the Gradient UI group: the sample size its procedures take (outside
// 1 to 10000 it is 40), and a new block of 4 × size doubles sampled from the
// named gradient (the current one for ""), made current only while it is
// sampled. Null when there is no such gradient; *found is its name.
int gradient_sample_size(int size);
double* gradient_samples(const char* name, int size, const char** found);
