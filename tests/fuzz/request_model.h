// A second, deliberately plain reading of the request table, to judge the
// scan against: what request a command text names and which handle goes with
// it.
#pragma once

#include <cstdint>
#include <string>

#include "command_scan.h"

struct ModelRequest {
    SaverRequestKind kind;
    uint32_t handle;
};

// The number that the leading decimal digits of text spell, modulo 2^32.
uint32_t ModelWindowHandle(const std::string& text);

// The request named by text (text ends at its first NUL, as a C string would).
ModelRequest ModelSaverCommand(const std::string& text);
