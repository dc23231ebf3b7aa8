// The built-in colour selector of the colour notebook.
#pragma once

// Registers the built-in selector with the colour notebook; once at start-up.
void color_select_register_builtin();
