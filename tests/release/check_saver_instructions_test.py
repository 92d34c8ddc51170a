#!/usr/bin/python3
"""The instruction checker's rules, run on the shipped saver and on copies with one instruction written in.

    check_saver_instructions_test.py SAVER [OBJDUMP]

SAVER has its linker map beside it (SAVER.map). Each broken copy has
instructions written over instructions of a function, the rest of each
filled with nops, so the code after it stays in step, or its map edited so
that code stands under another name. Each is a near miss: it breaks one rule,
and one condition of that rule, and meets all the others, so that the rule
must refuse it, naming the instruction, its address and the function, and no
other rule may.
"""

import contextlib
import io
import os
import re
import shutil
import sys
import tempfile
import unittest

import pefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_saver_instructions as checker  # noqa: E402

NOP = b"\x90"
# The conversions' functions as the map names them, the path's name put in.
CONVERT_ROW = "ConvertRow{}(unsigned char const*, int, unsigned char*, ScreenRamp const&)"

# name, the writes (each: where, and the bytes written there, or a function
# of the bytes that were there), an edit of the map or None, and each check
# that must fail with a phrase of its line ({address}: where the first write
# went). Where: FUNCTION (its first instruction that can hold the bytes),
# FUNCTION+N (the same, N bytes or more into it) or FUNCTION@TEXT#K (its K-th
# instruction that reads TEXT, or TEXT and its operands). Each case breaks one rule, and one condition
# of it, and meets every other: it is refused for that alone.
BROKEN_CODE_CASES = [
    ("bswap", [("StepPattern", "0f c8")], None,
     [("the 486's additions", "bswap eax at {address} in StepPattern()+0x")]),
    ("xadd", [("AdvancePatternCounters", "0f c1 c0")], None,
     [("the 486's additions", "xadd eax,eax at {address} in AdvancePatternCounters()+0x")]),
    ("cmpxchg", [("SetPatternSize", "0f b1 c0")], None,
     [("the 486's additions", "cmpxchg eax,eax at {address} in SetPatternSize(int, int)+0x")]),
    ("invlpg", [("BuildSineTables", "0f 01 38")], None,
     [("the 486's additions", "invlpg BYTE PTR [eax] at {address} in BuildSineTables()+0x")]),
    # The CPU check's own cpuid, after its probe, in a function of that file
    # that is not one of the two.
    ("cpuid in a function the CPU check does not name", [], lambda text: renamed_symbol(text, "CpuHasSse2()"),
     [("the Pentium's cpuid", "in CpuHasSse2Renamed+0x")]),
    # The CPU check's two functions, named as they are, in a file of another
    # name: its cpuid and its xgetbv are refused there alike.
    ("the CPU check's functions in another file", [], lambda text: renamed_object(text, "cpu_features.cpp.obj"),
     [("the Pentium's cpuid", "(cpu_features_renamed.cpp.obj); allowed only in the CPU check"),
      ("xgetbv", "(cpu_features_renamed.cpp.obj); allowed only in the CPU check's reading of XCR0")]),
    # With a prefix, which the mnemonic is read past.
    ("lock cmpxchg", [("SetPatternSize", "f0 0f b1 08")], None,
     [("the 486's additions", "lock cmpxchg DWORD PTR [eax],ecx at {address} in SetPatternSize(int, int)+0x")]),
    ("rdtsc", [("DrawBlockScalar", "0f 31")], None,
     [("the Pentium's other additions", "rdtsc at {address} in DrawBlockScalar(FrameBlock const&)+0x")]),
    ("cmpxchg8b", [("StepPattern", "0f c7 08")], None,
     [("the Pentium's other additions", "cmpxchg8b QWORD PTR [eax] at {address} in StepPattern()+0x")]),
    ("rdmsr", [("PatternCanRender", "0f 32")], None,
     [("the Pentium's other additions", "rdmsr at {address} in PatternCanRender()+0x")]),
    ("cmov", [("PatternRowStride", "0f 44 c0")], None,
     [("the Pentium Pro's additions", "cmove eax,eax at {address} in PatternRowStride(int)+0x")]),
    ("fcmov", [("BuildSineTables", "da c1")], None,
     [("the Pentium Pro's additions", "fcmovb st,st(1) at {address} in BuildSineTables()+0x")]),
    ("fcomi", [("BuildSineTables", "db f1")], None,
     [("the Pentium Pro's additions", "fcomi st,st(1) at {address} in BuildSineTables()+0x")]),
    ("fucomi", [("sin", "db e9")], None,
     [("the Pentium Pro's additions", "fucomi st,st(1) at {address} in sin+0x")]),
    ("an MMX register", [("StepPattern", "0f ef c0")], None,
     [("MMX, SSE and AVX", "pxor mm0,mm0 at {address} in StepPattern()+0x")]),
    ("an XMM register in the scalar path", [("DrawBlockScalar", "66 0f ef c0")], None,
     [("MMX, SSE and AVX", "pxor xmm0,xmm0 at {address} in DrawBlockScalar(FrameBlock const&)+0x")]),
    ("a YMM register", [("CreatePatternSurface", "c5 fd ef c0")], None,
     [("MMX, SSE and AVX", "vpxor ymm0,ymm0,ymm0 at {address} in CreatePatternSurface(HDC__*)+0x")]),
    # The SSE2 path's own code, named as it is, but in an object of another name.
    ("the SSE2 path's function in another file", [], lambda text: renamed_object(text, "render_sse2.cpp.obj"),
     [("MMX, SSE and AVX", "(render_sse2_renamed.cpp.obj); allowed only in")]),
    # The SSE2 path's own code in its own file, under another name.
    ("the SSE2 path's code under another name", [],
     lambda text: renamed_symbol(text, "DrawBlockSse2(FrameBlock const&)"),
     [("MMX, SSE and AVX", "in DrawBlockSse2Renamed+0x")]),
    # AVX, SSSE3 and SSE4.1 instructions on XMM registers, in the SSE2 path.
    ("a VEX-encoded instruction in the SSE2 path", [("DrawBlockSse2", "c5 f9 ef c0")], None,
     [("MMX, SSE and AVX", "vpxor xmm0,xmm0,xmm0 at {address} in DrawBlockSse2(FrameBlock const&)+0x")]),
    ("an SSSE3 instruction in the SSE2 path", [("DrawBlockSse2", "66 0f 38 00 c0")], None,
     [("MMX, SSE and AVX", "pshufb xmm0,xmm0 at {address} in DrawBlockSse2(FrameBlock const&)+0x")]),
    ("an SSE4.1 instruction in the SSE2 path", [("DrawBlockSse2", "66 0f 38 17 c0")], None,
     [("MMX, SSE and AVX", "ptest xmm0,xmm0 at {address} in DrawBlockSse2(FrameBlock const&)+0x")]),
    ("a YMM register in the SSE2 path", [("DrawBlockSse2", "c5 fd ef c0")], None,
     [("MMX, SSE and AVX", "vpxor ymm0,ymm0,ymm0 at {address} in DrawBlockSse2(FrameBlock const&)+0x")]),
    ("a ZMM register in the AVX2 path", [("DrawBlockAvx2", "62 f1 7d 48 ef c0")], None,
     [("MMX, SSE and AVX", "vpxord zmm0,zmm0,zmm0 at {address} in DrawBlockAvx2(FrameBlock const&)+0x")]),
    ("a mask register in the AVX2 path", [("DrawBlockAvx2", "c5 f8 92 c8")], None,
     [("MMX, SSE and AVX", "kmovw k1,eax at {address} in DrawBlockAvx2(FrameBlock const&)+0x")]),
    # The vector state alone, with no vector register among the operands.
    ("emms outside the vector paths", [("StepPattern", "0f 77")], None,
     [("MMX, SSE and AVX", "emms at {address} in StepPattern()+0x")]),
    # The conversions into the screen's format, as the drawing paths above.
    ("a VEX-encoded instruction in the SSE2 conversion", [("ConvertRowSse2", "c5 f9 ef c0")], None,
     [("MMX, SSE and AVX", "vpxor xmm0,xmm0,xmm0 at {address} in " + CONVERT_ROW.format("Sse2") + "+0x")]),
    ("a ZMM register in the AVX2 conversion", [("ConvertRowAvx2", "62 f1 7d 48 ef c0")], None,
     [("MMX, SSE and AVX", "vpxord zmm0,zmm0,zmm0 at {address} in " + CONVERT_ROW.format("Avx2") + "+0x")]),
    ("the SSE2 conversion's function in another file", [],
     lambda text: renamed_object(text, "convert_sse2.cpp.obj"),
     [("MMX, SSE and AVX", "(convert_sse2_renamed.cpp.obj); allowed only in")]),
    ("the AVX2 conversion's code under another name", [],
     lambda text: renamed_symbol(text, CONVERT_ROW.format("Avx2")),
     [("MMX, SSE and AVX", "in ConvertRowAvx2Renamed+0x")]),
    # The probe's own instruction, on a label of another name.
    ("the probe's instruction under another name", [],
     lambda text: renamed_symbol(text, "VectorStateProbeInstruction"),
     [("MMX, SSE and AVX", "in VectorStateProbeInstructionRenamed+0x0")]),
    # Right after the probe's label: only the one instruction on it is allowed.
    ("the probe's instruction after the probe", [("VectorStateProbeInstruction+1", "66 0f ef c0")], None,
     [("MMX, SSE and AVX", "pxor xmm0,xmm0 at {address} in VectorStateProbeInstruction+0x4")]),
    ("an AVX instruction on the probe's label", [("VectorStateProbeInstruction", "c5 f9 ef c0")], None,
     [("MMX, SSE and AVX", "vpxor xmm0,xmm0,xmm0 at {address} in VectorStateProbeInstruction+0x0")]),
    # In the CPU check's file, but not where XCR0 is read.
    ("xgetbv outside the CPU check's functions", [("WidestCpuPath", "0f 01 d0")], None,
     [("xgetbv", "xgetbv at {address} in WidestCpuPath(CpuidWords const&, unsigned long long (*)())+0x")]),
    ("xgetbv in the CPU check's function that asks cpuid alone", [("CpuHasSse2@shr edx,0x1a#1", "0f 01 d0")],
     None, [("xgetbv", "xgetbv at {address} in CpuHasSse2()+0x")]),
    ("a long nop", [("StepPattern", "0f 1f 00")], None,
     [(checker.BASELINE_CHECK, "nop DWORD PTR [eax] at {address} in StepPattern()+0x")]),
    ("popcnt", [("SkipProgramName", "f3 0f b8 c0")], None,
     [(checker.BASELINE_CHECK, "popcnt eax,eax at {address} in SkipProgramName(char const*)+0x")]),
    ("ud2", [("SkipProgramName", "0f 0b")], None,
     [(checker.BASELINE_CHECK, "ud2 at {address} in SkipProgramName(char const*)+0x")]),
    # The probe's cases, each in the CPU check's first function, where cpuid
    # is allowed: over the probe's first two-byte instruction, ahead of its
    # toggle of bit 21;
    ("cpuid ahead of the EFLAGS.ID probe", [("CpuHasSse2", "0f a2")], None,
     [(checker.ID_PROBE_CHECK, "cpuid at {address} in CpuHasSse2()+0x")]),
    # after the first probe, on the way taken when it showed no CPUID (the
    # second probe's mov);
    ("cpuid after the probe where it found no CPUID", [("CpuHasSse2@mov edx,eax#2", "0f a2")], None,
     [(checker.ID_PROBE_CHECK, "cpuid at {address} in CpuHasSse2()+0x")]),
    # a probe that never toggles the bit;
    ("a probe without its toggle of bit 21", [("CpuHasSse2@xor eax,0x200000#1", "90")], None,
     [(checker.ID_PROBE_CHECK, "in CpuHasSse2()+0x")]),
    # a probe that never writes EFLAGS (both its popf);
    ("a probe without its popf", [("CpuHasSse2@popf#1", "90"), ("CpuHasSse2@popf#2", "90")], None,
     [(checker.ID_PROBE_CHECK, "in CpuHasSse2()+0x")]),
    # a test of bit 20 instead of 21;
    ("a probe that tests another bit", [("CpuHasSse2@test eax,0x200000#1", "a9 00 00 10 00")], None,
     [(checker.ID_PROBE_CHECK, "in CpuHasSse2()+0x")]),
    # the branch the other way round: cpuid where the bit did not change.
    ("a probe whose branch is turned round", [("CpuHasSse2@je#1", lambda was: b"\x75" + was[1:])],
     None, [(checker.ID_PROBE_CHECK, "in CpuHasSse2()+0x")]),
]


