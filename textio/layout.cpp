// Record layout notation: parsed once into a flat list of fields, groups linked to their partners.
#include <climits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "textio/textio.h"

namespace textio {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view notation) : text_(notation) {}

  [[noreturn]] void malformed(std::string_view what) const {
    throw std::invalid_argument("record layout \"" + std::string(text_) + "\": " +
                                std::string(what) + " at character " + std::to_string(at_ + 1));
  }

  bool done() const { return at_ == text_.size(); }
  char peek() const { return done() ? '\0' : text_[at_]; }
  void advance() { ++at_; }

  void skip_blanks() {
    while (!done() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // An unsigned decimal number; what names it in the message when it is missing.
  int number(std::string_view what) {
    if (!is_digit(peek())) malformed(std::string(what) + " expected");
    long long n = 0;
    while (is_digit(peek())) {
      n = n * 10 + (peek() - '0');
      if (n > INT_MAX) malformed(std::string(what) + " too large");
      advance();
    }
    return static_cast<int>(n);
  }

  int positive(std::string_view what) {
    const std::size_t start = at_;
    const int n = number(what);
    if (n < 1) {
      at_ = start;
      malformed(std::string(what) + " must be at least 1");
    }
    return n;
  }

  // The text between double quotes; a doubled quote stands for one quote.
  void literal(std::string& literals) {
    const std::size_t start = at_;
    advance();  // the opening quote
    for (;;) {
      if (done()) {
        at_ = start;
        malformed("literal without its closing quote");
      }
      const char c = peek();
      advance();
      if (c == '"') {
        if (peek() != '"') return;
        advance();
      }
      literals.push_back(c);
    }
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

Layout::Layout(std::string_view notation) {
  Parser p(notation);
  std::vector<int> open_groups;  // indices of group_begin fields still waiting for their ")"

  p.skip_blanks();
  if (p.done()) return;  // an empty layout writes one empty record

  for (;;) {
    // One field code, or the count and "(" of a group, which a field code must follow.
    p.skip_blanks();
    Field field{};
    const char c = p.peek();
    if (Parser::is_digit(c)) {
      const int n = p.positive("repeat count");
      p.skip_blanks();  // "4 (" and "2 X" read as "4(" and "2X"
      if (p.peek() == 'X') {
        p.advance();
        field.code = Code::blanks;
        field.width = n;
      } else if (p.peek() == '(') {
        p.advance();
        field.code = Code::group_begin;
        field.count = n;
        open_groups.push_back(static_cast<int>(fields_.size()));
        fields_.push_back(field);
        continue;
      } else {
        p.malformed("\"X\" or \"(\" expected after a count");
      }
    } else if (c == 'I') {
      p.advance();
      field.code = Code::integer;
      field.width = p.positive("field width");
    } else if (c == 'F') {
      p.advance();
      field.code = Code::real;
      field.width = p.positive("field width");
      if (p.peek() != '.') p.malformed("\".\" and the number of decimals expected");
      p.advance();
      field.decimals = p.number("number of decimals");
    } else if (c == 'A') {
      p.advance();
      field.code = Parser::is_digit(p.peek()) ? Code::text_width : Code::text;
      if (field.code == Code::text_width) field.width = p.positive("field width");
    } else if (c == '/') {
      p.advance();
      field.code = Code::record_end;
    } else if (c == '"') {
      field.code = Code::literal;
      field.literal_offset = static_cast<std::uint32_t>(literals_.size());
      p.literal(literals_);
      field.literal_length = static_cast<std::uint32_t>(literals_.size() - field.literal_offset);
    } else {
      const bool missing = p.done() || c == ',' || c == ')';
      p.malformed(missing ? "field code missing" : "unknown field code");
    }
    fields_.push_back(field);

    // Then any ")" closing groups, and a comma or the end.
    p.skip_blanks();
    while (p.peek() == ')') {
      if (open_groups.empty()) p.malformed("\")\" without its \"(\"");
      const int begin = open_groups.back();
      open_groups.pop_back();
      Field end{};
      end.code = Code::group_end;
      end.partner = begin;
      fields_[static_cast<std::size_t>(begin)].partner = static_cast<int>(fields_.size());
      fields_.push_back(end);
      p.advance();
      p.skip_blanks();
    }
    if (p.done()) break;
    if (p.peek() != ',') p.malformed("\",\" expected between field codes");
    p.advance();
  }
  if (!open_groups.empty()) p.malformed("group without its closing \")\"");
}

}  // namespace textio
