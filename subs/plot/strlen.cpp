#include "subs/plot/plot.h"

namespace subs {

void STRLEN(const char* text, const int& max_length, int& length) {
  // 1. and 2. Only code 32 counts as a blank; a length of 0 or less never enters the loop.
  length = max_length;
  while (length > 0 && text[length - 1] == ' ') --length;
}

}  // namespace subs
