// subs.Structure, subs.Model and the lag line of one direction.
#include <array>
#include <cctype>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <vector>

#include "api/model.h"
#include "python/arrays.h"
#include "python/bindings.h"
#include "python/objects.h"

namespace subs_python {
namespace {

// Turns Python values into the C++ covariance classes and back, and registers Structure,
// VariogramLine and Model with the module. Constructor arguments go through make_structure and
// structures_from, which check them and build plain C++ values; unpickling takes the same route,
// so a restored object meets the same checks. Evaluation goes through evaluate_separations or
// line_of: both convert their input while holding the interpreter lock, release it for the numeric
// work, and take it back before creating Python results. Python lists of structures are made of
// copies, so changing one leaves its model as it was.
struct TypeName {
  const char* name;
  subs::StructureType type;
};
// Read in both directions: type_name looks up by type, structure_type by name. Names must stay in
// lower case with underscores, because structure_type folds its input to that form before
// comparing. The array size must match the number of rows, as a missing row would have a null
// name, which the comparison there cannot take. The bounds 1 to 5 and the error texts in
// structure_type repeat this list and have to change with it.
constexpr std::array<TypeName, 5> type_names{{
    {"spherical", subs::StructureType::spherical},
    {"exponential", subs::StructureType::exponential},
    {"gaussian", subs::StructureType::gaussian},
    {"power", subs::StructureType::power},
    {"hole_effect", subs::StructureType::hole_effect},
}};

// The returned pointer is to a string literal, so callers may keep it without owning it. The
// fallback text keeps repr and the type getter working for a value that has no row in the table.
const char* type_name(subs::StructureType type) {
  for (const TypeName& entry : type_names) {
    if (entry.type == type) return entry.name;
  }
  return "unknown";
}

// A name in any case, with a blank or a hyphen for the underscore, or the number 1 to 5 of the
// parameter file.
subs::StructureType structure_type(py::handle object) {
  // Text is tried first and is matched as a name only, so the string "2" is refused although the
  // number 2 is accepted.
  if (py::isinstance<py::str>(object)) {
    std::string name = object.cast<std::string>();
    for (char& c : name) {
      // The cast to unsigned char is required: tolower is undefined for negative values, which the
      // bytes of non-ASCII UTF-8 text have where char is signed. "Hole-Effect" becomes
      // "hole_effect" here; a leading blank becomes an underscore too, so " power" finds no match.
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (c == ' ' || c == '-') c = '_';
    }
    for (const TypeName& entry : type_names) {
      if (name == entry.name) return entry.type;
    }
    // The message quotes the caller's own spelling, not the folded copy in name.
    refuse("type", "expected spherical, exponential, gaussian, power, hole_effect or 1 to 5, got '" +
                       object.cast<std::string>() + "'");
  }
  // Python's bool is a subclass of int, so without the first test True would be taken as type 1.
  // PyIndex_Check lets through whatever has __index__, such as int and numpy integers; a float
  // like 2.0 has none and ends at the last refusal.
  if (!py::isinstance<py::bool_>(object) && PyIndex_Check(object.ptr())) {
    const std::int64_t number = as_index(object, "type");
    // The range is tested on the 64-bit number before the cast, so a large value cannot wrap into
    // a valid type.
    if (number >= 1 && number <= 5) return static_cast<subs::StructureType>(number);
    refuse("type", "expected a structure type number from 1 to 5, got " + std::to_string(number));
  }
  // There is no return after this, so the function relies on refuse leaving by an exception.
  refuse("type", "expected a type name or a number from 1 to 5, got " + describe(object));
}

// Shared by the constructor and by unpickling. The arguments are converted in the order type,
// contribution, ranges, angles, so with several bad ones the first in that order is reported.
// Reals are read as doubles and then rounded to float.
subs::Structure make_structure(py::handle type, py::handle contribution, py::handle ranges,
                               py::handle angles) {
  subs::Structure s;
  s.type = structure_type(type);
  s.contribution = static_cast<float>(as_real(contribution, "contribution"));
  // One number: the same range along all three axes.
  const std::vector<double> r = as_numbers(ranges, "ranges", 1, 3);
  // The bounds 1 and 3 let a pair through, which has no clear meaning for three axes, so it is
  // refused here; below, the size is therefore 1 or 3.
  if (r.size() == 2) refuse("ranges", "expected one range or three (major, minor, vertical)");
  // A single 50 gives 50, 50, 50, while (100, 50, 10) is taken in the order major, minor,
  // vertical. For the power type a single 1.5 makes the exponent 1.5 and both ratios 1.
  s.range_major = static_cast<float>(r[0]);
  s.range_minor = static_cast<float>(r.size() == 3 ? r[1] : r[0]);
  s.range_vertical = static_cast<float>(r.size() == 3 ? r[2] : r[0]);
  const std::vector<double> a = as_numbers(angles, "angles", 3, 3);
  s.azimuth = static_cast<float>(a[0]);
  s.dip = static_cast<float>(a[1]);
  s.rake = static_cast<float>(a[2]);
  return s;
}

// The opening parenthesis alone has size 1, so a larger size means a value is already there and a
// comma is due: a, b, c give "(a, b, c)".
std::string texts_of(std::initializer_list<float> values) {
  std::string text = "(";
  for (const float v : values) text += (text.size() > 1 ? ", " : "") + text_of(v);
  return text + ")";
}

// The order must match the one make_structure reads, since pickling writes this tuple and
// unpickling passes it back there. Widening float to a Python float is exact, so the round trip
// keeps the values.
py::tuple ranges_of(const subs::Structure& s) {
  return py::make_tuple(s.range_major, s.range_minor, s.range_vertical);
}
// In the order make_structure reads them, for the same round trip.
py::tuple angles_of(const subs::Structure& s) { return py::make_tuple(s.azimuth, s.dip, s.rake); }

// Laid out like a call of the constructor, with its keyword names in their order. Model's __repr__
// uses it for each of its structures.
std::string repr_of(const subs::Structure& s) {
  return std::string("Structure(type='") + type_name(s.type) + "', contribution=" +
         text_of(s.contribution) + ", ranges=" +
         texts_of({s.range_major, s.range_minor, s.range_vertical}) +
         ", angles=" + texts_of({s.azimuth, s.dip, s.rake}) + ")";
}

std::vector<subs::Structure> structures_from(py::handle sequence) {
  // A str also counts as a sequence in Python; refusing it here blames the whole argument instead
  // of its first character. A generator is not a sequence and is refused as well.
  if (!py::isinstance<py::sequence>(sequence) || py::isinstance<py::str>(sequence)) {
    refuse("structures", "expected a sequence of subs.Structure, got " + describe(sequence));
  }
  std::vector<subs::Structure> structures;
  const auto items = py::reinterpret_borrow<py::sequence>(sequence);
  for (std::size_t k = 0; k < items.size(); ++k) {
    // Holding the item in an object keeps it alive through the checks and the copy, even if the
    // sequence creates its items on demand.
    py::object item = items[k];
    // The index in the message counts from 0, so a wrong second item is reported as structures[1].
    if (!py::isinstance<subs::Structure>(item)) {
      const std::string name = "structures[" + std::to_string(k) + "]";
      refuse(name.c_str(), "expected a subs.Structure, got " + describe(item));
    }
    const std::string name = "structures[" + std::to_string(k) + "]";
    // instance_of also refuses a Structure made without __init__, which passes the isinstance test
    // above. push_back copies the value, so the result does not depend on the Python objects
    // afterwards.
    structures.push_back(instance_of<subs::Structure>(item, name.c_str()));
  }
  return structures;
}

// Casting a const reference makes pybind11 copy each structure, so the list stays valid after the
// model is gone. The pickled state of a Model uses this list too.
py::list structures_of(const subs::Model& model) {
  py::list list;
  for (const subs::Structure& s : model.structures()) list.append(py::cast(s));
  return list;
}

// Covariance or variogram of every separation: rows of an (n, 3) or (n, 2) array, or one row.
template <typename Evaluate>
py::object evaluate_separations(py::handle h, Evaluate evaluate) {
  const Array<double> array = as_array<double>(h, "h");
  const bool single = array.ndim() == 1;
  // shape(1) is asked for only when there are two dimensions; other counts give 0 columns and fall
  // into the refusal below.
  const py::ssize_t columns = single ? array.shape(0) : (array.ndim() == 2 ? array.shape(1) : 0);
  // [1, 2, 3] is one separation and yields a float, [[1, 2, 3]] is one row and yields an array of
  // one. An array of shape (0, 3) passes and gives an empty result, but an empty flat list has 0
  // columns and is refused.
  if (array.ndim() < 1 || array.ndim() > 2 || (columns != 2 && columns != 3)) {
    refuse("h", "expected separations as an array of shape (n, 3) or (n, 2), or one of 3 or 2 "
                "numbers, got " + std::to_string(array.ndim()) + " dimensions");
  }
  const py::ssize_t n = single ? 1 : array.shape(0);
  py::array_t<double> out(n);
  // Both pointers are taken while the lock is held. The loop steps through memory by row, so it
  // depends on as_array delivering contiguous rows in C order.
  const double* in = array.data();
  double* o = out.mutable_data();
  {
    // Inside this block only raw memory and the evaluator are used. The evaluator must not touch
    // Python objects; those passed by Model capture a Self, which is a bare pointer, so copying
    // them changes no reference count.
    py::gil_scoped_release release;
    for (py::ssize_t i = 0; i < n; ++i) {
      // With 3 columns, row 1 starts at element 3; with 2 columns, at element 2, and dz is then 0.
      const double* row = in + i * columns;
      o[i] = evaluate(static_cast<float>(row[0]), static_cast<float>(row[1]),
                      columns == 3 ? static_cast<float>(row[2]) : 0.0f);
    }
  }
  // Creating the float needs the lock, which the end of the block above has taken back. A single
  // separation has n = 1, so o[0] exists.
  if (single) return py::float_(o[0]);
  return out;
}

// The lag lines of one direction as columns.
struct VariogramLine {
  // The five columns have one common length, set in line_of, and __len__ relies on that by asking
  // distance alone. The getters hand out these same arrays rather than copies of their data.
  py::array_t<std::int32_t> lag_number;
  py::array_t<double> distance, variogram, covariance, correlation;
};

// Bound directly as Model.variogram_line, with the model as its self. The arguments are converted
// in turn before the lock is released, because reading them needs Python.
VariogramLine line_of(Self<subs::Model> model, Real azimuth, Real dip, Real lag, Whole nlag) {
  const auto a = static_cast<float>(as_real(azimuth.object, "azimuth"));
  const auto d = static_cast<float>(as_real(dip.object, "dip"));
  const auto step = static_cast<float>(as_real(lag.object, "lag"));
  const std::int64_t count = as_index(nlag.object, "nlag");
  std::vector<subs::LagValue> lags;
  {
    py::gil_scoped_release release;
    // The result goes into a C++ vector declared outside the block, since numpy arrays cannot be
    // created without the lock; the values are copied into columns afterwards.
    lags = subs::variogram_line(*model, a, d, step, count);
  }
  const auto n = static_cast<py::ssize_t>(lags.size());
  VariogramLine line{py::array_t<std::int32_t>(n), py::array_t<double>(n), py::array_t<double>(n),
                     py::array_t<double>(n), py::array_t<double>(n)};
  // The unchecked views test the dimension count once and then skip bounds checks, so the loop
  // must stay below n, the length all five arrays were given.
  auto number = line.lag_number.mutable_unchecked<1>();
  auto distance = line.distance.mutable_unchecked<1>();
  auto variogram = line.variogram.mutable_unchecked<1>();
  auto covariance = line.covariance.mutable_unchecked<1>();
  auto correlation = line.correlation.mutable_unchecked<1>();
  for (py::ssize_t i = 0; i < n; ++i) {
    const subs::LagValue& v = lags[static_cast<std::size_t>(i)];
    number(i) = v.lag_number;
    distance(i) = v.distance;
    variogram(i) = v.variogram;
    covariance(i) = v.covariance;
    correlation(i) = v.correlation;
  }
  return line;
}

}  // namespace

// Arguments arrive as thin wrappers around the Python object, and the helpers above convert them,
// so an error can name the argument.
void bind_model(py::module_& m) {
  py::class_<subs::Structure> structure(m, "Structure", R"doc(
One nested structure of a covariance model: a type, a contribution to the sill, three ranges and
three rotation angles.

Arguments:
  type          "spherical", "exponential", "gaussian", "power" or "hole_effect" (any case; a blank
                or hyphen for the underscore), or the number 1 to 5 of the parameter file.
  contribution  the structure's share of the sill (cc).
  ranges        (major, minor, vertical): the ranges along the structure's own axes, in the units
                of the coordinates, or one number for all three. The exponential and Gaussian
                types reach 95 % of their contribution at the range (the practical range). For
                the power type the first is the exponent (0 to 2) and the other two are taken as
                their ratio to it, as in the parameter file.
  angles        (azimuth, dip, rake) in degrees, applied in that order: the azimuth of the major
                axis clockwise from north (+y); its dip, positive raising it toward +z; the rake,
                a turn of the other two axes about the major one (at 0 the minor axis is
                horizontal, pointing to azimuth - 90; a positive rake raises that end toward +z).

Values are kept as 32-bit reals, as the library computes with them. A Structure is immutable and
can be pickled. The ranges and the contribution are checked when a Model is built from it.
)doc");
  structure
      .def(py::init([](TypeArgument type, Real contribution, ArrayLike ranges, ArrayLike angles) {
             // Angles default to three zeros, which means no rotation.
             return make_structure(type.object, contribution.object, ranges.object, angles.object);
           }),
           py::kw_only(), py::arg("type"), py::arg("contribution"), py::arg("ranges"),
           py::arg("angles") = py::make_tuple(0.0, 0.0, 0.0))
      .def_property_readonly("type", [](Self<subs::Structure> s) { return type_name(s->type); },
                             "The type's name: spherical, exponential, gaussian, power or hole_effect.")
      .def_property_readonly("type_number",
                             [](Self<subs::Structure> s) { return static_cast<int>(s->type); },
                             "The type's number in the parameter file, 1 to 5.")
      .def_property_readonly("contribution", [](Self<subs::Structure> s) { return s->contribution; },
                             "The contribution to the sill (cc).")
      .def_property_readonly("ranges", [](Self<subs::Structure> s) { return ranges_of(*s); },
                             "(major, minor, vertical) ranges (power type: the exponent first).")
      .def_property_readonly("angles", [](Self<subs::Structure> s) { return angles_of(*s); },
                             "(azimuth, dip, rake) in degrees.")
      .def("__repr__", [](Self<subs::Structure> s) { return repr_of(*s); })
      .def(
          "__eq__",
          [](Self<subs::Structure> self, Self<subs::Structure> other) {
            // Fields are compared exactly, as 32-bit values after rounding, so two structures
            // built from the same doubles are equal. A NaN in any field makes a structure unequal
            // even to itself.
            const subs::Structure &a = *self, &b = *other;
            return a.type == b.type && a.contribution == b.contribution &&
                   a.azimuth == b.azimuth && a.dip == b.dip && a.rake == b.rake &&
                   a.range_major == b.range_major && a.range_minor == b.range_minor &&
                   a.range_vertical == b.range_vertical;
          },
          py::is_operator())
      .def(py::pickle(
          [](Self<subs::Structure> s) {
            // The entries follow the parameters of make_structure. The type is stored as its
            // number, which structure_type accepts as well as a name.
            return py::make_tuple(static_cast<int>(s->type), s->contribution, ranges_of(*s),
                                  angles_of(*s));
          },
          [](const py::tuple& state) {
            // The length is checked before the entries are indexed; their contents are then
            // checked by make_structure as for a new object.
            if (state.size() != 4) throw py::value_error("Structure: a pickled state of 4 entries expected");
            return make_structure(state[0], state[1], state[2], state[3]);
          }));
  add_reduce(structure);

  // Registered before Model so that the signature pybind11 writes for variogram_line shows the
  // Python class name. No constructor is bound; instances come from line_of.
  py::class_<VariogramLine> line(m, "VariogramLine", R"doc(
The lag lines of one direction as the kolbix tool writes them, as columns of nlag + 2 entries: lag
1 (zero separation), then the point next to the origin (lag number 1 again, same distance), then
lags 2 to nlag + 1.
)doc");
  line.def_property_readonly("lag_number", [](Self<VariogramLine> l) { return l->lag_number; },
                             "Lag numbers (int32), 1 twice first.")
      .def_property_readonly("distance", [](Self<VariogramLine> l) { return l->distance; },
                             "Length of the separation vector.")
      .def_property_readonly("variogram", [](Self<VariogramLine> l) { return l->variogram; },
                             "sill - covariance.")
      .def_property_readonly("covariance", [](Self<VariogramLine> l) { return l->covariance; },
                             "Model covariance.")
      .def_property_readonly("correlation", [](Self<VariogramLine> l) { return l->correlation; },
                             "covariance / sill.")
      .def("__len__", [](Self<VariogramLine> l) { return l->distance.size(); });
  refuse_pickling(line);

  py::class_<subs::Model> model_class(m, "Model", R"doc(
A nested, anisotropic covariance model: a nugget effect plus any number of structures.

Arguments:
  nugget      the nugget effect (c0), part of the covariance at zero separation only.
  structures  a sequence of subs.Structure.

Raises ValueError naming the structure (from 0) and the field for a type outside 1 to 5, a value
that is not finite, a power exponent outside [0, 2] or a range of 0 or less.

The model is immutable, its methods are safe from any number of threads, and it can be pickled.
Coordinates are x east, y north, z up; angles are in degrees, the azimuth clockwise from north.
Results are the 32-bit reals the library computes, returned exactly as 64-bit floats.
)doc");
  model_class
      .def(py::init([](Real nugget, StructuresArgument structures) {
             // Both arguments are converted before the Model constructor runs. The default list is
             // one object shared between calls, which works because structures_from only reads it;
             // left empty, it gives a model with just a nugget.
             return subs::Model(static_cast<float>(as_real(nugget.object, "nugget")),
                                structures_from(structures.object));
           }),
           py::kw_only(), py::arg("nugget") = 0.0, py::arg("structures") = py::list())
      .def_property_readonly("nugget", [](Self<subs::Model> model) { return model->nugget(); },
                             "The nugget effect (c0).")
      .def_property_readonly("structures", [](Self<subs::Model> model) { return structures_of(*model); },
                             "The structures, as a new list.")
      .def_property_readonly("sill", [](Self<subs::Model> model) { return model->sill(); }, R"doc(
The covariance at zero separation: the nugget plus every contribution, with 999 in place of the
contribution of a power structure (its covariance is measured down from 999).
)doc")
      .def("covariance",
           [](Self<subs::Model> model, ArrayLike h) {
             // The 32-bit result is widened to double, which is exact. The lambda holds a pointer
             // to the model, which the caller's reference keeps alive during the call.
             return evaluate_separations(h.object, [model](float dx, float dy, float dz) {
               return static_cast<double>(model->covariance(dx, dy, dz));
             });
           },
           py::arg("h"), R"doc(
The covariance of each separation.

Arguments:
  h  separations (dx, dy, dz) as rows of an array of shape (n, 3), or (n, 2) with dz = 0, or a
     single separation of 3 or 2 numbers. Each component is rounded to a 32-bit real.

Returns an array of n covariances (a float for a single separation). A separation whose squared
anisotropic distance is below 1e-5 counts as zero separation and gives the sill.
)doc")
      .def("variogram",
           [](Self<subs::Model> model, ArrayLike h) {
             return evaluate_separations(h.object, [model](float dx, float dy, float dz) {
               return static_cast<double>(model->variogram(dx, dy, dz));
             });
           },
           py::arg("h"), R"doc(
The variogram of each separation: sill - covariance, in 32-bit reals.

Arguments:
  h  separations as for covariance(): (n, 3), (n, 2), or a single one.
)doc")
      .def("variogram_line", &line_of, py::arg("azimuth"), py::arg("dip"), py::arg("lag"),
           py::arg("nlag"), R"doc(
The lag lines the kolbix tool writes for one direction, bit for bit.

Arguments:
  azimuth  degrees clockwise from north (+y).
  dip      degrees; positive toward +z.
  lag      the lag step, in the units of the ranges.
  nlag     number of lags; the line has nlag + 2 entries (none when nlag < 0).

Returns a subs.VariogramLine with the columns lag_number, distance, variogram, covariance and
correlation. The separation is accumulated lag by lag in 32-bit reals, as the tool does.
)doc")
      .def("__repr__",
           [](Self<subs::Model> model) {
             std::string text = "Model(nugget=" + text_of(model->nugget()) + ", structures=[";
             bool first = true;
             // Walks the C++ structures directly, so no Python list is built; the flag leaves out
             // the comma before the first one.
             for (const subs::Structure& s : model->structures()) {
               text += (first ? "" : ", ") + repr_of(s);
               first = false;
             }
             return text + "])";
           })
      .def(py::pickle(
          [](Self<subs::Model> model) { return py::make_tuple(model->nugget(), structures_of(*model)); },
          [](const py::tuple& state) {
            if (state.size() != 2) throw py::value_error("Model: a pickled state of 2 entries expected");
            // The nugget was a float before pickling, so casting it back loses nothing.
            // structures_from checks the restored items again, and the Model constructor receives
            // them as it does for a new object.
            return subs::Model(state[0].cast<float>(), structures_from(state[1]));
          }));
  add_reduce(model_class);
}

}  // namespace subs_python
