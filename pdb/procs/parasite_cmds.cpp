// The "Parasite procedures" group: making parasites and attaching, finding,
// detaching and listing them on the application, on drawables and on
// images. Every parasite handed out is a new copy; the lists store copies of
// those handed in, so callers keep their own. Declared as in
// pdb/procs/proc_decl.h.
#include "pdb/procs/parasite_cmds.h"

#include <string.h>

#include "model/drawable.h"
#include "model/guides.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "pdb/procs/proc_decl.h"

namespace {

// Offers the same four operations, find, attach, detach and list, for three kinds of owner: the
// application, a drawable and an image. One further procedure builds a parasite from plain values,
// which a caller can then attach to an owner. The invokers fetch the owner and the name or
// parasite from the call and leave the work to the model's functions. Results go back through two
// shared helpers, set_copy for a found parasite and set_names for a list, so the three families
// answer alike. The application's list may be absent, and attach, detach and list test for that
// first.
constexpr char flags_text[] = "The flags ( 1 == persistance )";

// A copy of the parasite found; none fails the call.
bool set_copy(ProcCall& c, const KespParasite* found) {
  // This is how the find procedures tell a caller that no parasite has the name: the call itself
  // fails and no result is set.
  if (!found) return false;
  // The copy is handed over to the call, while the found parasite stays with its owner's list.
  // Passing the found pointer itself would give one object two owners.
  c.take_pointer(0, parasite_copy(found));
  return true;
}

// The count and the names (taken over); NULL for none.
void set_names(ProcCall& c, char** names, int count) {
  // An empty list is a normal answer, reported as count 0 with a NULL array. Clearing both values
  // here keeps the two results consistent, whatever the listing function left in them. Freeing the
  // array alone is enough, because there are no strings in it, and g_free accepts NULL.
  if (count <= 0) {
    g_free(names);  // holds no names
    names = nullptr;
    count = 0;
  }
  c.set_int32(0, count);
  // From here on the array belongs to the call, so the invokers must not free the names after
  // calling this helper.
  c.take_pointer(1, names);
}

// Shared by parasite_new and the three find procedures, all of which return one parasite in slot
// 0.
constexpr ProcArg parasite_outargs[] = {out::parasite("parasite", "The parasite")};
// The order is fixed by set_names, which writes the count to slot 0 and the array to slot 1.
constexpr ProcArg list_outargs[] = {
    out::int32("num_parasites", "The number of attached parasites"),
    out::stringarray("parasites", "The names of currently attached parasites")};

constexpr ProcArg parasite_new_inargs[] = {
    arg::string("name", "The name of the parasite to create"),
    arg::int32("flags", flags_text),
    arg::int32("size", "The size of the data in bytes"),
    arg::string("data", "The data")};
// The data arrives as a string: nothing past its terminating NUL is the
// caller's, so the size may not reach beyond it.
bool parasite_new_invoker(ProcCall& c) {
  const gint32 size = c.int32(2);
  const char* data = c.string(3);
  // Negative sizes must go before the casts to unsigned below, where -1 would become a huge
  // length. NULL data is accepted with size 0, which makes a parasite without data.
  if (size < 0 || (size > 0 && !data)) return false;
  // The terminating NUL may be counted in: for the data "abc" a size of 4 passes and 5 fails. The
  // test on size comes first because strlen must not see the NULL that size 0 allows.
  if (size > 0 && gsize(size) > strlen(data) + 1) return false;
  KespParasite* p = parasite_new(c.string(0), guint32(c.int32(1)), guint32(size), data);
  // No parasite made means a failed call, with the result slot left unset.
  if (!p) return false;
  c.take_pointer(0, p);
  return true;
}
constexpr ProcDecl parasite_new_proc = {
    "kesp_parasite_new", "Creates a new parasite",
    "Attached to nothing. The size may not exceed the data with its terminating NUL; a NULL "
    "name fails.",
    "1998", parasite_new_inargs, parasite_outargs, parasite_new_invoker};

// ---- the application's parasites

constexpr ProcArg name_inargs[] = {
    arg::string_non_null("name", "The name of the parasite")};

// A name that is not found comes back as a failed call through set_copy.
bool find_invoker(ProcCall& c) { return set_copy(c, kesp_parasite_find(c.string(0))); }
constexpr ProcDecl find_proc = {"kesp_find_parasite", "Finds the named parasite",
                                "A copy of the application's parasite of that name.", "1998",
                                name_inargs, parasite_outargs, find_invoker};

constexpr ProcArg attach_inargs[] = {arg::parasite("parasite", "The parasite to attach")};
bool attach_invoker(ProcCall& c) {
  // Without the application's list there is nowhere to store the parasite, so the call fails
  // instead of reporting an attachment that did not happen.
  if (!kesp_global_parasites()) return false;
  kesp_parasite_attach(c.parasite(0));
  return true;
}
constexpr ProcDecl attach_proc = {
    "kesp_attach_parasite", "Add a parasite to the application",
    "A copy replaces a parasite of the same name; a parasite without a name fails.", "1998",
    attach_inargs, {}, attach_invoker};

bool detach_invoker(ProcCall& c) {
  // Unlike attach, a missing list is no failure here: the parasite is not attached afterwards,
  // which is what the caller asked for.
  if (kesp_global_parasites()) kesp_parasite_detach(c.string(0));
  return true;
}
constexpr ProcDecl detach_proc = {"kesp_detach_parasite", "Removes a parasite from the application",
                                  "Succeeds also when none had the name.", "1998", name_inargs,
                                  {}, detach_invoker};

bool list_invoker(ProcCall& c) {
  int count = 0;
  // A missing list reads as an empty one, so the caller gets count 0 and NULL, and the call
  // succeeds.
  char** names = kesp_global_parasites() ? kesp_parasite_names(&count) : nullptr;
  set_names(c, names, count);
  return true;
}
constexpr ProcDecl list_proc = {"kesp_parasite_list", "List all parasites",
                                "The names of the application's parasites.", "1998", {},
                                list_outargs, list_invoker};

// ---- a drawable's parasites

constexpr ProcArg drawable_name_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::string_non_null("name", "The name of the parasite")};
// The owner comes first in the drawable and image tables, which moves the name or parasite to slot
// 1; the application's procedures have it in slot 0.
constexpr ProcArg drawable_parasite_inargs[] = {
    arg::drawable("drawable", "The drawable"),
    arg::parasite("parasite", "The parasite to attach to a drawable")};
