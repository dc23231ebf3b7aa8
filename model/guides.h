// Guides of an image and the parasites attached to an image.
//
// A guide is a horizontal or vertical line of an image that displays draw and
// tools snap to. The image's `guides` list (newest first) holds the guides it
// shows; a guide taken out with kesp_image_remove_guide stays allocated for
// whoever holds it (the move tool, a guide undo record); a guide whose
// position is -1 is not placed (deleted guides are kept at -1 for undo).
// Guide IDs are program-wide from 1 and never reused.
#pragma once

#include <glib.h>

struct KespImage;
struct KespParasite;

enum KespOrientation { HORIZONTAL = 1, VERTICAL = 2 };

struct KespGuide {
  int ref_count;  // kept by displays, tools and guide undo records; 0 at creation
  int position;   // image pixels; -1 = not placed
  int orientation;
  int guide_ID;
};

// A new guide at the front of the image's list, not placed (position -1).
KespGuide* kesp_image_add_hguide(KespImage* image);
KespGuide* kesp_image_add_vguide(KespImage* image);
// Puts a guide (back) at the front of the list.
void kesp_image_add_guide(KespImage* image, KespGuide* guide);
// Takes the guide out of the list; the record stays the caller's.
void kesp_image_remove_guide(KespImage* image, KespGuide* guide);
// Takes it out and frees it.
void kesp_image_delete_guide(KespImage* image, KespGuide* guide);
// The next guide ID that will be given (for tests).
int kesp_guide_next_ID();

// ---- Image parasites ----
KespParasite* kesp_image_find_parasite(KespImage* image, const char* name);
// A new array of new copies of the names in table order; *count its length.
char** kesp_image_parasite_list(KespImage* image, int* count);
// Stores a copy, replacing one of the same name. An undoable parasite
// pushes an undo record first; a persistent one that differs from the stored
// one dirties the image when no undo record was made. Flag 0x8000 also
// attaches it to the global list, shifting the caller's flags right by 8.
void kesp_image_attach_parasite(KespImage* image, KespParasite* parasite);
void kesp_image_detach_parasite(KespImage* image, const char* name);
