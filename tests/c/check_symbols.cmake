# Compares the dynamic symbols that LIBRARY defines, as NM lists them
# demangled, with the list EXPECTED, one symbol a line in the form
# "TYPE NAME@VERSION" and sorted; a symbol that comes or goes fails, so
# the library's interface changes only with the list.
#   cmake -DNM=nm -DLIBRARY=libexhibgen.so.1 -DEXPECTED=exported_symbols.txt
#         -P check_symbols.cmake
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} -D --defined-only -C ${LIBRARY} failed")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(found)
foreach(line IN LISTS lines)
  # The address goes; the type and the name stay.
  string(REGEX REPLACE "^[0-9a-f]* " "" line "${line}")
  list(APPEND found "${line}")
endforeach()
list(REMOVE_DUPLICATES found)
list(SORT found)

file(STRINGS ${EXPECTED} expected)
set(gone ${expected})
list(REMOVE_ITEM gone ${found})
set(new ${found})
list(REMOVE_ITEM new ${expected})
if(gone OR new)
  list(JOIN gone "\n  " gone)
  list(JOIN new "\n  " new)
  message(FATAL_ERROR "${LIBRARY} does not export what ${EXPECTED} lists.\n"
    "Listed but not exported:\n  ${gone}\nExported but not listed:\n  ${new}")
endif()
list(LENGTH found count)
message(STATUS "${LIBRARY} exports the ${count} symbols of ${EXPECTED}")
