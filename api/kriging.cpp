#include "api/kriging.h"
