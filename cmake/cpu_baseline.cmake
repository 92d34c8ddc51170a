# The instructions the shipped image may hold: the 80386's and its 387's, so
# that it runs on every x86 that Windows 95 ran on. Only code that asks the CPU
# first (the CPU check, the SSE2 and AVX2 drawing paths, the vector-state
# probe) goes past it, through target attributes of its own. -march fixes what
# may run; -mtune only orders and places it, and generic tuning keeps the
# frame loop as fast on current CPUs as the compiler's default (plain
# -march=i386 would also tune for the 386, which made the scalar path about a
# third slower).
set(QUILLMOOR_CPU_BASELINE -march=i386 -mtune=generic)
