#!/usr/bin/python3
"""Reads every instruction of the shipped saver: each must be one the 80386 and its 387 know,
except where a table below allows a later one.

    check_saver_instructions.py SAVER --map LINKER_MAP [--objdump OBJDUMP]

The image is stripped, so the linker's map names the code: every input
section of .text, with the object it came from and the global symbols in it.
Each section is disassembled on its own (objdump, Intel syntax), so that the
fill between them cannot put the disassembly out of step. An instruction
belongs to the last global symbol at or before it in its section; a local
function that follows a global one is counted as part of it.

Every check prints one line, "ok" or "FAIL", with its name and what it found,
and a failure names the function, the address and the instruction; the exit
code is 1 when any check failed. Uses Debian's python3-pefile (hence
/usr/bin/python3).
"""

import argparse
import collections
import os
import re
import subprocess
import sys

import pefile

# The disassembler; main sets the one the build found.
OBJDUMP = "i686-w64-mingw32-objdump"

# A place where code past the baseline may be: the functions of one object
# file that run it only after asking the CPU or the system first, and which
# of the class's instructions they may run (allows; None for all of them).
# With exact, only the instruction at the symbol itself (a label on one
# instruction), not what follows it.
Place = collections.namedtuple("Place", "name object functions exact allows")

VECTOR_REGISTER = re.compile(r"\b(?:[xyz]?mm\d+|k[0-7])\b")
VECTOR_STATE_MNEMONICS = {"emms", "femms", "vzeroupper", "vzeroall", "ldmxcsr", "stmxcsr", "vldmxcsr",
                          "vstmxcsr", "fxsave", "fxrstor", "xsave", "xrstor", "xsaveopt"}
# The instructions of MMX, SSE and SSE2, as objdump spells them. Their VEX
# and EVEX forms begin with "v" and are not among them; SSE3 to AVX-512
# fault on a CPU that has SSE2 alone.
SSE_AND_SSE2 = set("""
addps addss andnps andps cmpps cmpss comiss cvtpi2ps cvtps2pi cvtsi2ss cvtss2si cvttps2pi cvttss2si divps
divss ldmxcsr maskmovq maxps maxss minps minss movaps movhlps movhps movlhps movlps movmskps movntps movntq
movss movups mulps mulss orps pavgb pavgw pextrw pinsrw pmaxsw pmaxub pminsw pminub pmovmskb pmulhuw
prefetchnta prefetcht0 prefetcht1 prefetcht2 psadbw pshufw rcpps rcpss rsqrtps rsqrtss sfence shufps sqrtps
sqrtss stmxcsr subps subss ucomiss unpckhps unpcklps xorps fxsave fxrstor
addpd addsd andnpd andpd clflush cmppd cmpsd comisd cvtdq2pd cvtdq2ps cvtpd2dq cvtpd2pi cvtpd2ps cvtpi2pd
cvtps2dq cvtps2pd cvtsd2si cvtsd2ss cvtsi2sd cvtss2sd cvttpd2dq cvttpd2pi cvttps2dq cvttsd2si divpd divsd
lfence maskmovdqu maxpd maxsd mfence minpd minsd movapd movd movdq2q movdqa movdqu movhpd movlpd movmskpd
movntdq movnti movntpd movq movq2dq movsd movupd mulpd mulsd orpd paddq pause pmuludq pshufd pshufhw
pshuflw pslldq psrldq psubq punpckhqdq punpcklqdq shufpd sqrtpd sqrtsd subpd subsd ucomisd unpckhpd
unpcklpd xorpd
emms packssdw packsswb packuswb paddb paddd paddsb paddsw paddusb paddusw paddw pand pandn pcmpeqb pcmpeqd
pcmpeqw pcmpgtb pcmpgtd pcmpgtw pmaddwd pmulhw pmullw por pslld psllq psllw psrad psraw psrld psrlq psrlw
psubb psubd psubsb psubsw psubusb psubusw psubw punpckhbw punpckhdq punpckhwd punpcklbw punpckldq punpcklwd
pxor
""".split())
# Registers that AVX-512 alone has: ZMM, the mask registers, XMM and YMM 16 to 31.
AVX512_REGISTER = re.compile(r"\b(?:zmm\d+|k[0-7]|[xy]mm(?:1[6-9]|2\d|3[01]))\b")