def renamed_symbol(map_text, symbol):
    """The map with the global symbol's name changed, as if the code were
    another function's."""
    lines = map_text.split("\n")
    hits = [k for k, line in enumerate(lines) if re.match(r"^\s+0x[0-9a-fA-F]+\s+" + re.escape(symbol) + "$", line)]
    assert len(hits) == 1, f"the map names {symbol} {len(hits)} times"
    lines[hits[0]] = lines[hits[0]].replace(symbol, re.split(r"[(@]", symbol)[0] + "Renamed")
    return "\n".join(lines)


def renamed_object(map_text, name):
    """The map with the .text input section of the object file named so
    given another file's name."""
    lines = map_text.split("\n")
    hits = [k for k, line in enumerate(lines) if line.startswith(" .text") and line.endswith(f"({name})")]
    assert len(hits) == 1, f"the map has {len(hits)} .text sections of {name}"
    lines[hits[0]] = lines[hits[0]].replace(name, name.replace(".cpp.obj", "_renamed.cpp.obj"))
    return "\n".join(lines)


def read_map(map_path):
    with open(map_path, encoding="utf-8", errors="replace") as map_file:
        return map_file.read()


def function_range(map_text, function):
    """[start, end) of the named function, as the checker finds it."""
    for section in checker.code_sections(map_text):
        for k, (address, name) in enumerate(section.symbols):
            if checker.base_name(name) == function:
                end = section.symbols[k + 1][0] if k + 1 < len(section.symbols) else section.end
                return address, end
    raise AssertionError(f"the map names no function {function}")


