#include <cmath>

#include "subs/plot/plot.h"
#include "textio/textio.h"

namespace subs {

void NUMTEXT(const float& number, char* number_text) {
  const float a = std::fabs(number);

  // The writes F12.0, F12.2, ..., F12.9 run in turn and each one that applies replaces the text
  // of the one before, so the text is that of the last one that applies; only its decimals are
  // needed. The limits are single-precision values (0.9f is 0.899999976).
  struct Write {
    float limit;
    int decimals;
  };
  static constexpr Write writes[] = {
      {999999.0f, 2}, {999.0f, 3},  {0.9f, 4},     {0.09f, 5},
      {0.009f, 6},    {0.0009f, 7}, {0.00009f, 8}, {0.000009f, 9},
  };
  int decimals = 0;
  for (const Write& w : writes) {
    if (a <= w.limit) decimals = w.decimals;
  }
  // Zero would otherwise get nine decimals.
  if (a == 0.0f) decimals = 1;

  // An internal write of F12.d: the field fills the whole 12-character text.
  textio::render_real(number_text, 12, decimals, number);
}

}  // namespace subs
