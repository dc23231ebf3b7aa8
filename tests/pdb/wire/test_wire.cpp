// The wire layer and the thirteen messages: golden bytes written by hand from
// the encodings, read-back, the checked reader, the error flag, real pipes to
// a child process, and doubles under a decimal-comma locale.
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pdb/wire/wire.h"
#include "pdb/wire/wire_messages.h"
#include "tests/pdb/wire/wire_test_util.h"
#include "tests/support/kesp_test.h"

namespace {

// The writer, the flusher and the error flag are shared by the whole process, so each test starts
// from a known state and puts the defaults back. Tests that only write can pass a null channel,
// because the installed writer puts the bytes in captured.
class WireTest : public ::testing::Test {
 protected:
  // The message handlers are registered before a test reads or writes a message. The flag is
  // cleared too, since a set flag makes later reads and writes fail at once.
  void SetUp() override {
    wire_messages_init();
    wire_clear_error();
    captured.clear();
    wire_set_writer(capture_writer);
    wire_set_flusher(ok_flusher);
  }
  // Null removes the test's own writer and flusher, and a failure provoked on purpose must not
  // leave the error flag set for the next test.
  void TearDown() override {
    wire_set_writer(nullptr);
    wire_set_flusher(nullptr);
    wire_clear_error();
  }

  // Reads one message from the bytes; the message is destroyed on return
  // unless keep is given.
  bool read_msg(const std::string& data, WireMessage* msg) {
    // Only the channel is released here. After a successful read the message belongs to the
    // caller, who passes it to wire_destroy.
    GIOChannel* ch = channel_with(data);
    bool ok = wire_read_msg(ch, msg);
    g_io_channel_unref(ch);
    return ok;
  }

