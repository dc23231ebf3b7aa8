// The scanner of the rc-file language shared by every configuration and state
// file ("kesprc", "unitrc", "sessionrc", "pluginrc", "parasiterc", "devicerc",
// "modulerc").
//
// One scanner, one lookahead and one token value exist for the whole program,
// so only one file is read at a time (parse_kesprc_file in app/kesprc.h resets
// them for each file). Statement handlers follow one pattern: rc_token_peek,
// check the kind, rc_token_take (rc_token_take_if does the three), then read
// rc_token_value. A peek scans at once, so the token value always describes
// the token last peeked or taken.
//
// Tokens longer than the 2048-byte buffer are kept whole: the token buffer
// grows once and keeps its size, so nothing is allocated per token otherwise.
// A token longer than the scanner's max_token_length ends the input with
// token_too_long set, which the reader reports as a parse error.
#pragma once

#include <glib.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

enum RcTokenKind {
  RC_TOKEN_END = 0,  // end of the input, also inside an unfinished token
  RC_TOKEN_OPEN = 1,
  RC_TOKEN_CLOSE = 2,
  RC_TOKEN_SYMBOL = 3,
  RC_TOKEN_STRING = 4,
  RC_TOKEN_NUMBER = 5,
};

enum RcParseStatus { RC_PARSE_ERROR = 0, RC_PARSE_DONE = 1, RC_PARSE_OK = 2 };

// Overwritten by every symbol, string or number scanned; parentheses leave it.
// text and string point into the scanner's token buffer and stay valid until
// the next token is scanned.
struct RcTokenValue {
  const char* text = "";
  const char* string = nullptr;  // strings only: the value after escapes
  double number = 0.0;           // numbers only
  int32_t integer = 0;  // numbers: the integer conversion (clamped); strings: length in bytes
};

// As long as the largest block the plug-in protocol carries, so that every
// parasite written to "parasiterc" reads back.
constexpr size_t RC_TOKEN_MAX_LENGTH = size_t(256) << 20;

struct RcScanner {
  FILE* input = nullptr;
  std::string read_buffer;   // 2048 bytes, at most 2047 read at a time
  size_t read_length = 0;    // bytes held in read_buffer
  long read_position = -1;   // -1: refill before the next character
  std::string token_buffer;  // characters of the token being scanned
  int line = 1;
  int column = 1;
  gboolean line_end = FALSE;  // the character examined last ended a line
  gboolean read_flag = FALSE;  // some character has been examined
  int last_char = -1;          // the character examined last
  gboolean pushed_back = FALSE;  // last_char is examined again before reading on
  int lookahead = -1;
  int current = -1;
  size_t max_token_length = RC_TOKEN_MAX_LENGTH;  // kept by rc_scanner_reset
  gboolean token_too_long = FALSE;
};

extern RcScanner rc_scanner;
extern RcTokenValue rc_token_value;

// Allocates the read and token buffers; start-up calls it before the first rc
// file is read. Calling it again does nothing.
void kesprc_parser_init();

// Points the scanner at a new input (not closed here) and clears the
// position, the flags and the lookahead.
void rc_scanner_reset(FILE* input);

// Scans the next token of the scanner's input and sets rc_token_value.
RcTokenKind rc_lex(RcScanner* scanner);
RcTokenKind rc_token_peek();
RcTokenKind rc_token_take();
// Takes the next token when it is of `kind`; otherwise leaves it to be peeked
// again and returns false.
bool rc_token_take_if(RcTokenKind kind);

// How a parse error shows a token: one line of at most RC_TOKEN_REPORT_LENGTH
// bytes. The text is cut at its first control character (a line end in a
// string) and at the bound, on a character boundary, with "..." marking a cut.
constexpr size_t RC_TOKEN_REPORT_LENGTH = 40;
std::string rc_token_report_text(const char* text);

// The 32-bit integer nearest to a number toward zero, clamped at the limits
// of the type (NaN gives 0); every handler that cuts a number uses it.
int32_t rc_number_to_int(double value);
