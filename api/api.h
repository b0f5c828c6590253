// The C++ interface over the subs routines, all at once.
//   api/model.h             Model, Structure, variogram_line
//   api/neighbour_search.h  NeighbourSearch, SearchEllipsoid, NeighbourResult
//   api/kriging.h           krige_point, krige_grid, krige_points
//   api/cross_validation.h  cross_validate, cross_validation_folds
//   api/normal_scores.h     NormalScores, Tail
//   api/parameter_file.h    read_parameter_file
//   api/direction.h         Direction, make_direction
//   api/duplicates.h        first_duplicate, merge_duplicates
//   api/point.h             Point
//   api/simulation.h        simulate (sequential Gaussian simulation)
//   api/variogram.h         experimental_variogram, experimental_variogram_grid
// Nothing here ends the process, writes to a unit or touches process-wide state; errors are
// exceptions whose message names the argument and the value.
#pragma once

#include "cross_validation.h"
#include "direction.h"
#include "duplicates.h"
#include "kriging.h"
#include "model.h"
#include "neighbour_search.h"
#include "normal_scores.h"
#include "parameter_file.h"
#include "point.h"
#include "simulation.h"
#include "variogram.h"