constexpr ProcArg the_drawable[] = {arg::drawable("drawable", "The drawable")};

bool drawable_find_invoker(ProcCall& c) {
  // The lookup is limited to this one drawable, and set_copy turns a miss into a failed call.
  return set_copy(c, kesp_drawable_find_parasite(c.drawable(0), c.string(1)));
}
constexpr ProcDecl drawable_find_proc = {
    "kesp_drawable_find_parasite", "Finds the named parasite in a drawable",
    "A copy of the drawable's parasite of that name.", "1998", drawable_name_inargs,
    parasite_outargs, drawable_find_invoker};

bool drawable_attach_invoker(ProcCall& c) {
  // The call keeps its own parasite, as the drawable stores a copy.
  kesp_drawable_attach_parasite(c.drawable(0), c.parasite(1));
  return true;
}
constexpr ProcDecl drawable_attach_proc = {
    "kesp_drawable_attach_parasite", "Add a parasite to a drawable",
    "A copy replaces a parasite of the same name.", "1998", drawable_parasite_inargs, {},
    drawable_attach_invoker};

bool drawable_detach_invoker(ProcCall& c) {
  // The outcome is not examined, so removing a name twice succeeds both times.
  kesp_drawable_detach_parasite(c.drawable(0), c.string(1));
  return true;
}
constexpr ProcDecl drawable_detach_proc = {
    "kesp_drawable_detach_parasite", "Removes a parasite from a drawable",
    "Succeeds also when none had the name.", "1998", drawable_name_inargs, {},
    drawable_detach_invoker};

bool drawable_list_invoker(ProcCall& c) {
  // Starts at 0 so that set_names has a defined count to test.
  int count = 0;
  char** names = kesp_drawable_parasite_list(c.drawable(0), &count);
  set_names(c, names, count);
  return true;
}
constexpr ProcDecl drawable_list_proc = {
    "kesp_drawable_parasite_list", "List all parasites of a drawable",
    "The names of the drawable's parasites.", "1998", the_drawable, list_outargs,
    drawable_list_invoker};

// ---- an image's parasites

constexpr ProcArg image_name_inargs[] = {
    arg::image("image", "The image"), arg::string_non_null("name", "The name of the parasite")};
constexpr ProcArg image_parasite_inargs[] = {
    arg::image("image", "The image"),
    arg::parasite("parasite", "The parasite to attach to an image")};
constexpr ProcArg the_image[] = {arg::image("image", "The image")};

bool image_find_invoker(ProcCall& c) {
  // Works as the drawable's find does, with the image as owner.
  return set_copy(c, kesp_image_find_parasite(c.image(0), c.string(1)));
}
constexpr ProcDecl image_find_proc = {
    "kesp_image_find_parasite", "Finds the named parasite in an image",
    "A copy of the image's parasite of that name.", "1998", image_name_inargs, parasite_outargs,
    image_find_invoker};

bool image_attach_invoker(ProcCall& c) {
  kesp_image_attach_parasite(c.image(0), c.parasite(1));
  return true;
}
constexpr ProcDecl image_attach_proc = {
    "kesp_image_attach_parasite", "Add a parasite to an image",
    "A copy replaces a parasite of the same name.", "1998", image_parasite_inargs, {},
    image_attach_invoker};

bool image_detach_invoker(ProcCall& c) {
  // As for drawables, a name that is not attached is no error.
  kesp_image_detach_parasite(c.image(0), c.string(1));
  return true;
}
constexpr ProcDecl image_detach_proc = {
    "kesp_image_detach_parasite", "Removes a parasite from an image",
    "Succeeds also when none had the name.", "1998", image_name_inargs, {},
    image_detach_invoker};

bool image_list_invoker(ProcCall& c) {
  int count = 0;
  char** names = kesp_image_parasite_list(c.image(0), &count);
  // Takes the array over, so nothing is left to free here.
  set_names(c, names, count);
  return true;
}
constexpr ProcDecl image_list_proc = {
    "kesp_image_parasite_list", "List all parasites of an image",
    "The names of the image's parasites.", "1998", the_image, list_outargs, image_list_invoker};

}  // namespace

void parasite_procedures_register() {
  // Lists the maker first, then the application's, the drawable's and the image's procedures. A
  // record left out of this list would not be registered.
  proc_register_group<parasite_new_proc, find_proc, attach_proc, detach_proc, list_proc,
                      drawable_find_proc, drawable_attach_proc, drawable_detach_proc,
                      drawable_list_proc, image_find_proc, image_attach_proc, image_detach_proc,
                      image_list_proc>();
}
