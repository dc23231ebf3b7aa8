// Conversion between procedure arguments and wire parameters, shared and
// copied, for every type, and across the wire and back.
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "model/parasite.h"
#include "pdb/plug_in_params.h"
#include "pdb/wire/wire.h"
#include "pdb/wire/wire_messages.h"
#include "tests/pdb/wire/wire_test_util.h"
#include "tests/support/kesp_test.h"

namespace {

// Arguments of every type, arrays with their counts, as a marshal would
// return them (everything owned, freed with full destroy).
Argument* every_type_args(int* n) {
  // Slots 0 to 22 are shared knowledge with expect_every_type, which reads them by number; a slot
  // added or moved here has to change there too.
  static const int count = 23;
  Argument* a = g_new0(Argument, count);
  auto set_int = [&](int i, PDBArgType t, gint32 v) { a[i].arg_type = t, a[i].value.pdb_int = v; };
  auto set_ptr = [&](int i, PDBArgType t, gpointer v) {
    a[i].arg_type = t, a[i].value.pdb_pointer = v;
  };
  set_int(0, PDB_STATUS, PDB_SUCCESS);
  set_int(1, PDB_INT16, -2);
  // -56 is the byte 200 (0xC8) read as signed: 200 - 256.
  set_int(2, PDB_INT8, -56);
  a[3].arg_type = PDB_FLOAT, a[3].value.pdb_float = 0.1;
  set_ptr(4, PDB_STRING, g_strdup("text \"with\" quotes"));
  // A null string has to come back as null and not as "".
  set_ptr(5, PDB_STRING, nullptr);
  // Each array follows an int32 with its length, from which a full copy takes its size: the 2 here
  // makes slot 7 two gint32, or 8 bytes.
  set_int(6, PDB_INT32, 2);
  gint32 i32[2] = {258, -7};
  set_ptr(7, PDB_INT32ARRAY, g_memdup2(i32, sizeof i32));
  set_int(8, PDB_INT32, 3);
  gint16 i16[3] = {-2, 0, 32767};
  set_ptr(9, PDB_INT16ARRAY, g_memdup2(i16, sizeof i16));
  set_int(10, PDB_INT32, 3);
  set_ptr(11, PDB_INT8ARRAY, g_memdup2("\x01\x02\xC8", 3));
  set_int(12, PDB_INT32, 2);
  gdouble f[2] = {1.0 / 3, -1e300};
  set_ptr(13, PDB_FLOATARRAY, g_memdup2(f, sizeof f));
  set_int(14, PDB_INT32, 3);
  gchar** s = g_new(gchar*, 3);
  // Null and empty elements must stay distinct. No null ends the array, so its length comes from
  // slot 14 alone.
  s[0] = g_strdup("a"), s[1] = nullptr, s[2] = g_strdup("");
  set_ptr(15, PDB_STRINGARRAY, s);
  set_ptr(16, PDB_COLOR, g_memdup2("\x01\x02\x03", 3));
  // A region has no value to carry. It stays in the list to show that an unsupported type doesn't
  // upset the slots after it.
  a[17].arg_type = PDB_REGION;
  set_int(18, PDB_IMAGE, 4);
  set_int(19, PDB_DRAWABLE, 17);
  set_int(20, PDB_PATH, -1);
  set_ptr(21, PDB_PARASITE, parasite_new("comment", 1, 3, "abc"));
  // The absent parasite, which has to survive beside the real one in slot 21.
  set_ptr(22, PDB_PARASITE, nullptr);
  *n = count;
  return a;
}

// Checks values that have gone through a conversion or over the wire. Floats are compared without
// tolerance, so a trip that loses even the last bit of 1.0 / 3 fails.
void expect_every_type(const Argument* a) {
  EXPECT_EQ(a[0].value.pdb_int, PDB_SUCCESS);
  EXPECT_EQ(a[1].value.pdb_int, -2);
  EXPECT_EQ(a[2].value.pdb_int, -56);
  EXPECT_EQ(a[3].value.pdb_float, 0.1);
  EXPECT_STREQ(static_cast<char*>(a[4].value.pdb_pointer), "text \"with\" quotes");
  EXPECT_EQ(a[5].value.pdb_pointer, nullptr);
  auto* i32 = static_cast<gint32*>(a[7].value.pdb_pointer);
  EXPECT_EQ(i32[0], 258);
  EXPECT_EQ(i32[1], -7);
  auto* i16 = static_cast<gint16*>(a[9].value.pdb_pointer);
  EXPECT_EQ(i16[2], 32767);
  EXPECT_EQ(memcmp(a[11].value.pdb_pointer, "\x01\x02\xC8", 3), 0);
  auto* f = static_cast<gdouble*>(a[13].value.pdb_pointer);
  EXPECT_EQ(f[0], 1.0 / 3);
  EXPECT_EQ(f[1], -1e300);
  auto* s = static_cast<gchar**>(a[15].value.pdb_pointer);
  EXPECT_STREQ(s[0], "a");
  EXPECT_EQ(s[1], nullptr);
  EXPECT_STREQ(s[2], "");
  EXPECT_EQ(memcmp(a[16].value.pdb_pointer, "\x01\x02\x03", 3), 0);
  EXPECT_EQ(a[18].value.pdb_int, 4);
  EXPECT_EQ(a[19].value.pdb_int, 17);
  EXPECT_EQ(a[20].value.pdb_int, -1);
  auto* par = static_cast<KespParasite*>(a[21].value.pdb_pointer);
  // A failed ASSERT in a helper leaves just the helper, so the caller still goes on to free its
  // arguments.
  ASSERT_NE(par, nullptr);
  EXPECT_STREQ(par->name, "comment");
  EXPECT_EQ(par->size, 3u);
  EXPECT_EQ(memcmp(par->data, "abc", 3), 0);
  EXPECT_EQ(a[22].value.pdb_pointer, nullptr);
  // PDB_END closes an argument list, so no converted slot may carry it.
  for (int i = 0; i < 23; i++) EXPECT_NE(a[i].arg_type, PDB_END) << i;
}

class PlugInParamsTest : public ::testing::Test {
 protected:
  LogCapture log_;
};

// With TRUE both conversions copy deeply. The source and the parameters are freed before the
// result is read, so a block still shared would be read after its release.
TEST_F(PlugInParamsTest, CopiedBothWaysForEveryType) {
  int n = 0;
  Argument* args = every_type_args(&n);
  PlugInParam* params = plug_in_args_to_params(args, n, TRUE);
  Argument* back = plug_in_params_to_args(params, n, TRUE);
  // Nothing is shared with the originals.
  plug_in_args_destroy(args, n, TRUE);
  plug_in_params_destroy(params, n, TRUE);
  expect_every_type(back);
  plug_in_args_destroy(back, n, TRUE);
  // The region slot is reported in the log but doesn't stop the conversion of the others.
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE,
                            "the \"region\" arg type is not currently supported"));
}

