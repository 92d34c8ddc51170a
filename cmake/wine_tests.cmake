# What the Windows tree's GoogleTest programs share, in tests/wine and
# tests/release alike: GoogleTest built for the tree, and the function that
# makes such a program a test.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# quillmoor_wine_test(NAME source... [TEST_NAME CTEST_NAME]): an in-process
# test program linked with the saver's own code, run whole as one process, as
# a test program must pass: each case undoes what it redirects or registers,
# so no case depends on a fresh process. Its ctest name is NAME, or
# CTEST_NAME where one is given (e2e_... for the programs that drive the real
# saver). Every test shares the one screen, cursor and foreground window, so
# they take the "screen" lock and run one at a time.
function(quillmoor_wine_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_NAME" "")
    if(NOT arg_TEST_NAME)
        set(arg_TEST_NAME ${name})
    endif()
    add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE saver_core GTest::gtest GTest::gtest_main)
    target_link_options(${name} PRIVATE -static)
    add_test(NAME ${arg_TEST_NAME} COMMAND ${name})
    set_tests_properties(${arg_TEST_NAME} PROPERTIES RESOURCE_LOCK screen TIMEOUT 180)
endfunction()
