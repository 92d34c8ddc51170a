// The sine for a program without the C runtime, from the x87 unit. The sine
// tables ask for angles below 4 pi, well inside the range fsin reduces
// exactly enough: every product with 50 lies far from an integer, so the
// tables come out the same as with any library's sine.
extern "C" double sin(double angle) {
    double result;
    __asm__("fsin" : "=t"(result) : "0"(angle));
    return result;
}