TEST_F(PlugInParamsTest, SharedConversionsPointAtTheSource) {
  int n = 0;
  Argument* args = every_type_args(&n);
  PlugInParam* params = plug_in_args_to_params(args, n, FALSE);
  // With FALSE the parameter holds the very pointer of the argument, so args must outlive params.
  EXPECT_EQ(params[4].data.d_string, args[4].value.pdb_pointer);
  EXPECT_EQ(params[15].data.d_stringarray, args[15].value.pdb_pointer);
  EXPECT_EQ(params[21].data.d_parasite.name,
            static_cast<KespParasite*>(args[21].value.pdb_pointer)->name);
  EXPECT_EQ(params[22].data.d_parasite.name, nullptr);  // none: all four fields zero
  EXPECT_EQ(params[22].data.d_parasite.size, 0u);

  Argument* again = plug_in_params_to_args(params, n, FALSE);
  EXPECT_EQ(again[13].value.pdb_pointer, args[13].value.pdb_pointer);
  // A parasite argument points at the parameter's own fields.
  EXPECT_EQ(again[21].value.pdb_pointer, &params[21].data.d_parasite);
  EXPECT_NE(again[16].value.pdb_pointer, args[16].value.pdb_pointer);  // colours are new
  expect_every_type(again);
  // Freed in the reverse order of making: again points into params, and params into args. The last
  // call alone passes TRUE, because args owns the strings and arrays.
  plug_in_args_destroy(again, n, FALSE);
  plug_in_params_destroy(params, n, FALSE);
  plug_in_args_destroy(args, n, TRUE);
}

