# Runs a fuzz target from an empty corpus, so that a run takes as long as the last: first the kept
# regressions and the seeds, then fuzzing from a fixed seed, so that a run tries what the last one
# tried. A finding is left in ARTIFACTS. Input folders that do not exist, such as those of a target
# without regressions, are passed over.
#
# cmake -DFUZZER=... -DSECONDS=... -DCORPUS=... -DARTIFACTS=... -DINPUTS="a|b" -P run_fuzzer.cmake
string(REPLACE "|" ";" given "${INPUTS}")
set(inputs)
foreach(folder IN LISTS given)
  if(IS_DIRECTORY ${folder})
    list(APPEND inputs ${folder})
  endif()
endforeach()
file(REMOVE_RECURSE ${CORPUS} ${ARTIFACTS})
file(MAKE_DIRECTORY ${CORPUS} ${ARTIFACTS})
execute_process(COMMAND ${FUZZER} -seed=1 -max_total_time=${SECONDS} -timeout=10
                        -print_final_stats=1 -artifact_prefix=${ARTIFACTS}/ ${CORPUS} ${inputs}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} found a fault (${result}); its input is in ${ARTIFACTS}")
endif()
