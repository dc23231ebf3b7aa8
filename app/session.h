// The session file "sessionrc": window geometries and which windows were open.
#pragma once

// session_init reads the file at start-up, session_restore opens the
// windows recorded as open, session_save writes the file at shut-down.
void session_init();
void session_restore();
void session_save();