def sse2_instruction(mnemonic, operands):
    """MMX, SSE or SSE2, on MMX registers or the eight XMM registers."""
    return (mnemonic in SSE_AND_SSE2 and AVX512_REGISTER.search(operands) is None
            and re.search(r"\bymm\d+", operands) is None)


def avx2_instruction(_mnemonic, operands):
    """Anything up to AVX2: nothing on a register that AVX-512 alone has."""
    return AVX512_REGISTER.search(operands) is None


CPU_CHECK = Place("the CPU check", "cpu_features.cpp.obj", ("CpuHasSse2", "RenderPathAvailable"), False, None)
# ReadXcr0 is inlined where the widest path is asked for.
XCR0_READING = Place("the CPU check's reading of XCR0", "cpu_features.cpp.obj", ("RenderPathAvailable",), False,
                     None)
SSE2_PATH = Place("the SSE2 drawing path (MMX, SSE and SSE2 alone)", "render_sse2.cpp.obj", ("DrawBlockSse2",),
                  False, sse2_instruction)
AVX2_PATH = Place("the AVX2 drawing path (no AVX-512)", "render_avx2.cpp.obj", ("DrawBlockAvx2",), False,
                  avx2_instruction)
SSE2_CONVERSION = Place("the SSE2 conversion into the screen's format (MMX, SSE and SSE2 alone)",
                        "convert_sse2.cpp.obj", ("ConvertRowSse2",), False, sse2_instruction)
AVX2_CONVERSION = Place("the AVX2 conversion into the screen's format (no AVX-512)", "convert_avx2.cpp.obj",
                        ("ConvertRowAvx2",), False, avx2_instruction)
VECTOR_STATE_PROBE = Place("the vector-state probe's instruction (SSE2)", "vector_state_probe.cpp.obj",
                           ("VectorStateProbeInstruction",), True, sse2_instruction)


def mnemonics(*names):
    wanted = set(names)
    return lambda mnemonic, _operands: mnemonic in wanted


def pentium_pro_addition(mnemonic, _operands):
    return (mnemonic.startswith("cmov") or mnemonic.startswith("fcmov")
            or mnemonic in ("fcomi", "fcomip", "fcompi", "fucomi", "fucomip", "fucompi", "rdpmc"))


def vector_instruction(mnemonic, operands):
    return mnemonic in VECTOR_STATE_MNEMONICS or VECTOR_REGISTER.search(operands) is not None


# The classes of instruction past the baseline, each with the places that may
# use it: (check name, what it matches, matcher, places). The first class an
# instruction matches decides; an instruction that matches none must be in
# the baseline below.
INSTRUCTION_CLASSES = [
    ("the 486's additions", "bswap, xadd, cmpxchg, invlpg, invd, wbinvd",
     mnemonics("bswap", "xadd", "cmpxchg", "invlpg", "invd", "wbinvd"), ()),
    ("the Pentium's cpuid", "cpuid", mnemonics("cpuid"), (CPU_CHECK,)),
    ("the Pentium's other additions", "rdtsc, cmpxchg8b, rdmsr, wrmsr, rsm",
     mnemonics("rdtsc", "cmpxchg8b", "rdmsr", "wrmsr", "rsm"), ()),
    ("the Pentium Pro's additions", "cmov, fcmov, fcomi, fucomi, rdpmc", pentium_pro_addition, ()),
    ("MMX, SSE and AVX", "an MMX, XMM, YMM, ZMM or mask register, or the vector state",
     vector_instruction, (SSE2_PATH, AVX2_PATH, SSE2_CONVERSION, AVX2_CONVERSION,
                          VECTOR_STATE_PROBE)),
    ("xgetbv", "xgetbv", mnemonics("xgetbv"), (XCR0_READING,)),
]

