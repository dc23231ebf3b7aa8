// The record serialiser and its start-up self-test.
#include "pdb/qserialize.h"

#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <string.h>

#include "base/check.h"

namespace {

// Element size of an item type; -1 for a type outside the table.
long element_size(gint32 type) {
  // A size of 0 for the end marker is kept apart from -1: item_length counts an end marker as its
  // type byte alone, while an unknown type adds nothing.
  switch (type) {
    case SERIAL_END:
      return 0;
    case SERIAL_INT8:
    case SERIAL_STRING:
    case SERIAL_INT8ARRAY:
      return 1;
    case SERIAL_INT16:
    case SERIAL_INT16ARRAY:
      return 2;
    case SERIAL_INT32:
    case SERIAL_FLOAT:
    case SERIAL_INT32ARRAY:
    case SERIAL_FLOATARRAY:
      return 4;
    case SERIAL_DOUBLE:
    case SERIAL_DOUBLEARRAY:
      return 8;
    default:
      return -1;
  }
}

// Splits the numbers at 100: lower types lie inside the record itself, higher ones, the string
// included, are reached through a pointer stored at the item's offset. It also accepts numbers
// outside the table, so is_known has to be asked separately.
bool is_array(gint32 type) { return type > 100; }
// These two ranges must stay in step with the cases of element_size, because serialize_item uses
// the size without checking it once a type has passed here.
bool is_known(gint32 type) { return (type >= 0 && type <= 5) || (type >= 101 && type <= 106); }

// The const is cast away so that one helper serves both the serialising side, which only reads,
// and deserialize_item, which writes through the result.
void* field(const void* record, gint32 offset) {
  return const_cast<char*>(static_cast<const char*>(record)) + offset;
}

void* pointer_field(const void* record, gint32 offset) {
  // Fetched as raw bytes, so the pointer type declared in the record does not matter and the
  // offset need not be aligned.
  void* p;
  memcpy(&p, field(record, offset), sizeof p);
  return p;
}

// Elements of an item in the record.
long item_elements(const SerialItem* item, const void* record) {
  if (!is_array(item->type)) return 1;
  // A string is measured, whatever count the item gives: "foo" yields 4 with its NUL, an empty
  // string 1 and a null pointer 0, so the last two stay distinct.
  if (item->type == SERIAL_STRING) {
    auto* s = static_cast<const char*>(pointer_field(record, item->offset));
    return s ? static_cast<long>(strlen(s)) + 1 : 0;
  }
  // A fixed count wins; a negative one leads to the count field in the record. With count -1 and 2
  // in that field the result is 2, and a negative number there is taken as 0.
  if (item->count >= 0) return item->count;
  gint32 n;
  memcpy(&n, field(record, item->count_offset), sizeof n);
  return n > 0 ? n : 0;
}

// Must predict exactly what serialize_item writes, since g_serial_serialize sizes its buffer from
// the sum. An int32 takes 1 + 4 = 5 bytes, an int16 array of two elements 1 + 4 + 2 * 2 = 9.
long item_length(const SerialItem* item, const void* record) {
  long size = element_size(item->type);
  if (size < 0) return 0;
  return 1 + (is_array(item->type) ? 4 : 0) + item_elements(item, record) * size;
}

// Writes one item's form at dest; returns its length, or -1 for a type
// outside the table (nothing written).
long serialize_item(const SerialItem* item, char* dest, const void* record) {
  // Tested before the type byte goes out, so dest is still untouched when the caller receives -1.
  if (!is_known(item->type)) {
    g_warning("Error serializing: Unknown serial item type.\n");
    return -1;
  }
  long size = element_size(item->type);
  char* p = dest;
  *p++ = static_cast<char>(item->type);
  if (!is_array(item->type)) {
    p += g_serial_copy_to_n(p, field(record, item->offset), size, 1);
    return p - dest;
  }
  gint32 n = static_cast<gint32>(item_elements(item, record));
  p += g_serial_copy_to_n(p, &n, 4, 1);
  // With no elements the pointer is not followed, so a null string or an empty array is just its
  // type byte and a zero count, 5 bytes in all.
  if (n > 0) p += g_serial_copy_to_n(p, pointer_field(record, item->offset), size, n);
  return p - dest;
}

// Reads what serialize_item writes and returns the bytes consumed. It is given no end for src, so
// the caller must supply a complete form.
long deserialize_item(const SerialItem* item, void* record, const char* src) {
  gint8 tag = static_cast<gint8>(src[0]);
  if (tag != item->type) {
    g_warning("Error deserializing: item types do not match: %d vs %d.\n", tag, item->type);
    // Returning 0 keeps the position in g_serial_deserialize on the same byte, so the next item of
    // the description is tried against it.
    return 0;
  }
  long size = element_size(item->type);
  const char* p = src + 1;
  if (!is_array(item->type)) {
    p += g_serial_copy_to_n(field(record, item->offset), p, size, 1);
    return p - src;
  }
  gint32 n;
  p += g_serial_copy_to_n(&n, p, 4, 1);
  if (n < 0) {
    // A negative count cannot size an array: store none.
    g_warning("Error deserializing: negative element count %d.\n", n);
    n = 0;
  }
  // Only an item that keeps its count in the record has a field to fill. A string item made with
  // count 0 therefore stores no length, and its count_offset is ignored.
  if (item->count < 0) memcpy(field(record, item->count_offset), &n, sizeof n);
  void* data = nullptr;
  if (n > 0) {
    data = g_malloc(static_cast<gsize>(n) * static_cast<gsize>(size));
    p += g_serial_copy_to_n(data, p, size, n);
  }
  // Done for n == 0 as well, which makes the field a null pointer. The previous pointer is
  // overwritten without being freed, so a record that is filled again must have its arrays
  // released first.
  memcpy(field(record, item->offset), &data, sizeof data);
  return p - src;
}

}  // namespace

