// The sine for a program without the C runtime, from the x87 unit, in the
// state Windows starts every process in: control word 0x027F, round to
// nearest, 53-bit precision, every exception masked. The program sets no
// word of its own (the compiler's conversion to an integer switches the
// rounding to truncation for one fistp and back), so the tables are built in
// it; runtime_free_sine_tables, linked as the saver is, reads the word where
// it builds them. fsin takes any angle below 2^63; the sine tables ask only
// for angles below 4 pi, where its error is far below 1e-12, and no product
// with 50 lies that close to an integer other than 0, which truncates to 0
// from either side: the tables come out as with any library's sine.
extern "C" double sin(double angle) {
    double result;
    __asm__("fsin" : "=t"(result) : "0"(angle));
    return result;
}
