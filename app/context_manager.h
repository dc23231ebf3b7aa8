// The contexts: the current colours, brush, pattern, opacity and mode that
// tools and procedures work with.
#pragma once

// Creates the contexts at start-up and frees them at shut-down.
void context_manager_init();
void context_manager_free();
