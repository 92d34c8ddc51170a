#!/usr/bin/python3
"""The instruction checker's rules, run on the shipped saver and on copies with one instruction written in.

    check_saver_instructions_test.py SAVER [OBJDUMP]

SAVER has its linker map beside it (SAVER.map). Each broken copy has an
instruction past the baseline written over the first instruction of a
function that is long enough to hold it, the rest of that instruction filled
with nops, so the code after it stays in step; its rule must refuse it,
naming the instruction, its address and the function, and no other rule may.
"""

import contextlib
import io
import os
import shutil
import sys
import tempfile
import unittest

import pefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_saver_instructions as checker  # noqa: E402

NOP = b"\x90"

# name, the function written into (FUNCTION+N: at N bytes or more into it),
# the instruction's bytes, and each check that must fail with a phrase of its
# line ({address}: where it was written).
BROKEN_CODE_CASES = [
    ("bswap", "StepPattern", "0f c8",
     [("the 486's additions", "bswap eax at {address} in StepPattern()+0x")]),
    ("xadd", "AdvancePatternCounters", "0f c1 c0",
     [("the 486's additions", "xadd eax,eax at {address} in AdvancePatternCounters()+0x")]),
    ("cmpxchg", "SetPatternSize", "0f b1 c0",
     [("the 486's additions", "cmpxchg eax,eax at {address} in SetPatternSize(int, int)+0x")]),
    ("invlpg", "BuildSineTables", "0f 01 38",
     [("the 486's additions", "invlpg BYTE PTR [eax] at {address} in BuildSineTables()+0x")]),
    # Allowed in the CPU check, so this is the allowed instruction outside its place.
    ("cpuid outside the CPU check", "StepPattern", "0f a2",
     [("the Pentium's cpuid", "cpuid at {address} in StepPattern()+0x"),
      (checker.ID_PROBE_CHECK, "cpuid at {address} in StepPattern()+0x")]),
    ("rdtsc", "DrawBlockScalar", "0f 31",
     [("the Pentium's other additions", "rdtsc at {address} in DrawBlockScalar(FrameBlock const&)+0x")]),
    ("cmpxchg8b", "StepPattern", "0f c7 08",
     [("the Pentium's other additions", "cmpxchg8b QWORD PTR [eax] at {address} in StepPattern()+0x")]),
    ("rdmsr", "PatternCanRender", "0f 32",
     [("the Pentium's other additions", "rdmsr at {address} in PatternCanRender()+0x")]),
    ("cmov", "PatternRowStride", "0f 44 c0",
     [("the Pentium Pro's additions", "cmove eax,eax at {address} in PatternRowStride(int)+0x")]),
    ("fcmov", "BuildSineTables", "da c1",
     [("the Pentium Pro's additions", "fcmovb st,st(1) at {address} in BuildSineTables()+0x")]),
    ("fcomi", "BuildSineTables", "db f1",
     [("the Pentium Pro's additions", "fcomi st,st(1) at {address} in BuildSineTables()+0x")]),
    ("fucomi", "sin", "db e9",
     [("the Pentium Pro's additions", "fucomi st,st(1) at {address} in sin+0x")]),
    ("an MMX register", "StepPattern", "0f ef c0",
     [("MMX, SSE and AVX", "pxor mm0,mm0 at {address} in StepPattern()+0x")]),
    ("an XMM register in the scalar path", "DrawBlockScalar", "66 0f ef c0",
     [("MMX, SSE and AVX", "pxor xmm0,xmm0 at {address} in DrawBlockScalar(FrameBlock const&)+0x")]),
    ("a YMM register", "CreatePatternSurface", "c5 fd ef c0",
     [("MMX, SSE and AVX", "vpxor ymm0,ymm0,ymm0 at {address} in CreatePatternSurface(HDC__*)+0x")]),
    # The probe's own instruction, a few bytes ahead of the probe.
    ("the probe's instruction elsewhere in its function", "SystemSavesVectorState", "66 0f ef c0",
     [("MMX, SSE and AVX", "pxor xmm0,xmm0 at {address} in SystemSavesVectorState()+0x")]),
    # Right after the probe's label: only the one instruction on it is allowed.
    ("the probe's instruction after the probe", "VectorStateProbeInstruction+1", "66 0f ef c0",
     [("MMX, SSE and AVX", "pxor xmm0,xmm0 at {address} in VectorStateProbeInstruction+0x4")]),
    # In the CPU check's file, but not in one of its two functions.
    ("xgetbv outside the CPU check's functions", "WidestCpuPath", "0f 01 d0",
     [("xgetbv", "xgetbv at {address} in WidestCpuPath(CpuidWords const&, unsigned long long (*)())+0x")]),
    ("a long nop", "StepPattern", "0f 1f 00",
     [(checker.BASELINE_CHECK, "nop DWORD PTR [eax] at {address} in StepPattern()+0x")]),
    ("popcnt", "SkipProgramName", "f3 0f b8 c0",
     [(checker.BASELINE_CHECK, "popcnt eax,eax at {address} in SkipProgramName(char const*)+0x")]),
    # Over the probe's first two-byte instruction, ahead of its toggle of bit 21.
    ("cpuid ahead of the EFLAGS.ID probe", "CpuHasSse2", "0f a2",
     [(checker.ID_PROBE_CHECK, "cpuid at {address} in CpuHasSse2()+0x")]),
]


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


def write_instruction(image_path, map_text, function, code, copy_path):
    """Writes code over the first instruction of function that can hold it;
    returns where."""
    function, _, skipped = function.partition("+")
    start, end = function_range(map_text, function)
    target = next((instruction for instruction in checker.disassemble(image_path, start, end)
                   if instruction.length >= len(code) and instruction.address >= start + int(skipped or 0)), None)
    if target is None:
        raise AssertionError(f"{function} has no instruction of {len(code)} bytes or more")
    pe = pefile.PE(image_path)
    pe.set_bytes_at_rva(target.address - pe.OPTIONAL_HEADER.ImageBase, code + NOP * (target.length - len(code)))
    pe.write(copy_path)
    pe.close()
    return target.address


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


# name, an edit of the image, an edit of its map, and each check that must fail with a phrase of its line.
BROKEN_LAYOUT_CASES = [
    ("an executable .data", make_data_executable, None,
     [("executable sections", ".text, .data (wanted .text alone)")]),
    ("the map names no code", None, without_text_input_sections,
     [("code in the map", "the map names no input section of .text")]),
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
        for name, function, code, expected in BROKEN_CODE_CASES:
            with self.subTest(name):
                copy_path = os.path.join(self.directory, name.replace(" ", "_") + ".scr")
                address = write_instruction(SHIPPED_SAVER, self.map_text, function, bytes.fromhex(code), copy_path)
                failed, output = failed_checks_for(copy_path, self.map_text)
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
