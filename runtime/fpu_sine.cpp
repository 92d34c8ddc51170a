// The sine for a program without the C runtime, from the x87 unit. fsin
// takes any angle below 2^63; the sine tables ask only for angles below
// 4 pi, where its error is far below 1e-12, and no product with 50 lies that
// close to an integer other than 0, which truncates to 0 from either side:
// the tables come out as with any library's sine.
extern "C" double sin(double angle) {
    double result;
    __asm__("fsin" : "=t"(result) : "0"(angle));
    return result;
}
