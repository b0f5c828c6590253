// subs.NeighbourSearch.
#include <cstdint>
#include <limits>
#include <vector>

#include "api/neighbour_search.h"
#include "python/arrays.h"
#include "python/bindings.h"
#include "python/objects.h"

namespace subs_python {
namespace {

// Turns Python arguments into a subs::NeighbourSearch and hands its contents and query results
// back as NumPy arrays and tuples. The constructor and unpickling both end in make_search, so a
// restored state passes the same conversions and limits as fresh arguments. The pickled state is
// put together from the same helpers that serve the read-only properties, in the order of
// make_search's parameters, and the two must stay in step. A query converts its arguments with the
// interpreter lock held, gives the lock up for the C++ search alone, and takes it back to build
// the arrays.
subs::NeighbourSearch make_search(py::handle xyz, py::handle radius, py::handle angles,
                                  py::handle ratios, py::handle per_octant) {
  const Points data = as_points(xyz, "xyz");
  const double r_major = as_real(radius, "radius");
  // The library counts per octant in an int32; a larger limit is no limit in practice, but one
  // past the int32 range would wrap, so it is refused rather than clamped.
  const auto octant_limit = static_cast<std::int32_t>(
      as_index(per_octant, "per_octant", std::numeric_limits<std::int32_t>::min(),
               std::numeric_limits<std::int32_t>::max(), "a count within the range of int32"));
  // The constructor takes one vector per coordinate, so the rows are split into columns here.
  std::vector<double> x, y, z;
  x.reserve(data.points.size());
  y.reserve(data.points.size());
  for (const subs::Point& p : data.points) {
    x.push_back(p.x);
    y.push_back(p.y);
    // For two-column data z stays empty instead of being filled with zeros, because xyz_of reads
    // an empty z as the sign of 2-D data.
    if (data.columns == 3) z.push_back(p.z);
  }
  // The two numbers are the least and greatest length accepted, so the fixed indices a[0] to a[2]
  // and r[0], r[1] below need no check of their own.
  const std::vector<double> a = as_numbers(angles, "angles", 3, 3);
  const std::vector<double> r = as_numbers(ratios, "ratios", 2, 2);
  subs::SearchEllipsoid ellipsoid;
  ellipsoid.radius = r_major;
  // Angles and ratios are narrowed to 32-bit reals, so the properties may show a rounded value:
  // 0.1 comes back as 0.10000000149. Pickling adds no further loss, since a float widened to
  // double narrows back to the same float.
  ellipsoid.azimuth = static_cast<float>(a[0]);
  ellipsoid.dip = static_cast<float>(a[1]);
  ellipsoid.rake = static_cast<float>(a[2]);
  ellipsoid.ratio_minor = static_cast<float>(r[0]);
  ellipsoid.ratio_vertical = static_cast<float>(r[1]);
  return subs::NeighbourSearch(x, y, z, ellipsoid, octant_limit);
}

// The coordinates as given: (n, 3), or (n, 2) for 2-D data.
py::array_t<double> xyz_of(const subs::NeighbourSearch& search) {
  const auto n = static_cast<py::ssize_t>(search.size());
  const bool flat = search.z().empty();
  const py::ssize_t columns = flat ? 2 : 3;
  py::array_t<double> xyz({n, columns});
  // Unchecked access skips the bounds tests, so the loop has to stay within n rows and the column
  // count chosen above.
  auto out = xyz.mutable_unchecked<2>();
  for (py::ssize_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    out(i, 0) = search.x()[k];
    out(i, 1) = search.y()[k];
    // Column 2 exists only when the array was made with three columns, and z has no elements to
    // read otherwise.
    if (!flat) out(i, 2) = search.z()[k];
  }
  return xyz;
}

// The order is that of the angles argument, because this tuple is also fed back to make_search on
// unpickling.
py::tuple angles_of(const subs::NeighbourSearch& search) {
  const subs::SearchEllipsoid& e = search.ellipsoid();
  return py::make_tuple(e.azimuth, e.dip, e.rake);
}
py::tuple ratios_of(const subs::NeighbourSearch& search) {
  const subs::SearchEllipsoid& e = search.ellipsoid();
  return py::make_tuple(e.ratio_minor, e.ratio_vertical);
}

// Everything that touches a Python object happens before or after the unlocked block; inside it
// only the C++ search, the point, the count and the local result are used.
py::tuple find(Self<subs::NeighbourSearch> self, ArrayLike location, Whole max_count_argument) {
  const subs::NeighbourSearch& search = *self;
  const std::vector<double> c = as_numbers(location.object, "location", 2, 3);
  const std::int64_t max_count = as_index(max_count_argument.object, "max_count");
  // A location of two numbers gets z = 0: (3, 4) is searched as (3, 4, 0).
  const subs::Point point{c[0], c[1], c.size() == 3 ? c[2] : 0.0};
  // The result is local to the call, so calls running at the same time in several threads do not
  // share their output.
  subs::NeighbourResult result;
  {
    // The inner scope ends before the arrays are made, because creating Python objects needs the
    // lock again.
    py::gil_scoped_release release;
    search.find(point, max_count, result);
  }
  const auto n = static_cast<py::ssize_t>(result.size());
  // Both arrays have the length of the result, and entry i of each describes the same datum; a
  // search that finds nothing gives two empty arrays.
  py::array_t<std::int64_t> indices(n);
  py::array_t<double> squared(n);
  std::int64_t* index = indices.mutable_data();
  double* distance = squared.mutable_data();
  for (py::ssize_t i = 0; i < n; ++i) {
    index[i] = result.indices[static_cast<std::size_t>(i)];
    distance[i] = result.squared_distances[static_cast<std::size_t>(i)];
  }
  return py::make_tuple(indices, squared);
}

}  // namespace

void bind_search(py::module_& m) {
  py::class_<subs::NeighbourSearch> search_class(m, "NeighbourSearch", R"doc(
The data within an anisotropic search ellipsoid of a location, nearest first.

Arguments:
  xyz         data coordinates as rows of an array of shape (n, 3) (x east, y north, z up), or
              (n, 2) for 2-D data (z = 0). The search keeps its own copy.
  radius      the search radius along the ellipsoid's major axis, in the units of the coordinates;
              float("inf") for no limit: find then takes the nearest max_count at any distance.
  angles      (azimuth, dip, rake) of the ellipsoid in degrees: azimuth of the major axis clockwise
              from north (+y), dip positive toward +z, rake about the major axis.
  ratios      (minor, vertical): the radii across the major axis as fractions of the radius.
  per_octant  at most this many data per octant around the location; 0 or less: no limit. A whole
              number within the range of a 32-bit integer.

Raises ValueError naming the argument for a coordinate that is not finite, a radius that is not
positive and finite, a ratio that is not positive, a per_octant beyond 32 bits, or a wrong shape;
TypeError naming it for an argument of the wrong type (a radius that is not a number, say).

The search is immutable; find() may run in any number of threads at once. It can be pickled.
)doc");
  search_class
      .def(py::init([](ArrayLike xyz, Real radius, ArrayLike angles, ArrayLike ratios,
                       Whole per_octant) {
             return make_search(xyz.object, radius.object, angles.object, ratios.object,
                                per_octant.object);
           }),
           py::arg("xyz"), py::kw_only(), py::arg("radius"),
           py::arg("angles") = py::make_tuple(0.0, 0.0, 0.0),
           py::arg("ratios") = py::make_tuple(1.0, 1.0), py::arg("per_octant") = 0)
      .def("__len__", [](Self<subs::NeighbourSearch> s) { return s->size(); })
      .def_property_readonly("size", [](Self<subs::NeighbourSearch> s) { return s->size(); },
                             "Number of data.")
      .def_property_readonly("xyz", [](Self<subs::NeighbourSearch> s) { return xyz_of(*s); },
                             "The coordinates as given, (n, 3) or (n, 2), as a new array.")
      .def_property_readonly("radius", [](Self<subs::NeighbourSearch> s) { return s->ellipsoid().radius; },
                             "The radius along the major axis.")
      .def_property_readonly("angles", [](Self<subs::NeighbourSearch> s) { return angles_of(*s); },
                             "(azimuth, dip, rake) in degrees.")
      .def_property_readonly("ratios", [](Self<subs::NeighbourSearch> s) { return ratios_of(*s); },
                             "(minor, vertical) radius ratios.")
      .def_property_readonly("per_octant", [](Self<subs::NeighbourSearch> s) { return s->per_octant(); },
                             "The octant limit; 0: none.")
      .def("find", &find, py::arg("location"), py::arg("max_count") = -1, R"doc(
The data within the search ellipsoid around location, nearest first.

Arguments:
  location   (x, y, z), or (x, y) for z = 0.
  max_count  at most this many, the nearest; below 0: no limit.

Returns (indices, squared_distances): int64 indices into the rows of xyz, and the squared
anisotropic distances (rounded to 32-bit reals, as the search compares them with the squared
radius). Ties in distance are in index order; a datum exactly at the radius is found. With an
octant limit the nearest per_octant of each octant are kept.
)doc")
      .def(py::pickle(
          [](Self<subs::NeighbourSearch> s) {
            // Five entries in the order make_search takes them: coordinates, radius, angles,
            // ratios, octant limit. Changing the order or number here means changing the restoring
            // function below as well.
            return py::make_tuple(xyz_of(*s), s->ellipsoid().radius, angles_of(*s), ratios_of(*s),
                                  s->per_octant());
          },
          [](const py::tuple& state) {
            // The length is tested before any entry is read, so a tuple of 4 entries raises
            // ValueError instead of failing at state[4].
            if (state.size() != 5) {
              throw py::value_error("NeighbourSearch: a pickled state of 5 entries expected");
            }
            // Only the inputs are stored, so the search is constructed anew from the coordinates
            // when it is unpickled.
            return make_search(state[0], state[1], state[2], state[3], state[4]);
          }));
  add_reduce(search_class);
}

}  // namespace subs_python
