// The C++ interface over the routines, all at once: include it as <subs/api.h>. The interface's
// own headers lie in subs/api/ beside it once installed (api/ in the source tree).
#pragma once

#include "api/api.h"
