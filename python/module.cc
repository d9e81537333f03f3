// exhibgen._core: the library exhibgen:: as a Python extension module.
//
// This file converts and forwards. Python values become the library's
// arguments and its results become Python values; every rule about what an
// instance may hold is checked by the library, whose std::invalid_argument
// reaches Python as ValueError and whose parse_error as ParseError. The
// only checks made here are those a conversion needs: that an integer fits
// the C++ type it goes to and that the rows have the shape n gives them,
// checked before any cell is converted, so that the work done is bounded by
// what n can mean, whatever the size of the input.
//
// Everything the module takes from Python (numpy, its int32 type, the
// exception class) is set up once, when the module is imported: a
// function-local static that calls into Python would hold its guard while
// the interpreter switches threads, and a second thread would wait for it
// holding the interpreter lock.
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
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bundle_lines.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace pybind11::detail {

// Wherever an Instance is taken. An object made by Instance.__new__ alone
// holds no C++ value, and the generic caster would hand out memory that no
// constructor has run over: such an object is refused.
template <>
class type_caster<exhibgen::Instance> : public type_caster_base<exhibgen::Instance> {
 public:
  bool load(handle source, bool convert) {
    if (isinstance<exhibgen::Instance>(source)) {
      auto* const object = reinterpret_cast<instance*>(source.ptr());
      if (!object->get_value_and_holder(get_type_info(typeid(exhibgen::Instance)))
               .holder_constructed()) {
        throw type_error(
            "this Instance was made by __new__ alone and holds no instance: make one with "
            "Instance(n, times, travel), generate() or parse()");
      }
    }
    return type_caster_base<exhibgen::Instance>::load(source, convert);
  }
};

}  // namespace pybind11::detail