  // Collects log output while a test runs, so that tests can check which warning a failure gave.
  LogCapture log_;
};

// ---- the encodings

TEST_F(WireTest, IntegersStringsAndDoublesAsTheyTravel) {
  // 258 needs two non-zero bytes and so shows the byte order. The three strings cover null, empty
  // and ordinary text, which have different lengths on the wire.
  guint32 i32 = 258;
  guint16 i16 = static_cast<guint16>(-2);
  guint8 i8[2] = {0xC8, 0x01};
  gchar* strs[3] = {nullptr, const_cast<gchar*>(""), const_cast<gchar*>("ab")};
  gdouble d = 1.0;
  ASSERT_TRUE(wire_write_int32(nullptr, &i32, 1));
  ASSERT_TRUE(wire_write_int16(nullptr, &i16, 1));
  ASSERT_TRUE(wire_write_int8(nullptr, i8, 2));
  ASSERT_TRUE(wire_write_string(nullptr, strs, 3));
  ASSERT_TRUE(wire_write_double(nullptr, &d, 1));
  // A string's length includes its NUL, so "" has length 1 and "ab" has 3, while null has length 0
  // and no bytes. A double travels as a string of decimal text: 0x39 = 57 is 56 characters and the
  // NUL.
  std::string expect = bytes("00 00 01 02  FF FE  C8 01  00 00 00 00  00 00 00 01 00"
                             "  00 00 00 03 \"ab\" 00  00 00 00 39");
  // Appending a C string stops before its NUL, so the NUL that the length counts is added
  // separately.
  expect += kOneText;
  expect += '\0';
  EXPECT_EQ(captured, expect);
  // Per value: the three integers' fields take 4, 2 and 2 bytes, the strings 4, 5 and 7, and the
  // double 4 + 57 = 61, which makes 85.
  EXPECT_EQ(captured.size(), 4u + 2 + 2 + 4 + 5 + 7 + 61);

  GIOChannel* ch = channel_with(captured);
  guint32 r32 = 0;
  guint16 r16 = 0;
  guint8 r8[2] = {};
  gchar* rs[3] = {};
  gdouble rd = 0;
  // These values carry no type tags, so they must be read in the order and with the counts used to
  // write them.
  ASSERT_TRUE(wire_read_int32(ch, &r32, 1));
  ASSERT_TRUE(wire_read_int16(ch, &r16, 1));
  ASSERT_TRUE(wire_read_int8(ch, r8, 2));
  ASSERT_TRUE(wire_read_string(ch, rs, 3));
  ASSERT_TRUE(wire_read_double(ch, &rd, 1));
  g_io_channel_unref(ch);
  EXPECT_EQ(r32, 258u);
  EXPECT_EQ(static_cast<gint16>(r16), -2);
  EXPECT_EQ(r8[0], 0xC8);
  EXPECT_EQ(rs[0], nullptr);  // null and empty strings stay apart
  ASSERT_NE(rs[1], nullptr);
  EXPECT_STREQ(rs[1], "");
  EXPECT_STREQ(rs[2], "ab");
  EXPECT_EQ(rd, 1.0);
  for (gchar* s : rs) g_free(s);
}

TEST_F(WireTest, DoublesIgnoreADecimalCommaLocale) {
  // setlocale returns a pointer that a later call may overwrite, so the name is copied before the
  // locale changes.
  const char* old = setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  // The two spellings cover systems that name the same locale differently. If both fail, the
  // locale is unchanged and the test can skip with nothing to restore.
  if (!setlocale(LC_NUMERIC, "de_DE.UTF-8") && !setlocale(LC_NUMERIC, "de_DE.utf8"))
    GTEST_SKIP() << "no de_DE locale";
  char probe[16];
  snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the locale really writes a comma
  // 1.5 and -0.25 are exact in binary. 1e-300 is not, so it comes back equal only if enough digits
  // and the exponent are written.
  gdouble values[3] = {1.5, -0.25, 1e-300};
  ASSERT_TRUE(wire_write_double(nullptr, values, 3));
  EXPECT_EQ(captured.find(','), std::string::npos);
  EXPECT_NE(captured.find("1.50000"), std::string::npos);
  GIOChannel* ch = channel_with(captured);
  gdouble back[3] = {};
  // Reading happens while the comma locale is still in force, so the parser is tested as well as
  // the formatter.
  EXPECT_TRUE(wire_read_double(ch, back, 3));
  g_io_channel_unref(ch);
  // The locale belongs to the whole process, so it is restored as soon as the conversions are
  // done.
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(back[0], 1.5);
  EXPECT_EQ(back[1], -0.25);
  EXPECT_EQ(back[2], 1e-300);
}

// ---- the thirteen messages, byte for byte

PlugInParam p_int32(gint32 v) {
  // Type 0 is INT32. Besides being a value of its own, such a parameter supplies the element count
  // for an array that directly follows it.
  PlugInParam p{};
  p.type = 0;
  p.data.d_int32 = v;
  return p;
}

// A message's label for failure output and the exact bytes expected on the wire, type word
// included.
struct Golden {
  const char* name;
  std::string bytes;
};

// Splices a double's text between two hex parts and adds its NUL. The head must end with the
// length word, which counts the NUL: "abc" needs 00 00 00 04.
std::string with_double(const char* head, const char* text, const char* tail) {
  return bytes(head) + text + std::string(1, '\0') + bytes(tail);
}

// The parameter list of the PROC_RETURN golden: every type once.
std::string all_params_bytes() {
  // Each parameter is a type word and then its value. INT16 and INT8 values take two bytes and one
  // byte with no padding.
  std::string b = bytes(
      "00 00 00 17"                               // 23 parameters
      " 00 00 00 15 00 00 00 03"                  // STATUS 3
      " 00 00 00 01 FF FE"                        // INT16 -2
      " 00 00 00 02 C8"                           // INT8 200
      " 00 00 00 03 00 00 00 39");                // FLOAT 1.0
  b += kOneText;
  b += '\0';
  // Arrays carry no length themselves: the INT32 parameter before them gives it. INT32 2 followed
  // by type 5 means two elements, so changing one without the other shifts everything after it.
  b += bytes(
      " 00 00 00 04 00 00 00 00"                  // STRING null
      " 00 00 00 04 00 00 00 01 00"               // STRING ""
      " 00 00 00 00 00 00 00 02"                  // INT32 2
      " 00 00 00 05 00 00 01 02 FF FF FF FF"      // INT32ARRAY {258, -1}
      " 00 00 00 00 00 00 00 03"                  // INT32 3
      " 00 00 00 07 01 02 03"                     // INT8ARRAY
      " 00 00 00 00 00 00 00 01"                  // INT32 1
      " 00 00 00 06 FF FE"                        // INT16ARRAY {-2}
      " 00 00 00 00 00 00 00 01"                  // INT32 1
      " 00 00 00 08 00 00 00 39");                // FLOATARRAY {0.5}
  b += kHalfText;
  b += '\0';
  // A parasite is its name, flags, size and data, but a null name ends it at once with no flags or
  // size. A named one of size 0 still sends both words. Types with no value, such as 11 and 22,
  // send the type word alone.
  b += bytes(
      " 00 00 00 00 00 00 00 02"                  // INT32 2
      " 00 00 00 09 00 00 00 02 \"a\" 00 00 00 00 00"  // STRINGARRAY {"a", null}
      " 00 00 00 0A 01 02 03"                     // COLOR
      " 00 00 00 0B"                              // REGION: nothing
      " 00 00 00 0D 00 00 00 04"                  // IMAGE 4
      " 00 00 00 14 00 00 00 02 \"p\" 00 00 00 80 01 00 00 00 02 \"xy\""  // PARASITE
      " 00 00 00 14 00 00 00 00"                  // PARASITE with a null name
      " 00 00 00 14 00 00 00 02 \"q\" 00 00 00 00 00 00 00 00 00"  // PARASITE size 0
      " 00 00 00 16");                            // unknown type 22: nothing
  return b;
}

// The same 23 parameters as all_params_bytes, in the same order; a change to one list needs the
// matching change in the other.
std::vector<PlugInParam> all_params() {
  // The elements start zeroed. Entry 20 relies on this: only its type is set, and its parasite
  // name must be null.
  std::vector<PlugInParam> v(23);
  // The parameters hold bare pointers to these arrays. They are static so that the pointers stay
  // valid after the vector is returned.
  static gint32 i32a[2] = {258, -1};
  static gint8 i8a[3] = {1, 2, 3};
  static gint16 i16a[1] = {-2};
  static gdouble fa[1] = {0.5};
  static gchar* sa[2] = {const_cast<gchar*>("a"), nullptr};
  v[0].type = 21, v[0].data.d_status = 3;
  v[1].type = 1, v[1].data.d_int16 = -2;
  // 200 does not fit in a signed byte. It is stored as 200 - 256 = -56, which has the same bit
  // pattern, C8.
  v[2].type = 2, v[2].data.d_int8 = static_cast<gint8>(200);
  v[3].type = 3, v[3].data.d_float = 1.0;
  v[4].type = 4, v[4].data.d_string = nullptr;
  v[5].type = 4, v[5].data.d_string = const_cast<gchar*>("");
  v[6] = p_int32(2);
  v[7].type = 5, v[7].data.d_int32array = i32a;
  v[8] = p_int32(3);
  v[9].type = 7, v[9].data.d_int8array = i8a;
  v[10] = p_int32(1);
  v[11].type = 6, v[11].data.d_int16array = i16a;
  v[12] = p_int32(1);
  v[13].type = 8, v[13].data.d_floatarray = fa;
  v[14] = p_int32(2);
  v[15].type = 9, v[15].data.d_stringarray = sa;
  v[16].type = 10, v[16].data.d_color = {1, 2, 3};
  v[17].type = 11;
  v[18].type = 13, v[18].data.d_image = 4;
  v[19].type = 20, v[19].data.d_parasite = {const_cast<gchar*>("p"), 0x8001, 2,
                                              const_cast<char*>("xy")};
  v[20].type = 20;
  v[21].type = 20, v[21].data.d_parasite = {const_cast<gchar*>("q"), 0, 0, nullptr};
  v[22].type = 22;
  return v;
}

// A message's position in this table is also its type word, from 0 for quit to 12 for nop.
// send_golden and the tests index by that number, so the order must not change.
std::vector<Golden> goldens() {
  return {
      {"quit", bytes("00 00 00 00")},
      {"config", with_double("00 00 00 01 00 00 00 03 00 00 00 40 00 00 00 40 FF FF FF FF"
                             " 00 00 00 39",
                             kOneText, "01 06 07 04 00 00 00 05")},
      {"tile_req", bytes("00 00 00 02 00 00 00 07 00 00 01 02 00 00 00 01")},
      {"tile_ack", bytes("00 00 00 03")},
      {"tile_data", bytes("00 00 00 04 00 00 00 09 00 00 00 01 00 00 00 00 00 00 00 03"
                          " 00 00 00 02 00 00 00 01 00 00 00 00 01 02 03 04 05 06")},
      {"proc_run", bytes("00 00 00 05 00 00 00 14 \"kesp_displays_flush\" 00 00 00 00 00")},
      {"proc_return", bytes("00 00 00 06 00 00 00 02 \"r\" 00") + all_params_bytes()},
      {"temp_proc_run", bytes("00 00 00 07 00 00 00 02 \"t\" 00 00 00 00 01"
                              " 00 00 00 00 FF FF FF FE")},
      {"temp_proc_return", bytes("00 00 00 08 00 00 00 00 00 00 00 00")},
      {"proc_install",
       bytes("00 00 00 09 00 00 00 02 \"p\" 00 00 00 00 01 00 00 00 00 00"
             " 00 00 00 02 \"a\" 00 00 00 00 00 00 00 00 00"
             " 00 00 00 0A \"<Image>/X\" 00 00 00 00 05 \"RGB*\" 00"
             " 00 00 00 01 00 00 00 01 00 00 00 01"
             " 00 00 00 00 00 00 00 09 \"run_mode\" 00 00 00 00 02 \"d\" 00"
             " 00 00 00 0D 00 00 00 06 \"image\" 00 00 00 00 00")},
      {"proc_uninstall", bytes("00 00 00 0A 00 00 00 02 \"p\" 00")},
      {"extension_ack", bytes("00 00 00 0B")},
      {"nop", bytes("00 00 00 0C")},
  };
}

// Sends message number i of the golden table through the wire.
gboolean send_golden(GIOChannel* ch, int i) {
  // Builds the records that match the table and sends the one chosen by number. The records only
  // borrow their strings, arrays and parameters, all of which stay alive until the send returns.
  static guint8 pixels[6] = {1, 2, 3, 4, 5, 6};
  static std::vector<PlugInParam> params = all_params();
  // Not every field travels. The golden bytes hold a single 01 for the two flags and only 06 07 04
  // for the cube, so the 24 stays behind.
  PlugInConfig config{3, 64, 64, -1, 1.0, 1, 1, {6, 7, 4, 24}, 5};
  PlugInTileReq req{7, 258, 1};
  // Three bytes per pixel, 2 wide and 1 high, give 3 * 2 * 1 = 6 pixel bytes, the size of pixels.
  // The 0 before the pointer means that the pixels go through the wire.
  PlugInTileData tile{9, 1, 0, 3, 2, 1, 0, pixels};
  PlugInProcRun flush{const_cast<gchar*>("kesp_displays_flush"), 0, nullptr};
  // The count and the pointer come from the same vector, which must not be resized while this
  // record is in use.
  PlugInProcRun ret{const_cast<gchar*>("r"), static_cast<guint32>(params.size()), params.data()};
  PlugInParam one = p_int32(-2);
  PlugInProcRun temp{const_cast<gchar*>("t"), 1, &one};
  PlugInProcRun temp_ret{nullptr, 0, nullptr};
  PlugInParamDef arg{0, const_cast<gchar*>("run_mode"), const_cast<gchar*>("d")};
  PlugInParamDef val{13, const_cast<gchar*>("image"), nullptr};
  // The null strings and the empty blurb are deliberate: an install record must keep the two
  // apart, like any other string on the wire.
  PlugInProcInstall install{const_cast<gchar*>("p"), const_cast<gchar*>(""), nullptr,
                            const_cast<gchar*>("a"), nullptr, nullptr,
                            const_cast<gchar*>("<Image>/X"), const_cast<gchar*>("RGB*"),
                            1, 1, 1, &arg, &val};
  PlugInProcUninstall uninstall{const_cast<gchar*>("p")};
  // The case numbers must follow the order of goldens().
  switch (i) {
    case 0: return wire_send_quit(ch);
    case 1: return wire_send_config(ch, &config);
    case 2: return wire_send_tile_req(ch, &req);
    case 3: return wire_send_tile_ack(ch);
    case 4: return wire_send_tile_data(ch, &tile);
    case 5: return wire_send_proc_run(ch, &flush);
    case 6: return wire_send_proc_return(ch, &ret);
    case 7: return wire_send_temp_proc_run(ch, &temp);
    case 8: return wire_send_temp_proc_return(ch, &temp_ret);
    case 9: return wire_send_proc_install(ch, &install);
    case 10: return wire_send_proc_uninstall(ch, &uninstall);
    case 11: return wire_send_extension_ack(ch);
    default: return wire_send_nop(ch);
  }
}

TEST_F(WireTest, EachMessageIsWrittenAsItsLayoutSays) {
  auto table = goldens();
  // Stops here if an entry was added or dropped, before the loop indexes the table with a fixed
  // 13.
  ASSERT_EQ(table.size(), 13u);
  for (int i = 0; i < 13; i++) {
    captured.clear();
    ASSERT_TRUE(send_golden(nullptr, i)) << table[i].name;
    EXPECT_EQ(captured, table[i].bytes) << table[i].name;
  }
  // The type word takes 4 bytes, the four integers 16, the gamma text with its length 61, the flag
  // and three cube bytes 4, and the display number 4: 89 in all.
  EXPECT_EQ(table[1].bytes.size(), 4u + 16 + 61 + 4 + 4);  // the config's four parts
}

// Reads each golden message and writes the result again. Equal bytes show that the reader kept
// everything the layout carries, and that the writer accepts records built by the reader,
// including null strings and the unknown parameter type.
TEST_F(WireTest, EachMessageReadsBackAndWritesTheSameBytes) {
  for (const Golden& g : goldens()) {
    // Type -1 is no message type, so a successful read must have replaced it.
    WireMessage msg{-1, nullptr};
    ASSERT_TRUE(read_msg(g.bytes, &msg)) << g.name;
    captured.clear();
    EXPECT_TRUE(wire_write_msg(nullptr, &msg)) << g.name;
    EXPECT_EQ(captured, g.bytes) << g.name;
    wire_destroy(&msg);
  }
  // The unknown parameter type 22 is part of this round trip and must pass without a warning.
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
}

// A round trip would not notice two fields swapped in both directions, so this test looks at the
// decoded fields themselves.
TEST_F(WireTest, ReadRecordsHoldTheValues) {
  auto table = goldens();
  WireMessage msg{};
  ASSERT_TRUE(read_msg(table[1].bytes, &msg));
  auto* c = static_cast<PlugInConfig*>(msg.data);
  EXPECT_EQ(msg.type, MSG_CONFIG);
  EXPECT_EQ(c->version, 3);
  EXPECT_EQ(c->shm_ID, -1);
  EXPECT_EQ(c->gamma, 1.0);
  EXPECT_EQ(c->color_cube[2], 4);
  EXPECT_EQ(c->color_cube[3], 0);  // not sent: left unset
  // The sender had this flag set to 1, but it is not part of the message, so it reads as 0.
  EXPECT_EQ(c->use_xshm, 0);
  EXPECT_EQ(c->gdisp_ID, 5);
  wire_destroy(&msg);

  ASSERT_TRUE(read_msg(table[6].bytes, &msg));
  auto* r = static_cast<PlugInProcRun*>(msg.data);
  ASSERT_EQ(r->nparams, 23u);
  PlugInParam* p = r->params;
  EXPECT_EQ(p[1].data.d_int16, -2);
  // The byte C8 was sent for 200 and is read as a signed value.
  EXPECT_EQ(p[2].data.d_int8, -56);
  EXPECT_EQ(p[4].data.d_string, nullptr);
  EXPECT_STREQ(p[5].data.d_string, "");
  EXPECT_EQ(p[7].data.d_int32array[0], 258);
  EXPECT_EQ(p[7].data.d_int32array[1], -1);
  EXPECT_EQ(p[9].data.d_int8array[2], 3);
  EXPECT_EQ(p[11].data.d_int16array[0], -2);
  EXPECT_EQ(p[13].data.d_floatarray[0], 0.5);
  EXPECT_STREQ(p[15].data.d_stringarray[0], "a");
  EXPECT_EQ(p[15].data.d_stringarray[1], nullptr);
  EXPECT_EQ(p[16].data.d_color.blue, 3);
  EXPECT_EQ(p[18].data.d_image, 4);
  EXPECT_STREQ(p[19].data.d_parasite.name, "p");
  EXPECT_EQ(p[19].data.d_parasite.flags, 0x8001u);
  EXPECT_EQ(memcmp(p[19].data.d_parasite.data, "xy", 2), 0);
  // With a null name the reader must stop there. Taking flags or a size would consume the start of
  // the next parameter.
  EXPECT_EQ(p[20].data.d_parasite.name, nullptr);
  EXPECT_EQ(p[21].data.d_parasite.size, 0u);
  // Size 0 gives no allocation, so code that uses the data must go by the size.
  EXPECT_EQ(p[21].data.d_parasite.data, nullptr);
  wire_destroy(&msg);

  ASSERT_TRUE(read_msg(table[9].bytes, &msg));
  auto* in = static_cast<PlugInProcInstall*>(msg.data);
  EXPECT_STREQ(in->name, "p");
  EXPECT_STREQ(in->blurb, "");
  EXPECT_EQ(in->help, nullptr);
  EXPECT_STREQ(in->image_types, "RGB*");
  EXPECT_EQ(in->type, 1);
  EXPECT_STREQ(in->params[0].name, "run_mode");
  EXPECT_EQ(in->return_vals[0].type, 13);
  EXPECT_EQ(in->return_vals[0].description, nullptr);
  wire_destroy(&msg);
}

TEST_F(WireTest, TileDataCarriesPixelsOnlyWithoutSharedMemory) {
  // 64 * 64 * 3 = 12288 bytes, which is the pixel count times the tile's 3 bytes per pixel.
  std::vector<guint8> pixels(64 * 64 * 3, 0x5A);
  PlugInTileData tile{3, 0, 0, 3, 64, 64, 0, pixels.data()};
  ASSERT_TRUE(wire_send_tile_data(nullptr, &tile));
  // The type word, seven 4-byte fields and the pixels. There is no separate length for the pixels:
  // the reader works it out from the tile's fields.
  EXPECT_EQ(captured.size(), 4u + 28 + 12288);
  WireMessage msg{};
  ASSERT_TRUE(read_msg(captured, &msg));
  auto* t = static_cast<PlugInTileData*>(msg.data);
  ASSERT_NE(t->data, nullptr);
  EXPECT_EQ(memcmp(t->data, pixels.data(), pixels.size()), 0);
  wire_destroy(&msg);

  captured.clear();
  // The same dimensions with the shared-memory field set to 1. The pixel bytes are left out, so
  // null data is valid here and the message is only its 32 fixed bytes.
  PlugInTileData shm{3, 0, 0, 3, 64, 64, 1, nullptr};
  ASSERT_TRUE(wire_send_tile_data(nullptr, &shm));
  EXPECT_EQ(captured.size(), 4u + 28);
  // The message can be reused for another read because the earlier one has been destroyed.
  ASSERT_TRUE(read_msg(captured, &msg));
  EXPECT_EQ(static_cast<PlugInTileData*>(msg.data)->data, nullptr);
  wire_destroy(&msg);

  captured.clear();
  // Shared memory is off and the data is null, yet the send works: with all dimensions 0 there are
  // 0 pixel bytes to write.
  PlugInTileData empty{-1, 0, 0, 0, 0, 0, 0, nullptr};  // the invitation to send a tile
  ASSERT_TRUE(wire_send_tile_data(nullptr, &empty));
  EXPECT_EQ(captured, bytes("00 00 00 04 FF FF FF FF 00 00 00 00 00 00 00 00 00 00 00 00"
                            " 00 00 00 00 00 00 00 00 00 00 00 00"));
}

TEST_F(WireTest, AnArrayWithoutACountBeforeItIsEmpty) {
  // An INT8ARRAY first, then an INT32: the array has no count and no bytes.
  WireMessage msg{};
  // After the null name and the count 2, type 7 is followed directly by the next type word. If the
  // reader took any byte for the array, the INT32 5 would be misread.
  ASSERT_TRUE(read_msg(bytes("00 00 00 05 00 00 00 00 00 00 00 02 00 00 00 07"
                             " 00 00 00 00 00 00 00 05"),
                       &msg));
  auto* r = static_cast<PlugInProcRun*>(msg.data);
  ASSERT_EQ(r->nparams, 2u);
  EXPECT_EQ(r->params[0].data.d_int8array, nullptr);
  EXPECT_EQ(r->params[1].data.d_int32, 5);
  wire_destroy(&msg);
  // A STRINGARRAY after a STRING: nothing read, nothing freed.
  ASSERT_TRUE(read_msg(bytes("00 00 00 05 00 00 00 00 00 00 00 02 00 00 00 04"
                             " 00 00 00 02 \"s\" 00 00 00 00 09"),
                       &msg));
  r = static_cast<PlugInProcRun*>(msg.data);
  // The preceding STRING is no count, even though it is a parameter with a value. Only an INT32
  // directly before the array gives one.
  EXPECT_EQ(r->params[1].data.d_stringarray, nullptr);
  wire_destroy(&msg);
}

// ---- the checked reader

struct BadCase {
  // The warning is a fragment that the log must contain, so a case passes only if the reader
  // failed for the intended reason.
  const char* name;
  std::string data;
  const char* warning;
};

TEST_F(WireTest, BrokenInputIsAReadFailureOfThatPipeOnly) {
  // Bad counts fail in two ways. 7F FF FF FF is refused outright, while 00 FF FF FF, about 16.7
  // million, passes the count check and fails when the bytes run out. The other cases put a wrong
  // length, number or dimension where one field is due. The last one has eight null strings, a
  // type of 1 and then FF FF FF FF as its argument count.
  const std::vector<BadCase> cases = {
      {"unknown type 13", bytes("00 00 00 0D"), "could not find handler for message: 13"},
      {"type -1", bytes("FF FF FF FF 00 00"), "could not find handler for message: -1"},
      {"type 2^31-1", bytes("7F FF FF FF"), "could not find handler"},
      {"negative string length", bytes("00 00 00 0A FF FF FF FF"), "invalid string length -1"},
      {"huge string length", bytes("00 00 00 0A 7F FF FF FF \"abc\""), "too large"},
      {"string past the end", bytes("00 00 00 0A 00 10 00 00 \"abc\""), "unexpected EOF"},
      {"string without NUL", bytes("00 00 00 0A 00 00 00 02 \"AB\""), "terminating NUL"},
      {"negative parameter count", bytes("00 00 00 05 00 00 00 00 FF FF FF FF"),
       "invalid parameter count -1"},
      {"huge parameter count", bytes("00 00 00 06 00 00 00 00 7F FF FF FF 00 00 00 00"),
       "invalid parameter count"},
      {"many parameters promised, few sent",
       bytes("00 00 00 06 00 00 00 00 00 FF FF FF 00 00 00 00 00 00 00 01"), "unexpected EOF"},
      {"negative array count",
       bytes("00 00 00 05 00 00 00 00 00 00 00 02 00 00 00 00 FF FF FF FF 00 00 00 07"),
       "invalid array length -1"},
      {"huge array count",
       bytes("00 00 00 05 00 00 00 00 00 00 00 02 00 00 00 00 7F FF FF FF 00 00 00 05"),
       "invalid array length"},
      {"huge string array promised",
       bytes("00 00 00 05 00 00 00 00 00 00 00 02 00 00 00 00 00 FF FF FF 00 00 00 09"
             " 00 00 00 00"),
       "unexpected EOF"},
      {"parasite of 4 GiB",
       bytes("00 00 00 05 00 00 00 00 00 00 00 01 00 00 00 14 00 00 00 02 \"p\" 00"
             " 00 00 00 00 FF FF FF FF"),
       "too large"},
      {"gamma not a number", with_double("00 00 00 01 00 00 00 03 00 00 00 40 00 00 00 40"
                                         " FF FF FF FF 00 00 00 04", "abc", ""),
       "invalid number"},
      {"gamma with trailing text", with_double("00 00 00 01 00 00 00 03 00 00 00 40 00 00 00 40"
                                               " FF FF FF FF 00 00 00 05", "1.5x", ""),
       "invalid number"},
      {"gamma missing", bytes("00 00 00 01 00 00 00 03 00 00 00 40 00 00 00 40"
                              " FF FF FF FF 00 00 00 00"),
       "missing number"},
      {"tile of negative width",
       bytes("00 00 00 04 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 03 FF FF FF FF"
             " 00 00 00 40 00 00 00 00"),
       "invalid tile"},
      {"tile whose size overflows",
       bytes("00 00 00 04 00 00 00 01 00 00 00 00 00 00 00 00 7F FF FF FF 7F FF FF FF"
             " 7F FF FF FF 00 00 00 00"),
       "invalid tile"},
      {"tile shorter than it says",
       bytes("00 00 00 04 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 04 00 00 00 40"
             " 00 00 00 40 00 00 00 00 01 02 03"),
       "unexpected EOF"},
      {"install with 2^32-1 arguments",
       bytes("00 00 00 09 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
             " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 FF FF FF FF 00 00 00 00"),
       "invalid argument count"},
  };
  for (const BadCase& c : cases) {
    log_.clear();
    // The flag left by the previous case would make the next read fail before it looked at its
    // input, and the expected warning would not appear. The log is emptied so that a warning
    // counts only for its own case.
    wire_clear_error();
    // A non-null marker that must not be dereferenced. The later check for null shows that a
    // failed read overwrites the pointer.
    WireMessage msg{0, reinterpret_cast<gpointer>(0x1)};
    EXPECT_FALSE(read_msg(c.data, &msg)) << c.name;
    EXPECT_TRUE(wire_error()) << c.name;
    EXPECT_EQ(msg.data, nullptr) << c.name;
    wire_destroy(&msg);  // harmless after a failed read, whatever the type word
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, c.warning)) << c.name;
  }
}

