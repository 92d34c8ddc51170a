// GCC has no __try/__except, so the guard registers its own frame on the
// thread's chain of exception handlers, the list that starts at fs:[0], and
// leaves the faulting request with __builtin_setjmp/__builtin_longjmp.
#include "exception_guard.h"

#include <windows.h>

#include "password_provider.h"

namespace {

const int32_t FaultExitCode = -1;

// The first two words are the system's own registration record; the resume
// point the handler jumps back to follows it.
struct GuardFrame {
    GuardFrame* next;
    void* handler;
    void* resume[5];
};

GuardFrame* HandlerChain() {
    GuardFrame* head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetHandlerChain(GuardFrame* head) {
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory");
}

extern "C" EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* establisher,
                                                      CONTEXT* context, void* /*dispatcher*/) {
    // The handler is also called while the system unwinds past the frame;
    // there is nothing of ours to undo then.
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
        return ExceptionContinueSearch;
    }
    // The system's filter decides. Only when it rules that the program is to
    // end (no debugger attached, none chosen from its fault report) does the
    // guard switch the running state off, below. When it resumes the faulting
    // code, or hands the fault on, as it does to an attached debugger, the
    // running state stays as it was: whoever debugs the process owns it then.
    EXCEPTION_POINTERS pointers = {record, context};
    const LONG verdict = UnhandledExceptionFilter(&pointers);
    if (verdict == EXCEPTION_CONTINUE_EXECUTION) {
        return ExceptionContinueExecution;
    }
    if (verdict != EXCEPTION_EXECUTE_HANDLER) {
        return ExceptionContinueSearch;
    }
    GuardFrame* frame = static_cast<GuardFrame*>(establisher);
    // Lets every frame registered inside the request see the unwind and
    // takes them off the chain; ours is left at its head.
    RtlUnwind(frame, NULL, record, NULL);
    SetHandlerChain(frame->next);
    // A crash that ends the program must not leave the system believing that
    // a protected saver is still up and keeping the user from the desktop.
    SetSaverRunning(FALSE);
    __builtin_longjmp(frame->resume, 1);
}

}  // namespace

// Not inlined: the resume buffer holds this function's frame and stack
// pointers, and the handler must find them unchanged.
__attribute__((noinline)) int32_t RunGuardedRequest(SaverRequestFunction request, const char* text) {
    // volatile, so the frame stays in memory where the system and the
    // handler read it, and the result survives the jump back here.
    volatile GuardFrame frame;
    volatile int32_t result = FaultExitCode;
    frame.handler = reinterpret_cast<void*>(&GuardHandler);
    frame.next = HandlerChain();
    if (__builtin_setjmp(const_cast<void**>(frame.resume)) == 0) {
        SetHandlerChain(const_cast<GuardFrame*>(&frame));
        result = request(text);
        SetHandlerChain(frame.next);
    }
    return result;
}