# The 80386's instructions, as objdump spells them in Intel syntax.
BASELINE_80386 = set("""
aaa aad aam aas adc add and arpl bound bsf bsr bt btc btr bts call cbw cdq clc cld cli clts cmc cmp
cmps cmpsb cmpsw cmpsd cwd cwde daa das dec div enter hlt idiv imul in inc ins insb insw insd int int1 int3
into iret iretd iretw ja jae jb jbe jcxz je jecxz jg jge jl jle jmp jne jno jnp jns jo jp js lahf lar lcall
lds lea leave les lfs lgdt lgs lidt ljmp lldt lmsw lods lodsb lodsw lodsd loop loope loopne lret lsl lss
ltr mov movs movsb movsw movsd movsx movzx mul neg nop not or out outs outsb outsw outsd pop popa popad
popaw popf popfd popfw push pusha pushad pushaw pushf pushfd pushfw rcl rcr ret retf rol ror sahf sal sar
sbb scas scasb scasw scasd seta setae setb setbe sete setg setge setl setle setne setno setnp setns
seto setp sets sgdt shl shld shr shrd sidt sldt smsw stc std sti stos stosb stosw stosd str sub test verr
verw wait xchg xlat xor
""".split())
# The 387's, its fsin, fcos, fsincos, fprem1 and fucom included.
BASELINE_387 = set("""
f2xm1 fabs fadd faddp fbld fbstp fchs fclex fnclex fcom fcomp fcompp fcos fdecstp fdiv fdivp fdivr
fdivrp ffree fiadd ficom ficomp fidiv fidivr fild fimul fincstp finit fninit fist fistp fisub fisubr fld
fld1 fldcw fldenv fldl2e fldl2t fldlg2 fldln2 fldpi fldz fmul fmulp fnop fpatan fprem fprem1 fptan
frndint frstor fsave fnsave fscale fsin fsincos fsqrt fst fstcw fnstcw fstenv fnstenv fstp fstsw fnstsw
fsub fsubp fsubr fsubrp ftst fucom fucomp fucompp fwait fxam fxch fxtract fyl2x fyl2xp1
""".split())
BASELINE_CHECK = "beyond the 80386 and its 387"

# Prefixes objdump writes as words of their own before the mnemonic.
PREFIXES = {"rep", "repz", "repe", "repnz", "repne", "lock", "data16", "addr16", "cs", "ds", "es", "ss", "fs",
            "gs"}

# CPUID is an invalid opcode on the 386 and the early 486s; they are told
# apart by whether bit 21 of EFLAGS (ID) can be changed.
EFLAGS_ID = 0x200000
ID_PROBE_CHECK = "cpuid only once the EFLAGS.ID probe showed it"

Instruction = collections.namedtuple("Instruction", "address length text mnemonic operands")
# A stretch of code from the map: [start, end), its object file and the
# global symbols in it as (address, name), in order.
CodeSection = collections.namedtuple("CodeSection", "start end object symbols")

failed_checks = []


def report(name, ok, detail):
    print(f"{'ok  ' if ok else 'FAIL'}  {name}: {detail}")
    if not ok and name not in failed_checks:
        failed_checks.append(name)


def object_name(path):
    """The object file's own name: the member of an archive, or the file."""
    member = re.search(r"\(([^()]+)\)$", path)
    return member.group(1) if member else os.path.basename(path)


def code_sections(map_text):
    """Every non-empty input section of the .text output section, from the map."""
    sections = []
    in_text = False
    pending_name = None
    current = None
    for line in map_text.splitlines():
        if line and not line[0].isspace():
            in_text = line.split()[0] == ".text"
            pending_name = None
            continue
        if not in_text:
            continue
        if re.match(r"^ \.text\S*\s*$", line):
            # A long section name stands alone; its address, size and file
            # follow on the next line.
            pending_name = line.strip()
            continue
        section = re.match(r"^ (\.text\S*)\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$", line)
        if section is None and pending_name is not None:
            section = re.match(r"^()\s+0x([0-9a-fA-F]+)\s+0x([0-9a-fA-F]+)\s+(\S.*)$", line)
        pending_name = None
        if section is not None:
            start, size = int(section.group(2), 16), int(section.group(3), 16)
            current = CodeSection(start, start + size, object_name(section.group(4).strip()), []) if size else None
            if current is not None:
                sections.append(current)
            continue
        symbol = re.match(r"^\s+0x([0-9a-fA-F]+)\s+(\S.*)$", line)
        if (symbol and current is not None and " = " not in symbol.group(2)
                and not re.match(r"0x[0-9a-fA-F]+\s", symbol.group(2))):
            address = int(symbol.group(1), 16)
            if current.start <= address < current.end:
                current.symbols.append((address, symbol.group(2).strip()))
    return sections


def disassemble(image_path, start, end):
    """The instructions from start to end (addresses), in Intel syntax."""
    output = subprocess.run(
        [OBJDUMP, "-d", "-w", "-M", "intel", f"--start-address={start:#x}", f"--stop-address={end:#x}",
         image_path], check=True, capture_output=True, text=True).stdout
    instructions = []
    for line in output.splitlines():
        fields = line.split("\t")
        if len(fields) < 3 or not re.match(r"^\s*[0-9a-f]+:$", fields[0]):
            continue
        text = " ".join(fields[2].split())
        words = text.split(" ")
        while len(words) > 1 and words[0] in PREFIXES:
            words = words[1:]
        mnemonic = words[0]
        operands = " ".join(words[1:])
        instructions.append(Instruction(int(fields[0].strip().rstrip(":"), 16), len(fields[1].split()), text,
                                        mnemonic, operands))
    return instructions


