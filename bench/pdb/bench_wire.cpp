// Cost of the wire: tiles sent through a 512-byte write buffer against the
// raw pipe at the same write size, tiles read back, and doubles as text.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pdb/wire/wire.h"
#include "pdb/wire/wire_messages.h"

namespace {

// GLib allows buffering to be switched off only while the encoding is null, so the two calls must
// stay in this order. Without a buffer the channel holds no bytes read ahead, which is what lets
// BM_DecodeDoubles rewind the descriptor beneath it.
GIOChannel* binary_channel(int fd) {
  GIOChannel* ch = g_io_channel_unix_new(fd);
  g_io_channel_set_encoding(ch, nullptr, nullptr);
  g_io_channel_set_buffered(ch, FALSE);
  return ch;
}

// A pipe whose far end a thread drains.
struct DrainedPipe {
  int fds[2];
  std::thread drain;
  DrainedPipe() {
    if (pipe(fds) != 0) abort();
    // The thread copies the descriptor number and reads until read() returns 0, which happens once
    // the write end is closed.
    drain = std::thread([fd = fds[0]] {
      char buf[65536];
      while (read(fd, buf, sizeof buf) > 0) {
      }
    });
  }
  // The write end closes first, since that gives the thread its end of file; joining before it
  // would wait forever. The read end stays open until the thread has finished with it.
  ~DrainedPipe() {
    close(fds[1]);
    drain.join();
    close(fds[0]);
  }
};

// The host's writer buffers 512 bytes and sends them when full or flushed.
struct Buffer512 {
  int fd = -1;
  guint8 buf[512];
  gsize used = 0;
} out_buffer;

// A pipe may take only part of a write, so the loop goes on from where the last one stopped. With
// n at 0 it returns true without a system call.
bool write_all(int fd, const guint8* p, gsize n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<gsize>(w);
  }
  return true;
}

// Fills the buffer and sends it each time it reaches 512 bytes. Starting empty, 16,416 bytes leave
// as 32 full writes (16,384 bytes) and 32 bytes stay behind for buffered_flusher.
gboolean buffered_writer(GIOChannel*, const guint8* p, gulong n) {
  while (n > 0) {
    gsize room = sizeof out_buffer.buf - out_buffer.used;
    gsize take = MIN(room, n);
    memcpy(out_buffer.buf + out_buffer.used, p, take);
    out_buffer.used += take;
    p += take;
    n -= take;
    if (out_buffer.used == sizeof out_buffer.buf) {
      if (!write_all(out_buffer.fd, out_buffer.buf, out_buffer.used)) return FALSE;
      out_buffer.used = 0;
    }
  }
  return TRUE;
}

// Sends the part-filled buffer and empties it even when the write failed, so the next message
// starts at offset 0.
gboolean buffered_flusher(GIOChannel*) {
  bool ok = write_all(out_buffer.fd, out_buffer.buf, out_buffer.used);
  out_buffer.used = 0;
  return ok;
}

// The total is 16,416 bytes, the same as a 4-byte-per-pixel tile with its 32-byte head. At a chunk
// of 512 that is 32 full writes and one of 32 bytes; at 65536, MIN cuts it to a single write of
// 16,416.
void BM_PipeBaseline(benchmark::State& state) {
  const gsize chunk = static_cast<gsize>(state.range(0));
  const gsize total = 64 * 64 * 4 + 32;
  std::vector<guint8> data(chunk, 1);
  DrainedPipe p;
  for (auto _ : state) {
    for (gsize done = 0; done < total; done += chunk)
      write_all(p.fds[1], data.data(), MIN(chunk, total - done));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_PipeBaseline)->Arg(512)->Arg(4096)->Arg(16384)->Arg(65536);

void BM_SendTileData(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0));
  wire_messages_init();
  wire_set_writer(buffered_writer);
  wire_set_flusher(buffered_flusher);
  std::vector<guint8> pixels(64 * 64 * bpp, 7);
  PlugInTileData tile{1, 0, 0, bpp, 64, 64, 0, pixels.data()};
  DrainedPipe p;
  // The writer and flusher ignore their channel argument and use this descriptor, which is why the
  // send below can pass nullptr as the channel.
  out_buffer.fd = p.fds[1];
  for (auto _ : state)
    if (!wire_send_tile_data(nullptr, &tile)) state.SkipWithError("send failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (32 + pixels.size())));
  wire_set_writer(nullptr);
  wire_set_flusher(nullptr);
}
BENCHMARK(BM_SendTileData)->Arg(1)->Arg(3)->Arg(4);

