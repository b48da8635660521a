# ostrel_fuzz_target(NAME <name>
#                    SOURCES <files>...
#                    [INCLUDES <dirs>...]
#                    CORPUS <dirs>...
#                    [LABEL <label>]
#                    [DEPENDS <targets>...]
#                    [LIBS <link flags or libraries>...])
#
# Builds a libFuzzer binary <build>/<dir>/fuzz/<name> with clang++ and registers a
# CTest test <name> that runs it for a short, bounded time over a copy of the
# seed corpus.
#
# The project itself builds with g++, which has no libFuzzer, so the fuzzer is
# compiled by custom commands of its own: every source in SOURCES (list the
# module's and base/'s sources explicitly, e.g. with file(GLOB)) is compiled
# with clang++ -std=c++20 -fsanitize=fuzzer,address,undefined (and -Werror
# with OSTREL_WERROR), independently of the g++ flags and of OSTREL_SANITIZE.
# One of the sources defines LLVMFuzzerTestOneInput. Header dependencies are
# tracked through depfiles.
# clang 14 with libstdc++ 12 has no std::source_location, so fuzzed code may
# not call ostrel::fatal() or OSTREL_ASSERT (fatal.hpp offers it only fatal_at).
# base/src/fatal_error.cpp builds there and is needed by every target, since
# Result's accessors reach it; globbing base/'s sources takes it:
#   file(GLOB base_srcs ${PROJECT_SOURCE_DIR}/base/src/*.cpp)
#
# CORPUS names one or more seed directories (searched recursively; they may be
# build outputs, in which case the producing target belongs in DEPENDS; those
# targets may be defined later in the configure run). The
# test copies their files flat into <build>/<dir>/fuzz/<name>.corpus and fuzzes that
# copy, so nothing is ever written into the source tree; crash artifacts go to
# <build>/<dir>/fuzz/<name>.artifacts/.
#
# LIBS are added to the fuzzer's link line as given (e.g. -lcrypto).
#
# The run length and memory cap can be tuned per build with the cache entries
# OSTREL_FUZZ_SECONDS and OSTREL_FUZZ_RSS_MB. With OSTREL_FUZZ off, or without
# clang++, the function does nothing.
include_guard(GLOBAL)

find_program(OSTREL_FUZZ_CXX NAMES clang++-14 clang++ DOC "clang++ used for the libFuzzer targets")
set(OSTREL_FUZZ_SECONDS 15 CACHE STRING "How long each fuzz test runs (seconds)")
set(OSTREL_FUZZ_RSS_MB 2048 CACHE STRING "Memory cap of each fuzz test run (MiB)")
set(OSTREL_FUZZ_RUNNER ${CMAKE_CURRENT_LIST_DIR}/OstrelFuzzRun.cmake)

function(ostrel_fuzz_target)
  cmake_parse_arguments(F "" "NAME;LABEL" "SOURCES;INCLUDES;CORPUS;DEPENDS;LIBS" ${ARGN})
  if(NOT F_NAME OR NOT F_SOURCES OR NOT F_CORPUS)
    message(FATAL_ERROR "ostrel_fuzz_target: NAME, SOURCES and CORPUS are required")
  endif()
  if(NOT OSTREL_FUZZ)
    return()
  endif()
  if(NOT OSTREL_FUZZ_CXX)
    message(STATUS "ostrel_fuzz_target(${F_NAME}): no clang++ found, fuzzer not built")
    return()
  endif()

  set(flags -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -fno-omit-frame-pointer
            -ffp-contract=off -Wall -Wextra -pthread
            -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
  if(OSTREL_WERROR)
    list(APPEND flags -Werror)
  endif()
  set(incs)
  foreach(dir IN LISTS F_INCLUDES)
    list(APPEND incs -I${dir})
  endforeach()

  set(fuzzdir ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
  set(objdir ${fuzzdir}/${F_NAME}.objects)
  file(MAKE_DIRECTORY ${objdir})
  set(objects)
  set(index 0)
  foreach(src IN LISTS F_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(base ${src} NAME_WE)
    # The index keeps objects of equally named sources apart.
    set(obj ${objdir}/${index}_${base}.o)
    file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${obj})
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${OSTREL_FUZZ_CXX} ${flags} ${incs} -MD -MF ${obj}.d -c ${abs} -o ${obj}
      DEPENDS ${abs}
      DEPFILE ${obj}.d
      COMMENT "Building fuzzer object ${rel}"
      COMMAND_EXPAND_LISTS
      VERBATIM)
    list(APPEND objects ${obj})
    math(EXPR index "${index} + 1")
  endforeach()

  set(exe ${fuzzdir}/${F_NAME})
  add_custom_command(
    OUTPUT ${exe}
    COMMAND ${OSTREL_FUZZ_CXX} -fsanitize=fuzzer,address,undefined -pthread ${objects} ${F_LIBS} -o ${exe}
    DEPENDS ${objects}
    COMMENT "Linking fuzzer ${F_NAME}"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${F_NAME} ALL DEPENDS ${exe})
  if(F_DEPENDS)
    add_dependencies(${F_NAME} ${F_DEPENDS})
  endif()

  add_test(NAME ${F_NAME}
    COMMAND ${CMAKE_COMMAND}
      -DFUZZER=${exe}
      "-DSEEDS=${F_CORPUS}"
      -DWORK=${fuzzdir}/${F_NAME}.corpus
      -DARTIFACTS=${fuzzdir}/${F_NAME}.artifacts/
      -DSECONDS=${OSTREL_FUZZ_SECONDS}
      -DRSS_MB=${OSTREL_FUZZ_RSS_MB}
      -P ${OSTREL_FUZZ_RUNNER}
    WORKING_DIRECTORY ${fuzzdir})
  # The run itself is bounded by -max_total_time; the timeout only catches a
  # hung fuzzer.
  math(EXPR timeout "${OSTREL_FUZZ_SECONDS} * 4 + 60")
  set_tests_properties(${F_NAME} PROPERTIES TIMEOUT ${timeout})
  if(F_LABEL)
    set_tests_properties(${F_NAME} PROPERTIES LABELS "${F_LABEL};fuzz")
  else()
    set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz)
  endif()
endfunction()