def function_of(section, address):
    """(symbol, offset) of the function that holds address; symbol is None
    for code ahead of the section's first global symbol."""
    owner = None
    for symbol_address, name in section.symbols:
        if symbol_address <= address:
            owner = (name, address - symbol_address)
    return owner if owner else (None, address - section.start)


def base_name(symbol):
    """A function's name without its parameters or stdcall suffix."""
    return re.split(r"[(@]", symbol, maxsplit=1)[0]


def describe_place(section, instruction):
    symbol, offset = function_of(section, instruction.address)
    function = f"{symbol}+{offset:#x}" if symbol else f"local code at +{offset:#x}"
    return f"{instruction.text} at {instruction.address:#x} in {function} ({section.object})"


def in_place(place, section, instruction):
    symbol, offset = function_of(section, instruction.address)
    if section.object != place.object or symbol is None or base_name(symbol) not in place.functions:
        return False
    if place.exact and offset != 0:
        return False
    return place.allows is None or place.allows(instruction.mnemonic, instruction.operands)


def in_baseline(instruction):
    if instruction.mnemonic == "nop":
        # The long nop (0F 1F, "nop DWORD PTR [...]") came with the Pentium Pro.
        return instruction.operands == ""
    return instruction.mnemonic in BASELINE_80386 or instruction.mnemonic in BASELINE_387


def check_instruction_classes(listing):
    """listing: (section, instruction) for every instruction of the image."""
    allowed_counts = collections.Counter()
    for section, instruction in listing:
        for name, _, matches, places in INSTRUCTION_CLASSES:
            if matches(instruction.mnemonic, instruction.operands):
                if any(in_place(place, section, instruction) for place in places):
                    allowed_counts[name] += 1
                else:
                    where = ("allowed only in " + ", ".join(place.name for place in places) if places
                             else "allowed nowhere in the image")
                    report(name, False, f"{describe_place(section, instruction)}; {where}")
                break
        else:
            if not in_baseline(instruction):
                report(BASELINE_CHECK, False, f"{describe_place(section, instruction)}: not an instruction of "
                                              f"the 80386 or the 387")
    for name, what, _, places in INSTRUCTION_CLASSES:
        if name not in failed_checks:
            where = ", ".join(place.name for place in places)
            count = allowed_counts[name]
            report(name, True, f"{count} instruction{'' if count == 1 else 's'} ({what}), all in {where}" if places
                   else f"none ({what})")
    if BASELINE_CHECK not in failed_checks:
        report(BASELINE_CHECK, True, "every other instruction is the 80386's or the 387's")


def jump_target(instruction):
    """The address a direct jump goes to, or None for an indirect one."""
    target = re.match(r"^0x([0-9a-f]+)$", instruction.operands)
    return int(target.group(1), 16) if target else None


def bit_21_guard(instructions, k, probed_before):
    """The address that instruction k goes on to only when the test just
    before it showed bit 21 changed, or None when k is no such branch: a je
    or jne right after a test (or and) of a register with bit 21, made after
    the probe (probed_before: whether a toggle of bit 21 and a popf after it
    come ahead of that test)."""
    instruction = instructions[k]
    if k == 0 or instruction.mnemonic not in ("je", "jz", "jne", "jnz") or not probed_before[k - 1]:
        return None
    test = instructions[k - 1]
    if test.mnemonic not in ("test", "and") or not test.operands.endswith(f",{EFLAGS_ID:#x}"):
        return None
    if instruction.mnemonic in ("je", "jz"):
        return instruction.address + instruction.length
    return jump_target(instruction)


def successors(instructions, k, addresses):
    instruction = instructions[k]
    following = [instruction.address + instruction.length] if k + 1 < len(instructions) else []
    if instruction.mnemonic in ("ret", "retf", "lret", "iret", "iretd", "hlt", "ud2"):
        return []
    if instruction.mnemonic in ("jmp", "ljmp") or instruction.mnemonic.startswith(("j", "loop")):
        target = jump_target(instruction)
        if target is None:
            # Anywhere in the function, as far as this check can tell.
            return list(addresses)
        targets = [target] if target in addresses else []
        return targets if instruction.mnemonic in ("jmp", "ljmp") else following + targets
    return following


