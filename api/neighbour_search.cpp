#include "api/neighbour_search.h"