TEST_F(WireTest, TruncationAtEveryByteFailsCleanly) {
  for (const Golden& g : goldens()) {
    // The cut runs from 0 to one byte less than the full size, so empty input is included and the
    // whole message is not. Every field and every boundary between fields is thus an ending once.
    for (size_t cut = 0; cut < g.bytes.size(); cut++) {
      // Without this, only the first cut would reach the reader; the rest would fail on the flag
      // alone and log no end-of-file warning.
      wire_clear_error();
      log_.clear();
      WireMessage msg{};
      ASSERT_FALSE(read_msg(g.bytes.substr(0, cut), &msg)) << g.name << " cut at " << cut;
      EXPECT_EQ(msg.data, nullptr);
      EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "wire_read: unexpected EOF (plug-in crashed?)"))
          << g.name << " cut at " << cut;
    }
  }
}

// ---- the error flag

int write_calls = 0;
// Reports success and discards the bytes. The count tells whether a send got as far as the writer
// at all.
gboolean counting_writer(GIOChannel*, const guint8*, gulong) {
  write_calls++;
  return TRUE;
}
// Refuses every write, as a broken pipe would, without needing a real channel.
gboolean failing_writer(GIOChannel*, const guint8*, gulong) { return FALSE; }

TEST_F(WireTest, TheErrorFlagStopsReadsAndWritesUntilCleared) {
  WireMessage msg{};
  // Two bytes of a four-byte type word: the read fails and sets the flag that the rest of the test
  // depends on.
  ASSERT_FALSE(read_msg(bytes("00 00"), &msg));
  ASSERT_TRUE(wire_error());

  std::string nop = bytes("00 00 00 0C");
  GIOChannel* ch = channel_with(nop);
  // The descriptor's file offset shows what a read has taken. Asking for the position with a seek
  // of 0 does not move it.
  int fd = g_io_channel_unix_get_fd(ch);
  EXPECT_FALSE(wire_read_msg(ch, &msg));
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);  // nothing consumed
  wire_set_writer(counting_writer);
  WireMessage out{MSG_NOP, nullptr};
  EXPECT_FALSE(wire_write_msg(nullptr, &out));
  EXPECT_FALSE(wire_send_quit(nullptr));
  // Both the generic write and the send helper must check the flag before they call the writer.
  EXPECT_EQ(write_calls, 0);

  wire_clear_error();
  // The same channel now gives the whole message, because the refused read left all four bytes in
  // place.
  EXPECT_TRUE(wire_read_msg(ch, &msg));
  EXPECT_EQ(msg.type, MSG_NOP);
  EXPECT_TRUE(wire_write_msg(nullptr, &out));
  // A nop is just its type word, so one message makes one writer call.
  EXPECT_EQ(write_calls, 1);
  g_io_channel_unref(ch);
}

