// The "Channel" group: creating, copying and deleting channels, and a
// channel's name, visibility, show-masked flag, opacity, colour and tattoo.
// Channel arguments take layer masks and selection masks too. Declared as
// in pdb/procs/proc_decl.h.
#include "pdb/procs/channel_cmds.h"

#include <string.h>

#include "model/channel.h"
#include "model/drawable.h"
#include "pdb/procs/proc_decl.h"

namespace {

// Lets scripts create, copy and delete channels and read or change their properties. Apart from
// creation, which starts from an image, the invokers take the channel as argument 0, and those
// that need nothing else share this table. Name and tattoo go through model functions, while
// visibility, show-masked, opacity and colour are read and written directly in the channel's
// fields. Opacity is converted at this boundary, so scripts see percentages and the model sees 0
// to 255. A channel that came from creation or copying can be deleted here until something takes
// hold of it.
constexpr ProcArg the_channel[] = {arg::channel("channel", "The channel")};

// Opacity crosses the interface as a percentage and is stored as 0..255.
int opacity_to_model(double percent) { return int(percent * 255.0 / 100.0); }
// The conversion to the model cuts off the fraction, so a value may read back slightly lower than
// it was set: 50 becomes 127.5, is stored as 127 and returns as about 49.8. The ends are exact,
// since 0 stays 0 and 100 goes to 255 and back to 100.
double opacity_from_model(int stored) { return stored * 100.0 / 255.0; }

constexpr ProcArg channel_new_inargs[] = {
    arg::image("image", "The image to which to add the channel"),
    arg::size("width", "The channel width"),
    arg::size("height", "The channel height"),
    arg::string_non_null("name", "The channel name"),
    arg::real_range("opacity", "The channel opacity (0 <= opacity <= 100)", 0, 100),
    arg::color("color", "The channel compositing color")};
constexpr ProcArg channel_new_outargs[] = {out::channel("channel", "The newly created channel")};
// There is no separate test of the new channel: what set_drawable returns is the result of the
// procedure.
bool channel_new_invoker(ProcCall& c) {
  // The opacity is converted before the call because channel_new takes the stored scale, so 100
  // percent is passed as 255.
  return c.set_drawable(0, channel_new(c.image(0), c.int32(1), c.int32(2), c.string(3),
                                       opacity_to_model(c.real(4)), c.color(5)));
}
constexpr ProcDecl channel_new_proc = {
    "kesp_channel_new", "Create a new channel",
    "The channel belongs to the image but is not in its stack until kesp_image_add_channel.",
    "1995-1996", channel_new_inargs, channel_new_outargs, channel_new_invoker};

constexpr ProcArg channel_copy_outargs[] = {
    out::channel("channel_copy", "The newly copied channel")};
// The copy is handed to the script in the same way as a new channel, and the script then has to
// add it to an image or delete it.
bool channel_copy_invoker(ProcCall& c) {
  return c.set_drawable(0, channel_copy(c.channel(0)));
}
constexpr ProcDecl channel_copy_proc = {
    "kesp_channel_copy", "Copy a channel",
    "The copy has the same size, colour, opacity, flags, pixels and parasites.", "1995-1996",
    the_channel, channel_copy_outargs, channel_copy_invoker};

// Only the creator's own reference may be dropped: a channel in a stack, a
// mask that its layer holds, the selection mask and a channel an undo record
// keeps are all sunk references of their holders, and freeing them would
// leave the holder a dangling channel.
bool channel_delete_invoker(ProcCall& c) {
  // A GTK object starts with a floating reference, and the first holder that takes it over sinks
  // it. The flag therefore tells whether the channel is still unclaimed, and it must be tested
  // before the deletion. A refused call changes nothing.
  if (!GTK_OBJECT_FLOATING(GTK_OBJECT(c.channel(0)))) return false;
  channel_delete(c.channel(0));
  return true;
}
constexpr ProcDecl channel_delete_proc = {
    "kesp_channel_delete", "Delete a channel",
    "Only a channel that was never added to an image (nor attached as a mask) can be deleted.",
    "1995-1996", the_channel, {}, channel_delete_invoker};

constexpr ProcArg get_name_outargs[] = {out::string("name", "The channel name")};
bool get_name_invoker(ProcCall& c) {
  c.set_string(0, channel_get_name(c.channel(0)));
  return true;
}
constexpr ProcDecl get_name_proc = {"kesp_channel_get_name", "Get the name of the specified channel",
                                    "A copy of the name.", "1995-1996", the_channel,
                                    get_name_outargs, get_name_invoker};

constexpr ProcArg set_name_inargs[] = {arg::channel("channel", "The channel"),
                                       arg::string_non_null("name", "The new channel name")};
// The name goes through channel_set_name and not straight into a field, because it may have to be
// altered to stay unique. A script that needs the final name should read it back.
bool set_name_invoker(ProcCall& c) {
  channel_set_name(c.channel(0), c.string(1));
  return true;
}
constexpr ProcDecl set_name_proc = {"kesp_channel_set_name", "Set the name of the specified channel",
                                    "The name is made unique within the image.", "1995-1996",
                                    set_name_inargs, {}, set_name_invoker};

constexpr ProcArg get_visible_outargs[] = {
    out::int32("visible", "The channel visibility (TRUE or FALSE)")};
bool get_visible_invoker(ProcCall& c) {
  // Visibility is kept in the drawable part of the channel, hence the cast. Any nonzero value is
  // reported as 1.
  c.set_int32(0, KESP_DRAWABLE(c.channel(0))->visible ? 1 : 0);
  return true;
}
constexpr ProcDecl get_visible_proc = {
    "kesp_channel_get_visible", "Get the visibility of the specified channel", "1 or 0.",
    "1995-1996", the_channel, get_visible_outargs, get_visible_invoker};

constexpr ProcArg set_visible_inargs[] = {
    arg::channel("channel", "The channel"),
    arg::flag("visible", "The new channel visibility (TRUE or FALSE)")};
// The field is assigned directly, so a script that wants the change on screen has to ask for the
// redraw itself.
bool set_visible_invoker(ProcCall& c) {
  KESP_DRAWABLE(c.channel(0))->visible = c.flag(1);
  return true;
}
constexpr ProcDecl set_visible_proc = {
    "kesp_channel_set_visible", "Set the visibility of the specified channel",
    "Stored only: no undo step, no redraw.", "1995-1996", set_visible_inargs, {},
    set_visible_invoker};

constexpr ProcArg get_show_masked_outargs[] = {
    out::int32("show_masked", "The channel composite method (TRUE or FALSE)")};
bool get_show_masked_invoker(ProcCall& c) {
  // Unlike visibility, this flag is a field of the channel itself, so no cast to a drawable is
  // needed.
  c.set_int32(0, c.channel(0)->show_masked ? 1 : 0);
  return true;
}
constexpr ProcDecl get_show_masked_proc = {
    "kesp_channel_get_show_masked", "Get the composite method of the specified channel",
    "1 when the channel shows the masked area.", "1995-1996", the_channel,
    get_show_masked_outargs, get_show_masked_invoker};

constexpr ProcArg set_show_masked_inargs[] = {
    arg::channel("channel", "The channel"),
    arg::flag("show_masked", "The new channel composite method (TRUE or FALSE)")};
bool set_show_masked_invoker(ProcCall& c) {
  c.channel(0)->show_masked = c.flag(1);
  return true;
}
constexpr ProcDecl set_show_masked_proc = {
    "kesp_channel_set_show_masked", "Set the composite method of the specified channel",
    "Stored only: no undo step, no redraw.", "1995-1996", set_show_masked_inargs, {},
    set_show_masked_invoker};

constexpr ProcArg get_opacity_outargs[] = {
    out::real("opacity", "The channel opacity (0 <= opacity <= 100)")};
// The stored value is scaled back to a percentage without rounding, so a stored 128 is returned as
// about 50.2.
bool get_opacity_invoker(ProcCall& c) {
  c.set_real(0, opacity_from_model(c.channel(0)->opacity));
  return true;
}
constexpr ProcDecl get_opacity_proc = {
    "kesp_channel_get_opacity", "Get the opacity of the specified channel", "A percentage.",
    "1995-1996", the_channel, get_opacity_outargs, get_opacity_invoker};

constexpr ProcArg set_opacity_inargs[] = {
    arg::channel("channel", "The channel"),
    arg::real_range("opacity", "The new channel opacity (0 <= opacity <= 100)", 0, 100)};
bool set_opacity_invoker(ProcCall& c) {
  // The declared range of 0 to 100 keeps the result within 0 to 255, and nothing is clamped here.
  c.channel(0)->opacity = opacity_to_model(c.real(1));
  return true;
}
constexpr ProcDecl set_opacity_proc = {
    "kesp_channel_set_opacity", "Set the opacity of the specified channel",
    "Stored only: no undo step, no redraw.", "1995-1996", set_opacity_inargs, {},
    set_opacity_invoker};

constexpr ProcArg get_color_outargs[] = {out::color("color", "The channel compositing color")};
bool get_color_invoker(ProcCall& c) {
  c.set_color(0, c.channel(0)->col);
  return true;
}
constexpr ProcDecl get_color_proc = {
    "kesp_channel_get_color", "Get the compositing color of the specified channel",
    "A new three-byte colour.", "1995-1996", the_channel, get_color_outargs, get_color_invoker};

constexpr ProcArg set_color_inargs[] = {
    arg::channel("channel", "The channel"),
    arg::color("color", "The new channel compositing color")};
bool set_color_invoker(ProcCall& c) {
  // The three bytes are copied into the channel, so it keeps no pointer to the argument.
  // Transparency is not part of the colour: it is the separate opacity field.
  memcpy(c.channel(0)->col, c.color(1), 3);
  return true;
}
constexpr ProcDecl set_color_proc = {
    "kesp_channel_set_color", "Set the compositing color of the specified channel",
    "Stored only: no undo step, no redraw.", "1995-1996", set_color_inargs, {},
    set_color_invoker};

constexpr ProcArg get_tattoo_outargs[] = {out::int32("tattoo", "The channel tattoo")};
// This group has no setter for the tattoo, so scripts can use it to identify a channel but not
// change it here.
bool get_tattoo_invoker(ProcCall& c) {
  c.set_int32(0, channel_get_tattoo(c.channel(0)));
  return true;
}
constexpr ProcDecl get_tattoo_proc = {
    "kesp_channel_get_tattoo", "Returns the tattoo associated with the specified channel",
    "Tattoos are unique within an image and survive copies of it.", "1998", the_channel,
    get_tattoo_outargs, get_tattoo_invoker};

}  // namespace

// The unnamed namespace keeps names such as get_opacity_proc apart from the brush procedures that
// use the same ones, so the two sets of records can each be registered from their own file.
void channel_procedures_register() {
  proc_register_group<channel_new_proc, channel_copy_proc, channel_delete_proc, get_name_proc,
                      set_name_proc, get_visible_proc, set_visible_proc, get_show_masked_proc,
                      set_show_masked_proc, get_opacity_proc, set_opacity_proc, get_color_proc,
                      set_color_proc, get_tattoo_proc>();
}
