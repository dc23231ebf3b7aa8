// The wire's buffered writer and reader. The writer over sequenced-packet sockets, where every
// system call arrives as one packet, so the tests see how many calls a
// message cost and where each began; and over a real pipe for long writes
// that the pipe takes in parts. The reader over a pipe, whose unread bytes
// show what one read took.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "pdb/wire/wire.h"
#include "pdb/wire/wire_messages.h"
#include "tests/pdb/wire/wire_test_util.h"
#include "tests/support/kesp_test.h"

namespace {

class WireBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    // The default socket buffers hold every packet of one case.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_), 0);
  }
  void TearDown() override {
    for (int& fd : fds_)
      if (fd >= 0) close(fd);
  }
  int out() const { return fds_[0]; }

  // Every packet sent so far, one per system call.
  std::vector<std::string> packets() {
    std::vector<std::string> got;
    std::string buf(1 << 18, '\0');
    for (;;) {
      ssize_t n = recv(fds_[1], buf.data(), buf.size(), MSG_DONTWAIT);
      if (n < 0) break;
      got.emplace_back(buf.data(), size_t(n));
    }
    return got;
  }
  bool put(const std::string& s) {
    return wire_buffer_write(&buffer_, out(), reinterpret_cast<const guint8*>(s.data()),
                             s.size());
  }

  int fds_[2] = {-1, -1};
  WireBuffer buffer_ = {};
};

TEST_F(WireBufferTest, SmallWritesGatherUntilTheFlush) {
  EXPECT_TRUE(wire_buffer_flush(&buffer_, out()));  // nothing to send, no call
  ASSERT_TRUE(put("ab"));
  ASSERT_TRUE(put(""));
  ASSERT_TRUE(put("cde"));
  EXPECT_TRUE(packets().empty());
  ASSERT_TRUE(wire_buffer_flush(&buffer_, out()));
  EXPECT_EQ(packets(), std::vector<std::string>{"abcde"});
  EXPECT_EQ(buffer_.used, 0u);
}

// Where the calls fall for writes around the buffer's size: each write that
// does not fit leaves with what was buffered before it, in one call.
TEST_F(WireBufferTest, AWriteThatDoesNotFitLeavesWithTheBufferInOneCall) {
  const gsize full = WIRE_BUFFER_SIZE;
  struct Case {
    std::vector<gsize> writes;
    std::vector<gsize> sent_before_flush;  // packet sizes
  } cases[] = {
      {{full}, {}},
      {{full - 1, 1}, {}},
      {{full - 1, 2}, {full + 1}},
      {{full + 1}, {full + 1}},
      {{36, 16384}, {36 + 16384}},
      {{10, full, 3, 1 << 16}, {10 + full, 3 + (1 << 16)}},
  };
  for (const Case& c : cases) {
    std::string all;
    for (gsize n : c.writes) {
      std::string piece(n, '\0');
      for (gsize i = 0; i < n; i++) piece[i] = char('a' + (all.size() + i) % 23);
      ASSERT_TRUE(put(piece));
      all += piece;
    }
    std::vector<std::string> got = packets();
    std::vector<gsize> sizes;
    for (const std::string& p : got) sizes.push_back(p.size());
    EXPECT_EQ(sizes, c.sent_before_flush) << "first write " << c.writes[0];
    ASSERT_TRUE(wire_buffer_flush(&buffer_, out()));
    for (const std::string& p : packets()) got.push_back(p);
    std::string joined;
    for (const std::string& p : got) joined += p;
    EXPECT_EQ(joined, all) << "first write " << c.writes[0];
  }
}

WireBuffer* hooked = nullptr;
gboolean hook_write(GIOChannel* ch, const guint8* buf, gulong count) {
  return wire_buffer_write(hooked, g_io_channel_unix_get_fd(ch), buf, count);
}
gboolean hook_flush(GIOChannel* ch) {
  return wire_buffer_flush(hooked, g_io_channel_unix_get_fd(ch));
}

// A tile message is one system call, with the same bytes as the unbuffered
// writer's.
TEST_F(WireBufferTest, ATileMessageIsOneCallWithUnchangedBytes) {
  wire_messages_init();
  wire_clear_error();
  std::string pixels(64 * 64 * 4, '\0');
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = char(i * 7);
  PlugInTileData tile = {3, 17, 1, 4, 64, 64, 0, reinterpret_cast<guint8*>(pixels.data())};

  captured.clear();
  wire_set_writer(capture_writer);
  wire_set_flusher(ok_flusher);
  ASSERT_TRUE(wire_send_tile_data(nullptr, &tile));
  const std::string expected = captured;

  hooked = &buffer_;
  wire_set_writer(hook_write);
  wire_set_flusher(hook_flush);
  GIOChannel* ch = g_io_channel_unix_new(out());
  EXPECT_TRUE(wire_send_tile_data(ch, &tile));
  PlugInTileReq req = {-1, 0, 0};
  EXPECT_TRUE(wire_send_tile_req(ch, &req));
  g_io_channel_unref(ch);
  wire_set_writer(nullptr);
  wire_set_flusher(nullptr);

  std::vector<std::string> got = packets();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], expected);
  EXPECT_EQ(got[1], bytes("00 00 00 02  ff ff ff ff  00 00 00 00  00 00 00 00"));
}

