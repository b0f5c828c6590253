#include "textio/textio.h"
#include "tool/kolbix.h"

namespace kolbix {

int MAIN(int, char**) {
  static const textio::Layout start_record(R"(/, " KOLBIX Version: ", F5.3, /)");
  textio::write(textio::console_output, start_record, {3.0f});
  textio::stop();
}

}  // namespace kolbix
