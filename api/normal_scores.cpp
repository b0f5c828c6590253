#include "api/normal_scores.h"
