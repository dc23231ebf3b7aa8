// A view of an image's undo history: told of every undo operation asked of
// an image (the model's undo observer, model/model_ports.h).
#pragma once

struct KespImage;

void undo_history_note(const char* operation, KespImage* image, int a, int b, int c, int d);
