# The run-time support and the life of the process, relative to the project
# root. The program's build and the fuzz build (tests/fuzz) compile this list.
set(EXHIBGEN_RUNTIME_SOURCES
  src/runtime/arguments.cc
  src/runtime/convert_integer.cc
  src/runtime/file_name.cc
  src/runtime/integer_text.cc
  src/runtime/io_error.cc
  src/runtime/process.cc
  src/runtime/report_line.cc
  src/runtime/runtime_error.cc
  src/runtime/text_file.cc)