SerialItem* g_serial_item_new(gint32 type, gint32 offset, gint32 count, gint32 count_offset) {
  // Allocated with g_new because g_serial_description_destroy releases the items with g_free.
  SerialItem* item = g_new(SerialItem, 1);
  item->type = type;
  item->offset = offset;
  item->count = count;
  item->count_offset = count_offset;
  return item;
}

SerialDescription* g_serial_description_new(const char* name, ...) {
  SerialDescription* d = g_new(SerialDescription, 1);
  d->name = g_strdup(name);
  d->items = nullptr;
  va_list list;
  va_start(list, name);
  while (SerialItem* item = va_arg(list, SerialItem*)) d->items = g_slist_prepend(d->items, item);
  va_end(list);
  // Items were prepended, which avoids walking the list for each one; reversing restores argument
  // order, and that order decides the layout of the stored form.
  d->items = g_slist_reverse(d->items);
  return d;
}

void g_serial_description_destroy(SerialDescription* description) {
  if (!description) return;
  g_free(description->name);
  // The items go with the description, so one item must not be put into two descriptions.
  g_slist_free_full(description->items, g_free);
  g_free(description);
}

namespace {

// One overload per width lets copy_swapped choose the swap from its element type. On a big-endian
// machine they return the value unchanged.
inline guint16 to_big_endian(guint16 v) { return GUINT16_TO_BE(v); }
inline guint32 to_big_endian(guint32 v) { return GUINT32_TO_BE(v); }
inline guint64 to_big_endian(guint64 v) { return GUINT64_TO_BE(v); }

// Element by element through memcpy: neither side need be aligned.
template <typename T>
void copy_swapped(guint8* d, const guint8* s, long count) {
  for (long i = 0; i < count; i++) {
    T v;
    memcpy(&v, s + sizeof(T) * i, sizeof(T));
    v = to_big_endian(v);
    memcpy(d + sizeof(T) * i, &v, sizeof(T));
  }
}

}  // namespace

// Chooses by width, not by type, so a float or double moves as a bit pattern without conversion.
// The int16 value 1286 is 5 * 256 + 6 and is stored as the bytes 5, 6.
long g_serial_copy_to_n(void* dest, const void* source, long element_size, long count) {
  auto* d = static_cast<guint8*>(dest);
  auto* s = static_cast<const guint8*>(source);
  switch (element_size) {
    case 1:
      memcpy(d, s, static_cast<size_t>(count));
      break;
    case 2:
      copy_swapped<guint16>(d, s, count);
      break;
    case 4:
      copy_swapped<guint32>(d, s, count);
      break;
    case 8:
      copy_swapped<guint64>(d, s, count);
      break;
    default:
      kesp_assert_not_reached();
  }
  return element_size * count;
}

long g_serial_serialize(SerialDescription* description, void** buffer, const void* record) {
  kesp_return_val_if_fail(description != nullptr && buffer != nullptr, 0);
  // Two passes over the items: the first adds up the lengths so that one allocation is enough, the
  // second writes. The record must not change between them.
  long length = 0;
  for (GSList* l = description->items; l; l = l->next)
    length += item_length(static_cast<SerialItem*>(l->data), record);
  // At least one byte is requested because g_malloc0(0) returns NULL, and a description without
  // items still yields a buffer.
  char* buf = static_cast<char*>(g_malloc0(length > 0 ? length : 1));
  long at = 0;
  for (GSList* l = description->items; l; l = l->next) {
    long n = serialize_item(static_cast<SerialItem*>(l->data), buf + at, record);
    if (n < 0) {
      g_free(buf);
      // Ends the program, so a negative n never reaches the addition below and *buffer is not set.
      g_error("Error serializing %s\n", description->name);
    }
    at += n;
  }
  *buffer = buf;
  return at;
}

