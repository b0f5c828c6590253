#include "api/model.h"
