// exhibgen._core: the library exhibgen:: as a Python extension module.
//
// This file converts and forwards. Python values become the library's
// arguments and its results become Python values; every rule about what an
// instance may hold is checked by the library, whose std::invalid_argument
// reaches Python as ValueError and whose parse_error as ParseError. The
// only checks made here are those a conversion needs: that an integer fits
// the C++ type it goes to and that rows form a square.
// pybind11 first: Python.h must come before the standard headers.
// clang-format off
#include <pybind11/pybind11.h>
#include <pybind11/numpy.h>
#include <pybind11/operators.h>
// clang-format on

#include <exhibgen/exhibgen.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

std::string Type_name(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

// VALUE, any object with __index__ but a bool, as a long long. FITS is
// false when the integer lies beyond the range of long long. Anything else
// is a TypeError that names WHAT.
struct Integer {
  long long value;
  bool fits;
};

Integer To_integer(py::handle value, const std::string& what) {
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw py::type_error(what + " must be an integer, not " + Type_name(value));
  }
  const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) throw py::error_already_set();
  int overflow = 0;
  const long long result = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (result == -1 && PyErr_Occurred()) throw py::error_already_set();
  return {result, overflow == 0};
}

bool In_range(Integer integer, long long low, long long high) {
  return integer.fits && integer.value >= low && integer.value <= high;
}

std::int32_t To_seed(py::handle value) {
  const Integer seed = To_integer(value, "the seed");
  if (!In_range(seed, INT32_MIN, INT32_MAX)) {
    throw py::value_error("the seed " + py::str(value).cast<std::string>() +
                          " is outside the signed 32-bit range -2147483648..2147483647");
  }
  return static_cast<std::int32_t>(seed.value);
}

// The number of exhibitions as the library's int. Whether it lies in
// 0..max_exhibitions is for the library to say; a number beyond int gets
// the same message here.
int To_count(py::handle value, const char* who) {
  const Integer n = To_integer(value, "the number of exhibitions");
  if (!In_range(n, INT_MIN, INT_MAX)) {
    throw py::value_error(std::string(who) + ": the number of exhibitions " +
                          py::str(value).cast<std::string>() + " is outside 0.." +
                          std::to_string(exhibgen::max_exhibitions));
  }
  return static_cast<int>(n.value);
}

bool Is_row_sequence(py::handle value) {
  return PySequence_Check(value.ptr()) && !PyUnicode_Check(value.ptr()) &&
         !PyBytes_Check(value.ptr()) && !PyByteArray_Check(value.ptr());
}

// ROWS, a sequence of k sequences of k integers each (a nested list or a
// two-dimensional array), row by row as the library's constructor takes
// them. WHAT names the matrix in messages.
std::vector<std::int32_t> Square_rows(py::handle rows, const char* what) {
  if (!Is_row_sequence(rows)) {
    throw py::type_error(std::string(what) + " must be a sequence of rows, not " + Type_name(rows));
  }
  const auto sequence = py::reinterpret_borrow<py::sequence>(rows);
  const std::size_t size = sequence.size();
  auto row_name = [what](std::size_t i) {
    return std::string(what) + "[" + std::to_string(i) + "]";
  };
  std::vector<std::int32_t> values;
  // No instance has more rows than this; a larger matrix is refused by the
  // library, and memory is not reserved for what the input only claims.
  const std::size_t reserved = std::min<std::size_t>(size, exhibgen::max_exhibitions + 1);
  values.reserve(reserved * reserved);
  for (std::size_t i = 0; i < size; ++i) {
    const py::object row = sequence[i];
    if (!Is_row_sequence(row)) {
      throw py::type_error(row_name(i) + " must be a sequence of integers, not " + Type_name(row));
    }
    const auto cells = py::reinterpret_borrow<py::sequence>(row);
    if (cells.size() != size) {
      throw py::value_error(row_name(i) + " has " + std::to_string(cells.size()) + " values, not " +
                            std::to_string(size) + ": the rows of " + what + " must form a square");
    }
    for (std::size_t j = 0; j < size; ++j) {
      const py::object cell = cells[j];
      auto cell_name = [&] { return row_name(i) + "[" + std::to_string(j) + "]"; };
      if (PyBool_Check(cell.ptr()) || !PyIndex_Check(cell.ptr())) {
        throw py::type_error(cell_name() + " must be an integer, not " + Type_name(cell));
      }
      const Integer value = To_integer(cell, "a value");
      if (!In_range(value, INT32_MIN, INT32_MAX)) {
        throw py::value_error(cell_name() + " is " + py::str(cell).cast<std::string>() +
                              ", outside the signed 32-bit range");
      }
      values.push_back(static_cast<std::int32_t>(value.value));
    }
  }
  return values;
}

