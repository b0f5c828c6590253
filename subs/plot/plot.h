// subs/plot: PostScript plotting routines.
#pragma once

namespace subs {}  // namespace subs
