# cmake -DFUZZER=<program> -DBASE=<folder prefix> -DOPTIONS=<options> -P QuellarFuzzRun.cmake
# One bounded fuzzing run from the seeds, with a fresh corpus; a failing input is kept
# in ${BASE}_artifacts.
file(REMOVE_RECURSE ${BASE}_corpus ${BASE}_artifacts)
file(MAKE_DIRECTORY ${BASE}_corpus ${BASE}_artifacts)
execute_process(COMMAND ${FUZZER} ${OPTIONS} -artifact_prefix=${BASE}_artifacts/
                        ${BASE}_corpus ${BASE}_seeds
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(GLOB artifacts ${BASE}_artifacts/*)
    message(FATAL_ERROR "${FUZZER} failed (${result}); input kept: ${artifacts}")
endif()
