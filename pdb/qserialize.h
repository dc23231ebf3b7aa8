// A small serialiser driven by a description of a plain record: each item
// gives the type of one field, its byte offset in the record and, for arrays,
// its element count (fixed, or held in an int32 field of the record). Values
// are stored most significant byte first; a record's form is its items'
// forms back to back:
//   type byte, [element count as 4 bytes for arrays], the elements.
//
// Descriptions and items belong to their user; nothing is global. The only
// user is the start-up self-test test_qserialize.
#pragma once

#include <glib.h>

enum SerialItemType : gint32 {
  SERIAL_END = 0,  // end marker, no data: serialising it is a programming error
  SERIAL_INT8 = 1,
  SERIAL_INT16 = 2,
  SERIAL_INT32 = 3,
  SERIAL_FLOAT = 4,
  SERIAL_DOUBLE = 5,
  SERIAL_STRING = 101,  // pointer to a NUL-terminated string (the NUL travels)
  SERIAL_INT8ARRAY = 102,
  SERIAL_INT16ARRAY = 103,
  SERIAL_INT32ARRAY = 104,
  SERIAL_FLOATARRAY = 105,
  SERIAL_DOUBLEARRAY = 106
};

struct SerialItem {
  gint32 type;
  gint32 offset;        // byte position of the field in the record
  gint32 count;         // arrays: element count, or negative to use count_offset
  gint32 count_offset;  // byte position of the int32 count field
};

struct SerialDescription {
  char* name;    // own copy, used in error messages
  GSList* items;  // SerialItem*, in record order; owned
};

SerialItem* g_serial_item_new(gint32 type, gint32 offset, gint32 count, gint32 count_offset);

// Items closed by NULL; the description takes them over.
SerialDescription* g_serial_description_new(const char* name, ...) G_GNUC_NULL_TERMINATED;
void g_serial_description_destroy(SerialDescription* description);

// Copies count elements of element_size bytes, turning machine order into
// most-significant-first order (and back: the operation is its own inverse).
// Element sizes other than 1, 2, 4 and 8 are a programming error and end the
// program. Returns element_size * count.
long g_serial_copy_to_n(void* dest, const void* source, long element_size, long count);

// Serialises the record into a new buffer (the caller g_free's it); returns
// its length. An unknown item type ends the program ("Error serializing %s").
long g_serial_serialize(SerialDescription* description, void** buffer, const void* record);

// Fills the record from the bytes; the arrays it stores pointers to are new
// and the caller's. An item whose type byte does not match is skipped with a
// warning, consuming nothing. Returns the number of bytes consumed.
long g_serial_deserialize(SerialDescription* description, void* record, const void* bytes);

// The start-up self-test: deserialises a stored byte string and compares it
// with the reference record, reporting each difference as a message; logs
// "Passed serialization test" when all agree. Start-up continues either way.
void test_qserialize();
