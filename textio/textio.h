// textio: fixed-width text fields, record layouts, free-format values, free-form console lines,
// input/output units and the way a run stops.
//
// Every text the tool and the library write or read goes through here. Layouts use the field codes
//   Iw  Fw.d  Aw  A  nX  /  "literal"  n(...)
// separated by commas, for example  1X, I3, 1X, F9.3, 1X, F12.5, 1X, I6, 4(1X, F12.5)
// A layout is parsed once into a Layout object and can then be written any number of times without
// allocating.
//
// Units are small integers naming open files, shared by the tool and every library routine that
// writes to an output unit. Unit 5 is standard input and unit 6 standard output; they are always
// open. Each record is one line ended by a line feed.
//
// Failures that end the run (stop, stop with a message, fatal input/output errors) all go through
// one end handler, which a test or a fuzz harness can replace (set_end_handler).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace textio {

// ---------------------------------------------------------------------------------------------
// Ending the run

// What a stop or a fatal error asks for: the exit status and, when has_line, one line for the
// error output (without its line end).
struct Ending {
  int exit_status = 0;
  bool has_line = false;
  std::string line;
};

// Called for every stop and fatal error; must not return (the default flushes and closes every
// unit, writes the line to the error output and ends the process with the status). A handler that
// returns is treated as a broken handler and the process is aborted.
using EndHandler = void (*)(const Ending&);

// Installs handler (nullptr restores the default) and returns the one it replaces.
EndHandler set_end_handler(EndHandler handler);

// An end handler for tests and fuzz harnesses: throws the Ending it is given.
[[noreturn]] void throw_ending(const Ending& ending);

// Stop without a message: nothing written, exit status 0.
[[noreturn]] void stop();
// Stop with a message: the text unchanged as one line on the error output, exit status 0.
[[noreturn]] void stop(std::string_view message);

// Fatal input/output error numbers.
inline constexpr int error_end_of_file = 24;    // end of file while values are still expected
inline constexpr int error_open = 25;           // a file cannot be opened
inline constexpr int error_write = 26;          // a write or the flush at close failed
inline constexpr int error_record_length = 27;  // a record longer than its text variable or
                                                // than max_record_length
inline constexpr int error_read = 28;           // the system failed to read a file
inline constexpr int error_unit = 29;           // a unit that is not open, or open the other way
inline constexpr int fatal_exit_status = 2;     // exit status of every fatal error

// Fatal input/output error: the line "fatal (<number>): <text>" on the error output and exit
// status fatal_exit_status.
[[noreturn]] void fatal(int error_number, std::string_view text);
// The end-of-file error for a unit: "end-of-file during read, unit <u>, file <absolute path>".
[[noreturn]] void fatal_end_of_file(int unit);

// ---------------------------------------------------------------------------------------------
// Units

inline constexpr int console_input = 5;   // standard input
inline constexpr int console_output = 6;  // standard output
inline constexpr int max_unit = 99;       // units are 0 to max_unit

// The name less its trailing blanks (a file name never includes them).
std::string_view trimmed(std::string_view field);

// Whether a file of this name (trailing blanks removed) exists.
bool file_exists(std::string_view file_name);
// Whether two names (trailing blanks removed) lead to the same existing file, whatever their
// spelling or links.
bool same_file(std::string_view first, std::string_view second);

// Whether a file of this name (trailing blanks removed) is the regular file, pipe or socket that
// standard output or the error output writes to: a file written under that name would overwrite
// the console's text or be mixed with it.
bool is_console_file(std::string_view file_name);

// Opens an existing file for sequential reading as unit. Fatal error_open on failure.
void open_read(int unit, std::string_view file_name);
// Opens a file for sequential writing from its start, creating it when absent. An existing file
// keeps its contents until the first record is written; from then on it ends where the last record
// written ends. Fatal error_open on failure.
void open_write(int unit, std::string_view file_name);
// Creates a file that is not there yet and opens it for sequential writing. Anything already of
// that name makes it fail, a symbolic link included, whether or not it leads anywhere: no link is
// followed and no file is written over, even one made a moment before by someone else. Fatal
// error_open on failure, with nothing created or changed.
void open_write_new(int unit, std::string_view file_name);
// Closes unit (nothing happens when it is not open). Fatal error_write when buffered output
// cannot be written.
void close(int unit);
// Closes every file unit and flushes standard output; on a failure, reports it as close() does.
void close_all();
// Closes every file unit and forgets any failure, without reporting: for tests and harnesses that
// intercept an ending and go on in the same process.
void discard_all();

// The absolute path under which unit was opened ("standard input", "standard output" for 5, 6).
std::string_view unit_path(int unit);
// Names the current opening of unit: every open of a file (another one, or the same one again)
// gets a serial no earlier opening of any unit had; the console units and closed units give 0. A
// writer that keeps state about what it has already written to a file compares this with the
// serial it saw then, and starts afresh when they differ.
std::uint64_t open_serial(int unit);

// Writes one record (one line and its line end) to unit. Fatal on a failed write.
void write_record(int unit, std::string_view record);
// The longest record a read takes (its line end not counted): far beyond any text file written by
// hand, and a bound on the memory a file without line ends can claim.
inline constexpr std::size_t max_record_length = std::size_t{1} << 24;

// Reads the next record of unit into line (without its line end: a line feed, or a carriage return
// and line feed, or the end of the file after a last line). Returns false at the end of the file.
// line stays valid until the next read of the unit. A record longer than max_record_length is
// fatal error_record_length. A read of console_input first flushes standard output, so that
// whatever asks for the answer is on the console while the answer is awaited.
bool read_record(int unit, std::string_view& line);

