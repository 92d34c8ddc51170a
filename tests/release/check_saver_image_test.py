#!/usr/bin/python3
"""The image checker's rules, run on the shipped saver and manifest and on copies broken one way each.

    check_saver_image_test.py MANIFEST SAVER BROKEN_IMAGES

SAVER has its linker map beside it (SAVER.map); BROKEN_IMAGES is the directory
of the broken_image_* programs the test tree builds, each with its map.
"""

import contextlib
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import pefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_saver_image  # noqa: E402

V2005 = 'xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings"'
V2016 = 'xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings"'
LEVEL_PATH = ("no trustInfo (urn:schemas-microsoft-com:asm.v2)/security (urn:schemas-microsoft-com:asm.v2)/"
              "requestedPrivileges (urn:schemas-microsoft-com:asm.v2)/requestedExecutionLevel")
SETTINGS_PATH = ("no application (urn:schemas-microsoft-com:asm.v3)/windowsSettings (urn:schemas-microsoft-com:asm.v3)/")

# name, text replaced (every time it occurs) in the shipped manifest, its
# replacement, and each check that must fail with a phrase of its line; no
# other check may fail. The systems' identifiers are written out here, not
# taken from the checker, so that one dropped from its list shows.
BROKEN_MANIFEST_CASES = [
    ("not well-formed", "</assembly>", "</assembly", [("manifest XML", "does not parse")]),
    ("manifest version 2.0", 'manifestVersion="1.0"', 'manifestVersion="2.0"',
     [("manifest assembly", "manifestVersion='2.0'")]),
    ("no manifest version", ' manifestVersion="1.0"', "", [("manifest assembly", "manifestVersion=None")]),
    ("root in asm.v3", 'assembly xmlns="urn:schemas-microsoft-com:asm.v1"', 'assembly xmlns="urn:schemas-microsoft-com:asm.v3"',
     [("manifest assembly", "root {urn:schemas-microsoft-com:asm.v3}assembly ")]),
    ("root not an assembly", "assembly", "manifest", [("manifest assembly", "root {urn:schemas-microsoft-com:asm.v1}manifest ")]),
    ("trust info in asm.v3", 'trustInfo xmlns="urn:schemas-microsoft-com:asm.v2"',
     'trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"', [("manifest execution level", LEVEL_PATH)]),
    ("security misspelt", "security>", "securities>", [("manifest execution level", LEVEL_PATH)]),
    ("no execution level", '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>', "",
     [("manifest execution level", LEVEL_PATH)]),
    ("administrator rights asked for", 'level="asInvoker"', 'level="requireAdministrator"',
     [("manifest execution level", "level='requireAdministrator' uiAccess='false'")]),
    ("user-interface access asked for", 'uiAccess="false"', 'uiAccess="true"',
     [("manifest execution level", "level='asInvoker' uiAccess='true'")]),
    ("compatibility in another namespace", "urn:schemas-microsoft-com:compatibility.v1",
     "urn:schemas-microsoft-com:compatibility.v2",
     [("manifest supported systems", "no compatibility (urn:schemas-microsoft-com:compatibility.v1)/application")]),
    ("Windows Vista not listed", '<supportedOS Id="{e2011457-1546-43c5-a5fe-008deee3d3f0}"/>', "",
     [("manifest supported systems", "missing Windows Vista")]),
    ("Windows 7 not listed", '<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>', "",
     [("manifest supported systems", "missing Windows 7")]),
    ("Windows 8 not listed", '<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>', "",
     [("manifest supported systems", "missing Windows 8")]),
    ("Windows 8.1 not listed", '<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>', "",
     [("manifest supported systems", "missing Windows 8.1")]),
    ("Windows 10 and 11 not listed", '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>', "",
     [("manifest supported systems", "missing Windows 10 and 11")]),
    # The system compares the identifiers without regard to case.
    ("identifiers in capitals", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{8E0F7A12-BFB3-4FE8-B9A5-48FD50A15A9A}", []),
    ("system-aware only", ">true/pm<", ">true<", [("manifest dpiAware", "'true' (wanted 'true/pm')")]),
    ("dpiAware in the 2016 namespace", f"dpiAware {V2005}", f"dpiAware {V2016}",
     [("manifest dpiAware", SETTINGS_PATH + "dpiAware (http://schemas.microsoft.com/SMI/2005/WindowsSettings)")]),
    ("no dpiAware", f"<dpiAware {V2005}>true/pm</dpiAware>", "",
     [("manifest dpiAware", SETTINGS_PATH + "dpiAware")]),
    ("per-monitor V1 only", ">PerMonitorV2, PerMonitor<", ">PerMonitor<",
     [("manifest dpiAwareness", "'PerMonitor' (wanted 'PerMonitorV2, PerMonitor')")]),
    ("dpiAwareness in the 2005 namespace", f"dpiAwareness {V2016}", f"dpiAwareness {V2005}",
     [("manifest dpiAwareness", SETTINGS_PATH + "dpiAwareness (http://schemas.microsoft.com/SMI/2016/WindowsSettings)")]),
    ("windowsSettings misspelt", "windowsSettings>", "windowSettings>",
     [("manifest dpiAware", SETTINGS_PATH + "dpiAware"), ("manifest dpiAwareness", SETTINGS_PATH + "dpiAwareness")]),
    # Same prefix-free names, so only a lookup by namespace tells these apart.
    ("settings outside asm.v3", 'application xmlns="urn:schemas-microsoft-com:asm.v3"', "application",
     [("manifest dpiAware", SETTINGS_PATH + "dpiAware"), ("manifest dpiAwareness", SETTINGS_PATH + "dpiAwareness")]),
]


def assert_fails_with(test, expected, failed, output):
    """The checks named in EXPECTED, and no other, failed, each with its phrase in its line."""
    test.assertEqual([check for check, _ in expected], failed, output)
    lines = output.splitlines()
    for check, phrase in expected:
        line = next((line for line in lines if line.startswith(f"FAIL  {check}: ")), "")
        test.assertIn(phrase, line, output)


def failed_checks_for(text):
    check_saver_image.failed_checks.clear()
    with contextlib.redirect_stdout(io.StringIO()) as output:
        check_saver_image.check_manifest_text(text.encode("utf-8"))
    return list(check_saver_image.failed_checks), output.getvalue()


class ManifestRules(unittest.TestCase):
    def test_the_shipped_manifest_passes(self):
        failed, output = failed_checks_for(SHIPPED_MANIFEST)
        self.assertEqual([], failed, output)

    def test_each_broken_copy_fails_by_name(self):
        for name, old, new, expected in BROKEN_MANIFEST_CASES:
            with self.subTest(name):
                self.assertIn(old, SHIPPED_MANIFEST, "the case no longer matches the shipped manifest")
                failed, output = failed_checks_for(SHIPPED_MANIFEST.replace(old, new))
                assert_fails_with(self, expected, failed, output)


def set_header(**fields):
    """An edit of the image that sets optional-header fields."""
    def edit(pe, _map_text):
        for field, value in fields.items():
            setattr(pe.OPTIONAL_HEADER, field, value)
    return edit


def set_tls_entry(address, size):
    """An edit that sets the data directory's TLS entry."""
    def edit(pe, _map_text):
        entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_TLS"]]
        entry.VirtualAddress, entry.Size = address, size
    return edit


def constructor_word(index, value):
    """An edit that puts VALUE in word INDEX of the empty constructor list (-1, 0)."""
    def edit(pe, map_text):
        start = check_saver_image.map_symbol(map_text, "___CTOR_LIST__")
        pe.set_dword_at_rva(start - pe.OPTIONAL_HEADER.ImageBase + 4 * index, value)
    return edit


def delay_descriptor_in_directory(pe, _map_text):
    """An edit that names the delay-load descriptor in the data directory, in the
    old form of addresses instead of RVAs, as linkers before Visual C++ 6 wrote
    it: only a reading of the directory finds it then."""
    (rva, _, _), = check_saver_image.scanned_delay_imports(pe)
    words = struct.unpack("<8I", pe.get_data(rva, 32))
    base = pe.OPTIONAL_HEADER.ImageBase
    pe.set_bytes_at_rva(rva, struct.pack("<8I", 0, *(word + base if word else 0 for word in words[1:])))
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]]
    entry.VirtualAddress, entry.Size = rva, 32