// Arguments keep small integers in a full int, so the sign has to be carried up: the int8 made
// from 200 arrives as -56.
TEST_F(PlugInParamsTest, SmallIntegersAreSignExtendedAndColoursCopied) {
  PlugInParam p[3] = {};
  p[0].type = PDB_INT16, p[0].data.d_int16 = -2;
  p[1].type = PDB_INT8, p[1].data.d_int8 = static_cast<gint8>(200);
  p[2].type = PDB_COLOR, p[2].data.d_color = {9, 8, 7};
  Argument* a = plug_in_params_to_args(p, 3, FALSE);
  EXPECT_EQ(a[0].value.pdb_int, -2);
  EXPECT_EQ(a[1].value.pdb_int, -56);
  EXPECT_EQ(memcmp(a[2].value.pdb_pointer, "\x09\x08\x07", 3), 0);
  // Freed by hand, since the next line drops the one pointer to it.
  g_free(a[2].value.pdb_pointer);
  a[2].value.pdb_pointer = nullptr;  // a colour argument with no block reads as black
  PlugInParam* back = plug_in_args_to_params(a, 3, TRUE);
  EXPECT_EQ(back[2].data.d_color.red, 0);
  // Going back narrows -56 to the same byte that 200 gave.
  EXPECT_EQ(back[1].data.d_int8, static_cast<gint8>(200));
  plug_in_params_destroy(back, 3, TRUE);
  plug_in_args_destroy(a, 3, FALSE);
  // A count of zero gives null in both directions, not an empty array.
  EXPECT_EQ(plug_in_params_to_args(p, 0, TRUE), nullptr);
  EXPECT_EQ(plug_in_args_to_params(a, 0, TRUE), nullptr);
}

// Two arrays without a usable count: the first has nothing before it, the other a string. Both
// become null instead of being copied at a guessed length.
TEST_F(PlugInParamsTest, CountsComeOnlyFromAnInt32BeforeTheArray) {
  // A full copy must never read past what was received.
  PlugInParam p[4] = {};
  gint8 bytes3[3] = {1, 2, 3};
  p[0].type = PDB_INT8ARRAY, p[0].data.d_int8array = bytes3;  // first: no count
  p[1].type = PDB_STRING, p[1].data.d_string = const_cast<gchar*>("x");
  p[2].type = PDB_INT32ARRAY, p[2].data.d_int32array = reinterpret_cast<gint32*>(bytes3);
  // Comes after the array, so it is no count. Taken for one, it would have the copy read 4000
  // bytes from a block of three.
  p[3].type = PDB_INT32, p[3].data.d_int32 = 1000;
  Argument* a = plug_in_params_to_args(p, 4, TRUE);
  EXPECT_EQ(a[0].value.pdb_pointer, nullptr);
  EXPECT_EQ(a[2].value.pdb_pointer, nullptr);
  plug_in_args_destroy(a, 4, TRUE);
}

TEST_F(PlugInParamsTest, ANamelessParasiteParameterIsNoParasite) {
  PlugInParam p[1] = {};
  p[0].type = PDB_PARASITE;  // what the reader makes of a null name
  // The casts give both list elements one type; in C++ TRUE is a bool expression and FALSE an int,
  // from which the loop couldn't deduce a list.
  for (gboolean full : {gboolean(FALSE), gboolean(TRUE)}) {
    Argument* a = plug_in_params_to_args(p, 1, full);
    EXPECT_EQ(a[0].value.pdb_pointer, nullptr);
    plug_in_args_destroy(a, 1, full);
  }
}

// The shared argument shows the flags as they came, 0x8001. The full copy keeps bit 0x01 and loses
// 0x8000.
TEST_F(PlugInParamsTest, ParasiteFlagsSurviveUntilCopied) {
  PlugInParam p[1] = {};
  p[0].type = PDB_PARASITE;
  p[0].data.d_parasite = {const_cast<gchar*>("p"), 0x8001, 0, nullptr};
  Argument* shared = plug_in_params_to_args(p, 1, FALSE);
  EXPECT_EQ(static_cast<KespParasite*>(shared[0].value.pdb_pointer)->flags, 0x8001u);
  Argument* copied = plug_in_params_to_args(p, 1, TRUE);
  EXPECT_EQ(static_cast<KespParasite*>(copied[0].value.pdb_pointer)->flags, 0x01u);
  plug_in_args_destroy(shared, 1, FALSE);
  plug_in_args_destroy(copied, 1, TRUE);
}

// Reports success without touching the channel, as these tests need no buffering of their own.
gboolean ok_flush(GIOChannel*) { return TRUE; }

TEST_F(PlugInParamsTest, ArgumentsCrossTheWireAndBack) {
  wire_messages_init();
  wire_clear_error();
  captured.clear();
  // From here the sent bytes gather in captured, which is why the send below can do with a null
  // channel.
  wire_set_writer(capture_writer);
  wire_set_flusher(ok_flush);
  int n = 0;
  Argument* args = every_type_args(&n);
  PlugInProcRun run{const_cast<gchar*>("kesp_test_echo"), static_cast<guint32>(n),
                    plug_in_args_to_params(args, n, FALSE)};
  ASSERT_TRUE(wire_send_proc_return(nullptr, &run));
  // Both the parameters and their source go before the read, so the captured bytes are all that
  // the result can come from.
  plug_in_params_destroy(run.params, n, FALSE);
  plug_in_args_destroy(args, n, TRUE);
  // Writer and flusher are global, so they are taken out again for the tests that follow.
  wire_set_writer(nullptr);
  wire_set_flusher(nullptr);

  GIOChannel* ch = channel_with(captured);
  WireMessage msg{};
  ASSERT_TRUE(wire_read_msg(ch, &msg));
  g_io_channel_unref(ch);
  auto* got = static_cast<PlugInProcRun*>(msg.data);
  // Has to hold before the conversion, which reads n parameters.
  ASSERT_EQ(got->nparams, static_cast<guint32>(n));
  // The waiting caller's copy outlives the message.
  Argument* back = plug_in_params_to_args(got->params, n, TRUE);
  wire_destroy(&msg);
  expect_every_type(back);
  plug_in_args_destroy(back, n, TRUE);
}

