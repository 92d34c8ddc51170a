// Where a drawn frame buffer first differs from the one expected, told as a
// row and column of the frame, for the failure messages of the frame checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Both buffers hold bytes bytes: lead bytes before the first row, then rows
// of rowStride bytes (and whatever follows the last row). Empty when they agree.
inline std::string FirstFrameDifference(const uint8_t* actual, const uint8_t* expected, size_t bytes,
                                        size_t lead, int32_t rowStride) {
    const size_t stride = rowStride > 0 ? static_cast<size_t>(rowStride) : 1;
    for (size_t k = 0; k < bytes; ++k) {
        if (actual[k] == expected[k]) {
            continue;
        }
        if (k < lead) {
            return "byte " + std::to_string(lead - k) + " before the frame was written";
        }
        const size_t offset = k - lead;
        return "row " + std::to_string(offset / stride) + ", column " + std::to_string(offset % stride) + ": " +
               std::to_string(actual[k]) + " instead of " + std::to_string(expected[k]);
    }
    return "";
}
