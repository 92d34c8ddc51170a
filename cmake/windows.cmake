# The Windows tree: the saver itself, its in-process tests and fixtures.

# Where the program's name ends on the command line: for the dispatcher and for
# the entry point of a program without the C runtime.
add_library(program_name STATIC shell/program_name.cpp)
target_include_directories(program_name PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/shell)
target_link_libraries(program_name PUBLIC user32)

# Everything but WinMain (win_main.cpp) and the entry point, so tests can
# drive the real procedures and a fixture can start the way the saver does.
add_library(saver_core STATIC
    shell/saver_state.cpp
    shell/saver_main.cpp
    shell/command_dispatch.cpp
    shell/exception_guard.cpp
    shell/saver_settings.cpp
    shell/password_provider.cpp
    shell/saver_window.cpp
    shell/saver_window_proc.cpp
    shell/default_saver_proc.cpp
    shell/close_rules.cpp
    shell/close_confirmation.cpp
    pattern/pattern_surface.cpp
    pattern/surface_format.cpp
    pattern/pattern_window_proc.cpp
    pattern/vector_state_probe.cpp)
target_include_directories(saver_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/shell ${CMAKE_CURRENT_SOURCE_DIR}/pattern)
target_compile_definitions(saver_core PUBLIC WIN32_LEAN_AND_MEAN)
target_compile_options(saver_core PRIVATE ${QUILLMOOR_WARNINGS})
target_link_libraries(saver_core PUBLIC pattern_engine command_scan program_name gdi32 user32 advapi32)

# What the C runtime would otherwise give the shipped saver: the entry point,
# the sine, memory from the process heap. Object files, so they are on the
# link line ahead of every library that calls them.
add_library(runtime_free OBJECT
    runtime/program_entry.cpp
    runtime/heap_memory.cpp
    runtime/fpu_sine.cpp)
target_include_directories(runtime_free PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/shell)
target_compile_options(runtime_free PRIVATE ${QUILLMOOR_WARNINGS})

# The shipped saver has no unwinder and throws nothing: tables that describe
# how to unwind its frames would only make it larger, as would the compiler's
# name in every object.
set(QUILLMOOR_LEAN_CODE -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-ident)
# Nor do the source and build folders belong in its bytes, should a file name
# reach them (__FILE__): a build in any folder gives the same file. The build
# folder may lie inside the source folder, and the compiler takes the last map
# that fits, so the build folder's comes second.
list(APPEND QUILLMOOR_LEAN_CODE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=" "-ffile-prefix-map=${PROJECT_BINARY_DIR}/=")
# Everything that goes into the shipped image is built for the one baseline;
# the test programs around it keep the compiler's default.
include(${PROJECT_SOURCE_DIR}/cmake/cpu_baseline.cmake)
list(APPEND QUILLMOOR_LEAN_CODE ${QUILLMOOR_CPU_BASELINE})
foreach(library pattern_engine command_scan program_name saver_core runtime_free)
    target_compile_options(${library} PRIVATE ${QUILLMOOR_LEAN_CODE})
endforeach()
# Only the frame is hot; the shell is built for size.
foreach(library command_scan program_name saver_core runtime_free)
    target_compile_options(${library} PRIVATE -Os)
endforeach()
# So are the parts of the engine that run once a run, a frame or a row: the
# counters, the choice of path, the gathering of a block's column bytes, the
# ramp in the screen's format; and the conversion of indices into the
# screen's format, whose loops -O2 would only unroll and align. Without it the
# shipped image would pass its size rule. (The sine tables stay as they are, since
# their x87 arithmetic must give the native engine's digests, and so does the
# CPU check, whose helpers -Os would leave outside the functions that the
# instruction check allows CPUID in.)
foreach(source ${QUILLMOOR_ENGINE_FOR_SIZE})
    set_source_files_properties(pattern/engine/${source}.cpp PROPERTIES COMPILE_OPTIONS -Os)
endforeach()
# Each function of the shell in a section of its own, so that the link
# (--gc-sections) leaves out those the saver never calls, such as the tests'
# reset of its record. The engine keeps one section a file: the instruction
# check's tests find its code by object file, and plant their faults in some
# that the saver never calls.
foreach(library command_scan program_name saver_core runtime_free)
    target_compile_options(${library} PRIVATE -ffunction-sections)
endforeach()

# The frame's block of column bytes on the stack needs libgcc's stack probe,
# also where no C runtime is linked; libgcc is static.
target_link_libraries(pattern_engine PUBLIC gcc)

# quillmoor_write_link_map(TARGET): ld writes TARGET's linker map beside it
# (TARGET.map), which the release checks read. The path goes to ld in one
# piece: -Wl, and LINKER: would cut it at every comma of the build folder's
# name.
function(quillmoor_write_link_map target)
    target_link_options(${target} PRIVATE "SHELL:-Xlinker \"-Map=$<TARGET_FILE:${target}>.map\"")
endfunction()

# quillmoor_link_without_runtime(TARGET): links TARGET as the shipped saver is
# linked: no C runtime and no start-up code but SaverEntry, nothing but the
# system DLLs and the static libgcc, no section that nothing refers to,
# header versions 4.0, and a map file beside it for the release checks. The
# header carries no link time, so two builds of one commit give the same bytes
# (and the same header checksum).
function(quillmoor_link_without_runtime target)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:runtime_free>)
    target_link_libraries(${target} PRIVATE program_name kernel32 user32 gdi32 advapi32)
    target_link_options(${target} PRIVATE -nostdlib -Wl,-e,_SaverEntry@0
        -Wl,--major-os-version,4 -Wl,--minor-os-version,0
        -Wl,--major-subsystem-version,4 -Wl,--minor-subsystem-version,0
        -Wl,--no-insert-timestamp -Wl,--gc-sections)
    quillmoor_write_link_map(${target})