// The host's side of a run over two real pipes: configuration and the run
// go to a child acting as the plug-in, which answers with its values.
TEST_F(PlugInParamsTest, ARunAndItsReturnOverTwoPipes) {
  wire_messages_init();
  wire_clear_error();
  // Without a writer of its own the wire writes to the channel, here a real pipe.
  wire_set_writer(nullptr);
  wire_set_flusher(ok_flush);
  int to_child[2], to_host[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_host), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Each side closes the ends it doesn't use. A write end left open in its own reader would keep
    // that reader from ever seeing the end of the pipe.
    close(to_child[1]);
    close(to_host[0]);
    GIOChannel* in = binary_channel(to_child[0]);
    GIOChannel* out = binary_channel(to_host[1]);
    WireMessage config{}, run{};
    // The child leaves by _exit, so it doesn't run the test program's exit handlers. The code
    // names the step that failed: 2 the configuration, 3 the run, 4 the echo or the gamma.
    if (!wire_read_msg(in, &config) || config.type != MSG_CONFIG) _exit(2);
    if (!wire_read_msg(in, &run) || run.type != MSG_PROC_RUN) _exit(3);
    // Echo the arguments behind a success status.
    auto* r = static_cast<PlugInProcRun*>(run.data);
    std::vector<PlugInParam> values(r->nparams + 1);
    values[0].type = PDB_STATUS;
    values[0].data.d_status = PDB_SUCCESS;
    // Copies the structs but not what they point to; run is never destroyed here, so the strings
    // and arrays stay valid for the send.
    for (guint32 i = 0; i < r->nparams; i++) values[i + 1] = r->params[i];
    PlugInProcRun ret{r->name, r->nparams + 1, values.data()};
    bool ok = wire_send_proc_return(out, &ret);
    _exit(ok && static_cast<PlugInConfig*>(config.data)->gamma == 2.2 ? 0 : 4);
  }
  close(to_child[0]);
  close(to_host[1]);
  GIOChannel* out = binary_channel(to_child[1]);
  GIOChannel* in = binary_channel(to_host[0]);
  PlugInConfig config{3, 64, 64, -1, 2.2, 0, 0, {6, 7, 4, 24}, -1};
  // Sent before the run because the child reads the messages in this order. Of its fields the
  // child checks the gamma, 2.2.
  ASSERT_TRUE(wire_send_config(out, &config));
  int n = 0;
  Argument* args = every_type_args(&n);
  // Skip the status: a run carries arguments only.
  PlugInProcRun run{const_cast<gchar*>("plug_in_echo"), static_cast<guint32>(n - 1),
                    plug_in_args_to_params(args + 1, n - 1, FALSE)};
  ASSERT_TRUE(wire_send_proc_run(out, &run));
  plug_in_params_destroy(run.params, n - 1, FALSE);
  plug_in_args_destroy(args, n, TRUE);
  WireMessage reply{};
  ASSERT_TRUE(wire_read_msg(in, &reply));
  EXPECT_EQ(reply.type, MSG_PROC_RETURN);
  auto* r = static_cast<PlugInProcRun*>(reply.data);
  EXPECT_STREQ(r->name, "plug_in_echo");
  // The run carried 22 arguments, and the child's status in front makes 23 again, in the slots
  // that expect_every_type reads.
  ASSERT_EQ(r->nparams, static_cast<guint32>(n));
  Argument* values = plug_in_params_to_args(r->params, static_cast<int>(r->nparams), TRUE);
  wire_destroy(&reply);
  expect_every_type(values);  // the status, then the echoed arguments
  plug_in_args_destroy(values, n, TRUE);
  g_io_channel_unref(out);
  g_io_channel_unref(in);
  int status = 0;
  // Reaps the child and, through its exit code, reports failures that the reply alone wouldn't
  // show.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
  wire_set_flusher(nullptr);
}

}  // namespace
