# Runs one libFuzzer binary for a bounded time; called by the CTest tests that
# ostrel_fuzz_target() registers:
#   cmake -DFUZZER=<exe> -DSEEDS=<dir;dir...> -DWORK=<dir> -DARTIFACTS=<dir/>
#         -DSECONDS=<n> -DRSS_MB=<n> -P OstrelFuzzRun.cmake
#
# The seed files are copied flat into a fresh WORK directory first, and the
# fuzzer adds what it finds there, so the seed directories are only read.
foreach(var FUZZER SEEDS WORK ARTIFACTS SECONDS RSS_MB)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "OstrelFuzzRun: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK} ${ARTIFACTS})

set(count 0)
foreach(seed_dir IN LISTS SEEDS)
  file(GLOB_RECURSE seeds LIST_DIRECTORIES false RELATIVE ${seed_dir} ${seed_dir}/*)
  foreach(rel IN LISTS seeds)
    # Flatten sub-folders into the file name so equal names cannot collide.
    string(REPLACE "/" "_" flat "${rel}")
    file(COPY_FILE ${seed_dir}/${rel} ${WORK}/seed${count}_${flat})
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "OstrelFuzzRun: no seed files in ${SEEDS}")
endif()
message(STATUS "OstrelFuzzRun: ${count} seed files, ${SECONDS} s")

execute_process(
  COMMAND ${FUZZER} ${WORK}
    -max_total_time=${SECONDS}
    -rss_limit_mb=${RSS_MB}
    -timeout=30
    -artifact_prefix=${ARTIFACTS}
    -print_final_stats=1
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "OstrelFuzzRun: ${FUZZER} failed (${rc}); see ${ARTIFACTS}")
endif()
