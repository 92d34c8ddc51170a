# The native tree: the platform-free engine and command scan, tested with
# sanitizers, and the engine's benchmarks.
if(QUILLMOOR_TESTS)
    enable_testing()
    add_subdirectory(tests/native)
endif()

if(QUILLMOOR_BENCHMARKS)
    add_subdirectory(bench)
endif()
