// The names of an image's layers and of its channels, indexed, so that
// making a name unique costs about the same however many siblings share it;
// with them the layers of the stack whose linked flag is set, so that a move
// of one layer need not walk the stack to find none.
//
// The index follows the membership of image->layers and image->channels:
// whoever puts a drawable into one of the lists or takes it out calls
// drawable_names_added or drawable_names_removed right after; whoever empties
// a list calls drawable_names_forget. kesp_drawable_set_name keeps the names
// of members current, layer_set_linked their linked flags. The index belongs
// to the image (freed by drawable_names_free at its destruction).
#pragma once

struct KespImage;
struct KespDrawable;
struct KespLayer;
struct KespNameIndex;

void drawable_names_added(KespImage* image, KespDrawable* drawable);
void drawable_names_removed(KespImage* image, KespDrawable* drawable);
// Empties the layer (layers TRUE) or channel index.
void drawable_names_forget(KespImage* image, bool layers);
void drawable_names_free(KespImage* image);
// TRUE when drawable is in the image's layer or channel list.
bool drawable_names_member(KespImage* image, KespDrawable* drawable);

// Records the layer's linked flag when it is a member (image may be null).
void drawable_names_linked_changed(KespImage* image, KespLayer* layer);
// TRUE when a member of the image's layer list other than layer has its
// linked flag set.
bool drawable_names_other_linked(KespImage* image, const KespLayer* layer);

// The name a drawable of image gets when it asks for wanted: wanted itself
// when no other member of its list has it, else wanted with "#n" replaced or
// appended, n the first free number after the one wanted ends with (after 1
// when none). Records the result for a member. A newly allocated string.
char* drawable_names_unique(KespImage* image, KespDrawable* drawable, const char* wanted);
// Records a member's new name, given without making it unique.
void drawable_names_renamed(KespImage* image, KespDrawable* drawable, const char* name);