void BM_ReadTileData(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0));
  wire_messages_init();
  // One encoded message, written over and over by a feeding thread.
  std::string encoded;
  std::vector<guint8> pixels(64 * 64 * bpp, 7);
  // The message type and the seven tile fields, in the order BM_SendTileData initialises
  // PlugInTileData. Each goes out as a big-endian 32-bit word, 32 bytes in all.
  guint32 head[8] = {MSG_TILE_DATA, 1, 0, 0, static_cast<guint32>(bpp), 64, 64, 0};
  for (guint32 v : head) {
    guint32 be = g_htonl(v);
    encoded.append(reinterpret_cast<const char*>(&be), 4);
  }
  encoded.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
  int fds[2];
  if (pipe(fds) != 0) abort();
  std::atomic<bool> stop{false};
  // The feeder blocks whenever the pipe is full, so it keeps the reader supplied without running
  // ahead by more than the pipe holds.
  std::thread feed([&] {
    while (!stop && write_all(fds[1], reinterpret_cast<const guint8*>(encoded.data()),
                              encoded.size())) {
    }
  });
  GIOChannel* in = binary_channel(fds[0]);
  for (auto _ : state) {
    WireMessage msg{};
    if (!wire_read_msg(in, &msg)) state.SkipWithError("read failed");
    wire_destroy(&msg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
  // The flag alone can't end the feeder, which may be blocked in a write to a full pipe; closing
  // the read end wakes it. The unref doesn't close a descriptor wrapped this way, so close() is
  // still needed. The write end closes only after the join, while no thread uses it.
  stop = true;
  g_io_channel_unref(in);
  close(fds[0]);  // the feeder's next write fails
  feed.join();
  close(fds[1]);
  wire_clear_error();
}
BENCHMARK(BM_ReadTileData)->Arg(1)->Arg(3)->Arg(4);

std::string doubles_encoded;
gboolean append_writer(GIOChannel*, const guint8* b, gulong n) {
  doubles_encoded.append(reinterpret_cast<const char*>(b), n);
  return TRUE;
}

void BM_EncodeDoubles(benchmark::State& state) {
  std::vector<gdouble> values(100000);
  for (size_t i = 0; i < values.size(); i++) values[i] = static_cast<gdouble>(i) / 7.0;
  wire_set_writer(append_writer);
  for (auto _ : state) {
    // Clearing in practice keeps the string's capacity, so rounds after the first append without
    // growing it.
    doubles_encoded.clear();
    if (!wire_write_double(nullptr, values.data(), static_cast<gint>(values.size()))) abort();
  }
  wire_set_writer(nullptr);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_EncodeDoubles)->Unit(benchmark::kMillisecond);

// The text is encoded once, before the timed loop, so only decoding is measured.
void BM_DecodeDoubles(benchmark::State& state) {
  std::vector<gdouble> values(100000);
  for (size_t i = 0; i < values.size(); i++) values[i] = static_cast<gdouble>(i) / 7.0;
  doubles_encoded.clear();
  wire_set_writer(append_writer);
  if (!wire_write_double(nullptr, values.data(), static_cast<gint>(values.size()))) abort();
  wire_set_writer(nullptr);
  // An in-memory file can be read again from the start, which a pipe can't; each round seeks back
  // to 0 and decodes the same 100,000 values.
  int fd = memfd_create("doubles", 0);
  if (write(fd, doubles_encoded.data(), doubles_encoded.size()) < 0) abort();
  GIOChannel* in = binary_channel(fd);
  std::vector<gdouble> back(values.size());
  for (auto _ : state) {
    lseek(fd, 0, SEEK_SET);
    if (!wire_read_double(in, back.data(), static_cast<gint>(back.size()))) abort();
  }
  g_io_channel_unref(in);
  close(fd);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_DecodeDoubles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Writes to a closed pipe must fail, not end the program.
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