namespace {

// Set when the module is imported, and kept for the life of the process.
py::handle Parse_error_type;
py::handle Int32_dtype;
py::handle Numpy_bool_type;

std::string Type_name(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

// VALUE, any object with __index__ but a bool (Python's or numpy's), as a
// long long. FITS is false when the integer lies beyond the range of long
// long, and VALUE is then the long long nearest to it; TEXT is the integer
// in decimal for a message, or, for one too long to show, its size ("an
// integer of 16610 bits"). Anything else is a TypeError that names WHAT.
struct Integer {
  long long value;
  bool fits;
  std::string text;
  bool shown_whole;

  // As the library's refusals take it; valid while this Integer lives.
  exhibgen::wide_integer wide() const { return {value, text, !shown_whole}; }
};

// "the seed 2147483648" or "the seed, an integer of 16610 bits,".
std::string Named(const std::string& what, const Integer& integer) {
  return integer.shown_whole ? what + " " + integer.text : what + ", " + integer.text + ",";
}

bool Is_bool(py::handle value) {
  return PyBool_Check(value.ptr()) ||
         PyObject_TypeCheck(value.ptr(), reinterpret_cast<PyTypeObject*>(Numpy_bool_type.ptr()));
}

Integer To_integer(py::handle value, const std::string& what) {
  if (Is_bool(value) || !PyIndex_Check(value.ptr())) {
    throw py::type_error(what + " must be an integer, not " + Type_name(value));
  }
  const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) throw py::error_already_set();
  int overflow = 0;
  const long long result = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (result == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow == 0) return {result, true, std::to_string(result), true};
  const long long nearest = overflow > 0 ? LLONG_MAX : LLONG_MIN;
  // Decimal text of a huge integer takes time quadratic in its length, and
  // Python refuses it beyond a few thousand digits.
  const auto bits = index.attr("bit_length")().cast<std::size_t>();
  if (bits <= 256) return {nearest, false, py::str(index).cast<std::string>(), true};
  return {nearest, false, "an integer of " + std::to_string(bits) + " bits", false};
}

bool In_range(const Integer& integer, long long low, long long high) {
  return integer.fits && integer.value >= low && integer.value <= high;
}

std::int32_t To_seed(py::handle value) {
  const Integer seed = To_integer(value, "the seed");
  if (!In_range(seed, INT32_MIN, INT32_MAX)) {
    throw py::value_error(Named("the seed", seed) + " is outside the signed 32-bit range " +
                          std::to_string(INT32_MIN) + ".." + std::to_string(INT32_MAX));
  }
  return static_cast<std::int32_t>(seed.value);
}

// The number of exhibitions as the library's int, in 0..max_exhibitions.
// WHO names the function in the message, as the library's do.
int To_count(py::handle value, const char* who) {
  const Integer n = To_integer(value, "the number of exhibitions");
  if (const auto reason = exhibgen::exhibitions_refusal(n.wide())) {
    throw py::value_error(std::string(who) + ": " + *reason);
  }
  return static_cast<int>(n.value);
}

bool Is_row_sequence(py::handle value) {
  return PySequence_Check(value.ptr()) && !PyUnicode_Check(value.ptr()) &&
         !PyBytes_Check(value.ptr()) && !PyByteArray_Check(value.ptr());
}

std::string Counted(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The rows of ROWS, which must be a sequence of SIZE sequences of SIZE
// values each (a nested list or a two-dimensional array), checked for their
// number and lengths alone. WHAT names the matrix in messages.
std::vector<py::sequence> Square_rows(py::handle rows, std::size_t size, const char* what) {
  if (!Is_row_sequence(rows)) {
    throw py::type_error(std::string(what) + " must be a sequence of rows, not " + Type_name(rows));
  }
  const auto sequence = py::reinterpret_borrow<py::sequence>(rows);
  if (sequence.size() != size) {
    throw py::value_error(std::string(what) + " has " + Counted(sequence.size(), "row") + ", not " +
                          std::to_string(size));
  }
  std::vector<py::sequence> checked;
  checked.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    const py::object row = sequence[i];
    if (!Is_row_sequence(row)) {
      throw py::type_error(std::string(what) + "[" + std::to_string(i) +
                           "] must be a sequence of integers, not " + Type_name(row));
    }
    auto cells = py::reinterpret_borrow<py::sequence>(row);
    if (cells.size() != size) {
      throw py::value_error(std::string(what) + "[" + std::to_string(i) + "] has " +
                            Counted(cells.size(), "value") + ", not " + std::to_string(size));
    }
    checked.push_back(std::move(cells));
  }
  return checked;
}

// The cells of ROWS (from Square_rows) row by row, as the library's
// constructor takes them.
std::vector<std::int32_t> Cells(const std::vector<py::sequence>& rows, const char* what) {
  const std::size_t size = rows.size();
  std::vector<std::int32_t> values;
  values.reserve(size * size);
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t j = 0; j < size; ++j) {
      const std::string cell_name =
          std::string(what) + "[" + std::to_string(i) + "][" + std::to_string(j) + "]";
      const Integer value = To_integer(rows[i][j], cell_name);
      if (!In_range(value, INT32_MIN, INT32_MAX)) {
        throw py::value_error(cell_name + " is " + value.text +
                              ", outside the signed 32-bit range");
      }
      values.push_back(static_cast<std::int32_t>(value.value));
    }
  }
  return values;
}

// The cells of MATRIX row by row when it is a numpy array of SIZE by SIZE
// signed integers of up to 32 bits, each of which int32 holds as it is;
// nullopt for anything else, which goes through the rows one cell at a time.
std::optional<std::vector<std::int32_t>> Array_cells(py::handle matrix, std::size_t size) {
  if (!py::isinstance<py::array>(matrix)) return std::nullopt;
  const auto array = py::reinterpret_borrow<py::array>(matrix);
  const py::dtype kind = array.dtype();
  if (kind.kind() != 'i' || kind.itemsize() > 4 || array.ndim() != 2 ||
      static_cast<std::size_t>(array.shape(0)) != size ||
      static_cast<std::size_t>(array.shape(1)) != size) {
    return std::nullopt;
  }
  const auto cells =
      py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>::ensure(array);
  if (!cells) throw py::error_already_set();
  return std::vector<std::int32_t>(cells.data(), cells.data() + size * size);
}