// ---------------------------------------------------------------------------------------------
// Values for layouts and free-form lines

struct Value {
  enum class Kind : std::uint8_t { integer, real, text };
  constexpr Value(int v) : kind(Kind::integer), i(v) {}
  constexpr Value(float v) : kind(Kind::real), f(v) {}
  constexpr Value(std::string_view v) : kind(Kind::text), s(v) {}
  constexpr Value(const char* v) : kind(Kind::text), s(v) {}
  Value(const std::string& v) : kind(Kind::text), s(v) {}  // the text must outlive the write
  Kind kind;
  int i = 0;
  float f = 0.0f;
  std::string_view s;
};

// ---------------------------------------------------------------------------------------------
// Field rendering: each writes exactly width characters to out.

// Iw: right-aligned digits with "-" for a negative value; width asterisks when it does not fit.
void render_integer(char* out, int width, int value);
// Fw.d: rounded to nearest from the exact value of the real, ties to even; no "-" on a value that
// rounds to zero; the "0" before the point dropped when there is no room for it; asterisks when it
// does not fit. NaN and infinities are written right-aligned as "NaN", "Infinity" / "-Infinity",
// or "Inf" / "-Inf" when the field is narrower, or asterisks when even that does not fit.
void render_real(char* out, int width, int decimals, float value);
// Aw: the first width characters of a longer text; a shorter one right-aligned.
void render_text(char* out, int width, std::string_view text);

// ---------------------------------------------------------------------------------------------
// Record layouts

class Layout {
 public:
  // Parses the notation; throws std::invalid_argument when it is malformed.
  explicit Layout(std::string_view notation);

  enum class Code : std::uint8_t {
    integer,      // Iw
    real,         // Fw.d
    text_width,   // Aw
    text,         // A
    blanks,       // nX
    record_end,   // /
    literal,      // "text"
    group_begin,  // n(   count = n, partner = index of the matching group_end
    group_end,    // )    partner = index of the matching group_begin
  };
  struct Field {
    Code code;
    int width = 0;                                         // Iw, Fw.d, Aw; n of nX
    int decimals = 0;                                      // Fw.d
    int count = 0;                                         // n of n(...)
    int partner = 0;                                       // matching group bracket
    std::uint32_t literal_offset = 0, literal_length = 0;  // into literals()
  };
  std::span<const Field> fields() const { return fields_; }
  std::string_view literal(const Field& f) const {
    return std::string_view(literals_).substr(f.literal_offset, f.literal_length);
  }

 private:
  std::vector<Field> fields_;
  std::string literals_;
};

// Writes the layout with values to unit: always at least one record; writing stops at the first
// value field for which no value is left; blanks from nX never end a record; values beyond the
// layout are not written.
void write(int unit, const Layout& layout, std::span<const Value> values);
void write(int unit, const Layout& layout, std::initializer_list<Value> values = {});

// Internal write: the record placed from the first character of variable (length characters), the
// rest set to blanks. Fatal error_record_length when the record is longer than the variable or the
// layout makes more than one record.
void write_internal(char* variable, int length, const Layout& layout,
                    std::span<const Value> values);
void write_internal(char* variable, int length, const Layout& layout,
                    std::initializer_list<Value> values);

// ---------------------------------------------------------------------------------------------
// Free-form lines

// One real as a 15-character free-form item (7 significant digits, fixed or exponent form).
void render_free_real(char* out15, float value);

// Writes the items as free-form lines of at most 80 characters to unit.
void write_free(int unit, std::span<const Value> items);
void write_free(int unit, std::initializer_list<Value> items);

// ---------------------------------------------------------------------------------------------
// Reading

enum class ReadStatus : std::uint8_t { ok, error, end_of_file };

// Aw: the next record's first width characters into field, blank-padded.
ReadStatus read_text(int unit, char* field, int width);

// One item of a free-format read.
struct Target {
  enum class Kind : std::uint8_t { integer, real };
  constexpr Target(int& v) : kind(Kind::integer), p(&v) {}
  constexpr Target(float& v) : kind(Kind::real), p(&v) {}
  Kind kind;
  void* p;
};

// Reads free-format values into the items, starting at the next record. Items that a null value
// or a slash leaves are not changed. On error or end of file the items read so far keep their new
// values.
ReadStatus read_values(int unit, std::span<const Target> items);
ReadStatus read_values(int unit, std::initializer_list<Target> items);

// The scanner behind read_values, on text held anywhere: no unit, no state beyond scan.
// A read is one FreeScan, fresh at its start, given its lines one after the other, the first
// being the record the read begins on. scan_values takes one line (without its line end) and
// fills items from scan.next_item on:
//   done   the last item has its value, or a slash ended the read; the rest of the line is not
//          looked at, and the next read begins on the next line
//   more   the line is used up with items still to fill: give the next line (at the end of the
//          text, the read ends in the end-of-file condition)
//   error  a token is no valid value for items[scan.next_item] (or no valid repeat); scan.token
//          is that whole token, a view into line
// Items filled before a more or an error keep their new values.
struct FreeScan {
  std::size_t next_item = 0;  // the item the next value goes to
  bool after_comma = true;    // a comma seen now stands for a null value
  std::string_view token;     // the last token taken
};
enum class ScanResult : std::uint8_t { done, more, error };
ScanResult scan_values(std::string_view line, std::span<const Target> items, FreeScan& scan);

}  // namespace textio