def write_target(image_path, map_text, where, length):
    """The instruction that where (see BROKEN_CODE_CASES) names."""
    function, _, text = where.partition("@")
    function, _, skipped = function.partition("+")
    start, end = function_range(map_text, function)
    instructions = checker.disassemble(image_path, start, end)
    if text:
        text, _, ordinal = text.partition("#")
        matches = [instruction for instruction in instructions
                   if instruction.text == text or instruction.text.startswith(text + " ")]
        if len(matches) < int(ordinal or 1):
            raise AssertionError(f"{function} has no instruction '{text}' number {ordinal or 1}")
        return matches[int(ordinal or 1) - 1]
    target = next((instruction for instruction in instructions
                   if instruction.length >= length and instruction.address >= start + int(skipped or 0)), None)
    if target is None:
        raise AssertionError(f"{function} has no instruction of {length} bytes or more")
    return target


def write_instructions(image_path, map_text, writes, copy_path):
    """Makes the writes, each over an instruction, the rest of it filled
    with nops; returns where the first one went."""
    pe = pefile.PE(image_path)
    addresses = []
    for where, code in writes:
        code = bytes.fromhex(code) if isinstance(code, str) else code
        target = write_target(image_path, map_text, where, len(code) if isinstance(code, bytes) else 1)
        rva = target.address - pe.OPTIONAL_HEADER.ImageBase
        if not isinstance(code, bytes):
            code = code(pe.get_data(rva, target.length))
        if len(code) > target.length:
            raise AssertionError(f"{len(code)} bytes do not fit over {target.text}")
        pe.set_bytes_at_rva(rva, code + NOP * (target.length - len(code)))
        addresses.append(target.address)
    pe.write(copy_path)
    pe.close()
    return addresses[0] if addresses else None


