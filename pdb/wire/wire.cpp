/*
 * Moves typed messages and their basic values over GLib channels. A message read takes the type
 * word, finds the handler in a shared table and lets its procedure fetch the payload through the
 * typed readers, which draw their bytes from wire_read; writing mirrors this down to wire_write.
 * Those two go through the installed hooks or else to the channel itself. Table, hooks and error
 * flag are process-wide, so handlers must be registered before messages flow, and a failure on one
 * channel stops messages on the others. The buffer functions stand apart: they work on a
 * descriptor and a buffer passed in, and leave the error flag alone.
 */
#include "pdb/wire/wire.h"

#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Maps a message type to its handler and owns the handlers. The first registration creates it.
GHashTable* wire_ht = nullptr;
WireIOFunc wire_writer = nullptr;
WireFlushFunc wire_flusher = nullptr;
WireReadSomeFunc wire_reader = nullptr;
WireReadWaitFunc wire_read_waiter = nullptr;
gboolean wire_error_val = FALSE;

// First allocation step of a growing block: a claimed size is only trusted as
// far as bytes have come in.
constexpr gsize WIRE_BLOCK_STEP = 64 * 1024;

// Gives null both before the first registration and for an unregistered type, so callers need a
// single test.
WireHandler* wire_lookup(gint32 type) {
  if (!wire_ht) return nullptr;
  return static_cast<WireHandler*>(g_hash_table_lookup(wire_ht, GINT_TO_POINTER(type)));
}

// The key is the type number packed into the pointer itself, so hashing and comparison use its
// value and never dereference it.
guint wire_hash(gconstpointer key) { return static_cast<guint>(GPOINTER_TO_INT(key)); }

gboolean wire_equal(gconstpointer a, gconstpointer b) {
  return GPOINTER_TO_INT(a) == GPOINTER_TO_INT(b);
}

}  // namespace

void wire_register_handler(gint32 type, WireReadFunc read_func, WireWriteFunc write_func,
                           WireDestroyFunc destroy_func) {
  if (!wire_ht) wire_ht = g_hash_table_new_full(wire_hash, wire_equal, nullptr, g_free);
  WireHandler* handler = wire_lookup(type);
  if (!handler) {
    handler = g_new0(WireHandler, 1);
    handler->type = type;
    g_hash_table_insert(wire_ht, GINT_TO_POINTER(type), handler);
  }
  // Outside the branch above, so registering a type again replaces the procedures in its existing
  // record.
  handler->read_func = read_func;
  handler->write_func = write_func;
  handler->destroy_func = destroy_func;
}

void wire_set_writer(WireIOFunc func) { wire_writer = func; }
void wire_set_flusher(WireFlushFunc func) { wire_flusher = func; }
void wire_set_reader(WireReadSomeFunc func) { wire_reader = func; }
void wire_set_read_waiter(WireReadWaitFunc func) { wire_read_waiter = func; }

gboolean wire_error() { return wire_error_val; }
void wire_clear_error() { wire_error_val = FALSE; }

// The only place where the read side sets the flag. A reader that gives up without coming through
// here would have its partial payload accepted by wire_read_msg.
gboolean wire_protocol_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* what = g_strdup_vprintf(format, args);
  va_end(args);
  g_warning("wire_read: %s", what);
  g_free(what);
  wire_error_val = TRUE;
  return FALSE;
}

gboolean wire_write_error(const char* what) {
  g_warning("wire_write: %s", what);
  wire_error_val = TRUE;
  return FALSE;
}

gboolean wire_read(GIOChannel* channel, guint8* buf, gsize count) {
  // With a reader hook this loop serves the whole request and the channel loop below finds count
  // at 0. The hook may deliver less than asked: 4 bytes of 10 leave 6 to fetch at buf + 4.
  while (wire_reader && count > 0) {
    if (wire_read_waiter && !wire_read_waiter(channel)) return wire_protocol_error("timed out");
    gssize got = wire_reader(channel, buf, count);
    if (got < 0) return wire_protocol_error("error");
    if (got == 0) return wire_protocol_error("unexpected EOF (plug-in crashed?)");
    count -= static_cast<gsize>(got);
    buf += got;
  }
  while (count > 0) {
    if (wire_read_waiter && !wire_read_waiter(channel)) return wire_protocol_error("timed out");
    gsize bytes = 0;
    GError* error = nullptr;
    GIOStatus status;
    // AGAIN without bytes means that a non-blocking channel had nothing ready, so the call is
    // repeated. If bytes came along, the loop ends and they are counted.
    do {
      bytes = 0;
      status = g_io_channel_read_chars(channel, reinterpret_cast<gchar*>(buf), count, &bytes,
                                       &error);
    } while (status == G_IO_STATUS_AGAIN && bytes == 0);
    if (status == G_IO_STATUS_ERROR) {
      if (error) g_error_free(error);
      return wire_protocol_error("error");
    }
    // No bytes and no error means the input ended while bytes were still owed. This is a failure
    // even where a new message would have begun.
    if (bytes == 0) return wire_protocol_error("unexpected EOF (plug-in crashed?)");
    count -= bytes;
    buf += bytes;
  }
  return TRUE;
}