// The shapes of both matrices are checked before a cell is converted, so
// the work is bounded by what N can mean whatever the size of the input.
// SEED, None or absent for none, is recorded as the instance's seed.
exhibgen::Instance Make_instance(py::handle n, py::handle times, py::handle travel,
                                 py::handle seed = py::handle()) {
  const int count = To_count(n, "exhibgen::Instance");
  std::optional<std::int32_t> recorded;
  if (seed && !seed.is_none()) recorded = To_seed(seed);
  const auto size = static_cast<std::size_t>(count);
  auto time_cells = Array_cells(times, size);
  auto travel_cells = Array_cells(travel, size + 1);
  if (time_cells && travel_cells) {
    return exhibgen::Instance(count, std::move(*time_cells), std::move(*travel_cells), recorded);
  }
  const auto time_rows = Square_rows(times, size, "times");
  const auto travel_rows = Square_rows(travel, size + 1, "travel");
  return exhibgen::Instance(count, Cells(time_rows, "times"), Cells(travel_rows, "travel"),
                            recorded);
}

// The instance's seed as an int, or None when it has none.
py::object Seed_of(const exhibgen::Instance& instance) {
  const std::optional<std::int32_t> seed = instance.seed();
  if (!seed) return py::none();
  return py::int_(*seed);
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

// A list of the ints VALUES, made by hand: a failed allocation is the
// MemoryError that Python set, never a RuntimeError over it.
py::list To_list(std::span<const std::int32_t> values) {
  auto list = py::reinterpret_steal<py::list>(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) throw py::error_already_set();
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* value = PyLong_FromLong(values[i]);
    if (value == nullptr) throw py::error_already_set();
    PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), value);
  }
  return list;
}

py::list To_rows(std::span<const std::int32_t> values, std::size_t size) {
  auto rows = py::reinterpret_steal<py::list>(PyList_New(static_cast<Py_ssize_t>(size)));
  if (!rows) throw py::error_already_set();
  for (std::size_t i = 0; i < size; ++i) {
    PyList_SET_ITEM(rows.ptr(), static_cast<Py_ssize_t>(i),
                    To_list(values.subspan(i * size, size)).release().ptr());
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
  py::array view(py::reinterpret_borrow<py::dtype>(Int32_dtype), {extent, extent}, data, owner);
  view.attr("setflags")("write"_a = false);
  return view;
}

// The bytes that TEXT (bytes, bytearray, or str taken as UTF-8) holds, as a
// view that stays valid while TEXT lives and the interpreter lock is
// released: a bytearray, which another thread may change meanwhile, is
// copied into COPY.
std::string_view Text_view(py::handle text, std::string& copy) {
  if (PyBytes_Check(text.ptr())) {
    return {PyBytes_AS_STRING(text.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(text.ptr()))};
  }
  if (PyByteArray_Check(text.ptr())) {
    copy.assign(PyByteArray_AS_STRING(text.ptr()),
                static_cast<std::size_t>(PyByteArray_GET_SIZE(text.ptr())));
    return copy;
  }
  if (PyUnicode_Check(text.ptr())) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (data == nullptr) throw py::error_already_set();
    return {data, static_cast<std::size_t>(size)};
  }
  throw py::type_error("the text must be bytes, bytearray or str, not " + Type_name(text));
}

