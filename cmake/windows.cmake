# The Windows tree: the saver itself, its in-process tests and fixtures.

# Everything but the entry point, so tests can drive the real procedures.
add_library(saver_core STATIC
    shell/saver_state.cpp
    shell/command_dispatch.cpp
    shell/exception_guard.cpp
    shell/saver_settings.cpp
    shell/password_provider.cpp
    shell/saver_window.cpp
    shell/saver_window_proc.cpp
    shell/default_saver_proc.cpp
    shell/close_confirmation.cpp
    pattern/pattern_surface.cpp
    pattern/pattern_window_proc.cpp
    pattern/vector_state_probe.cpp)
target_include_directories(saver_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/shell ${CMAKE_CURRENT_SOURCE_DIR}/pattern)
target_compile_definitions(saver_core PUBLIC WIN32_LEAN_AND_MEAN)
target_compile_options(saver_core PRIVATE ${QUILLMOOR_WARNINGS})
target_link_libraries(saver_core PUBLIC pattern_engine command_scan gdi32 user32 advapi32)

add_executable(quillmoor WIN32 shell/saver_main.cpp resources/quillmoor.rc)
# windres writes no dependency file, so the build cannot learn what the
# resource script pulls in; name it here, or an edited manifest or icon would
# not reach the saver.
set_source_files_properties(resources/quillmoor.rc PROPERTIES OBJECT_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/version_info.rc;${CMAKE_CURRENT_SOURCE_DIR}/resources/quillmoor.ico;${CMAKE_CURRENT_SOURCE_DIR}/resources/quillmoor.manifest;${CMAKE_BINARY_DIR}/generated/quillmoor_version.h")
set_target_properties(quillmoor PROPERTIES OUTPUT_NAME quillmoor SUFFIX .scr
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(quillmoor PRIVATE saver_core)
# Static, so the saver needs no MinGW runtime DLLs beside it; stripped, so it stays small.
target_link_options(quillmoor PRIVATE -static -s)
# The version block reads the version set in CMakeLists.txt.
configure_file(resources/version.h.in ${CMAKE_BINARY_DIR}/generated/quillmoor_version.h @ONLY)
target_include_directories(quillmoor PRIVATE ${CMAKE_BINARY_DIR}/generated)
include(cmake/packaging.cmake)

if(QUILLMOOR_TESTS)
    enable_testing()
    add_subdirectory(tests/fixtures)
    add_subdirectory(tests/wine)
    add_subdirectory(tests/release)
endif()

option(QUILLMOOR_PLAIN_SAVER "Also build quillmoor_plain.scr, drawn by the plain loop, for the running-saver benchmark" OFF)
if(QUILLMOOR_BENCHMARKS)
    add_subdirectory(bench)
endif()