TEST_F(WireTest, WriteAndFlushFailuresFailTheSend) {
  // The failing writer stores nothing, so captured is still empty when the flush part of the test
  // begins.
  wire_set_writer(failing_writer);
  EXPECT_FALSE(wire_send_nop(nullptr));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "wire_write: error"));
  EXPECT_TRUE(wire_error());
  // The failed write set the flag. It must be cleared, or the next send would stop before reaching
  // the flush that is being tested.
  wire_clear_error();
  wire_set_writer(capture_writer);
  wire_set_flusher(nullptr);
  EXPECT_FALSE(wire_send_nop(nullptr));
  EXPECT_EQ(captured, bytes("00 00 00 0C"));  // written, then the missing flusher fails
  // A record that cannot be written as it stands fails instead of desyncing.
  PlugInTileData tile{1, 0, 0, 4, 64, 64, 0, nullptr};
  wire_set_flusher(ok_flusher);
  // 64 * 64 * 4 = 16384 pixel bytes are due but the data is null. Sending the fields alone would
  // make the reader take the next messages as pixels.
  EXPECT_FALSE(wire_send_tile_data(nullptr, &tile));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "tile without pixel data"));
}

// ---- real pipes to a child process

TEST_F(WireTest, MessagesCrossARealPipeFromAChild) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The child has its own copy of the writer setting, so it can switch to the real channel while
  // the parent goes on capturing.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    GIOChannel* out = binary_channel(fds[1]);
    wire_set_writer(nullptr);  // straight to the channel
    bool ok = true;
    // After one failure nothing more is sent, and the failure reaches the parent through the exit
    // status.
    for (int i = 0; i < 13; i++) ok = ok && send_golden(out, i);
    // A big tile, larger than a pipe holds at once.
    std::vector<guint8> pixels(64 * 64 * 4 * 8, 7);
    // The tile uses the first 128 * 128 * 4 = 65536 bytes of the vector, and 32 bytes of type word
    // and fields go before them.
    PlugInTileData tile{1, 0, 0, 4, 128, 128, 0, pixels.data()};
    ok = ok && wire_send_tile_data(out, &tile);
    // _exit ends the child here. A normal return would let it go on running the parent's remaining
    // tests and cleanup.
    _exit(ok ? 0 : 1);
  }
  // The parent must drop its copy of the write end. While any copy is open, the last read below
  // would wait for more data instead of meeting the end of the pipe.
  close(fds[1]);
  GIOChannel* in = binary_channel(fds[0]);
  auto table = goldens();
  for (int i = 0; i < 13; i++) {
    WireMessage msg{};
    ASSERT_TRUE(wire_read_msg(in, &msg)) << table[i].name;
    // The table position and the type word are the same number.
    EXPECT_EQ(msg.type, i);
    captured.clear();
    EXPECT_TRUE(wire_write_msg(nullptr, &msg)) << table[i].name;
    EXPECT_EQ(captured, table[i].bytes) << table[i].name;
    wire_destroy(&msg);
  }
  WireMessage big{};
  ASSERT_TRUE(wire_read_msg(in, &big));
  // The last pixel byte, at index 65535, shows that the read continued until the whole tile had
  // arrived.
  EXPECT_EQ(static_cast<PlugInTileData*>(big.data)->data[128 * 128 * 4 - 1], 7);
  wire_destroy(&big);
  // The child has exited: the next read meets the end of the pipe.
  WireMessage none{};
  EXPECT_FALSE(wire_read_msg(in, &none));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "unexpected EOF"));
  g_io_channel_unref(in);
  int status = 0;
  // The child is waited for only after everything has been read. Waiting first could block for
  // ever, with the child stuck writing to a full pipe.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A read from a pipe may return fewer bytes than asked for, and the reader must go on until each
