// The platform side of the engine's run on an emulated old CPU: a static
// 32-bit Linux program with no C library, which talks to the kernel (or to
// qemu-user, which stands in for it) by int 0x80 alone. Every instruction
// here is one the 80386 has.
#include "linux_program.h"

namespace {

// Linux's i386 system call numbers.
const int32_t SysExit = 1;
const int32_t SysRead = 3;
const int32_t SysWrite = 4;
const int32_t SysOpen = 5;
const int32_t SysClose = 6;
const int32_t SysLseek = 19;
const int32_t SysExitGroup = 252;
const int32_t SysRtSigaction = 174;

const int32_t StandardOutput = 1;
const int32_t OpenForReading = 0;  // O_RDONLY
const int32_t SeekFromStart = 0;   // SEEK_SET
const int32_t SeekFromEnd = 2;     // SEEK_END
const int32_t SignalIllegalInstruction = 4;
const uint32_t ActionWithSiginfo = 4;  // SA_SIGINFO
// The exit status after an invalid-opcode fault, which the driver names.
const int InvalidOpcodeStatus = 3;

// The program is built without position-independent code, so ebx is free for
// the first argument.
int32_t SystemCall(int32_t number, int32_t first = 0, int32_t second = 0, int32_t third = 0,
                   int32_t fourth = 0) {
    int32_t result;
    __asm__ volatile("int $0x80"
                     : "=a"(result)
                     : "0"(number), "b"(first), "c"(second), "d"(third), "S"(fourth)
                     : "memory");
    return result;
}

[[noreturn]] void ExitProgram(int status) {
    SystemCall(SysExitGroup, status);
    SystemCall(SysExit, status);  // only on kernels from before exit_group
    for (;;) {
    }
}

size_t TextLength(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

void Write(const char* bytes, size_t length) {
    while (length > 0) {
        const int32_t written = SystemCall(SysWrite, StandardOutput, reinterpret_cast<int32_t>(bytes),
                                           static_cast<int32_t>(length));
        if (written <= 0) {
            return;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

// siginfo_t for SIGILL: the signal's number, error and code, which nothing
// here reads, then the faulting instruction's address.
struct IllegalInstructionInfo {
    // cppcheck-suppress unusedStructMember ; the kernel's layout, read by no one
    int32_t numberErrorCode[3];
    const uint8_t* address;
};

// The kernel's own struct sigaction for rt_sigaction, not the C library's.
struct KernelSignalAction {
    void (*handler)(int, const IllegalInstructionInfo*, void*);
    uint32_t flags;
    void (*restorer)();
    uint32_t mask[2];
};

const char HexDigits[] = "0123456789abcdef";

// An invalid opcode would otherwise end the program as a bare signal; this
// names the instruction's address and first bytes, which the driver looks up.
void ReportInvalidOpcode(int, const IllegalInstructionInfo* info, void*) {
    Print("\ninvalid-opcode fault (SIGILL) at 0x");
    PrintHex(reinterpret_cast<uint32_t>(info->address));
    Print(", bytes");
    for (int k = 0; k < 4; ++k) {
        const uint8_t byte = info->address[k];
        const char text[4] = {' ', HexDigits[byte >> 4], HexDigits[byte & 0xF], '\0'};
        Print(text);
    }
    Print("\n");
    ExitProgram(InvalidOpcodeStatus);
}

void CatchInvalidOpcodes() {
    KernelSignalAction action = {ReportInvalidOpcode, ActionWithSiginfo, nullptr, {0, 0}};
    SystemCall(SysRtSigaction, SignalIllegalInstruction, reinterpret_cast<int32_t>(&action), 0,
               static_cast<int32_t>(sizeof action.mask));
}

// Windows starts a process with the x87 unit rounding to 53 bits (control word
// 0x027F); Linux starts it at 64 bits. The engine's tables are computed on
// the x87 unit, so it runs here as it would under Windows.
void SetWindowsX87ControlWord() {
    const uint16_t word = 0x027F;
    __asm__ volatile("fninit\n\tfldcw %0" : : "m"(word));
}

// Memory for the sine tables and the frames: a fixed arena, handed out in
// order and handed back all at once between sizes.
const size_t ArenaBytes = 8u << 20;
alignas(16) uint8_t Arena[ArenaBytes];
size_t ArenaUsed = 0;

}  // namespace

void Print(const char* text) {
    Write(text, TextLength(text));
}

void PrintDecimal(int32_t value) {
    char digits[12];
    int count = 0;
    uint32_t rest = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0) {
        digits[count++] = '-';
    }
    char text[12];
    for (int k = 0; k < count; ++k) {
        text[k] = digits[count - 1 - k];
    }
    text[count] = '\0';
    Print(text);
}

void PrintHex(uint32_t value) {
    char text[9];
    for (int k = 0; k < 8; ++k) {
        text[k] = HexDigits[(value >> (28 - 4 * k)) & 0xF];
    }
    text[8] = '\0';
    Print(text);
}

void* ReserveMemory(size_t size) {
    const size_t start = (ArenaUsed + 15) & ~static_cast<size_t>(15);
    if (size > ArenaBytes - start) {
        return nullptr;
    }
    ArenaUsed = start + size;
    return Arena + start;
}

// The engine's sine tables come from here.
extern "C" void* malloc(size_t size) {
    return ReserveMemory(size);
}

// The arena is given back whole (ReleaseAllMemory), never a block at a time.
extern "C" void free(void*) {}

void ReleaseAllMemory() {
    ArenaUsed = 0;
}

bool ReadWholeFile(const char* path, char** text, size_t* length) {
    const int32_t file = SystemCall(SysOpen, reinterpret_cast<int32_t>(path), OpenForReading);
    if (file < 0) {
        return false;
    }
    const int32_t size = SystemCall(SysLseek, file, 0, SeekFromEnd);
    char* bytes = nullptr;
    if (size >= 0 && SystemCall(SysLseek, file, 0, SeekFromStart) == 0) {
        bytes = static_cast<char*>(ReserveMemory(static_cast<size_t>(size) + 1));
    }
    int32_t used = 0;
    while (bytes != nullptr && used < size) {
        const int32_t got = SystemCall(SysRead, file, reinterpret_cast<int32_t>(bytes + used), size - used);
        if (got <= 0) {
            bytes = nullptr;
        } else {
            used += got;
        }
    }
    SystemCall(SysClose, file);
    if (bytes == nullptr) {
        return false;
    }
    bytes[size] = '\0';
    *text = bytes;
    *length = static_cast<size_t>(size);
    return true;
}

// The kernel starts the program with the stack pointer at argc, then argv;
// nothing has made a call frame, so the entry point is written out here and
// passes OldCpuMain an aligned stack.
extern "C" [[noreturn]] void OldCpuStart(uint32_t* initialStack) {
    CatchInvalidOpcodes();
    SetWindowsX87ControlWord();
    const int argc = static_cast<int>(initialStack[0]);
    char** argv = reinterpret_cast<char**>(initialStack + 1);
    ExitProgram(OldCpuMain(argc, argv));
}

__asm__(
    ".text\n"
    ".globl _start\n"
    "_start:\n"
    "    xorl %ebp, %ebp\n"
    "    movl %esp, %eax\n"
    "    andl $-16, %esp\n"
    "    subl $12, %esp\n"
    "    pushl %eax\n"
    "    call OldCpuStart\n"
    "    hlt\n");