// The seed table of COUNT, N_MAX and MASTER, computed without the GIL.
// Each argument that fits no C++ int is refused here with the words the
// library uses for one out of its range, in the library's order: the
// count's sign, n_max, master, then whether the table fits.
std::vector<std::int32_t> Seed_table(py::handle count, py::handle n_max, py::handle master) {
  const Integer k = To_integer(count, "the count");
  const Integer n = To_integer(n_max, "the largest number of exhibitions");
  const Integer first = To_integer(master, "the master seed");
  if (const auto reason = exhibgen::seed_table_refusal(k.wide(), n.wide(), first.wide())) {
    throw py::value_error("exhibgen::seed_table: " + *reason);
  }
  // Each now lies in the range the library takes.
  std::vector<std::int32_t> seeds;
  {
    py::gil_scoped_release unlocked;
    seeds = exhibgen::seed_table(static_cast<int>(k.value), static_cast<int>(n.value),
                                 static_cast<std::int32_t>(first.value));
  }
  return seeds;
}

// The hash of n and of the bytes of both matrices, which together decide
// equality.
std::size_t Instance_hash(const exhibgen::Instance& instance) {
  auto bytes = [](std::span<const std::int32_t> values) {
    return std::hash<std::string_view>{}(std::string_view(
        reinterpret_cast<const char*>(values.data()), values.size() * sizeof(std::int32_t)));
  };
  std::size_t hash = std::hash<int>{}(instance.n());
  for (const std::size_t part : {bytes(instance.time_matrix()), bytes(instance.travel_matrix())}) {
    hash ^= part + static_cast<std::size_t>(0x9e3779b97f4a7c15ull) + (hash << 6) + (hash >> 2);
  }
  return hash;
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

  // numpy, imported once and for all here (a first import from a view
  // getter could switch threads while pybind11 holds its own guard), its
  // int32 type for the views and its bool type, refused where an integer is
  // taken as Python's bool is. The package loads this module while stop
  // requests wait (exhibgen._stops).
  Int32_dtype = py::dtype::of<std::int32_t>().release();
  Numpy_bool_type = py::object(py::module_::import("numpy").attr("bool_")).release();

  // ParseError carries the library's line, column and reason as
  // attributes, None on one made by hand; str() of it is the library's
  // message. It is a ValueError under the package's root exhibgen.Error.
  // The module holds the class, so the handle kept here stays valid for
  // the process.
  const py::object error_root = py::module_::import("exhibgen._faults").attr("Error");
  Parse_error_type = py::exception<exhibgen::parse_error>(
                         m, "ParseError", py::make_tuple(error_root, py::handle(PyExc_ValueError)))
                         .release();
  Parse_error_type.attr("__doc__") =
      "A text that is not an instance. A ValueError; line and column (both from 1, the column "
      "counting bytes) tell where the text went wrong and reason what was expected there.";
  for (const char* name : {"line", "column", "reason"}) Parse_error_type.attr(name) = py::none();
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const exhibgen::parse_error& error) {
      const py::object raised = Parse_error_type(error.what());
      raised.attr("line") = error.line();
      raised.attr("column") = error.column();
      raised.attr("reason") = error.reason();
      PyErr_SetObject(Parse_error_type.ptr(), raised.ptr());
    }
  });

  py::class_<exhibgen::Instance>(m, "Instance",
                                 "One instance of n exhibitions; an immutable value.\n\n"
                                 "times[i - 1, j - 1] is T(i, j) for exhibitions i and j in "
                                 "1..n; travel[i, j] is S(i, j) for i and j in 0..n, 0 being "
                                 "the start point.")
      .def(py::init([](py::handle n, py::handle times, py::handle travel, py::handle seed) {
             return Make_instance(n, times, travel, seed);
           }),
           "n"_a, "times"_a, "travel"_a, "seed"_a = py::none(),
           "Instance(n: SupportsIndex, times: ArrayLike, travel: ArrayLike, seed: SupportsIndex "
           "| None = None)\n\n"
           "The instance of n exhibitions with the rows of times (n by n, each 8..14) and of "
           "travel (n + 1 by n + 1, symmetric, 2..10 off the diagonal, 0 on it; row and column "
           "0 the start point), as nested sequences or two-dimensional arrays. Raises "
           "ValueError when a size, a value, the symmetry or the diagonal is wrong. seed, a "
           "signed 32-bit integer, records the seed the values are known to come from; it is "
           "kept as given, not checked against them.")
      .def_property_readonly("n", &exhibgen::Instance::n, "The number of exhibitions.")
      .def_property_readonly("seed", &Seed_of,
                             "The seed the instance was drawn from, an int, when it is known: "
                             "generate() records it; parse() and the constructor without a seed "
                             "leave None. Where the values came from, not part of them: == and "
                             "hash() ignore it, and to_text() does not write it.")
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
          "to_dict() -> dict[str, Any]\n\n"
          "The instance as {'n': n, 'times': rows, 'travel': rows} of plain ints and lists, "
          "ready for json.dumps; from_dict() reads it back.")
      .def_static("from_dict", &From_dict, "data"_a,
                  "from_dict(data: Mapping[str, Any]) -> Instance\n\n"
                  "The instance that to_dict() gave as data, a mapping with the keys 'n', "
                  "'times' and 'travel' (other keys are ignored). Raises ValueError when it "
                  "does not hold a valid instance, and TypeError when a value has the wrong "
                  "type.")
      .def(py::self == py::self, "other"_a,
           "__eq__(other: object) -> bool\n\nWhether both hold the same instance.")
      .def("__hash__", &Instance_hash,
           "__hash__() -> int\n\nA hash of the number of exhibitions and both matrices, so "
           "that equal instances hash alike; an Instance never changes.")
      .def(
          "__reduce__",
          [](py::handle self) {
            const auto& instance = self.cast<const exhibgen::Instance&>();
            const auto n = static_cast<std::size_t>(instance.n());
            py::list times = To_rows(instance.time_matrix(), n);
            py::list travel = To_rows(instance.travel_matrix(), n + 1);
            const std::optional<std::int32_t> seed = instance.seed();
            return py::make_tuple(py::type::of(self),
                                  seed ? py::make_tuple(instance.n(), times, travel, *seed)
                                       : py::make_tuple(instance.n(), times, travel));
          },
          "__reduce__() -> tuple[Any, ...]\n\n"
          "For pickle and copy: the constructor and its arguments, the seed among them when "
          "it is known.");

  m.def(
      "generate",
      [](py::handle seed, py::handle n) {
        const std::int32_t first_state = To_seed(seed);
        const int count = To_count(n, "exhibgen::generate");
        py::gil_scoped_release unlocked;
        return exhibgen::generate(first_state, count);
      },
      "seed"_a, "n"_a,
      "generate(seed: SupportsIndex, n: SupportsIndex) -> Instance\n\n"
      "The instance of n exhibitions drawn from seed, as the exhibgen program draws it. The seed "
      "is any signed 32-bit integer and n lies in 0..MAX_EXHIBITIONS; either outside its range "
      "raises ValueError.");

  m.def(
      "parse",
      [](py::handle text) {
        std::string copy;
        const std::string_view view = Text_view(text, copy);
        py::gil_scoped_release unlocked;
        return exhibgen::parse(view);
      },
      "text"_a,
      "parse(text: bytes | bytearray | str) -> Instance\n\n"
      "The instance that text (bytes or bytearray, or str taken as UTF-8) holds in the program's "
      "file format, each line ended by CR LF or LF alone. The whole text is checked: layout, "
      "ranges, symmetry and diagonal. Raises ParseError at the first fault.");

  m.def("version", &exhibgen::version,
        "version() -> str\n\nThe library's version, such as '1.2.0'.");

  // Seed tables: the library words each refusal and orders the checks,
  // also for arguments that fit no C++ int.
  m.def(
      "seed_table",
      [](py::handle count, py::handle n_max, py::handle master) {
        const std::vector<std::int32_t> seeds = Seed_table(count, n_max, master);
        return To_list(seeds);
      },
      "count"_a, "n_max"_a, "master"_a = 1,
      "seed_table(count: SupportsIndex, n_max: SupportsIndex, master: SupportsIndex = 1) -> "
      "list[int]\n\n"
      "count seeds whose instances, of up to n_max exhibitions, share no draw: "
      "seed k is master * 16807 ** (k * D) % 2147483647, D = n_max ** 2 + n_max + n_max * "
      "(n_max - 1) // 2 being the draws of one instance of n_max. Raises ValueError when count "
      "is negative, n_max lies outside 1..MAX_EXHIBITIONS, master outside 1..2147483646, or "
      "count * D exceeds 2147483646.");
  m.def(
      "seed_table_refusal",
      [](py::handle count, py::handle n_max, py::handle master) -> py::object {
        const Integer k = To_integer(count, "the count");
        const Integer n = To_integer(n_max, "the largest number of exhibitions");
        const Integer first = To_integer(master, "the master seed");
        const auto reason = exhibgen::seed_table_refusal(k.wide(), n.wide(), first.wide());
        if (!reason) return py::none();
        return py::str(*reason);
      },
      "count"_a, "n_max"_a, "master"_a = 1,
      "seed_table_refusal(count: SupportsIndex, n_max: SupportsIndex, master: SupportsIndex = "
      "1) -> str | None\n\n"
      "Why seed_table(count, n_max, master) would refuse these arguments, such as 'the count -1 "
      "is negative', or None when it takes them. seed_table raises ValueError with "
      "'exhibgen::seed_table: ' and this reason. Raises TypeError for what is not an integer.");
  m.def(
      "largest_text_size",
      [](py::handle n) {
        return exhibgen::largest_text_size(To_count(n, "exhibgen::largest_text_size"));
      },
      "n"_a,
      "largest_text_size(n: SupportsIndex) -> int\n\n"
      "The most bytes the text of an instance of n exhibitions can take, as to_text() lays it "
      "out with every time and travel time two digits long: 24024011 for n = 2000. Raises "
      "ValueError when n lies outside 0..MAX_EXHIBITIONS.");
  // The index of a seed in a seed table. The seed is refused beyond 32 bits
  // as generate() refuses it, then n_max and master in the library's words,
  // in the order of the arguments.
  m.def(
      "seed_table_index",
      [](py::handle seed, py::handle n_max, py::handle master) -> py::object {
        const std::int32_t asked = To_seed(seed);
        const Integer n = To_integer(n_max, "the largest number of exhibitions");
        const Integer first = To_integer(master, "the master seed");
        // Refused in seed_table's words for the same n_max and master,
        // also beyond a C++ int.
        if (const auto reason = exhibgen::seed_table_refusal({0, "0"}, n.wide(), first.wide())) {
          throw py::value_error("exhibgen::seed_table_index: " + *reason);
        }
        const std::optional<int> index = exhibgen::seed_table_index(
            asked, static_cast<int>(n.value), static_cast<std::int32_t>(first.value));
        if (!index) return py::none();
        return py::int_(*index);
      },
      "seed"_a, "n_max"_a, "master"_a = 1,
      "seed_table_index(seed: SupportsIndex, n_max: SupportsIndex, master: SupportsIndex = 1) "
      "-> int | None\n\n"
      "Where seed stands in the seed table for n_max from master: the k with "
      "seed_table(k + 1, n_max, master)[k] == seed, or None when no such table holds seed (k "
      "must be below the longest table's count, 2147483646 // D). A discrete logarithm, taken "
      "in microseconds whatever k is. Raises ValueError when seed lies outside the signed "
      "32-bit range, n_max outside 1..MAX_EXHIBITIONS or master outside 1..2147483646.");
  m.def(
      "seed_table_array",
      [](py::handle count, py::handle n_max, py::handle master) {
        const std::vector<std::int32_t> seeds = Seed_table(count, n_max, master);
        py::array_t<std::int32_t> table(static_cast<py::ssize_t>(seeds.size()));
        std::copy(seeds.begin(), seeds.end(), table.mutable_data());
        return table;
      },
      "count"_a, "n_max"_a, "master"_a = 1,
      "seed_table_array(count: SupportsIndex, n_max: SupportsIndex, master: SupportsIndex = 1) "
      "-> npt.NDArray[np.int32]\n\n"
      "The seeds of seed_table(count, n_max, master) as a one-dimensional int32 array, made "
      "without a list in between; refuses the same arguments in the same words.");

  // Bundle lines as the package writes them, read in runs without the GIL
  // (bundle_lines.h); the first line of another layout is left to the
  // caller, which reads it the long way.
  m.def(
      "read_bundle_lines",
      [](py::buffer data, py::ssize_t start, py::ssize_t stop, py::ssize_t end,
         py::handle record) -> py::tuple {
        // Held until the end: neither bytes nor a bytearray whose buffer is
        // held can change size meanwhile.
        const py::buffer_info held = data.request();
        if (held.ndim != 1 || held.itemsize != 1 || held.strides[0] != 1) {
          throw py::type_error("the data must be bytes or a bytearray");
        }
        if (start < 0 || start > stop || stop > end || end > held.size) {
          throw py::value_error("the lines must lie within 0 <= start <= stop <= end <= len(data)");
        }
        const std::string_view text(static_cast<const char*>(held.ptr),
                                    static_cast<std::size_t>(end));
        exhibgen_python::Bundle_run run;
        {
          py::gil_scoped_release unlocked;
          run = exhibgen_python::Read_bundle_lines(text, static_cast<std::size_t>(start),
                                                   static_cast<std::size_t>(stop));
        }
        auto records =
            py::reinterpret_steal<py::list>(PyList_New(static_cast<Py_ssize_t>(run.lines.size())));
        if (!records) throw py::error_already_set();
        for (std::size_t i = 0; i < run.lines.size(); ++i) {
          exhibgen_python::Bundle_line& line = run.lines[i];
          const py::object instance = py::cast(std::move(line.instance));
          const py::object seed =
              line.seed ? py::reinterpret_steal<py::object>(PyLong_FromLong(*line.seed))
                        : py::object(py::none());
          if (!seed) throw py::error_already_set();
          const py::object name = line.name.empty() ? py::object(py::none())
                                                    : py::str(line.name.data(), line.name.size());
          PyObject* made = PyObject_CallFunctionObjArgs(record.ptr(), instance.ptr(), seed.ptr(),
                                                        name.ptr(), nullptr);
          if (made == nullptr) throw py::error_already_set();
          PyList_SET_ITEM(records.ptr(), static_cast<Py_ssize_t>(i), made);
        }
        return py::make_tuple(records, static_cast<py::ssize_t>(run.end));
      },
      "data"_a, "start"_a, "stop"_a, "end"_a, "record"_a,
      "read_bundle_lines(data: bytes | bytearray, start: int, stop: int, end: int, record: "
      "Callable[[Instance, int | None, str | None], Any]) -> tuple[list[Any], int]\n\n"
      "The bundle lines of data[:end] that begin in data[start:stop] and are laid out as the "
      "package writes them, one after the other from start, as record(instance, seed, name), "
      "and the offset where the first line not taken begins (stop or beyond when every line "
      "was taken). A line is taken with its line end (LF, CR LF, or end); it is not "
      "taken when its layout is any other, its name or a field's key needs an escape, its name "
      "names no file, a field is not an integer, its seed lies beyond 32 bits, or its values "
      "make no instance. exhibgen.load_all() is the call to use.");

  // Stacked instances: the arrays are made here and filled by the library
  // without the GIL. The seeds come as an int32 array; numpy converts to
  // it only what fits (int8, int16), so a seed out of range never wraps.
  m.def(
      "generate_stacked",
      [](py::array_t<std::int32_t, py::array::c_style> seeds, py::handle n, py::handle dtype,
         py::handle threads) -> py::tuple {
        if (seeds.ndim() != 1) {
          throw py::value_error("the seeds must be one-dimensional, not of " +
                                std::to_string(seeds.ndim()) + " dimensions");
        }
        const int count = To_count(n, "exhibgen::generate_batch");
        const Integer workers = To_integer(threads, "the number of threads");
        if (!In_range(workers, 0, 4096)) {
          throw py::value_error(Named("the number of threads", workers) + " is outside 0..4096");
        }
        const py::dtype type = py::dtype::from_args(py::reinterpret_borrow<py::object>(dtype));
        const auto size = static_cast<py::ssize_t>(count);
        const py::ssize_t instances = seeds.shape(0);
        const std::span<const std::int32_t> first_states(seeds.data(),
                                                         static_cast<std::size_t>(instances));
        auto fill = [&](auto zero) -> py::tuple {
          using Value = decltype(zero);
          py::array_t<Value> times({instances, size, size});
          py::array_t<Value> travel({instances, size + 1, size + 1});
          const std::span<Value> times_span(times.mutable_data(),
                                            static_cast<std::size_t>(times.size()));
          const std::span<Value> travel_span(travel.mutable_data(),
                                             static_cast<std::size_t>(travel.size()));
          {
            py::gil_scoped_release unlocked;
            exhibgen::generate_batch(first_states, count, times_span, travel_span,
                                     static_cast<int>(workers.value));
          }
          return py::make_tuple(times, travel);
        };
        if (type.kind() == 'i' && type.itemsize() == 1) return fill(std::int8_t{});
        if (type.kind() == 'i' && type.itemsize() == 2) return fill(std::int16_t{});
        if (type.kind() == 'i' && type.itemsize() == 4) return fill(std::int32_t{});
        throw py::value_error("the dtype must be int8, int16 or int32, not " +
                              py::str(py::handle(type)).cast<std::string>());
      },
      "seeds"_a, "n"_a, "dtype"_a, "threads"_a,
      "generate_stacked(seeds: npt.NDArray[np.int32], n: SupportsIndex, dtype: npt.DTypeLike, "
      "threads: SupportsIndex) -> tuple[npt.NDArray[Any], npt.NDArray[Any]]\n\n"
      "The instances of n exhibitions from seeds, a one-dimensional array that converts to int32 "
      "without loss, as two stacked arrays of dtype (int8, int16 or int32): times of shape (K, "
      "n, n) and travel of shape (K, n + 1, n + 1), instance k being generate(seeds[k], n). "
      "threads threads fill them without the GIL, 0 meaning one per hardware thread. "
      "exhibgen.generate_batch() is the call to use.");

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
            // Built by hand: a failed allocation is the MemoryError Python set, and a stop
            // request is taken between blocks of a long tuple.
            auto seeds = py::reinterpret_steal<py::tuple>(
                PyTuple_New(static_cast<Py_ssize_t>(found.seeds.size())));
            if (!seeds) throw py::error_already_set();
            for (std::size_t i = 0; i < found.seeds.size(); ++i) {
              if (i % (1U << 20) == 0 && i > 0 && PyErr_CheckSignals() != 0) {
                throw py::error_already_set();
              }
              PyObject* seed = PyLong_FromLong(found.seeds[i]);
              if (seed == nullptr) throw py::error_already_set();
              PyTuple_SET_ITEM(seeds.ptr(), static_cast<Py_ssize_t>(i), seed);
            }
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
        if (exact < py::int_(0)) throw py::value_error(Named("the limit", wanted) + " is negative");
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
      "find_seeds(instance: Instance, limit: SupportsIndex = 10000) -> FoundSeeds\n\n"
      "The seeds that draw instance: every seed s in -2147483648..2147483647 with "
      "generate(s, instance.n) == instance, counted, and the smallest limit of them listed. "
      "An instance of 3 or more exhibitions has two seeds (one negative) or none, with rare "
      "exceptions; those of 2 have about 2500, those of 1 about 68 million, and that of 0 "
      "every seed. Runs the generator backwards: about a tenth of a second for any instance. "
      "Raises ValueError for a negative limit.");
}
