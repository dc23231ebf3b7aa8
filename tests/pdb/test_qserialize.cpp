// The record serialiser and the start-up self-test.
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "pdb/qserialize.h"
#include "tests/support/kesp_test.h"

namespace {

using Bytes = std::vector<guint8>;

// The record that the reference bytes describe. test_length is both a member and the element count
// of test_array, so the two must agree before the record is serialised.
struct TestStruct {
  gint32 test_gint32;
  float test_float;
  char* test_string;
  gint32 test_length;
  gint16* test_array;
};

// test_length gets no item of its own. The array item passes -1 as its fixed count, which sends
// the serialiser to the field at the last offset for the count. The item list ends at the nullptr,
// and the caller destroys the description.
SerialDescription* test_description() {
  return g_serial_description_new(
      "test_struct", g_serial_item_new(SERIAL_INT32, offsetof(TestStruct, test_gint32), 0, 0),
      g_serial_item_new(SERIAL_FLOAT, offsetof(TestStruct, test_float), 0, 0),
      g_serial_item_new(SERIAL_STRING, offsetof(TestStruct, test_string), 0, 0),
      g_serial_item_new(SERIAL_INT16ARRAY, offsetof(TestStruct, test_array), -1,
                        offsetof(TestStruct, test_length)),
      nullptr);
}

// Each item is a tag byte followed by its value, high byte first. 03 with 01 02 03 04 is 16909060,
// 04 with 40 53 33 33 is 3.3f, 65 has length 4 because "foo" counts its NUL, and 67 has count 2
// with 0x0506 = 1286 and 0x0708 = 1800. The items take 5 + 5 + 9 + 9 = 28 bytes.
const Bytes stored = {0x03, 0x01, 0x02, 0x03, 0x04, 0x04, 0x40, 0x53, 0x33, 0x33,
                      0x65, 0x00, 0x00, 0x00, 0x04, 0x66, 0x6F, 0x6F, 0x00, 0x67,
                      0x00, 0x00, 0x00, 0x02, 0x05, 0x06, 0x07, 0x08};

// The serialiser allocates the buffer and returns its length. The bytes are copied into a vector
// so that the buffer can be freed here and tests can compare by value.
Bytes serialize(SerialDescription* d, const void* record) {
  void* buffer = nullptr;
  long n = g_serial_serialize(d, &buffer, record);
  Bytes out(static_cast<guint8*>(buffer), static_cast<guint8*>(buffer) + n);
  g_free(buffer);
  return out;
}

class Serialize : public KespTest {};

TEST_F(Serialize, ReferenceRecordGivesTheStoredBytesBothWays) {
  SerialDescription* d = test_description();
  gint16 array[2] = {1286, 1800};
  char foo[] = "foo";
  TestStruct ref{16909060, 3.3f, foo, 2, array};
  EXPECT_EQ(serialize(d, &ref), stored);

  TestStruct back{};
  // The result is the number of bytes consumed, so 28 shows that the whole input was used.
  EXPECT_EQ(g_serial_deserialize(d, &back, stored.data()), 28);
  EXPECT_EQ(back.test_gint32, 16909060);
  EXPECT_EQ(back.test_float, 3.3f);
  EXPECT_STREQ(back.test_string, "foo");
  EXPECT_EQ(back.test_length, 2);
  ASSERT_NE(back.test_array, nullptr);
  EXPECT_EQ(back.test_array[0], 1286);
  EXPECT_EQ(back.test_array[1], 1800);
  // The string and the array read back are separate allocations that belong to the caller. They
  // are freed one by one, apart from the description.
  g_free(back.test_string);
  g_free(back.test_array);
  g_serial_description_destroy(d);
}

// Every item kind, with its exact form and a round trip.
struct AllKinds {
  gint8 i8;
  gint16 i16;
  gint32 i32;
  float f;
  double d;
  char* s;
  // Counts a8 only. The other arrays have fixed counts in the description.
  gint32 n;
  guint8* a8;
  gint16* a16;
  gint32* a32;
  float* af;
  double* ad;
};

TEST_F(Serialize, EveryItemKindRoundTrips) {
  SerialDescription* d = g_serial_description_new(
      "all_kinds", g_serial_item_new(SERIAL_INT8, offsetof(AllKinds, i8), 0, 0),
      g_serial_item_new(SERIAL_INT16, offsetof(AllKinds, i16), 0, 0),
      g_serial_item_new(SERIAL_INT32, offsetof(AllKinds, i32), 0, 0),
      g_serial_item_new(SERIAL_FLOAT, offsetof(AllKinds, f), 0, 0),
      g_serial_item_new(SERIAL_DOUBLE, offsetof(AllKinds, d), 0, 0),
      g_serial_item_new(SERIAL_STRING, offsetof(AllKinds, s), 0, 0),
      g_serial_item_new(SERIAL_INT8ARRAY, offsetof(AllKinds, a8), -1, offsetof(AllKinds, n)),
      g_serial_item_new(SERIAL_INT16ARRAY, offsetof(AllKinds, a16), 1, 0),
      g_serial_item_new(SERIAL_INT32ARRAY, offsetof(AllKinds, a32), 1, 0),
      g_serial_item_new(SERIAL_FLOATARRAY, offsetof(AllKinds, af), 1, 0),
      g_serial_item_new(SERIAL_DOUBLEARRAY, offsetof(AllKinds, ad), 2, 0), nullptr);
  guint8 a8[3] = {0xFF, 0, 7};
  gint16 a16[1] = {-2};
  gint32 a32[1] = {0x11223344};
  float af[1] = {1.0f};
  double ad[2] = {1.0, -2.0};
  char empty[] = "";
  // The values are chosen to expose byte order and sign: 0x0102 must come out as 01 02, and -2 as
  // FF FF FF FE in 32 bits but FF FE in 16.
  AllKinds in{-1, 0x0102, -2, -0.5f, 1.0, empty, 3, a8, a16, a32, af, ad};
  const Bytes expected = {
      0x01, 0xFF,                                            // int8
      0x02, 0x01, 0x02,                                      // int16
      0x03, 0xFF, 0xFF, 0xFF, 0xFE,                          // int32
      0x04, 0xBF, 0x00, 0x00, 0x00,                          // float
      0x05, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0,                    // double
      0x65, 0, 0, 0, 1, 0x00,                                // "" is its NUL
      0x66, 0, 0, 0, 3, 0xFF, 0x00, 0x07,                    // bytes, counted by n
      0x67, 0, 0, 0, 1, 0xFF, 0xFE,                          // int16 array
      0x68, 0, 0, 0, 1, 0x11, 0x22, 0x33, 0x44,              // int32 array
      0x69, 0, 0, 0, 1, 0x3F, 0x80, 0x00, 0x00,              // float array
      0x6A, 0, 0, 0, 2, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0,        // double array
      0xC0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(serialize(d, &in), expected);

  AllKinds out{};
  // A wrong starting count: the 3 checked below can then come only from the bytes, not from what
  // the field held before.
  out.n = -5;
  EXPECT_EQ(g_serial_deserialize(d, &out, expected.data()), static_cast<long>(expected.size()));
  EXPECT_EQ(out.i8, -1);
  EXPECT_EQ(out.i16, 0x0102);
  EXPECT_EQ(out.i32, -2);
  EXPECT_EQ(out.f, -0.5f);
  EXPECT_EQ(out.d, 1.0);
  EXPECT_STREQ(out.s, "");
  EXPECT_EQ(out.n, 3);  // the count of a counted array is written back
  EXPECT_EQ(memcmp(out.a8, a8, 3), 0);
  EXPECT_EQ(out.a16[0], -2);
  EXPECT_EQ(out.a32[0], 0x11223344);
  EXPECT_EQ(out.af[0], 1.0f);
  EXPECT_EQ(out.ad[1], -2.0);
  // Six members point to memory allocated while reading. The list needs the casts because its
  // elements must share one type.
  for (void* p : {static_cast<void*>(out.s), static_cast<void*>(out.a8), static_cast<void*>(out.a16),
                  static_cast<void*>(out.a32), static_cast<void*>(out.af), static_cast<void*>(out.ad)})
    g_free(p);
  g_serial_description_destroy(d);
}

// The item has both a fixed count of 3 and a valid count offset. The fixed count must win,
// although the field says 99 and the array holds only three values.
TEST_F(Serialize, FixedCountNeverReadsTheCountField) {
  struct R {
    gint32 n;
    gint32* a;
  };
  SerialDescription* d = g_serial_description_new(
      "fixed", g_serial_item_new(SERIAL_INT32ARRAY, offsetof(R, a), 3, offsetof(R, n)), nullptr);
  gint32 values[3] = {1, 2, 3};
  R in{99, values};
  Bytes bytes = serialize(d, &in);
  EXPECT_EQ(bytes, Bytes({0x68, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}));
  R out{-1, nullptr};
  g_serial_deserialize(d, &out, bytes.data());
  EXPECT_EQ(out.n, -1);  // untouched
  EXPECT_EQ(out.a[2], 3);
  g_free(out.a);
  g_serial_description_destroy(d);
}

// The input lacks the int32 and starts with the float's tag. The int32 item wants tag 3, meets 4,
// warns and leaves the position where it is, so the float item then finds its own tag and takes
// all 5 bytes.
TEST_F(Serialize, MismatchedTagIsSkippedWithoutConsuming) {
  struct R {
    gint32 i;
    float f;
  };
  SerialDescription* d = g_serial_description_new(
      "mismatch", g_serial_item_new(SERIAL_INT32, offsetof(R, i), 0, 0),
      g_serial_item_new(SERIAL_FLOAT, offsetof(R, f), 0, 0), nullptr);
  const Bytes bytes = {0x04, 0x40, 0x53, 0x33, 0x33};
  // The 7 is a marker: an item that was skipped must leave its field as it was.
  R out{7, 0};
  EXPECT_EQ(g_serial_deserialize(d, &out, bytes.data()), 5);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING,
                            "Error deserializing: item types do not match: 4 vs 3."));
  EXPECT_EQ(out.i, 7);
  EXPECT_EQ(out.f, 3.3f);
  g_serial_description_destroy(d);
}

