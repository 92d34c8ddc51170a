# The instructions the shipped image may hold: the 80386's and its 387's, so
# that it runs on every x86 that Windows 95 ran on. Only code that asks the CPU
# first goes past it, each by a means of its own that the compiler's choice of
# instructions does not reach: the CPU check's cpuid (cpuid.h) and xgetbv as
# inline assembly, the SSE2 and AVX2 drawing paths and conversions into the
# screen's format through target attributes, and the vector-state probe's one
# instruction written as bytes. The release
# check saver_instructions reads every instruction of the linked image to hold
# it so.
# Given as compile options of each target in the image, it applies to C and C++
# alike.
#
# -march fixes what may run; -mtune only orders and places it, and that was
# chosen by measurement (frame_bench_wine under Wine 8 on an AMD EPYC, best of
# 3 to 7 runs; bench/README.md). No tuning was the fastest on all three paths:
# against generic, -mtune=intel and -mtune=i386 drew the scalar path 7 to 9 %
# faster but the SSE2 path 4 to 5 % and 12 to 16 % slower, -mtune=i486 the SSE2
# path 10 to 20 % slower, and -mtune=pentium the scalar path a third slower.
# The vector paths are what current CPUs run, and the old ones gain nothing
# countable: the scalar loop is 17 instructions for 4 pixels under generic,
# intel and i386 tuning, 18 under i486 and 19 under pentium. So: generic.
set(QUILLMOOR_CPU_BASELINE -march=i386 -mtune=generic)