// field is complete. The parameter golden is used because it has the widest mix of field types.
TEST_F(WireTest, AMessageArrivingByteByByte) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string whole = goldens()[6].bytes;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    // The child writes raw bytes instead of using the wire layer, so it controls where each piece
    // ends. The short sleep gives the parent a chance to read between bytes.
    for (char c : whole) {
      if (write(fds[1], &c, 1) != 1) _exit(1);
      usleep(20);
    }
    _exit(0);
  }
  close(fds[1]);
  GIOChannel* in = binary_channel(fds[0]);
  WireMessage msg{};
  ASSERT_TRUE(wire_read_msg(in, &msg));
  captured.clear();
  EXPECT_TRUE(wire_write_msg(nullptr, &msg));
  EXPECT_EQ(captured, whole);
  wire_destroy(&msg);
  g_io_channel_unref(in);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
}

TEST_F(WireTest, APipeClosedPartWayThroughAMessage) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // In the install message, the type word and the first five strings end at byte 29. Cutting at 30
  // leaves a single byte of the sixth string's length word, so the failure comes after strings
  // have already been read.
  std::string half = goldens()[9].bytes.substr(0, 30);
  // Thirty bytes fit in the pipe's buffer, so the write finishes with no reader running and no
  // child process is needed.
  ASSERT_EQ(write(fds[1], half.data(), half.size()), static_cast<ssize_t>(half.size()));
  close(fds[1]);
  GIOChannel* in = binary_channel(fds[0]);
  WireMessage msg{};
  EXPECT_FALSE(wire_read_msg(in, &msg));
  EXPECT_EQ(msg.data, nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "wire_read: unexpected EOF (plug-in crashed?)"));
  g_io_channel_unref(in);
}

TEST_F(WireTest, AWriteToADeadReaderFailsWithoutEndingTheProgram) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  // Writing to a pipe with no reader raises SIGPIPE, which ends the process by default. With the
  // signal ignored, the write returns an error that the wire layer can report.
  void (*old)(int) = signal(SIGPIPE, SIG_IGN);
  GIOChannel* out = binary_channel(fds[1]);
  // Without this the capturing writer would take the bytes and the closed pipe would not be
  // touched.
  wire_set_writer(nullptr);
  EXPECT_FALSE(wire_send_nop(out));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "wire_write: error"));
  g_io_channel_unref(out);
  // Signal handling is shared by the whole process, so the previous setting is put back for the
  // tests that follow.
  signal(SIGPIPE, old);
}

}  // namespace
