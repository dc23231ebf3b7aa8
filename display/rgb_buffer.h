// The staging buffer images are rendered into before they reach the screen.
#pragma once

// Creates the buffer (with an interface, after the toolbox) and frees it at
// shut-down.
void rgb_buffer_init();
void rgb_buffer_exit();
