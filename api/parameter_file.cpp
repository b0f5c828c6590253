#include "api/parameter_file.h"