long g_serial_deserialize(SerialDescription* description, void* record, const void* bytes) {
  kesp_return_val_if_fail(description != nullptr && bytes != nullptr, 0);
  long at = 0;
  for (GSList* l = description->items; l; l = l->next)
    at += deserialize_item(static_cast<SerialItem*>(l->data), record,
                           static_cast<const char*>(bytes) + at);
  return at;
}

namespace {

struct test_struct {
  gint32 test_gint32;
  float test_float;
  char* test_string;
  gint32 test_length;
  gint16* test_array;
};

#define KESP_SELFTEST_CONTACT "kesp-bugs@example.org"

}  // namespace

void test_qserialize() {
  // The length agrees with item_length for the reference record: 5 for the int32, 5 for the float,
  // 1 + 4 + 4 = 9 for "foo" and 1 + 4 + 2 * 2 = 9 for the array.
  static const guint8 stored[28] = {0x03, 0x01, 0x02, 0x03, 0x04, 0x04, 0x40, 0x53, 0x33, 0x33,
                                    0x65, 0x00, 0x00, 0x00, 0x04, 0x66, 0x6F, 0x6F, 0x00, 0x67,
                                    0x00, 0x00, 0x00, 0x02, 0x05, 0x06, 0x07, 0x08};
  gint16 reference_array[2] = {1286, 1800};
  char reference_string[] = "foo";
  test_struct reference{16909060, 3.3f, reference_string, 2, reference_array};
  test_struct* ts = &reference;

  // The items must follow the order of the stored form, as each type byte is checked in turn. The
  // count of -1 sends the array's length to test_length.
  SerialDescription* d = g_serial_description_new(
      "test_struct",
      g_serial_item_new(SERIAL_INT32, offsetof(test_struct, test_gint32), 0, 0),
      g_serial_item_new(SERIAL_FLOAT, offsetof(test_struct, test_float), 0, 0),
      g_serial_item_new(SERIAL_STRING, offsetof(test_struct, test_string), 0, 0),
      g_serial_item_new(SERIAL_INT16ARRAY, offsetof(test_struct, test_array), -1,
                        offsetof(test_struct, test_length)),
      nullptr);

  // Zeroed so that an item skipped for a mismatch leaves a zero or a null pointer, which the
  // checks and the g_free calls below can handle.
  test_struct read{};
  test_struct* to = &read;
  g_serial_deserialize(d, to, stored);
  g_serial_description_destroy(d);

  bool passed = true;
  if (to->test_gint32 != ts->test_gint32) {
    passed = false;
    g_message("gint32 test failed (please email your system configuration to " KESP_SELFTEST_CONTACT
              "): %d\n",
              to->test_gint32);
  }
  // A difference of up to 0.0001 passes, so the value need not match bit for bit.
  if (fabs(to->test_float - ts->test_float) > 0.0001) {
    passed = false;
    g_message("float test failed (please email your system configuration to " KESP_SELFTEST_CONTACT
              "): %f\n",
              to->test_float);
  }
  if (!to->test_string || strcmp(to->test_string, ts->test_string) != 0) {
    passed = false;
    g_message("string test failed (please email your system configuration to " KESP_SELFTEST_CONTACT
              "): %s\n",
              to->test_string ? to->test_string : "(null)");
  }
  if (to->test_length != ts->test_length) {
    passed = false;
    g_message("array length test failed(please email your system configuration to " KESP_SELFTEST_CONTACT
              "): %d\n",
              to->test_length);
  }
  // The arrays are compared only when two elements arrived.
  bool have_array = to->test_array && to->test_length >= 2;
  if (!have_array || to->test_array[0] != ts->test_array[0]) {
    passed = false;
    g_message("int16array value 0 test failed(please email your system configuration to "
              KESP_SELFTEST_CONTACT "): %d\n",
              have_array ? to->test_array[0] : 0);
  }
  // Unlike the earlier checks, a difference here is logged as critical and returns at once, so
  // both buffers are freed on this path too.
  if (!have_array || to->test_array[1] != ts->test_array[1]) {
    g_log(G_LOG_DOMAIN, G_LOG_LEVEL_CRITICAL, "file %s: line %d (%s): assertion `%s' failed.", "main",
          __LINE__, "test_qserialize", "to->test_array[1] == ts->test_array[1]");
    g_free(to->test_string);
    g_free(to->test_array);
    return;
  }
  g_free(to->test_string);
  g_free(to->test_array);
  if (passed) g_message("Passed serialization test\n");
}
