# The native tree: the platform-free engine and command scan, tested with
# sanitizers, and the engine's benchmarks; and the engine on emulated old
# CPUs, which builds with a compiler and flags of its own.
if(QUILLMOOR_TESTS)
    enable_testing()
    add_subdirectory(tests/native)
    add_subdirectory(tests/old_cpus)
endif()

if(QUILLMOOR_BENCHMARKS)
    add_subdirectory(bench)
endif()