gboolean wire_write(GIOChannel* channel, const guint8* buf, gsize count) {
  // The hook takes all bytes or fails, so no loop over partial writes is needed here.
  if (wire_writer) {
    return wire_writer(channel, buf, count) ? TRUE : wire_write_error("error");
  }
  while (count > 0) {
    gsize bytes = 0;
    GError* error = nullptr;
    GIOStatus status;
    do {
      bytes = 0;
      status = g_io_channel_write_chars(channel, reinterpret_cast<const gchar*>(buf),
                                        static_cast<gssize>(count), &bytes, &error);
    } while (status == G_IO_STATUS_AGAIN && bytes == 0);
    // Zero bytes written also counts as failure; otherwise the outer loop could repeat without
    // progress.
    if (status == G_IO_STATUS_ERROR || bytes == 0) {
      if (error) g_error_free(error);
      return wire_write_error("error");
    }
    count -= bytes;
    buf += bytes;
  }
  return TRUE;
}

gboolean wire_flush(GIOChannel* channel) {
  if (wire_flusher) return wire_flusher(channel);
  return FALSE;
}

namespace {

// Writes every byte of the pieces, across partial writes.
gboolean write_pieces(int fd, struct iovec* pieces, int n) {
  // The array is changed as it is sent. With pieces of 100 and 4000 bytes and 1500 written, the
  // first is stepped over and the second continues 1400 bytes in, with 2600 left.
  while (n > 0) {
    ssize_t done = writev(fd, pieces, n);
    if (done < 0) {
      // Nothing was sent in either case, so the same pieces are offered again.
      if (errno == EINTR || errno == EAGAIN) continue;
      return FALSE;
    }
    auto left = static_cast<gsize>(done);
    while (n > 0 && left >= pieces->iov_len) {
      left -= pieces->iov_len;
      pieces++;
      n--;
    }
    if (n > 0) {
      pieces->iov_base = static_cast<guint8*>(pieces->iov_base) + left;
      pieces->iov_len -= left;
    }
  }
  return TRUE;
}

}  // namespace

gboolean wire_buffer_write(WireBuffer* buffer, int fd, const guint8* data, gsize count) {
  // Compared with the free room instead of adding count to used, so a huge count cannot wrap
  // around. With 4000 bytes held, 96 more still fit, while 97 are sent at once.
  if (count <= WIRE_BUFFER_SIZE - buffer->used) {
    if (count > 0) memcpy(buffer->bytes + buffer->used, data, count);
    buffer->used += count;
    return TRUE;
  }
  struct iovec pieces[2] = {{buffer->bytes, buffer->used},
                            {const_cast<guint8*>(data), count}};
  // Leaves out the buffer's piece when it is empty.
  int first = buffer->used > 0 ? 0 : 1;
  // The pieces already carry the old length, so the buffer can be marked empty before sending and
  // stays so if the write fails.
  buffer->used = 0;
  return write_pieces(fd, pieces + first, 2 - first);
}

gssize wire_buffer_read(WireReadBuffer* buffer, int fd, guint8* data, gsize count) {
  // Held bytes are handed out first, even when they are fewer than asked. The descriptor is read
  // only once none remain, which keeps the stream in order.
  if (buffer->start == buffer->end) {
    // A direct read leaves start and end equal, so the buffer still counts as empty afterwards.
    bool straight = buffer->exact || count >= WIRE_BUFFER_SIZE;
    ssize_t got;
    do got = read(fd, straight ? data : buffer->bytes, straight ? count : WIRE_BUFFER_SIZE);
    while (got < 0 && errno == EINTR);
    // End of input and failure must leave before end is set: -1 converted to gsize would look like
    // a huge amount of buffered data.
    if (straight || got <= 0) return got;
    buffer->start = 0;
    buffer->end = static_cast<gsize>(got);
  }
  // May be less than count; the loop in wire_read asks again for the rest.
  gsize n = MIN(count, buffer->end - buffer->start);
  memcpy(data, buffer->bytes + buffer->start, n);
  buffer->start += n;
  return static_cast<gssize>(n);
}