def check_cpuid_after_id_probe(listing):
    """In each function, every cpuid is reached from the function's start
    only past a branch that a test of EFLAGS.ID (bit 21) decides after the
    probe (a xor of bit 21, then popf), on its way that the bit changed."""
    functions = collections.OrderedDict()
    for section, instruction in listing:
        key = (section.start, function_of(section, instruction.address)[0])
        functions.setdefault(key, (section, []))[1].append(instruction)
    count = 0
    for section, instructions in functions.values():
        # Address order: whether the toggle and a popf after it came first.
        probed_before, toggled, probed = [], False, False
        for instruction in instructions:
            if instruction.mnemonic == "xor" and instruction.operands.endswith(f",{EFLAGS_ID:#x}"):
                toggled = True
            elif instruction.mnemonic in ("popf", "popfd") and toggled:
                probed = True
            probed_before.append(probed)
        index = {instruction.address: k for k, instruction in enumerate(instructions)}
        guarded = {(instructions[k].address, bit_21_guard(instructions, k, probed_before))
                   for k in range(len(instructions))}
        reached, pending = set(), [instructions[0].address]
        while pending:
            address = pending.pop()
            if address in reached or address not in index:
                continue
            reached.add(address)
            pending.extend(following for following in successors(instructions, index[address], index)
                           if (address, following) not in guarded)
        for instruction in instructions:
            if instruction.mnemonic != "cpuid":
                continue
            count += 1
            if instruction.address in reached:
                report(ID_PROBE_CHECK, False, f"{describe_place(section, instruction)} is reached from the "
                                              f"function's start without a probe of EFLAGS.ID (bit 21) showing "
                                              f"that the CPU has CPUID")
    if ID_PROBE_CHECK not in failed_checks:
        report(ID_PROBE_CHECK, True, f"each of the {count} cpuid instructions is reached only past a probe of "
                                     f"EFLAGS.ID that showed the bit changing")


def check_code_sections(pe, sections):
    """The map must name code, all of it inside the image's one executable
    section, .text."""
    base = pe.OPTIONAL_HEADER.ImageBase
    executable = [(section.Name.rstrip(b"\0").decode("ascii", "replace"),
                   base + section.VirtualAddress, base + section.VirtualAddress + section.Misc_VirtualSize)
                  for section in pe.sections
                  if section.Characteristics & pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]]
    names = [name for name, _, _ in executable]
    report("executable sections", names == [".text"],
           f"{', '.join(names) or 'none'} (wanted .text alone)")
    if not sections:
        report("code in the map", False, "the map names no input section of .text")
        return False
    text = [(start, end) for name, start, end in executable if name == ".text"]
    outside = [section for section in sections
               if not any(start <= section.start and section.end <= end for start, end in text)]
    report("code in the map", not outside,
           f"{len(sections)} input sections of .text, {sum(s.end - s.start for s in sections)} bytes" if not outside
           else f"{outside[0].object} at {outside[0].start:#x} lies outside the image's .text")
    return not outside


def read_listing(image_path, sections):
    listing = []
    for section in sections:
        listing.extend((section, instruction)
                       for instruction in disassemble(image_path, section.start, section.end))
    return listing


def check_instructions(image_path, map_text):
    pe = pefile.PE(image_path, fast_load=True)
    sections = code_sections(map_text)
    sections_ok = check_code_sections(pe, sections)
    pe.close()
    if not sections_ok:
        return
    listing = read_listing(image_path, sections)
    print(f"      {len(listing)} instructions read in {len(sections)} input sections")
    check_instruction_classes(listing)
    check_cpuid_after_id_probe(listing)


def main():
    global OBJDUMP
    parser = argparse.ArgumentParser(description="Checks every instruction of the shipped saver.")
    parser.add_argument("saver")
    parser.add_argument("--map", dest="map_path", required=True, help="the linker's map file of the saver")
    parser.add_argument("--objdump", default=OBJDUMP)
    arguments = parser.parse_args()
    OBJDUMP = arguments.objdump

    print(arguments.saver)
    with open(arguments.map_path, encoding="utf-8", errors="replace") as map_file:
        map_text = map_file.read()
    check_instructions(arguments.saver, map_text)
    if failed_checks:
        print(f"{len(failed_checks)} failed: {', '.join(failed_checks)}")
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
