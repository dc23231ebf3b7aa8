#include "display/rgb_buffer.h"

// STAND-IN: no buffer until the renderer is built.
void rgb_buffer_init() {}
// STAND-IN: nothing to free.
void rgb_buffer_exit() {}
