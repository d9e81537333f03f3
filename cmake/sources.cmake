# Source lists, relative to the project root. The main build and the fuzz
# build (tests/fuzz) compile these lists.

# The library exhibgen:: (include/exhibgen/exhibgen.h) and its C interface
# (include/exhibgen/exhibgen_c.h).
set(EXHIBGEN_LIBRARY_SOURCES
  src/library/batch_checks.cc
  src/library/batch_path_table.cc
  src/library/batch_threads.cc
  src/library/exhibgen_c.cc
  src/library/find_seeds.cc
  src/library/generate_batch.cc
  src/library/instance.cc
  src/library/parse.cc
  src/library/seed_table.cc
  src/library/text.cc)

# The run-time support and the life of the process.
set(EXHIBGEN_RUNTIME_SOURCES
  src/runtime/arguments.cc
  src/runtime/call_site.cc
  src/runtime/convert_integer.cc
  src/runtime/exit_list.cc
  src/runtime/file_name.cc
  src/runtime/integer_text.cc
  src/runtime/io_error.cc
  src/runtime/memory_request.cc
  src/runtime/process.cc
  src/runtime/report_line.cc
  src/runtime/runtime_error.cc
  src/runtime/text_file.cc)
