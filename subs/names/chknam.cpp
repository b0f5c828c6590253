#include <cstring>
#include <initializer_list>

#include "subs/names/names.h"

namespace subs {
namespace {

// Blanks characters first..last (1-based, inclusive) of the field.
void blank_from(char* field, int first, int last) {
  if (first <= last)
    std::memset(field + (first - 1), ' ', static_cast<std::size_t>(last - first + 1));
}

// The smallest i, 1 <= i <= length - 2, where characters i, i+1, i+2 are lead, 'f', 'i'; 0 if none.
int marker_position(const char* field, int length, char lead) {
  for (int i = 1; i <= length - 2; ++i) {
    if (field[i - 1] == lead && field[i] == 'f' && field[i + 1] == 'i') return i;
  }
  return 0;
}

}  // namespace

void CHKNAM(char* file_name, const int& file_name_length) {
  const int length = file_name_length;

  // 1. Everything from the first double blank on.
  for (int i = 2; i <= length; ++i) {
    if (file_name[i - 2] == ' ' && file_name[i - 1] == ' ') {
      blank_from(file_name, i - 1, length);
      break;
    }
  }

  // 2. and 3. Everything from a comment marker "-fi" or "\fi" on.
  for (char lead : {'-', '\\'}) {
    if (int i = marker_position(file_name, length, lead); i > 0) blank_from(file_name, i, length);
  }
}

}  // namespace subs
