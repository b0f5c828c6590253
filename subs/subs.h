// subs: the routine library, all areas at once.
//   subs/cova/cova.h    anisotropy rotation and distance, covariance model, kriging solvers,
//                       super block search
//   subs/dist/dist.h    sorting, table lookup, normal distribution, normal scores, back
//                       transformation, random numbers, order relations
//   subs/plot/plot.h    PostScript lines, polygons and text, colour scale, axes, text blocks,
//                       cell areas, title and string utilities
//   subs/names/names.h  file-name fields
//   subs/version.h      the version
// Every text the routines write goes through the text layer, textio/textio.h.
#pragma once

#include "subs/cova/cova.h"
#include "subs/dist/dist.h"
#include "subs/names/names.h"
#include "subs/plot/plot.h"
#include "subs/version.h"
#include "textio/textio.h"
