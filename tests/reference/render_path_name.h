// A drawing path's name as the reports print it. Header-only and free of
// library calls, so a program linked without a C library can use it too.
#pragma once

#include "render_paths.h"

inline const char* RenderPathName(RenderPath path) {
    switch (path) {
    case RenderPathScalar:
        return "scalar";
    case RenderPathSse2:
        return "SSE2";
    case RenderPathAvx2:
        return "AVX2";
    }
    return "?";
}
