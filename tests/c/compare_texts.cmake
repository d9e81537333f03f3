# Checks the texts that CONSUMER (c_consumer.c) writes: for each of the
# edge seeds and n from 0 to 20 against the file of PROGRAM, run in WORK,
# and for each entry of REFERENCE (docs/reference.json) with n up to MAX_N
# against its SHA-256, the hash of the library's text.
#   cmake -DCONSUMER=... -DPROGRAM=... -DREFERENCE=... -DMAX_N=2000
#         -DWORK=folder -P compare_texts.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# CONSUMER text SEED N into WORK/consumer.txt.
function(consumer_text seed n)
  execute_process(COMMAND ${CONSUMER} text ${seed} ${n} OUTPUT_FILE ${WORK}/consumer.txt
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CONSUMER} text ${seed} ${n} failed (${status})")
  endif()
endfunction()

set(seeds -2147483648 -2147483647 -1479741067 -739934420 -1 0 1 12345 127773 2147483646
  2147483647)
set(compared 0)
foreach(seed IN LISTS seeds)
  foreach(n RANGE 0 20)
    execute_process(COMMAND ${PROGRAM} program.txt ${seed} ${n} WORKING_DIRECTORY ${WORK}
      OUTPUT_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} program.txt ${seed} ${n} failed (${status})")
    endif()
    consumer_text(${seed} ${n})
    file(SHA256 ${WORK}/program.txt program)
    file(SHA256 ${WORK}/consumer.txt consumer)
    if(NOT program STREQUAL consumer)
      message(FATAL_ERROR "seed ${seed}, n ${n}: the text differs from the program's file")
    endif()
    math(EXPR compared "${compared} + 1")
  endforeach()
endforeach()

file(READ ${REFERENCE} reference)
string(JSON entries GET "${reference}" entries)
string(JSON last LENGTH "${entries}")
math(EXPR last "${last} - 1")
foreach(i RANGE ${last})
  string(JSON seed GET "${entries}" ${i} seed)
  string(JSON n GET "${entries}" ${i} n)
  string(JSON expected GET "${entries}" ${i} sha256)
  if(n GREATER MAX_N)
    continue()
  endif()
  consumer_text(${seed} ${n})
  file(SHA256 ${WORK}/consumer.txt digest)
  if(NOT digest STREQUAL expected)
    message(FATAL_ERROR "seed ${seed}, n ${n}: the text is not the one of ${REFERENCE}")
  endif()
  math(EXPR compared "${compared} + 1")
endforeach()
file(REMOVE_RECURSE ${WORK})
message(STATUS "${compared} texts of ${CONSUMER} are the program's and the library's")
