/*
 * Turns rc text into tokens for the statement handlers. rc_lex draws characters from examine,
 * which refills a fixed block from the input and counts lines and columns, and leaves the token's
 * value in rc_token_value. The peek and take functions add one token of lookahead on top. All of
 * them work on the single rc_scanner, so rc_scanner_reset has to run before each new input.
 */
#include "base/rc_tokenizer.h"

#include <math.h>

#include <algorithm>

RcScanner rc_scanner;
RcTokenValue rc_token_value;

namespace {
constexpr size_t kBufferSize = 2048;

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// '#' is absent here, so a#b is one symbol and a comment can start only between tokens. An opening
// quote does end a symbol.
bool is_terminator(int c) { return is_blank(c) || c == '"' || c == '(' || c == ')'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Called from the reset and from rc_lex too, so scanning works even if kesprc_parser_init has not
// run.
void ensure_buffers(RcScanner* s) {
  if (s->read_buffer.size() < kBufferSize) s->read_buffer.assign(kBufferSize, '\0');
  if (s->token_buffer.capacity() < kBufferSize) s->token_buffer.reserve(kBufferSize);
}

// The next character of the input (0..255), or -1 at its end. A pushed-back
// terminator is handed out again without moving the position.
int examine(RcScanner* s) {
  if (s->pushed_back) {
    s->pushed_back = FALSE;
    return s->last_char;
  }
  if (s->read_position < 0 || size_t(s->read_position) >= s->read_length) {
    // A null input counts as ended, which is how an overlong token stops the reading.
    if (!s->input) return -1;
    size_t n = fread(&s->read_buffer[0], 1, kBufferSize - 1, s->input);
    if (n == 0) return -1;
    s->read_buffer[n] = '\0';
    s->read_length = n;
    s->read_position = 0;
  }
  // Through unsigned char, so that a byte of 0x80 or more is not negative and taken for the end.
  int c = (unsigned char)s->read_buffer[size_t(s->read_position++)];
  if (s->read_flag) {
    // CR LF is one line end: the LF stays on the line of its CR.
    if (s->line_end && !(s->last_char == '\r' && c == '\n')) {
      s->line++;
      s->column = 1;
    } else {
      s->column++;
    }
  }
  s->line_end = (c == '\n' || c == '\r');
  s->read_flag = TRUE;
  s->last_char = c;
  return c;
}

int32_t integer_of(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    i++;
  }
  int64_t v = 0;
  for (; i < text.size() && is_digit(text[i]); i++) {
    v = v * 10 + (text[i] - '0');
    // Clamped at each digit so that v * 10 cannot overflow. The limit is one above INT32_MAX so
    // that -2147483648 is still reached exactly; a positive value is cut to 2147483647 below.
    if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return int32_t(v);
}
}  // namespace

int32_t rc_number_to_int(double value) {
  // The limits are tested before the cast because converting NaN or an out-of-range double to an
  // integer is undefined. 2.9 gives 2 and -2.9 gives -2.
  if (isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return int32_t(value);
}

std::string rc_token_report_text(const char* text) {
  if (!text) return "";
  size_t n = 0;
  while (n < RC_TOKEN_REPORT_LENGTH && (unsigned char)text[n] >= 0x20 && text[n] != 0x7f) n++;
  // A control character also counts as a cut: ab, a line end and cd are shown as "ab...".
  const bool cut = text[n] != '\0';
  // Not in the middle of a multi-byte character.
  if (cut)
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
  std::string shown(text, n);
  if (cut) shown += "...";
  return shown;
}

void kesprc_parser_init() { ensure_buffers(&rc_scanner); }

void rc_scanner_reset(FILE* input) {
  RcScanner* s = &rc_scanner;
  ensure_buffers(s);
  s->input = input;
  s->read_length = 0;
  s->read_position = -1;
  s->line = 1;
  s->column = 1;
  s->line_end = FALSE;
  s->read_flag = FALSE;
  s->last_char = -1;
  s->pushed_back = FALSE;
  // -1 means that nothing was peeked; 0 would not do, as it is RC_TOKEN_END. A token peeked from
  // the previous input is dropped here.
  s->lookahead = -1;
  s->current = -1;
  s->token_too_long = FALSE;
}

RcTokenKind rc_lex(RcScanner* s) {
  ensure_buffers(s);
  std::string& buf = s->token_buffer;
  for (;;) {
    int c = examine(s);
    if (c < 0) return RC_TOKEN_END;
    if (is_blank(c)) continue;
    if (c == '#') {
      while (c >= 0 && c != '\n') c = examine(s);
      if (c < 0) return RC_TOKEN_END;
      continue;
    }
    if (c == '(') return RC_TOKEN_OPEN;
    if (c == ')') return RC_TOKEN_CLOSE;

    // A token cut off by the end of the input is dropped; the value is
    // pointed at the buffer again because growing it may have moved it.
    auto cut_off = [&]() {
      rc_token_value.text = buf.c_str();
      if (rc_token_value.string) rc_token_value.string = buf.c_str();
      return RC_TOKEN_END;
    };
    // Bytes past the bound are not read at all: the input ends here.
    auto too_long = [&]() {
      s->token_too_long = TRUE;
      // With no input and the block marked as used up, examine answers -1 from now on, so later
      // calls give RC_TOKEN_END until the next reset.
      s->input = nullptr;
      s->read_position = long(s->read_length);
      // More than the report shows.
      buf.resize(std::min<size_t>(buf.size(), RC_TOKEN_REPORT_LENGTH + 1));
      return cut_off();
    };
    buf.clear();
    if (c == '"') {
      for (;;) {
        c = examine(s);
        if (c < 0) return cut_off();
        if (c == '"') break;
        if (c == '\\') {
          c = examine(s);
          if (c < 0) return cut_off();
          switch (c) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 'z': c = 26; break;
            case '0': c = '\0'; break;
            default: break;
          }
        }
        // Tested before adding, so a token of exactly max_token_length is still accepted.
        if (buf.size() >= s->max_token_length) return too_long();
        buf.push_back(char(c));
      }
      rc_token_value.text = buf.c_str();
      rc_token_value.string = buf.c_str();
      // The length is passed on because \0 can put a zero byte inside the string.
      rc_token_value.integer = buf.size() > size_t(INT32_MAX) ? INT32_MAX : int32_t(buf.size());
      return RC_TOKEN_STRING;
    }

    // Assumed a number until another character turns up: 25.4 stays one, while 12px and 1e5 become
    // symbols.
    bool number = (c == '-' || is_digit(c));
    buf.push_back(char(c));
    for (;;) {
      c = examine(s);
      if (c < 0) return cut_off();
      if (is_terminator(c)) {
        // In (digits 2) the parenthesis ends the 2 but must still come out as its own token.
        s->pushed_back = TRUE;
        break;
      }
      if (number && !(is_digit(c) || c == '.')) number = false;
      if (buf.size() >= s->max_token_length) return too_long();
      buf.push_back(char(c));
    }
    rc_token_value.text = buf.c_str();
    // string stays non-null after the first string token, so handlers must go by the token's kind,
    // not by this pointer.
    if (rc_token_value.string) rc_token_value.string = buf.c_str();
    if (!number) return RC_TOKEN_SYMBOL;
    rc_token_value.number = g_ascii_strtod(buf.c_str(), nullptr);
    // Conversion stops at the point: 25.4 gives number 25.4 and integer 25.
    rc_token_value.integer = integer_of(buf);
    return RC_TOKEN_NUMBER;
  }
}

RcTokenKind rc_token_peek() {
  // Repeated peeks scan nothing further, so the token value stays that of the waiting token.
  if (rc_scanner.lookahead < 0) rc_scanner.lookahead = rc_lex(&rc_scanner);
  return RcTokenKind(rc_scanner.lookahead);
}

RcTokenKind rc_token_take() {
  RcTokenKind kind;
  // The value was already set by the peek, so only the lookahead is cleared.
  if (rc_scanner.lookahead >= 0) {
    kind = RcTokenKind(rc_scanner.lookahead);
    rc_scanner.lookahead = -1;
  } else {
    kind = rc_lex(&rc_scanner);
  }
  rc_scanner.current = kind;
  return kind;
}

bool rc_token_take_if(RcTokenKind kind) {
  if (rc_token_peek() != kind) return false;
  rc_token_take();
  return true;
}
