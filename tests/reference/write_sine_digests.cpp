// Writes the reference digests of the sine tables, one line per size: the
// size and the digest in hexadecimal. Run by hand from the native tree when
// the tables are meant to change:
//   build/native/tests/native/write_sine_digests > tests/reference/sine_table_digests.txt
#include <cstdio>
#include <cstdlib>

#include "sine_digest.h"

int main() {
    for (int32_t size = 1; size <= LargestDigestedSize; ++size) {
        ResetPatternState();
        SetPatternSize(size, size);
        BuildSineTables();
        if (PatternState.xTable == nullptr || PatternState.yTable == nullptr) {
            std::fprintf(stderr, "size %d: no tables\n", static_cast<int>(size));
            return 1;
        }
        std::printf("%d %08x\n", static_cast<int>(size), static_cast<unsigned>(SineTablesDigest(PatternState)));
        std::free(PatternState.xTable);
        std::free(PatternState.yTable);
    }
    ResetPatternState();
    return 0;
}
