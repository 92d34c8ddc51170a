// Where the program's own name ends on its command line.
#pragma once

// The text after the program's name, skipping its name and the blanks and
// control characters after it.
const char* SkipProgramName(const char* commandLine);