TEST_F(Serialize, NegativeCountReadIsRefused) {
  struct R {
    gint32 n;
    guint8* a;
  };
  SerialDescription* d = g_serial_description_new(
      "negative", g_serial_item_new(SERIAL_INT8ARRAY, offsetof(R, a), -1, offsetof(R, n)), nullptr);
  // The tag and a count of FF FF FF FF, which is -1 as a signed 32-bit number. No elements follow,
  // so 5 bytes is the whole input.
  const Bytes bytes = {0x66, 0xFF, 0xFF, 0xFF, 0xFF};
  // Both fields start with values other than those expected, so the checks below show that a
  // refused count resets the count to 0 and the pointer to null.
  R out{5, reinterpret_cast<guint8*>(&out)};
  EXPECT_EQ(g_serial_deserialize(d, &out, bytes.data()), 5);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "negative element count"));
  EXPECT_EQ(out.n, 0);
  EXPECT_EQ(out.a, nullptr);
  g_serial_description_destroy(d);
}

TEST_F(Serialize, SelfTestPasses) {
  test_qserialize();
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE), std::vector<std::string>({"Passed serialization test\n"}));
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 0);
}

// EXPECT_EXIT runs its block in a child process, so the handlers are installed inside the block
// and the exit leaves the test program running. Building the description succeeds in neither case
// being reported: the matched text must come from the child's error output.
TEST(SerializeDeathTest, ProgrammingErrorsEndTheProgram) {
  struct R {
    gint32 i;
  };
  R r{1};
  EXPECT_EXIT(
      {
        kesp_errors_install_handlers();
        SerialDescription* d = g_serial_description_new(
            "broken_desc", g_serial_item_new(7, offsetof(R, i), 0, 0), nullptr);
        void* buffer;
        g_serial_serialize(d, &buffer, &r);
      },
      ::testing::ExitedWithCode(1), "Error serializing broken_desc");
  // An end marker used as an ordinary item fails by another route, in the copying step. The
  // pattern accepts any line number, so edits to the serialiser's source do not break the match.
  EXPECT_EXIT(
      {
        kesp_errors_install_handlers();
        SerialDescription* d = g_serial_description_new(
            "end_desc", g_serial_item_new(SERIAL_END, offsetof(R, i), 0, 0), nullptr);
        void* buffer;
        g_serial_serialize(d, &buffer, &r);
      },
      ::testing::ExitedWithCode(1), "qserialize.cpp: line [0-9]+ \\(g_serial_copy_to_n\\): should not be reached");
}

}  // namespace
