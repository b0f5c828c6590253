// Fuzz target: file-name trimming on arbitrary text and lengths. The field is allocated to exactly
// its length, so any access beyond it is an overflow the sanitizer sees, and the result must be
// what the three cuts give when made one after the other on a copy.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/memory_file.h"
#include "subs/names/names.h"

namespace {

// Blanks from the first index i (1-based) at which match holds, to the end.
template <class Match>
void cut_at_first(std::string& field, int first, int last, Match match) {
  for (int i = first; i <= last; ++i) {
    if (match(i)) {
      for (std::size_t k = static_cast<std::size_t>(i - 1); k < field.size(); ++k) field[k] = ' ';
      return;
    }
  }
}

std::string trimmed_reference(std::string field) {
  const int length = static_cast<int>(field.size());
  auto at = [&](int i) { return field[static_cast<std::size_t>(i - 1)]; };
  cut_at_first(field, 2, length, [&](int i) { return at(i - 1) == ' ' && at(i) == ' '; });
  for (char lead : {'-', '\\'}) {
    cut_at_first(field, 1, length - 2,
                 [&](int i) { return at(i) == lead && at(i + 1) == 'f' && at(i + 2) == 'i'; });
  }
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int length = input.ConsumeIntegralInRange(0, 600);
  std::string text = input.ConsumeRemainingBytesAsString();
  text.resize(static_cast<std::size_t>(length), ' ');

  const auto field = std::make_unique<char[]>(text.size());
  std::memcpy(field.get(), text.data(), text.size());
  subs::CHKNAM(field.get(), length);
  if (std::string(field.get(), text.size()) != trimmed_reference(text)) fuzz::fault();
  return 0;
}