gboolean wire_buffer_flush(WireBuffer* buffer, int fd) {
  if (buffer->used == 0) return TRUE;
  struct iovec piece = {buffer->bytes, buffer->used};
  buffer->used = 0;
  return write_pieces(fd, &piece, 1);
}

gboolean wire_read_msg(GIOChannel* channel, WireMessage* msg) {
  // Cleared before anything can fail, so wire_destroy finds nothing to free after an early return.
  msg->data = nullptr;
  if (wire_error_val) return FALSE;
  if (!wire_read_int32(channel, reinterpret_cast<guint32*>(&msg->type), 1)) return FALSE;
  WireHandler* handler = wire_lookup(msg->type);
  // A stray word from a plug-in breaks only that pipe, never the program.
  if (!handler) return wire_protocol_error("could not find handler for message: %d", msg->type);
  // Read procedures return nothing, so the error flag, known to be clear at the start, is what
  // tells whether the payload is complete.
  handler->read_func(channel, msg);
  if (wire_error_val) {
    if (msg->data && handler->destroy_func) handler->destroy_func(msg);
    msg->data = nullptr;
    return FALSE;
  }
  return TRUE;
}

gboolean wire_write_msg(GIOChannel* channel, WireMessage* msg) {
  if (wire_error_val) return FALSE;
  WireHandler* handler = wire_lookup(msg->type);
  if (!handler) g_error("could not find handler for message: %d", msg->type);
  if (!wire_write_int32(channel, reinterpret_cast<const guint32*>(&msg->type), 1)) return FALSE;
  handler->write_func(channel, msg);
  return !wire_error_val;
}

void wire_destroy(WireMessage* msg) {
  // Nothing to free after a failed read, whatever type word arrived.
  if (!msg->data) return;
  WireHandler* handler = wire_lookup(msg->type);
  if (!handler) g_error("could not find handler for message: %d\n", msg->type);
  handler->destroy_func(msg);
}

gboolean wire_read_block(GIOChannel* channel, gsize size, guint8** block) {
  *block = nullptr;
  if (size == 0) return TRUE;
  if (size > WIRE_MAX_BLOCK)
    return wire_protocol_error("block of %" G_GSIZE_FORMAT " bytes is too large", size);
  // Grows by doubling, capped at size: a block of 200 KiB is first given 64 KiB, then 128 KiB,
  // then 200 KiB, each step only after the previous one has been filled.
  gsize allocated = MIN(size, WIRE_BLOCK_STEP);
  guint8* buf = static_cast<guint8*>(g_malloc(allocated));
  gsize done = 0;
  while (done < size) {
    if (done == allocated) {
      allocated = MIN(size, allocated * 2);
      buf = static_cast<guint8*>(g_realloc(buf, allocated));
    }
    // Asks for just the part not yet filled. Success means all of it came, so done can move
    // straight to allocated.
    if (!wire_read(channel, buf + done, allocated - done)) {
      g_free(buf);
      return FALSE;
    }
    done = allocated;
  }
  *block = buf;
  return TRUE;
}

namespace {

// Network order both ways: the swap is its own inverse.
inline guint32 net_order(guint32 v) { return g_htonl(v); }
inline guint16 net_order(guint16 v) { return g_htons(v); }

// Reads into the caller's array and then turns each word in place. A count below 1 must leave
// first, since the cast to gsize would make a negative one enormous. After a failure the array may
// be partly overwritten.
template <typename T>
gboolean read_words(GIOChannel* channel, T* data, gint count) {
  if (count <= 0) return TRUE;
  if (!wire_read(channel, reinterpret_cast<guint8*>(data), static_cast<gsize>(count) * sizeof(T)))
    return FALSE;
  for (gint i = 0; i < count; i++) data[i] = net_order(data[i]);
  return TRUE;
}

// Turns a local copy of each word, because the caller's array must stay as it is. A count of 0 or
// less writes nothing.
template <typename T>
gboolean write_words(GIOChannel* channel, const T* data, gint count) {
  for (gint i = 0; i < count; i++) {
    T value = net_order(data[i]);
    if (!wire_write(channel, reinterpret_cast<const guint8*>(&value), sizeof(T))) return FALSE;
  }
  return TRUE;
}

}  // namespace