def failed_checks_for(image_path, map_text):
    checker.failed_checks.clear()
    with contextlib.redirect_stdout(io.StringIO()) as output:
        checker.check_instructions(image_path, map_text)
    return list(checker.failed_checks), output.getvalue()


def make_data_executable(pe):
    for section in pe.sections:
        if section.Name.rstrip(b"\0") == b".data":
            section.Characteristics |= pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]


def without_text_input_sections(map_text):
    return "\n".join(line for line in map_text.split("\n") if not line.startswith(" .text"))


def with_a_section_past_text(map_text):
    """The map with the first input section of .text moved past the image's end."""
    first = checker.code_sections(map_text)[0]
    lines = map_text.split("\n")
    k = next(k for k, line in enumerate(lines)
             if line.startswith(" .text") and re.search(rf"\b0x0*{first.start:x}\b", line))
    lines[k] = re.sub(r"0x[0-9a-fA-F]+", "0x00f00000", lines[k], count=1)
    return "\n".join(lines)


# name, an edit of the image, an edit of its map, and each check that must fail with a phrase of its line.
BROKEN_LAYOUT_CASES = [
    ("an executable .data", make_data_executable, None,
     [("executable sections", ".text, .data (wanted .text alone)")]),
    ("the map names no code", None, without_text_input_sections,
     [("code in the map", "the map names no input section of .text")]),
    ("code in the map outside .text", None, with_a_section_past_text,
     [("code in the map", "at 0xf00000 lies outside the image's .text")]),
]