exhibgen::Instance Make_instance(py::handle n, py::handle times, py::handle travel) {
  const int count = To_count(n, "exhibgen::Instance");
  return exhibgen::Instance(count, Square_rows(times, "times"), Square_rows(travel, "travel"));
}

exhibgen::Instance From_dict(py::handle data) {
  if (!PyMapping_Check(data.ptr()) || Is_row_sequence(data)) {
    throw py::type_error("an instance dict must be a mapping, not " + Type_name(data));
  }
  const auto mapping = py::reinterpret_borrow<py::object>(data);
  auto item = [&mapping](const char* key) -> py::object {
    if (!mapping.contains(key)) {
      throw py::value_error(std::string("an instance dict needs the key '") + key + "'");
    }
    return mapping[key];
  };
  const py::object n = item("n");
  const py::object times = item("times");
  const py::object travel = item("travel");
  return Make_instance(n, times, travel);
}

py::list To_rows(std::span<const std::int32_t> values, std::size_t size) {
  py::list rows(size);
  for (std::size_t i = 0; i < size; ++i) {
    py::list row(size);
    for (std::size_t j = 0; j < size; ++j) row[j] = values[i * size + j];
    rows[i] = std::move(row);
  }
  return rows;
}

// A read-only SIZE by SIZE int32 array over VALUES, memory that OWNER (an
// Instance) holds: the array's base is OWNER, which it keeps alive. An
// Instance never changes after it is made, and the arrays must not change
// it either.
py::array Matrix_view(std::span<const std::int32_t> values, std::size_t size, py::handle owner) {
  // An empty matrix may have no storage; any address will do for no
  // values, and a non-null one keeps OWNER as the base all the same.
  static const std::int32_t no_values = 0;
  const std::int32_t* data = values.empty() ? &no_values : values.data();
  const auto extent = static_cast<py::ssize_t>(size);
  py::array view(py::dtype::of<std::int32_t>(), {extent, extent}, data, owner);
  view.attr("setflags")("write"_a = false);
  return view;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  // The signatures pybind11 would write name C++ types (handle, std::string)
  // where Python takes any integer or bytes; each docstring starts with its
  // own, in the terms of the stubs in _core.pyi.
  py::options options;
  options.disable_function_signatures();

  m.doc() =
      "The exhibgen library: reproducible random instances of an exhibition-scheduling "
      "problem.";

  m.attr("MAX_EXHIBITIONS") = exhibgen::max_exhibitions;
  m.attr("MIN_TIME") = exhibgen::min_time;
  m.attr("MAX_TIME") = exhibgen::max_time;
  m.attr("MIN_TRAVEL") = exhibgen::min_travel;
  m.attr("MAX_TRAVEL") = exhibgen::max_travel;

  // ParseError carries the library's line, column and reason as
  // attributes; str() of it is the library's message. The module holds
  // the class, so the handle kept here stays valid for the process.
  static const py::handle parse_error_type =
      py::exception<exhibgen::parse_error>(m, "ParseError", PyExc_ValueError).release();
  parse_error_type.attr("__doc__") =
      "A text that is not an instance. A ValueError; line and column (both from 1, the column "
      "counting bytes) tell where the text went wrong and reason what was expected there.";
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const exhibgen::parse_error& error) {
      const py::object raised = parse_error_type(error.what());
      raised.attr("line") = error.line();
      raised.attr("column") = error.column();
      raised.attr("reason") = error.reason();
      PyErr_SetObject(parse_error_type.ptr(), raised.ptr());
    }
  });

  py::class_<exhibgen::Instance>(m, "Instance",
                                 "One instance of n exhibitions; an immutable value.\n\n"
                                 "times[i - 1, j - 1] is T(i, j) for exhibitions i and j in "
                                 "1..n; travel[i, j] is S(i, j) for i and j in 0..n, 0 being "
                                 "the start point.")
      .def(py::init(&Make_instance), "n"_a, "times"_a, "travel"_a,
           "Instance(n: int, times: ArrayLike, travel: ArrayLike)\n\n"
           "The instance of n exhibitions with the rows of times (n by n, each 8..14) and of "
           "travel (n + 1 by n + 1, symmetric, 2..10 off the diagonal, 0 on it; row and column "
           "0 the start point), as nested sequences or two-dimensional arrays. Raises "
           "ValueError when a size, a value, the symmetry or the diagonal is wrong.")
      .def_property_readonly("n", &exhibgen::Instance::n, "The number of exhibitions.")
      .def_property_readonly(
          "times",
          [](py::handle self) {
            const auto& instance = self.cast<const exhibgen::Instance&>();
            return Matrix_view(instance.time_matrix(), static_cast<std::size_t>(instance.n()),
                               self);
          },
          "T, a read-only int32 array of shape (n, n): times[i - 1, j - 1] is T(i, j). A view "
          "of the instance's own memory, which it keeps alive.")
      .def_property_readonly(
          "travel",
          [](py::handle self) {
            const auto& instance = self.cast<const exhibgen::Instance&>();
            return Matrix_view(instance.travel_matrix(), static_cast<std::size_t>(instance.n()) + 1,
                               self);
          },
          "S, a read-only int32 array of shape (n + 1, n + 1): travel[i, j] is S(i, j), row "
          "and column 0 the start point. A view of the instance's own memory, which it keeps "
          "alive.")
      .def(
          "to_text",
          [](const exhibgen::Instance& instance) { return py::bytes(exhibgen::to_text(instance)); },
          "to_text() -> bytes\n\n"
          "The instance in the program's file format, as bytes; for n up to 20 the file that "
          "`exhibgen FILE SEED N` writes, byte for byte.")
      .def(
          "to_dict",
          [](const exhibgen::Instance& instance) {
            const auto n = static_cast<std::size_t>(instance.n());
            return py::dict("n"_a = instance.n(), "times"_a = To_rows(instance.time_matrix(), n),
                            "travel"_a = To_rows(instance.travel_matrix(), n + 1));
          },
          "to_dict() -> dict\n\n"
          "The instance as {'n': n, 'times': rows, 'travel': rows} of plain ints and lists, "
          "ready for json.dumps; from_dict() reads it back.")
      .def_static("from_dict", &From_dict, "data"_a,
                  "from_dict(data: Mapping) -> Instance\n\n"
                  "The instance that to_dict() gave as data, a mapping with the keys 'n', "
                  "'times' and 'travel' (other keys are ignored). Raises ValueError when it "
                  "does not hold a valid instance, and TypeError when a value has the wrong "
                  "type.")
      .def(py::self == py::self, "other"_a,
           "__eq__(other: object) -> bool\n\nWhether both hold the same instance.")
      .def(
          "__repr__",
          [](const exhibgen::Instance& instance) {
            return "<exhibgen.Instance n=" + std::to_string(instance.n()) + ">";
          },
          "__repr__() -> str\n\nA short description: the number of exhibitions.")
      .def(
          "__reduce__",
          [](py::handle self) {
            const auto& instance = self.cast<const exhibgen::Instance&>();
            const auto n = static_cast<std::size_t>(instance.n());
            return py::make_tuple(py::type::of(self),
                                  py::make_tuple(instance.n(), To_rows(instance.time_matrix(), n),
                                                 To_rows(instance.travel_matrix(), n + 1)));
          },
          "__reduce__() -> tuple\n\nFor pickle and copy: the constructor and its arguments.");

  m.def(
      "generate",
      [](py::handle seed, py::handle n) {
        const std::int32_t first_state = To_seed(seed);
        const int count = To_count(n, "exhibgen::generate");
        py::gil_scoped_release unlocked;
        return exhibgen::generate(first_state, count);
      },
      "seed"_a, "n"_a,
      "generate(seed: int, n: int) -> Instance\n\n"
      "The instance of n exhibitions drawn from seed, as the exhibgen program draws it. The seed "
      "is any signed 32-bit integer and n lies in 0..MAX_EXHIBITIONS; either outside its range "
      "raises ValueError.");

  m.def(
      "parse",
      [](const std::string& text) {
        py::gil_scoped_release unlocked;
        return exhibgen::parse(text);
      },
      "text"_a,
      "parse(text: bytes | str) -> Instance\n\n"
      "The instance that text (bytes, or str taken as UTF-8) holds in the program's file "
      "format, each line ended by CR LF or LF alone. The whole text is checked: layout, ranges, "
      "symmetry and diagonal. Raises ParseError at the first fault.");

  m.def("version", &exhibgen::version,
        "version() -> str\n\nThe library's version, such as '1.1.0'.");

  // The seeds of an instance. The search runs without the GIL; the seeds
  // become a tuple once it is held again.
  py::class_<exhibgen::found_seeds>(m, "FoundSeeds",
                                    "What find_seeds() found: count, how many of the 2**32 seeds "
                                    "draw the instance, and seeds, the smallest of them.")
      .def_readonly("count", &exhibgen::found_seeds::count,
                    "How many seeds draw the instance, 0 to 4294967296.")
      .def_property_readonly(
          "seeds",
          [](const exhibgen::found_seeds& found) {
            py::tuple seeds(found.seeds.size());
            for (std::size_t i = 0; i < found.seeds.size(); ++i) seeds[i] = found.seeds[i];
            return seeds;
          },
          "The smallest min(count, limit) seeds, increasing, as a tuple of ints.")
      .def(
          "__repr__",
          [](const exhibgen::found_seeds& found) {
            std::string text =
                "<exhibgen.FoundSeeds count=" + std::to_string(found.count) + " seeds=(";
            const std::size_t shown = std::min<std::size_t>(found.seeds.size(), 3);
            for (std::size_t i = 0; i < shown; ++i) {
              text += (i > 0 ? ", " : "") + std::to_string(found.seeds[i]);
            }
            if (found.seeds.size() > shown) {
              text += ", ...";
            } else if (shown == 1) {
              text += ",";
            }
            return text + ")>";
          },
          "__repr__() -> str\n\nThe count and the first seeds.");

  m.def(
      "find_seeds",
      [](py::handle instance, py::handle limit) {
        if (!py::isinstance<exhibgen::Instance>(instance)) {
          throw py::type_error("the instance must be an exhibgen.Instance, not " +
                               Type_name(instance));
        }
        const Integer wanted = To_integer(limit, "the limit");
        const auto exact = py::reinterpret_steal<py::object>(PyNumber_Index(limit.ptr()));
        if (!exact) throw py::error_already_set();
        if (exact < py::int_(0)) {
          throw py::value_error("the limit " + py::str(py::handle(exact)).cast<std::string>() +
                                " is negative");
        }
        // No instance has more than 2**32 seeds: a larger limit lists them all.
        constexpr long long all_seeds = 1LL << 32;
        const auto listed =
            static_cast<std::size_t>(wanted.fits ? std::min(wanted.value, all_seeds) : all_seeds);
        const auto& searched = instance.cast<const exhibgen::Instance&>();
        exhibgen::found_seeds found;
        {
          py::gil_scoped_release unlocked;
          found = exhibgen::find_seeds(searched, listed);
        }
        return found;
      },
      "instance"_a, "limit"_a = 10000,
      "find_seeds(instance: Instance, limit: int = 10000) -> FoundSeeds\n\n"
      "The seeds that draw instance: every seed s in -2147483648..2147483647 with "
      "generate(s, instance.n) == instance, counted, and the smallest limit of them listed. "
      "An instance of 3 or more exhibitions has two seeds (one negative) or none, with rare "
      "exceptions; those of 2 have about 2500, those of 1 about 68 million, and that of 0 "
      "every seed. Runs the generator backwards: about a tenth of a second for any instance. "
      "Raises ValueError for a negative limit.");
}
