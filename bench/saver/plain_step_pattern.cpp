// The saver's frame step drawn by the pixel-by-pixel loop, linked into the
// second saver that the running-saver benchmark compares with the shipped one.
#include "pattern_engine.h"
#include "plain_frame.h"

void StepPattern() {
    StepPlainPattern();
}