def without_map_line(symbol):
    """An edit of the map that drops the line giving SYMBOL's address."""
    def edit(map_text):
        return "\n".join(line for line in map_text.split("\n") if not line.rstrip().endswith(f" {symbol} = ."))
    return edit


def grown_to(size):
    """An edit of the image that appends bytes after its last section, up to a file of SIZE bytes."""
    def edit(pe, _map_text):
        data = bytes(pe.__data__)
        assert len(data) < size, "the case no longer grows the shipped saver"
        pe.__data__ = data + b"\0" * (size - len(data))
    return edit


def with_certificate_table(size=2368, grown_to_size=None, cut=0, misalign=0, entry_length=None, kind=None,
                           in_section=None):
    """An edit that appends a certificate table of SIZE bytes as signing does,
    one PKCS#7 entry that fills it, 8-byte aligned after the last section,
    with the directory's security entry naming it; the image first grown to
    GROWN_TO_SIZE bytes when given. The faults: CUT bytes cut off the end of
    the file, the table named MISALIGN bytes early, its entry's length or type
    other than the table's, or the entry naming the raw data of the section
    IN_SECTION instead (or that file offset, when it is a number)."""
    def edit(pe, _map_text):
        data = bytes(pe.__data__)
        if grown_to_size:
            data += b"\0" * (grown_to_size - len(data))
        data += b"\0" * (-len(data) % 8)
        offset = len(data)
        header = struct.pack("<IHH", size if entry_length is None else entry_length, 0x0200,
                             2 if kind is None else kind)
        data = data + header + bytes(range(256)) * ((size - 8) // 256) + b"\x5a" * ((size - 8) % 256)
        pe.__data__ = data[:len(data) - cut]
        if isinstance(in_section, int):
            offset = in_section
        elif in_section:
            section = next(s for s in pe.sections if s.Name.rstrip(b"\0") == in_section)
            offset = section.PointerToRawData
        entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
        entry.VirtualAddress, entry.Size = offset - misalign, size
    return edit


def wrong_checksum(pe, _map_text):
    """An edit that leaves the header's checksum one above the file's."""
    pe.OPTIONAL_HEADER.CheckSum = pe.generate_checksum() + 1


wrong_checksum.keeps_checksum = True


def no_map_file(_map_text):
    """An edit of the map that leaves no map file at all."""
    return None


# name, the image (a broken_image_* program, or None for the shipped saver),
# an edit of its copy (given the image and its map), an edit of its map, and
# each check that must fail with a phrase of its line; no other check may fail.
BROKEN_IMAGE_CASES = [
    ("the shipped saver", None, None, None, []),
    # A ROM image's magic: pefile still reads the rest as PE32, so this alone fails.
    ("not a PE32 optional header", None, set_header(Magic=0x107), None,
     [("PE32", "optional-header magic 0x107")]),
    ("linked with the C runtime", "broken_image_c_runtime", None, None,
     [("imports", "imports msvcrt.dll, not one of"), ("no TLS directory", "TLS directory at RVA"),
      ("no static constructors", "constructor list at"), ("size", "bytes (at most 21.5 KB, 22016 bytes)")]),
    ("msvcrt.dll beside the four system DLLs", "broken_image_fifth_dll", None, None,
     [("imports", "imports msvcrt.dll, not one of the system DLLs the saver may use")]),
    ("msvcrt.dll delay-loaded beside them", "broken_image_delay_loaded_dll", None, None,
     [("imports", "imports msvcrt.dll, not one of the system DLLs the saver may use")]),
    ("msvcrt.dll delay-loaded, named by the data directory", "broken_image_delay_loaded_dll",
     delay_descriptor_in_directory, None,
     [("imports", "imports msvcrt.dll, not one of the system DLLs the saver may use")]),
    ("ADVAPI32 not imported", "broken_image_no_advapi32", None, None,
     [("imports", "does not import advapi32.dll")]),
    ("a thread-local variable", "broken_image_tls", None, None,
     [("no TLS directory", "TLS directory at RVA")]),
    ("a TLS entry with an address alone", None, set_tls_entry(0x5000, 0), None,
     [("no TLS directory", "TLS directory at RVA 0x5000, 0 bytes")]),
    ("a TLS entry with a size alone", None, set_tls_entry(0, 24), None,
     [("no TLS directory", "TLS directory at RVA 0x0, 24 bytes")]),
    ("header versions 5.0", "broken_image_windows_5", None, None,
     [("operating-system version", "5.0 (wanted 4.0)"), ("subsystem version", "5.0 (wanted 4.0)")]),
    ("operating-system version 5.0 alone", None, set_header(MajorOperatingSystemVersion=5), None,
     [("operating-system version", "5.0 (wanted 4.0)")]),
    ("operating-system version 4.10 alone", None, set_header(MinorOperatingSystemVersion=10), None,
     [("operating-system version", "4.10 (wanted 4.0)")]),
    ("subsystem version 5.0 alone", None, set_header(MajorSubsystemVersion=5), None,
     [("subsystem version", "5.0 (wanted 4.0)")]),
    ("subsystem version 4.10 alone", None, set_header(MinorSubsystemVersion=10), None,
     [("subsystem version", "4.10 (wanted 4.0)")]),
    ("console subsystem", None, set_header(Subsystem=3), None, [("GUI subsystem", "subsystem 3")]),
    ("a global that needs a constructor", "broken_image_constructor", None, None,
     [("no static constructors", ": 1 entries")]),
    # The map's list is empty, but the image holds an entry where the -1 or the 0 belongs.
    ("a constructor word in the image", None, constructor_word(0, 0x401000), None,
     [("no static constructors", ": 0 entries, in the image 00401000 00000000")]),
    ("the list's end word not 0", None, constructor_word(1, 0x401000), None,
     [("no static constructors", ": 0 entries, in the image ffffffff 00401000")]),
    ("the map names no constructor list", None, None, without_map_line("___CTOR_LIST__"),
     [("no static constructors", "the map names no constructor list")]),
    ("the map names no end of the list", None, None, without_map_line("___DTOR_LIST__"),
     [("no static constructors", "the map names no constructor list")]),
    ("no map file", None, None, no_map_file, [("linker map", "cannot read ")]),
    # The signed file: its certificate table is no part of the image the size rule holds.
    ("a certificate table", None, with_certificate_table(), None, []),
    ("a certificate table that alone takes the file past the limit", None,
     with_certificate_table(size=check_saver_image.MAXIMUM_SIZE_BYTES), None, []),
    # Signing pads the image to 8 bytes before the table: 8 past the limit.
    ("past the limit without its certificate table", None,
     with_certificate_table(grown_to_size=check_saver_image.MAXIMUM_SIZE_BYTES + 8), None,
     [("size", f"{check_saver_image.MAXIMUM_SIZE_BYTES + 8} bytes without its certificate table of 2368 bytes")]),
    ("a certificate table cut short", None, with_certificate_table(cut=100), None,
     [("certificate table", "runs 100 bytes past the end of the")]),
    ("a certificate entry longer than its table", None, with_certificate_table(entry_length=2376), None,
     [("certificate table", "says 2376 bytes, the table has 2368 left (truncated)")]),
    ("a certificate table not 8-byte aligned", None, with_certificate_table(misalign=4), None,
     [("certificate table", "not 8-byte aligned")]),
    ("a certificate table inside a section", None, with_certificate_table(size=512, in_section=b".rsrc"), None,
     [("certificate table", "inside section .rsrc")]),
    ("a certificate table inside the headers", None, with_certificate_table(size=64, in_section=0x200), None,
     [("certificate table", "inside the headers")]),
    ("a certificate entry that is no PKCS#7 signature", None, with_certificate_table(kind=1), None,
     [("certificate table", "revision 0x200, type 1 (wanted")]),
    ("a header checksum that is not the file's", None, wrong_checksum, None, [("checksum", "header 0x")]),
    # One byte past 21.5 KB; the shipped saver, the first row, may be 21.5 KB to the byte.
    ("one byte more than 21.5 KB", None, grown_to(43 * 512 + 1), None,
     [("size", "22017 bytes (at most 21.5 KB, 22016 bytes)")]),
]


def set_manifest_type(type_id):
    """An edit that gives the manifest's resources another type."""
    def edit(pe, _map_text):
        manifest_type(pe).struct.Name = type_id
    return edit


def set_manifest_id(resource_id):
    """An edit that gives the manifest another resource number."""
    def edit(pe, _map_text):
        manifest_type(pe).directory.entries[0].struct.Name = resource_id
    return edit


def manifest_type(pe):
    return next(entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries if entry.id == check_saver_image.RT_MANIFEST)


def replace_in_manifest(old, new):
    """An edit of the manifest's bytes in the image, keeping their length."""
    def edit(pe, _map_text):
        data = manifest_type(pe).directory.entries[0].directory.entries[0].data.struct
        text = pe.get_data(data.OffsetToData, data.Size)
        assert len(old) == len(new) and text.count(old) == 1, "the case no longer matches the shipped manifest"
        pe.set_bytes_at_rva(data.OffsetToData + text.index(old), new)
    return edit


# As above, for where the image keeps its manifest; the checks of its text
# have a table of their own, and one case here shows that they read the
# resource.
BROKEN_MANIFEST_RESOURCE_CASES = [
    ("the shipped saver", None, None, []),
    ("no manifest", None, set_manifest_type(23), [("manifest resource", "RT_MANIFEST resources: none")]),
    ("the manifest numbered 2", None, set_manifest_id(2), [("manifest resource", "RT_MANIFEST resources: id 2 language")]),
    ("a second manifest", "broken_image_two_manifests", None,
     [("manifest resource", "RT_MANIFEST resources: id 1 language 1033, id 2 language 1033")]),
    ("the resource's manifest asks for administrator rights", None,
     replace_in_manifest(b'level="asInvoker"', b'level="highestAv"'),
     [("manifest execution level", "level='highestAv'")]),
]


def image_and_map(name):
    if name is None:
        return SHIPPED_SAVER, SHIPPED_SAVER + ".map"
    path = os.path.join(BROKEN_IMAGES, f"{name}.exe")
    return path, path + ".map"


def failed_checks_of(check, image_path):
    """The checks that failed when CHECK was given the image, and what it printed."""
    check_saver_image.failed_checks.clear()
    pe = pefile.PE(image_path)
    with contextlib.redirect_stdout(io.StringIO()) as output:
        check(pe)
    pe.close()
    return list(check_saver_image.failed_checks), output.getvalue()


class BrokenCopies(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="broken-image-")

    def tearDown(self):
        shutil.rmtree(self.directory)

    def copy_with_edits(self, name, image_path, map_path, edit_image, edit_map):
        """The image and its map as the case has them, written as files of their own."""
        with open(map_path, encoding="utf-8", errors="replace") as map_file:
            map_text = map_file.read()
        if edit_image is None and edit_map is None:
            return image_path, map_path
        copy_path = os.path.join(self.directory, name.replace(" ", "_") + ".exe")
        pe = pefile.PE(image_path)
        if edit_image:
            edit_image(pe, map_text)
        pe.write(copy_path)
        pe.close()
        # An edit breaks the header's checksum as a side effect; only the
        # checksum's own case keeps it broken.
        if not getattr(edit_image, "keeps_checksum", False):
            pe = pefile.PE(copy_path)
            pe.OPTIONAL_HEADER.CheckSum = pe.generate_checksum()
            pe.write(copy_path)
            pe.close()
        copy_map = copy_path + ".map"
        map_copy_text = edit_map(map_text) if edit_map else map_text
        if map_copy_text is not None:
            with open(copy_map, "w", encoding="utf-8") as map_file:
                map_file.write(map_copy_text)
        return copy_path, copy_map


class ImageRules(BrokenCopies):
    def test_each_broken_image_fails_by_name(self):
        for name, image, edit_image, edit_map, expected in BROKEN_IMAGE_CASES:
            with self.subTest(name):
                image_path, map_path = self.copy_with_edits(name, *image_and_map(image), edit_image, edit_map)
                failed, output = failed_checks_of(lambda pe: check_saver_image.check_image_rules(pe, map_path),
                                                  image_path)
                assert_fails_with(self, expected, failed, output)

    def test_each_misplaced_manifest_fails_by_name(self):
        for name, image, edit_image, expected in BROKEN_MANIFEST_RESOURCE_CASES:
            with self.subTest(name):
                image_path, _ = self.copy_with_edits(name, *image_and_map(image), edit_image, None)
                failed, output = failed_checks_of(check_saver_image.check_manifest, image_path)
                assert_fails_with(self, expected, failed, output)


def not_an_image(pe, _map_text):
    """An edit that leaves no PE signature."""
    pe.NT_HEADERS.Signature = 0x5858


not_an_image.keeps_checksum = True


# name, the image, an edit of its copy, the checker's exit status, and its last line.
VERDICT_CASES = [
    ("the shipped saver passes", None, None, 0, "all passed"),
    ("a console subsystem fails", None, set_header(Subsystem=3), 1, "1 failed: GUI subsystem"),
    # The manifest is checked apart from the other rules of the image.
    ("a missing manifest fails", None, set_manifest_type(23), 1, "1 failed: manifest resource"),
    ("a file that is no PE image fails", None, not_an_image, 1, "FAIL  PE image: "),
]


class CheckerVerdict(BrokenCopies):
    """The checker run as the test command runs it: its exit status and its last line."""

    def test_each_verdict(self):
        for name, image, edit_image, status, last_line in VERDICT_CASES:
            with self.subTest(name):
                image_path, map_path = self.copy_with_edits(name, *image_and_map(image), edit_image, None)
                run = subprocess.run([sys.executable, check_saver_image.__file__, image_path, "--map", map_path],
                                     capture_output=True, text=True, check=False)
                self.assertEqual(status, run.returncode, run.stdout + run.stderr)
                self.assertTrue(run.stdout.splitlines()[-1].startswith(last_line), run.stdout)


if __name__ == "__main__":
    SHIPPED_MANIFEST_PATH, SHIPPED_SAVER, BROKEN_IMAGES = sys.argv[1:4]
    del sys.argv[1:4]
    with open(SHIPPED_MANIFEST_PATH, encoding="utf-8") as manifest_file:
        SHIPPED_MANIFEST = manifest_file.read()
    unittest.main(verbosity=2)
