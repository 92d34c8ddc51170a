// A malloc that can be told to fail. Test programs that link
// failing_malloc.cpp are linked with --wrap=malloc, so every malloc call
// made by the code under test passes through here.
#pragma once

// The nth call to malloc from now on (1 for the next one) returns null;
// 0 disarms.
void FailNthMalloc(int nth);
