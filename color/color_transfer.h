// The transfer tables shared by the colour tools.
#pragma once

// Builds the tables once at start-up.
void color_transfer_init();
