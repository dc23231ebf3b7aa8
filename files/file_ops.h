// File handling: the registry of load and save handlers and opening files.
#pragma once

// Start-up hooks around the plug-ins: pre before they are read, post after
// plug-ins and modules registered their handlers.
void file_ops_pre_init();
void file_ops_post_init();
// Loads filename into a new image in a new display; raw_filename is the
// name as the user gave it, for messages. 1 on success, 0 on failure (the
// failure has been reported as a message).
int file_open(const char* filename, const char* raw_filename);
