// The shell's record and its starting values.
#include "saver_state.h"

namespace {

const SaverRecord InitialSaverState = {
    NULL, FALSE, FALSE, NULL, 0, NULL, NULL, NULL, {0, 0}, FALSE, FALSE, FALSE, NeverChecked, NULL, NULL,
};

}  // namespace

SaverRecord SaverState = InitialSaverState;

void ResetSaverState() {
    SaverState = InitialSaverState;
}
