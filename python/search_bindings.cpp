// subs.NeighbourSearch.
#include <cstdint>
#include <vector>

#include "api/neighbour_search.h"
#include "python/arrays.h"
#include "python/bindings.h"

namespace subs_python {
namespace {

// Puts the neighbour search into Python: it builds a search from arrays, reads its settings back
// and runs queries. The constructor and unpickling both go through make_search, so a restored
// object meets the same argument conversion as a new one. Two-column data leave z empty, and
// xyz_of reads that to choose the shape it returns. angles_of and ratios_of list their values in
// the order make_search takes them, so a pickled state can be passed straight back in. find only
// reads the search, and drops the interpreter lock while the C++ query runs.
subs::NeighbourSearch make_search(py::handle xyz, double radius, py::handle angles,
                                  py::handle ratios, std::int32_t per_octant) {
  const Points data = as_points(xyz, "xyz");
  std::vector<double> x, y, z;
  x.reserve(data.points.size());
  y.reserve(data.points.size());
  for (const subs::Point& p : data.points) {
    x.push_back(p.x);
    y.push_back(p.y);
    // Three rows of two columns give x and y of length 3 and a z of length 0, not three zeros;
    // this is what marks the data as 2-D.
    if (data.columns == 3) z.push_back(p.z);
  }
  // The two numbers are the least and greatest count accepted, so the fixed subscripts below stay
  // in range.
  const std::vector<double> a = as_numbers(angles, "angles", 3, 3);
  const std::vector<double> r = as_numbers(ratios, "ratios", 2, 2);
  subs::SearchEllipsoid ellipsoid;
  ellipsoid.radius = radius;
  // Narrowing happens once: 0.1 becomes about 0.100000001, which Python then reads back. Narrowing
  // that value again changes nothing, so repeated pickling does not make the angles or ratios
  // drift.
  ellipsoid.azimuth = static_cast<float>(a[0]);
  ellipsoid.dip = static_cast<float>(a[1]);
  ellipsoid.rake = static_cast<float>(a[2]);
  ellipsoid.ratio_minor = static_cast<float>(r[0]);
  ellipsoid.ratio_vertical = static_cast<float>(r[1]);
  return subs::NeighbourSearch(x, y, z, ellipsoid, per_octant);
}

// The coordinates as given: (n, 3), or (n, 2) for 2-D data.
py::array_t<double> xyz_of(const subs::NeighbourSearch& search) {
  const auto n = static_cast<py::ssize_t>(search.size());
  const bool flat = search.z().empty();
  const py::ssize_t columns = flat ? 2 : 3;
  py::array_t<double> xyz({n, columns});
  // Unchecked access tests the number of dimensions once and no subscript afterwards, so the loop
  // itself must stay within n and columns.
  auto out = xyz.mutable_unchecked<2>();
  for (py::ssize_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    out(i, 0) = search.x()[k];
    out(i, 1) = search.y()[k];
    // For 2-D data column 2 does not exist in the output and z has no element k, so both sides of
    // this assignment need the test.
    if (!flat) out(i, 2) = search.z()[k];
  }
  return xyz;
}

py::tuple angles_of(const subs::NeighbourSearch& search) {
  const subs::SearchEllipsoid& e = search.ellipsoid();
  return py::make_tuple(e.azimuth, e.dip, e.rake);
}
py::tuple ratios_of(const subs::NeighbourSearch& search) {
  const subs::SearchEllipsoid& e = search.ellipsoid();
  return py::make_tuple(e.ratio_minor, e.ratio_vertical);
}

py::tuple find(const subs::NeighbourSearch& search, ArrayLike location, std::int64_t max_count) {
  // The location is copied into C++ numbers while the interpreter lock is still held, since
  // reading a Python object needs it.
  const std::vector<double> c = as_numbers(location.object, "location", 2, 3);
  const subs::Point point{c[0], c[1], c.size() == 3 ? c[2] : 0.0};
  // Declared outside the block below so that it outlives the unlocked section.
  subs::NeighbourResult result;
  {
    // Nothing in this block may touch a Python object. The lock is taken again at the closing
    // brace, also when the search throws, and so is held before the arrays are created.
    py::gil_scoped_release release;
    search.find(point, max_count, result);
  }
  const auto n = static_cast<py::ssize_t>(result.size());
  // When nothing is found n is 0 and the caller gets two empty arrays.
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
  py::class_<subs::NeighbourSearch>(m, "NeighbourSearch", R"doc(
The data within an anisotropic search ellipsoid of a location, nearest first.

Arguments:
  xyz         data coordinates as rows of an array of shape (n, 3) (x east, y north, z up), or
              (n, 2) for 2-D data (z = 0). The search keeps its own copy.
  radius      the search radius along the ellipsoid's major axis, in the units of the coordinates.
  angles      (azimuth, dip, rake) of the ellipsoid in degrees: azimuth of the major axis clockwise
              from north (+y), dip positive toward +z, rake about the major axis.
  ratios      (minor, vertical): the radii across the major axis as fractions of the radius.
  per_octant  at most this many data per octant around the location; 0 or less: no limit.

Raises ValueError naming the argument for a coordinate that is not finite, a radius that is not
positive and finite, a ratio that is not positive, or a wrong shape.

The search is immutable; find() may run in any number of threads at once. It can be pickled.
)doc")
      .def(py::init([](ArrayLike xyz, double radius, ArrayLike angles, ArrayLike ratios,
                       std::int32_t per_octant) {
             return make_search(xyz.object, radius, angles.object, ratios.object, per_octant);
           }),
           py::arg("xyz"), py::kw_only(), py::arg("radius"),
           py::arg("angles") = py::make_tuple(0.0, 0.0, 0.0),
           py::arg("ratios") = py::make_tuple(1.0, 1.0), py::arg("per_octant") = 0)
      .def("__len__", &subs::NeighbourSearch::size)
      .def_property_readonly("size", &subs::NeighbourSearch::size, "Number of data.")
      .def_property_readonly("xyz", &xyz_of, "The coordinates as given, (n, 3) or (n, 2), as a new array.")
      .def_property_readonly("radius", [](const subs::NeighbourSearch& s) { return s.ellipsoid().radius; },
                             "The radius along the major axis.")
      .def_property_readonly("angles", &angles_of, "(azimuth, dip, rake) in degrees.")
      .def_property_readonly("ratios", &ratios_of, "(minor, vertical) radius ratios.")
      .def_property_readonly("per_octant", &subs::NeighbourSearch::per_octant,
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
          [](const subs::NeighbourSearch& s) {
            // The order here is the one the restoring function reads by position, so the two must
            // change together.
            return py::make_tuple(xyz_of(s), s.ellipsoid().radius, angles_of(s), ratios_of(s),
                                  s.per_octant());
          },
          [](const py::tuple& state) {
            // Tested before any entry is read, so a state of another length gives a ValueError.
            if (state.size() != 5) {
              throw py::value_error("NeighbourSearch: a pickled state of 5 entries expected");
            }
            return make_search(state[0], state[1].cast<double>(), state[2], state[3],
                               state[4].cast<std::int32_t>());
          }));
}

}  // namespace subs_python
