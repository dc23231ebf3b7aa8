// The wire layer: framing and byte encodings of the messages that travel
// between the editor and its plug-in programs over a pair of pipes.
//
// A message is an int32 type followed by a payload that only the handler
// registered for the type knows how to read, write and free. Integers travel
// most significant byte first; a string is an int32 length that counts its
// NUL (0 for a null pointer) followed by its bytes; a double is a string of
// its "%0.50e" text, always with a decimal point whatever the locale.
//
// This code is shared by the editor and by the plug-in library, so it uses
// GLib alone. Channels must be in binary mode (NULL encoding) and should be
// unbuffered; reads go through the reader hook and writes through the
// writer hook when one is installed, else straight to the channel.
//
// Failure: every operation returns FALSE on failure, and every failed read or
// write, including input that breaks the protocol (a negative or huge length
// or count, a string without its NUL, a number that does not parse, an
// unknown message type), logs a warning and sets the process-wide error flag.
// While the flag is set, message reads and writes fail at once without
// touching any channel; only wire_clear_error clears it. Nothing read from a
// channel ever ends the program.
#pragma once

#include <glib.h>

struct WireMessage {
  gint32 type;
  // The payload record; after a successful wire_read_msg the message owns it
  // until wire_destroy. After a failed read it is NULL (the partial payload
  // has been freed).
  gpointer data;
};

// A read procedure stores a new record in msg->data and fills it; it stops at
// the first failing read (the error flag is then set) and may leave a partial
// record, which wire_read_msg frees through the destroy procedure, so a
// destroy procedure must accept a partly filled (zero-initialised) record.
using WireReadFunc = void (*)(GIOChannel* channel, WireMessage* msg);
using WireWriteFunc = void (*)(GIOChannel* channel, WireMessage* msg);
using WireDestroyFunc = void (*)(WireMessage* msg);
// Writer hook: takes all count bytes or fails. Flusher hook: sends what the
// writer holds.
using WireIOFunc = gboolean (*)(GIOChannel* channel, const guint8* buf, gulong count);
using WireFlushFunc = gboolean (*)(GIOChannel* channel);
// Reader hook: like read(2), up to count (> 0) bytes; the number read, 0 at
// the end of the input, -1 on failure.
using WireReadSomeFunc = gssize (*)(GIOChannel* channel, guint8* buf, gsize count);

struct WireHandler {
  gint32 type;
  WireReadFunc read_func;
  WireWriteFunc write_func;
  WireDestroyFunc destroy_func;
};

// Largest single block (string, array, pixel or parasite data) and largest
// element count a reader accepts; anything above is a protocol error. Buffers
// grow only as the bytes actually arrive, so a claimed size costs nothing
// until it is delivered.
constexpr gsize WIRE_MAX_BLOCK = 256u * 1024u * 1024u;
constexpr gint32 WIRE_MAX_COUNT = 16 * 1024 * 1024;

// Enters or overwrites the handler of a message type.
void wire_register_handler(gint32 type, WireReadFunc read_func, WireWriteFunc write_func,
                           WireDestroyFunc destroy_func);
// Hooks, one process-wide procedure each; NULL removes a hook.
void wire_set_writer(WireIOFunc func);
void wire_set_flusher(WireFlushFunc func);
void wire_set_reader(WireReadSomeFunc func);
// Called before each read from a channel when installed (the host installs
// one; the plug-in library none): it waits until the channel is readable and
// returns FALSE when the bytes owed did not come in time, which fails the
// read ("wire_read: timed out") like any broken stream. With a reader
// installed it is called before each call of the reader, and answers at once
// when the reader has bytes buffered.
using WireReadWaitFunc = gboolean (*)(GIOChannel* channel);
void wire_set_read_waiter(WireReadWaitFunc func);

// Exactly count bytes, or failure (warning, error flag).
[[nodiscard]] gboolean wire_read(GIOChannel* channel, guint8* buf, gsize count);
[[nodiscard]] gboolean wire_write(GIOChannel* channel, const guint8* buf, gsize count);
// The flusher's result; FALSE without a flusher.
[[nodiscard]] gboolean wire_flush(GIOChannel* channel);

gboolean wire_error();
void wire_clear_error();

// Reads a message into msg (type and new payload). On failure msg->data is
// NULL and there is nothing to destroy.
[[nodiscard]] gboolean wire_read_msg(GIOChannel* channel, WireMessage* msg);
// Writes a message; the payload stays the caller's. An unregistered type is a
// program fault (fatal).
[[nodiscard]] gboolean wire_write_msg(GIOChannel* channel, WireMessage* msg);
// Frees the payload through the type's destroy procedure; the record itself
// is the caller's. A message without payload needs nothing.
void wire_destroy(WireMessage* msg);