gboolean wire_read_int32(GIOChannel* channel, guint32* data, gint count) {
  return read_words(channel, data, count);
}

gboolean wire_read_int16(GIOChannel* channel, guint16* data, gint count) {
  return read_words(channel, data, count);
}

gboolean wire_read_int8(GIOChannel* channel, guint8* data, gint count) {
  if (count <= 0) return TRUE;
  return wire_read(channel, data, static_cast<gsize>(count));
}

gboolean wire_read_double(GIOChannel* channel, gdouble* data, gint count) {
  for (gint i = 0; i < count; i++) {
    gchar* text = nullptr;
    if (!wire_read_string(channel, &text, 1)) return FALSE;
    if (!text) return wire_protocol_error("missing number");
    gchar* end = nullptr;
    data[i] = g_ascii_strtod(text, &end);
    // Rejects text without a number as well as text with anything after it: "1.5" passes, "" and
    // "1.5x" do not.
    gboolean ok = end != text && *end == '\0';
    if (!ok) {
      // The message quotes text, so it has to be logged before the string is freed.
      wire_protocol_error("invalid number \"%.40s\"", text);
      g_free(text);
      return FALSE;
    }
    g_free(text);
  }
  return TRUE;
}

gboolean wire_read_string(GIOChannel* channel, gchar** data, gint count) {
  // All slots are nulled before the first read. If string i fails, the slots from i onwards are
  // therefore null already, and only the earlier ones need freeing.
  for (gint i = 0; i < count; i++) data[i] = nullptr;
  for (gint i = 0; i < count; i++) {
    guint32 length = 0;
    gboolean ok = wire_read_int32(channel, &length, 1);
    // The word is read as unsigned; seen as signed, any length with its top bit set is negative
    // and is refused before an allocation is considered.
    if (ok && static_cast<gint32>(length) < 0) {
      ok = wire_protocol_error("invalid string length %d", static_cast<gint32>(length));
    }
    if (ok && length > 0) {
      guint8* block = nullptr;
      ok = wire_read_block(channel, length, &block);
      // The length includes the NUL, so it must be the last byte. Without this check a later
      // strlen could run past the block.
      if (ok && block[length - 1] != '\0') {
        g_free(block);
        block = nullptr;
        ok = wire_protocol_error("string without terminating NUL");
      }
      data[i] = reinterpret_cast<gchar*>(block);
    }
    if (!ok) {
      for (gint j = 0; j < i; j++) {
        g_free(data[j]);
        data[j] = nullptr;
      }
      return FALSE;
    }
  }
  return TRUE;
}

gboolean wire_write_int32(GIOChannel* channel, const guint32* data, gint count) {
  return write_words(channel, data, count);
}

gboolean wire_write_int16(GIOChannel* channel, const guint16* data, gint count) {
  return write_words(channel, data, count);
}

gboolean wire_write_int8(GIOChannel* channel, const guint8* data, gint count) {
  if (count <= 0) return TRUE;
  return wire_write(channel, data, static_cast<gsize>(count));
}

gboolean wire_write_double(GIOChannel* channel, const gdouble* data, gint count) {
  for (gint i = 0; i < count; i++) {
    // Large enough for the longest finite number: sign, digit, point, 50 decimals, "e", exponent
    // sign and three exponent digits make 58 characters, plus the NUL.
    gchar buf[128];
    // Locale-independent: a toolkit may have switched LC_NUMERIC.
    g_ascii_formatd(buf, sizeof buf, "%0.50e", data[i]);
    gchar* text = buf;
    if (!wire_write_string(channel, &text, 1)) return FALSE;
  }
  return TRUE;
}

gboolean wire_write_string(GIOChannel* channel, gchar* const* data, gint count) {
  for (gint i = 0; i < count; i++) {
    // A null pointer goes out as length 0 and an empty string as length 1, so the reader can tell
    // them apart; "abc" is sent as 4 followed by its four bytes.
    guint32 length = data[i] ? static_cast<guint32>(strlen(data[i]) + 1) : 0;
    if (!wire_write_int32(channel, &length, 1)) return FALSE;
    if (length > 0 &&
        !wire_write(channel, reinterpret_cast<const guint8*>(data[i]), length))
      return FALSE;
  }
  return TRUE;
}
