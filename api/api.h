// The C++ interface over the subs routines, all at once.
//   api/model.h             Model, Structure, variogram_line
//   api/neighbour_search.h  NeighbourSearch, SearchEllipsoid, NeighbourResult
//   api/kriging.h           krige_point, krige_grid, krige_points
//   api/normal_scores.h     NormalScores, Tail
//   api/parameter_file.h    read_parameter_file
//   api/direction.h         Direction, make_direction
//   api/point.h             Point
// Nothing here ends the process, writes to a unit or touches process-wide state; errors are
// exceptions whose message names the argument and the value.
#pragma once

#include "api/direction.h"
#include "api/kriging.h"
#include "api/model.h"
#include "api/neighbour_search.h"
#include "api/normal_scores.h"
#include "api/parameter_file.h"
#include "api/point.h"
