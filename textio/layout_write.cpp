// Writing a record layout: to a unit, or into a text variable.
//
// All records of one write are built first in a buffer that is kept from write to write, so a
// warmed-up write allocates nothing, and a value of the wrong kind is found before anything has
// gone out.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "textio/textio.h"

namespace textio {
namespace {

class Records {
 public:
  // Builds the records of layout with values; afterwards count() >= 1.
  void build(const Layout& layout, std::span<const Value> values);

  std::size_t count() const { return ends_.size(); }
  std::string_view record(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(buffer_.data() + begin, ends_[i] - begin);
  }

 private:
  // Room for n more characters of the current record. Blanks of nX go in only now, when
  // something follows them.
  char* put(std::size_t n) {
    const std::size_t needed = length_ + pending_blanks_ + n;
    if (needed > buffer_.size())
      buffer_.resize(needed > 2 * buffer_.size() ? needed : 2 * buffer_.size());
    char* at = buffer_.data() + length_;
    std::memset(at, ' ', pending_blanks_);
    at += pending_blanks_;
    length_ = needed;
    pending_blanks_ = 0;
    return at;
  }
  void end_record() {
    ends_.push_back(length_);
    pending_blanks_ = 0;
  }

  std::string buffer_;
  std::size_t length_ = 0;
  std::size_t pending_blanks_ = 0;
  std::vector<std::size_t> ends_;  // where each record ends in buffer_
  std::vector<int> passes_;        // of each group being repeated, innermost last
};

[[noreturn]] void wrong_kind(std::string_view code, std::string_view wanted, const Value& v) {
  const char* given = v.kind == Value::Kind::integer ? "an integer"
                      : v.kind == Value::Kind::real  ? "a real"
                                                     : "a text";
  throw std::invalid_argument("record layout field " + std::string(code) + " needs " +
                              std::string(wanted) + " value, given " + given);
}

void Records::build(const Layout& layout, std::span<const Value> values) {
  length_ = 0;
  pending_blanks_ = 0;
  ends_.clear();
  passes_.clear();
  const auto fields = layout.fields();
  std::size_t next = 0;
  using Code = Layout::Code;
  for (std::size_t at = 0; at < fields.size(); ++at) {
    const Layout::Field& field = fields[at];
    const bool needs_value = field.code == Code::integer || field.code == Code::real ||
                             field.code == Code::text_width || field.code == Code::text;
    // Writing stops at the first value field that finds no value left.
    if (needs_value && next == values.size()) break;
    const auto width = static_cast<std::size_t>(field.width);
    switch (field.code) {
      case Code::integer: {
        const Value& v = values[next++];
        if (v.kind != Value::Kind::integer) wrong_kind("Iw", "an integer", v);
        render_integer(put(width), field.width, v.i);
        break;
      }
      case Code::real: {
        const Value& v = values[next++];
        if (v.kind != Value::Kind::real) wrong_kind("Fw.d", "a real", v);
        render_real(put(width), field.width, field.decimals, v.f);
        break;
      }
      case Code::text_width: {
        const Value& v = values[next++];
        if (v.kind != Value::Kind::text) wrong_kind("Aw", "a text", v);
        render_text(put(width), field.width, v.s);
        break;
      }
      case Code::text: {
        const Value& v = values[next++];
        if (v.kind != Value::Kind::text) wrong_kind("A", "a text", v);
        if (!v.s.empty()) std::memcpy(put(v.s.size()), v.s.data(), v.s.size());
        break;
      }
      case Code::blanks:
        pending_blanks_ += width;
        break;
      case Code::record_end:
        end_record();
        break;
      case Code::literal: {
        const std::string_view text = layout.literal(field);
        if (!text.empty()) std::memcpy(put(text.size()), text.data(), text.size());
        break;
      }
      case Code::group_begin:
        passes_.push_back(1);
        break;
      case Code::group_end:
        if (passes_.back() < fields[static_cast<std::size_t>(field.partner)].count) {
          ++passes_.back();
          at = static_cast<std::size_t>(field.partner);  // on to the group's first field
        } else {
          passes_.pop_back();
        }
        break;
    }
  }
  end_record();
}

Records& shared_records() {
  static Records records;
  return records;
}

}  // namespace

void write(int unit, const Layout& layout, std::span<const Value> values) {
  Records& records = shared_records();
  records.build(layout, values);
  for (std::size_t i = 0; i < records.count(); ++i) write_record(unit, records.record(i));
}

void write(int unit, const Layout& layout, std::initializer_list<Value> values) {
  write(unit, layout, std::span<const Value>(values.begin(), values.size()));
}

void write_internal(char* variable, int length, const Layout& layout,
                    std::span<const Value> values) {
  Records& records = shared_records();
  records.build(layout, values);
  const std::size_t capacity = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (records.count() > 1) {
    fatal(error_record_length, "internal write of " + std::to_string(records.count()) +
                                   " records into a text variable of " + std::to_string(capacity) +
                                   " characters, which holds one");
  }
  const std::string_view record = records.record(0);
  if (record.size() > capacity) {
    fatal(error_record_length, "internal write of a record of " + std::to_string(record.size()) +
                                   " characters into a text variable of " +
                                   std::to_string(capacity) + " characters");
  }
  if (capacity == 0) return;
  if (!record.empty()) std::memcpy(variable, record.data(), record.size());
  std::memset(variable + record.size(), ' ', capacity - record.size());
}

void write_internal(char* variable, int length, const Layout& layout,
                    std::initializer_list<Value> values) {
  write_internal(variable, length, layout, std::span<const Value>(values.begin(), values.size()));
}

}  // namespace textio
