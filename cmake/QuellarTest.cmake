# quellar_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>])
# One Qt Test executable, registered with CTest. Every test runs with a private HOME
# and XDG folders so that no test touches the user's real files, and links the shared
# Qt message guard (tests/support/QtMessageGuard.h). Each runs on an X display of its
# own, so that tests side by side do not take each other's keyboard focus.
# Tests that play real media against the clock: they run alone, so that a loaded
# machine does not starve their players.
set(QUELLAR_SERIAL_TESTS tst_qmlmediaplayer tst_qarn4framemanager tst_playingwindow
    tst_qmlplayerview tst_mainwindowqml tst_startup tst_serverplayback tst_storageplaying)

function(quellar_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test quellar_test_support ${T_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_compile_definitions(${name} PRIVATE QUELLAR_VERSION="${PROJECT_VERSION}")
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-own-display $<TARGET_FILE:${name}>)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set(home ${CMAKE_CURRENT_BINARY_DIR}/home/${name})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS}"
        ENVIRONMENT "HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share;XDG_CACHE_HOME=${home}/.cache;TZ=Europe/Amsterdam;LC_ALL=C.UTF-8;LANG=C.UTF-8")
    if(name IN_LIST QUELLAR_SERIAL_TESTS)
        set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
endfunction()