TEST_F(WireBufferTest, AFailedSendFailsAndEmptiesTheBuffer) {
  close(fds_[1]);
  fds_[1] = -1;
  ASSERT_TRUE(put("abc"));
  EXPECT_FALSE(wire_buffer_flush(&buffer_, out()));
  EXPECT_EQ(buffer_.used, 0u);
  ASSERT_TRUE(put("abc"));
  EXPECT_FALSE(put(std::string(WIRE_BUFFER_SIZE, 'x')));
  EXPECT_EQ(buffer_.used, 0u);
}

// A pipe takes a long write in parts; every byte arrives once and in order.
TEST(WireBufferPipe, LongWritesGoOnAfterPartialWrites) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::string sent(3 << 20, '\0');
  for (size_t i = 0; i < sent.size(); i++) sent[i] = char(i % 251);
  std::string received;
  std::thread reader([&] {
    char buf[10000];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0) received.append(buf, size_t(n));
  });
  WireBuffer buffer = {};
  const auto* data = reinterpret_cast<const guint8*>(sent.data());
  EXPECT_TRUE(wire_buffer_write(&buffer, p[1], data, 100));
  EXPECT_TRUE(wire_buffer_write(&buffer, p[1], data + 100, sent.size() - 200));
  EXPECT_TRUE(wire_buffer_write(&buffer, p[1], data + sent.size() - 100, 100));
  EXPECT_TRUE(wire_buffer_flush(&buffer, p[1]));
  close(p[1]);
  reader.join();
  close(p[0]);
  EXPECT_TRUE(received == sent);
}

WireReadBuffer* read_hooked = nullptr;
gssize hook_read(GIOChannel* ch, guint8* buf, gsize count) {
  return wire_buffer_read(read_hooked, g_io_channel_unix_get_fd(ch), buf, count);
}

class WireReadBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(p_), 0);
    wire_messages_init();
    wire_clear_error();
    read_hooked = &buffer_;
    wire_set_reader(hook_read);
    ch_ = g_io_channel_unix_new(p_[0]);
  }
  void TearDown() override {
    wire_set_reader(nullptr);
    wire_clear_error();
    g_io_channel_unref(ch_);
    for (int fd : p_)
      if (fd >= 0) close(fd);
  }
  void send(const std::string& s) {
    ASSERT_EQ(write(p_[1], s.data(), s.size()), ssize_t(s.size()));
  }
  int unread() {
    int n = 0;
    ioctl(p_[0], FIONREAD, &n);
    return n;
  }
  int p_[2] = {-1, -1};
  WireReadBuffer buffer_ = {};
  GIOChannel* ch_ = nullptr;
};

// The editor's answer to a tile request and to a tile sent back arrive
// together; one read takes them, and the pixels go straight into place.
TEST_F(WireReadBufferTest, OneReadTakesWhatHasArrived) {
  std::string pixels(64 * 64 * 4, '\0');
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = char(i * 5);
  const std::string invite = bytes("00 00 00 04  ff ff ff ff  00 00 00 00  00 00 00 00"
                                   "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00");
  const std::string ack = bytes("00 00 00 03");
  const std::string header = bytes("00 00 00 04  00 00 00 07  00 00 00 02  00 00 00 00"
                                   "00 00 00 04  00 00 00 40  00 00 00 40  00 00 00 00");
  send(invite + ack + header + pixels);
  WireMessage msg;
  ASSERT_TRUE(wire_read_msg(ch_, &msg));
  EXPECT_EQ(msg.type, MSG_TILE_DATA);
  // The rest of the first buffer's worth is in the buffer, not in the pipe.
  EXPECT_EQ(unread(), int(invite.size() + ack.size() + header.size() + pixels.size()) -
                          int(WIRE_BUFFER_SIZE));
  wire_destroy(&msg);
  ASSERT_TRUE(wire_read_msg(ch_, &msg));
  EXPECT_EQ(msg.type, MSG_TILE_ACK);
  ASSERT_TRUE(wire_read_msg(ch_, &msg));
  auto* tile = static_cast<PlugInTileData*>(msg.data);
  ASSERT_EQ(tile->tile_num, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tile->data), pixels.size()), pixels);
  wire_destroy(&msg);
  EXPECT_EQ(wire_buffer_pending(&buffer_), 0u);
  EXPECT_EQ(unread(), 0);
}

// A read waits only for bytes that have not arrived: a message split across
// two writes, and the end of the input in the middle of one.
TEST_F(WireReadBufferTest, SplitMessagesAndTheEndOfTheInput) {
  send(bytes("00 00 00"));
  std::thread late([&] {
    usleep(20000);
    send(bytes("0c  00 00 00 03  00 00"));
    close(p_[1]);
    p_[1] = -1;
  });
  WireMessage msg;
  ASSERT_TRUE(wire_read_msg(ch_, &msg));
  EXPECT_EQ(msg.type, MSG_NOP);
  ASSERT_TRUE(wire_read_msg(ch_, &msg));
  EXPECT_EQ(msg.type, MSG_TILE_ACK);
  late.join();
  {
    LogCapture log;
    EXPECT_FALSE(wire_read_msg(ch_, &msg));
    EXPECT_TRUE(wire_error());
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_WARNING, "unexpected EOF"));
  }
}

}  // namespace
