// subs/names: file-name fields.
//
// Conventions of the library: scalars by reference, text fields as blank-padded character buffers
// with explicit lengths.
// A routine's comment lists its arguments in order, each with its use (in, out, in/out, work), its
// type with the length the caller provides (float[n]) and its meaning on entry and exit.
#pragma once

namespace subs {

// CHKNAM: trims a file-name field read from a whole line, in place.
//   file_name         in/out  char[file_name_length]  text field, blank-padded; characters
//                             1..file_name_length examined
//   file_name_length  in      int  L, at most the field's declared length
// Blanks everything from the first pair of blanks on, then from the first "-fi" on, then from the
// first "\fi" on (small letters exactly). Characters before each cut are never changed; leading
// blanks are kept (two of them blank the whole field).
void CHKNAM(char* file_name, const int& file_name_length);

}  // namespace subs
