# libFuzzer targets of the fuzz build (-DQUELLAR_FUZZ=ON, configured with clang).
#
# quellar_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>
#     [SEEDS <command> [<args>...]] [CASES <command> [<args>...]] [DEPENDS <targets...>]
#     [MAX_LEN <bytes>] [TIMEOUT <s per input>])
#
# The target's sources define LLVMFuzzerTestOneInput. SEEDS and CASES are commands run
# at build time; the argument @DIR@ is replaced by the folder they fill: SEEDS writes
# the seed corpus, CASES the inputs that once crashed, leaked or hung (kept as tables in
# test sources, so that nothing binary is committed). DEPENDS names the programs the
# two commands run. A target for the storage-server messages, for instance:
#   quellar_add_fuzzer(fuzz_messages SOURCES fuzz_messages.cpp LIBS quellar_server
#       SEEDS fuzzseeds messages @DIR@ CASES fuzzseeds cases messages @DIR@
#       DEPENDS fuzzseeds MAX_LEN 65536)
#
# Two CTest tests per target:
#   <name>        fuzzes for QUELLAR_FUZZ_SECONDS from the seeds; new inputs go to
#                 <name>_corpus and a failing input to <name>_artifacts, both in the
#                 build folder;
#   <name>_cases  runs the target once over every case.
# Either fails on a crash, a sanitizer report, a leak, an input that runs longer than
# TIMEOUT seconds or a process that grows past QUELLAR_FUZZ_RSS_MB.

set(QUELLAR_FUZZ_SECONDS 60 CACHE STRING "Seconds each fuzz target runs under CTest")
set(QUELLAR_FUZZ_RSS_MB 2048 CACHE STRING "Memory limit of a fuzz target, in MB")

function(quellar_fuzz_generate name kind dir)
    set(command ${ARGN})
    if(NOT command)
        return()
    endif()
    list(TRANSFORM command REPLACE "@DIR@" "${dir}")
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_${kind}.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${command}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${F_DEPENDS}
        COMMENT "Writing the ${kind} of ${name}"
        VERBATIM)
    add_custom_target(${name}_${kind} ALL DEPENDS ${stamp})
    add_dependencies(${name} ${name}_${kind})
endfunction()

function(quellar_add_fuzzer name)
    cmake_parse_arguments(F "" "MAX_LEN;TIMEOUT" "SOURCES;LIBS;SEEDS;CASES;DEPENDS" ${ARGN})
    if(NOT F_TIMEOUT)
        set(F_TIMEOUT 10)
    endif()
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(quellar_fuzzers ${name})

    set(base ${CMAKE_BINARY_DIR}/fuzz/${name})
    quellar_fuzz_generate(${name} seeds ${base}_seeds ${F_SEEDS})
    quellar_fuzz_generate(${name} cases ${base}_cases ${F_CASES})

    set(options -timeout=${F_TIMEOUT} -rss_limit_mb=${QUELLAR_FUZZ_RSS_MB} -detect_leaks=1)
    if(F_MAX_LEN)
        list(APPEND options -max_len=${F_MAX_LEN})
    endif()
    set(environment
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        "QT_QPA_PLATFORM=offscreen" "TZ=Europe/Amsterdam" "LC_ALL=C.UTF-8")
    math(EXPR limit "${QUELLAR_FUZZ_SECONDS} + 120")
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DBASE=${base}
            "-DOPTIONS=${options};-max_total_time=${QUELLAR_FUZZ_SECONDS};-print_final_stats=1"
            -P ${PROJECT_SOURCE_DIR}/cmake/QuellarFuzzRun.cmake)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${limit} LABELS fuzz ENVIRONMENT "${environment}")
    if(F_CASES)
        add_test(NAME ${name}_cases COMMAND ${name} ${options} -runs=0 ${base}_cases)
        set_tests_properties(${name}_cases PROPERTIES TIMEOUT 300 LABELS fuzz ENVIRONMENT "${environment}")
    endif()
endfunction()