// Typed readers: count elements of one encoding into data (count <= 0
// succeeds at once). Strings are new buffers owned by the caller, NULL for
// the null string; on failure every string of the call is freed and the
// slots are NULL. Doubles must parse completely.
[[nodiscard]] gboolean wire_read_int32(GIOChannel* channel, guint32* data, gint count);
[[nodiscard]] gboolean wire_read_int16(GIOChannel* channel, guint16* data, gint count);
[[nodiscard]] gboolean wire_read_int8(GIOChannel* channel, guint8* data, gint count);
[[nodiscard]] gboolean wire_read_double(GIOChannel* channel, gdouble* data, gint count);
[[nodiscard]] gboolean wire_read_string(GIOChannel* channel, gchar** data, gint count);

// Typed writers: count elements from data.
[[nodiscard]] gboolean wire_write_int32(GIOChannel* channel, const guint32* data, gint count);
[[nodiscard]] gboolean wire_write_int16(GIOChannel* channel, const guint16* data, gint count);
[[nodiscard]] gboolean wire_write_int8(GIOChannel* channel, const guint8* data, gint count);
[[nodiscard]] gboolean wire_write_double(GIOChannel* channel, const gdouble* data, gint count);
[[nodiscard]] gboolean wire_write_string(GIOChannel* channel, gchar* const* data, gint count);

// Reads a block of size bytes into a new buffer (g_free), growing it as the
// bytes arrive; size above WIRE_MAX_BLOCK is a protocol error. NULL on
// failure; a size of 0 gives NULL and succeeds.
[[nodiscard]] gboolean wire_read_block(GIOChannel* channel, gsize size, guint8** block);

// The buffered writer behind the hooks of both ends of a pipe (the editor's
// plug-in host, one per plug-in, and the plug-in library). Small writes
// gather in the buffer; a write that does not fit goes out at once together
// with what is buffered, in one system call, straight from the caller's
// memory, so a tile message (header and pixels) costs one system call and
// no copy. The bytes reach the descriptor in the order they were written.
constexpr gsize WIRE_BUFFER_SIZE = 4096;

struct WireBuffer {
  gsize used;  // bytes held, not yet sent
  guint8 bytes[WIRE_BUFFER_SIZE];
};

// Takes all count bytes for fd: buffers them, or sends the buffer and them.
// Repeats after partial writes and interrupted calls; any other failure
// fails the write and empties the buffer (what it held is lost with the
// pipe). A zero-initialised WireBuffer is empty.
gboolean wire_buffer_write(WireBuffer* buffer, int fd, const guint8* data, gsize count);
// Sends what the buffer holds; an empty buffer succeeds without a system
// call. Afterwards the buffer is empty, also on failure.
gboolean wire_buffer_flush(WireBuffer* buffer, int fd);

// A read buffer for one pipe: a read takes what has arrived, up to the
// buffer's size, so the messages of one answer cost one system call; blocks
// of the buffer's size or more go straight into place. A read waits only
// when nothing is buffered and nothing has arrived, as an unbuffered read
// would. Whoever polls the descriptor must first look at
// wire_buffer_pending: bytes in the buffer make no descriptor readable.
// With exact set, an empty buffer is not refilled and reads take no more
// than asked, so the buffer only drains. A zero-initialised WireReadBuffer
// is empty.
struct WireReadBuffer {
  gsize start;  // bytes[start, end) are read from the pipe and not yet taken
  gsize end;
  gboolean exact;
  guint8 bytes[WIRE_BUFFER_SIZE];
};

// The reader hook's work on fd: like read(2), repeated when interrupted.
gssize wire_buffer_read(WireReadBuffer* buffer, int fd, guint8* data, gsize count);
inline gsize wire_buffer_pending(const WireReadBuffer* buffer) {
  return buffer->end - buffer->start;
}

// Logs the protocol-violation warning "wire_read: <what>" and sets the error
// flag; returns FALSE. For readers built on this layer.
gboolean wire_protocol_error(const char* format, ...) G_GNUC_PRINTF(1, 2);
// The same for a record that cannot be written as it stands (a NULL block
// with a size): warning "wire_write: <what>", error flag, FALSE. Nothing of
// the value is written, so the stream is never put out of step silently.
gboolean wire_write_error(const char* what);