endfunction()

add_executable(quillmoor WIN32 shell/win_main.cpp resources/quillmoor.rc)
# windres writes no dependency file, so the build cannot learn what the
# resource script pulls in; name it here, or an edited manifest or icon would
# not reach the saver.
set_source_files_properties(resources/quillmoor.rc PROPERTIES OBJECT_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/version_info.rc;${CMAKE_CURRENT_SOURCE_DIR}/resources/resource_ids.h;${CMAKE_CURRENT_SOURCE_DIR}/resources/quillmoor.ico;${CMAKE_CURRENT_SOURCE_DIR}/resources/quillmoor.manifest;${CMAKE_BINARY_DIR}/generated/quillmoor_version.h")
set_target_properties(quillmoor PROPERTIES OUTPUT_NAME quillmoor SUFFIX .scr
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(quillmoor PRIVATE saver_core)
target_compile_options(quillmoor PRIVATE ${QUILLMOOR_LEAN_CODE})
quillmoor_link_without_runtime(quillmoor)
# Stripped, so it stays small.
target_link_options(quillmoor PRIVATE -s)
# The version block reads the version set in CMakeLists.txt.
configure_file(resources/version.h.in ${CMAKE_BINARY_DIR}/generated/quillmoor_version.h @ONLY)
target_include_directories(quillmoor PRIVATE ${CMAKE_BINARY_DIR}/generated)
include(cmake/packaging.cmake)

# A second saver for comparison only, never shipped: the same sources, but its
# surface keeps the 8-bit section on every screen, so the benchmark can set
# the two side by side. Its own copy of the format choice comes first on the
# link line, so the one in saver_core is never pulled from the library.
add_executable(quillmoor_indexed WIN32 shell/win_main.cpp resources/quillmoor.rc pattern/surface_format.cpp)
set_source_files_properties(resources/quillmoor.rc TARGET_DIRECTORY quillmoor_indexed PROPERTIES OBJECT_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/version_info.rc;${CMAKE_CURRENT_SOURCE_DIR}/resources/resource_ids.h;${CMAKE_CURRENT_SOURCE_DIR}/resources/quillmoor.ico;${CMAKE_CURRENT_SOURCE_DIR}/resources/quillmoor.manifest;${CMAKE_BINARY_DIR}/generated/quillmoor_version.h")
set_target_properties(quillmoor_indexed PROPERTIES OUTPUT_NAME quillmoor_indexed SUFFIX .scr
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_compile_definitions(quillmoor_indexed PRIVATE QUILLMOOR_INDEXED_SURFACE_ONLY)
target_link_libraries(quillmoor_indexed PRIVATE saver_core)
target_compile_options(quillmoor_indexed PRIVATE ${QUILLMOOR_LEAN_CODE} -Os)
target_include_directories(quillmoor_indexed PRIVATE ${CMAKE_BINARY_DIR}/generated)
quillmoor_link_without_runtime(quillmoor_indexed)
target_link_options(quillmoor_indexed PRIVATE -s)

if(QUILLMOOR_TESTS)
    enable_testing()
    include(cmake/wine_tests.cmake)
    add_subdirectory(tests/fixtures)
    add_subdirectory(tests/wine)
    add_subdirectory(tests/release)
    add_subdirectory(tests/scripts)
endif()

option(QUILLMOOR_PLAIN_SAVER "Also build quillmoor_plain.scr, drawn by the plain loop, for the running-saver benchmark" OFF)
if(QUILLMOOR_BENCHMARKS)
    add_subdirectory(bench)
endif()
