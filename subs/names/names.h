// subs/names: file-name fields.
#pragma once

namespace subs {

// CHKNAM: trims a file-name field read from a whole line, in place.
//   file_name         in/out text field, blank-padded; characters 1..file_name_length examined
//   file_name_length  in     L, at most the field's declared length
// Blanks everything from the first pair of blanks on, then from the first "-fi" on, then from the
// first "\fi" on. Characters before each cut are never changed.
void CHKNAM(char* file_name, const int& file_name_length);

}  // namespace subs