class InstructionRules(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="broken-code-")
        self.map_text = read_map(SHIPPED_SAVER + ".map")

    def tearDown(self):
        shutil.rmtree(self.directory)

    def assert_fails_as(self, failed, output, expected, address=None):
        self.assertEqual([check for check, _ in expected], failed, output)
        lines = output.splitlines()
        for check, phrase in expected:
            phrase = phrase.format(address=f"{address:#x}" if address is not None else "")
            line = next((line for line in lines if line.startswith(f"FAIL  {check}: ")), "")
            self.assertIn(phrase, line, output)

    def test_the_shipped_saver_passes(self):
        failed, output = failed_checks_for(SHIPPED_SAVER, self.map_text)
        self.assertEqual([], failed, output)
        self.assertIn(" instructions read in ", output)

    def test_each_instruction_past_the_baseline_fails_by_name(self):
        for name, writes, edit_map, expected in BROKEN_CODE_CASES:
            with self.subTest(name):
                copy_path = os.path.join(self.directory, name.replace(" ", "_") + ".scr")
                address = write_instructions(SHIPPED_SAVER, self.map_text, writes, copy_path)
                map_text = edit_map(self.map_text) if edit_map else self.map_text
                failed, output = failed_checks_for(copy_path, map_text)
                self.assert_fails_as(failed, output, expected, address)

    def test_each_broken_layout_fails_by_name(self):
        for name, edit_image, edit_map, expected in BROKEN_LAYOUT_CASES:
            with self.subTest(name):
                copy_path = SHIPPED_SAVER
                if edit_image:
                    copy_path = os.path.join(self.directory, name.replace(" ", "_") + ".scr")
                    pe = pefile.PE(SHIPPED_SAVER)
                    edit_image(pe)
                    pe.write(copy_path)
                    pe.close()
                map_text = edit_map(self.map_text) if edit_map else self.map_text
                failed, output = failed_checks_for(copy_path, map_text)
                self.assert_fails_as(failed, output, expected)


if __name__ == "__main__":
    SHIPPED_SAVER = sys.argv[1]
    checker.OBJDUMP = sys.argv[2] if len(sys.argv) > 2 else checker.OBJDUMP
    del sys.argv[1:3]
    unittest.main(verbosity=2)
