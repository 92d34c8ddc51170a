#!/usr/bin/python3
"""Checks the shipped saver image: the headers, imports and manifest that let it run on a bare Windows.

    check_saver_image.py SAVER [--map LINKER_MAP]

Every check prints one line, "ok" or "FAIL", with its name and what it found;
the exit code is 1 when any check failed. Uses Debian's python3-pefile, which
is installed for the system's interpreter (hence /usr/bin/python3).
"""

import argparse
import os
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

# Exactly the DLLs the saver imports: each of them must be imported, and no
# other may be. Only DLLs every 32-bit Windows ships, from Windows 95 on; no C
# runtime.
IMPORTED_DLLS = ("kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll")

# Windows 95 and NT 4.0 refuse images whose header asks for a later system.
REQUIRED_HEADER_VERSION = (4, 0)

# The smallest step of 512 bytes, the file alignment, that holds the saver.
MAXIMUM_SIZE_BYTES = 43 * 512

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V2 = "urn:schemas-microsoft-com:asm.v2"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY_V1 = "urn:schemas-microsoft-com:compatibility.v1"
WINDOWS_SETTINGS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
WINDOWS_SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"

SUPPORTED_OS_IDS = (
    ("Vista", "{e2011457-1546-43c5-a5fe-008deee3d3f0}"),
    ("7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"),
    ("8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"),
    ("8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"),
    ("10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),
)

# A delay-load descriptor's size, and bounds that keep the scan for them from
# reading a stray word as the start of a long list.
DELAY_DESCRIPTOR_BYTES = 32
MAX_NAME_BYTES = 255
MAX_DELAY_THUNKS = 4096

RT_MANIFEST = 24
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1

# A signed image's certificate table (the security entry of the data
# directory, whose address is a file offset): WIN_CERTIFICATE entries of
# dwLength, wRevision and wCertificateType, then the data, each entry padded
# to 8 bytes. Authenticode's is revision 2.0, PKCS#7 signed data.
CERTIFICATE_HEADER_BYTES = 8
WIN_CERT_REVISION_2_0 = 0x0200
WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002

failed_checks = []


def report(name, ok, detail):
    print(f"{'ok  ' if ok else 'FAIL'}  {name}: {detail}")
    if not ok:
        failed_checks.append(name)


def check_image_kind(pe):
    magic = pe.OPTIONAL_HEADER.Magic
    report("PE32", magic == 0x10B, f"optional-header magic {magic:#x} (PE32 is 0x10b)")
    subsystem = pe.OPTIONAL_HEADER.Subsystem
    report("GUI subsystem", subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
           f"subsystem {subsystem} (Windows GUI is 2)")


def string_at(pe, rva):
    """The printable ASCII string at RVA, up to its terminating zero; None when there is none."""
    try:
        data = pe.get_string_at_rva(rva, MAX_NAME_BYTES + 1)
    except pefile.PEFormatError:
        return None
    if not 0 < len(data) <= MAX_NAME_BYTES or not all(0x20 < byte < 0x7F for byte in data):
        return None
    return data.decode("ascii")


def thunk_names(pe, rva):
    """The function names (or #ordinals) of the zero-ended list of 32-bit thunks at RVA; None when it is not one."""
    names = []
    for index in range(MAX_DELAY_THUNKS):
        try:
            thunk = pe.get_dword_at_rva(rva + 4 * index)
        except pefile.PEFormatError:
            return None
        if thunk is None:
            return None
        if thunk == 0:
            return names
        if thunk & 0x80000000:
            names.append(f"#{thunk & 0xFFFF}")
            continue
        name = string_at(pe, thunk + 2)
        if name is None:
            return None
        names.append(name)
    return None


def scanned_delay_imports(pe):
    """(descriptor RVA, DLL name, function names) for every delay-load descriptor in the image's sections.

    GNU ld leaves the delay-import entry of the data directory empty: the
    descriptors that dlltool's delay-import libraries bring are found only in
    the sections. A descriptor (ImgDelayDescr) is eight words: attributes, 1
    for the RVA form every linker since Visual C++ 6 writes; the RVAs of the
    DLL's name, its module handle, its address table and its name table; then
    the bound and unload tables and a time stamp, which may be zero.
    """
    found = []
    image_size = pe.OPTIONAL_HEADER.SizeOfImage
    for section in pe.sections:
        data = section.get_data()
        for offset in range(0, len(data) - DELAY_DESCRIPTOR_BYTES + 1, 4):
            attributes, name_rva, handle_rva, table_rva, names_rva = struct.unpack_from("<5I", data, offset)
            if attributes != 1 or not all(0 < rva < image_size for rva in (name_rva, handle_rva, table_rva, names_rva)):
                continue
            dll = string_at(pe, name_rva)
            if dll is None or "." not in dll:
                continue
            names = thunk_names(pe, names_rva)
            if names:
                found.append((section.VirtualAddress + offset, dll, names))
    return found


def imported_modules(pe):
    """(DLL name, function names, how it is imported) for every import, plain or delay-loaded."""
    modules = []
    listed_descriptors = set()
    for kind, attribute in (("imported", "DIRECTORY_ENTRY_IMPORT"), ("delay-loaded", "DIRECTORY_ENTRY_DELAY_IMPORT")):
        for entry in getattr(pe, attribute, []):
            names = [symbol.name.decode("ascii", "replace") if symbol.name else f"#{symbol.ordinal}"
                     for symbol in entry.imports]
            modules.append((entry.dll.decode("ascii", "replace"), names, kind))
            if kind == "delay-loaded":
                listed_descriptors.add(pe.get_rva_from_offset(entry.struct.get_file_offset()))
    for rva, dll, names in scanned_delay_imports(pe):
        if rva not in listed_descriptors:
            modules.append((dll, names, "delay-loaded, not in the data directory"))
    return modules


def check_imports(pe):
    modules = imported_modules(pe)
    found = [dll.lower() for dll, _, _ in modules]
    foreign = sorted({dll for dll, _, _ in modules if dll.lower() not in IMPORTED_DLLS}, key=str.lower)
    missing = [dll for dll in IMPORTED_DLLS if dll not in found]
    problems = []
    if foreign:
        problems.append(f"imports {', '.join(foreign)}, not one of the system DLLs the saver may use")
    if missing:
        problems.append(f"does not import {', '.join(missing)}")
    allowed = ", ".join(IMPORTED_DLLS)
    report("imports", not problems, "; ".join(problems) if problems else f"exactly {allowed}")
    for dll, names, kind in modules:
        print(f"      {dll} ({kind}, {len(names)}): {', '.join(names)}")


def check_no_tls(pe):
    # A TLS directory means a runtime's thread-local storage and its callbacks
    # made it into the image; the saver has neither.
    tls = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_TLS"]]
    empty = tls.VirtualAddress == 0 and tls.Size == 0
    report("no TLS directory", empty,
           "the data directory entry is empty" if empty
           else f"TLS directory at RVA {tls.VirtualAddress:#x}, {tls.Size} bytes")


def check_header_versions(pe):
    header = pe.OPTIONAL_HEADER
    wanted = "%d.%d" % REQUIRED_HEADER_VERSION
    for name, version in (
            ("operating-system version", (header.MajorOperatingSystemVersion, header.MinorOperatingSystemVersion)),
            ("subsystem version", (header.MajorSubsystemVersion, header.MinorSubsystemVersion))):
        report(name, version == REQUIRED_HEADER_VERSION, f"{version[0]}.{version[1]} (wanted {wanted})")


def manifest_resources(pe):
    """(name or id, language, data) for every RT_MANIFEST resource."""
    found = []
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if type_entry.id != RT_MANIFEST:
            continue
        for name_entry in type_entry.directory.entries:
            key = name_entry.id if name_entry.name is None else str(name_entry.name)
            for language_entry in name_entry.directory.entries:
                data = language_entry.data.struct
                found.append((key, language_entry.id, pe.get_data(data.OffsetToData, data.Size)))
    return found


def find_path(root, path):
    """The element at path, a list of (namespace, tag) below root; None when any step is missing."""
    element = root
    for namespace, tag in path:
        element = element.find(f"{{{namespace}}}{tag}")
        if element is None:
            return None
    return element


def describe(path):
    return "/".join(f"{tag} ({namespace})" for namespace, tag in path)


def check_manifest_text(text):
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        report("manifest XML", False, f"does not parse: {error}")
        return
    report("manifest XML", True, f"parses, {len(text)} bytes")

    root_ok = root.tag == f"{{{ASM_V1}}}assembly" and root.get("manifestVersion") == "1.0"
    report("manifest assembly", root_ok,
           f"root {root.tag} manifestVersion={root.get('manifestVersion')!r} "
           f"(wanted assembly in {ASM_V1}, manifestVersion '1.0')")

    level_path = [(ASM_V2, "trustInfo"), (ASM_V2, "security"), (ASM_V2, "requestedPrivileges"),
                  (ASM_V2, "requestedExecutionLevel")]
    level = find_path(root, level_path)
    if level is None:
        report("manifest execution level", False, f"no {describe(level_path)}")
    else:
        attributes = (level.get("level"), level.get("uiAccess"))
        report("manifest execution level", attributes == ("asInvoker", "false"),
               f"level={attributes[0]!r} uiAccess={attributes[1]!r} (wanted 'asInvoker', 'false')")

    application_path = [(COMPATIBILITY_V1, "compatibility"), (COMPATIBILITY_V1, "application")]
    application = find_path(root, application_path)
    if application is None:
        report("manifest supported systems", False, f"no {describe(application_path)}")
    else:
        listed = {(entry.get("Id") or "").lower() for entry in application.findall(f"{{{COMPATIBILITY_V1}}}supportedOS")}
        missing = [name for name, guid in SUPPORTED_OS_IDS if guid not in listed]
        report("manifest supported systems", not missing,
               f"missing Windows {', '.join(missing)}" if missing
               else f"Windows {', '.join(name for name, _ in SUPPORTED_OS_IDS)}")

    settings_path = [(ASM_V3, "application"), (ASM_V3, "windowsSettings")]
    for namespace, tag, wanted in ((WINDOWS_SETTINGS_2005, "dpiAware", "true/pm"),
                                   (WINDOWS_SETTINGS_2016, "dpiAwareness", "PerMonitorV2, PerMonitor")):
        element = find_path(root, settings_path + [(namespace, tag)])
        if element is None:
            report(f"manifest {tag}", False, f"no {describe(settings_path + [(namespace, tag)])}")
        else:
            value = (element.text or "").strip()
            report(f"manifest {tag}", value == wanted, f"{value!r} (wanted {wanted!r})")


def check_manifest(pe):
    manifests = manifest_resources(pe)
    keys = [f"id {key} language {language}" for key, language, _ in manifests]
    one = len(manifests) == 1 and manifests[0][0] == CREATEPROCESS_MANIFEST_RESOURCE_ID
    report("manifest resource", one,
           f"RT_MANIFEST resources: {', '.join(keys) if keys else 'none'} (wanted exactly one, id 1)")
    if manifests:
        check_manifest_text(manifests[0][2])


def map_symbol(map_text, name):
    """The address the linker gave NAME in the map ("0x... NAME = ."), or None."""
    match = re.search(r"^\s+0x([0-9a-fA-F]+)\s+" + re.escape(name) + r" = \.", map_text, re.MULTILINE)
    return int(match.group(1), 16) if match else None


def check_no_constructors(pe, map_text):
    """Nothing runs static constructors in a program without the C runtime.

    The linker lays the constructor list out as -1, the entries, 0, with the
    destructor list right after it; an empty list is those two words alone.
    The map gives where the list lies, the image what is there.
    """
    start = map_symbol(map_text, "___CTOR_LIST__")
    end = map_symbol(map_text, "___DTOR_LIST__")
    if start is None or end is None:
        report("no static constructors", False, "the map names no constructor list")
        return
    entries = (end - start) // 4 - 2
    words = pe.get_data(start - pe.OPTIONAL_HEADER.ImageBase, end - start)
    in_image = " ".join(words[k:k + 4][::-1].hex() for k in range(0, len(words), 4))
    report("no static constructors", entries == 0 and words == b"\xff\xff\xff\xff\x00\x00\x00\x00",
           f"constructor list at {start:#x}: {entries} entries, in the image {in_image}")


def check_linker_map(pe, map_path):
    """Checks that read the linker's map file of this image: it shows what
    the linker put in, which the stripped image alone does not tell."""
    if map_path is None:
        print("      (no linker map given: its checks are skipped)")
        return
    try:
        with open(map_path, encoding="utf-8", errors="replace") as map_file:
            map_text = map_file.read()
    except OSError as error:
        report("linker map", False, f"cannot read {map_path}: {error.strerror}")
        return
    check_no_constructors(pe, map_text)


def certificate_table(pe):
    """(file offset, size) of the security entry of the data directory; (0, 0) for an unsigned image."""
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    return entry.VirtualAddress, entry.Size


def certificate_table_problem(pe):
    """What is wrong with the certificate table, read as the loader and the
    verifiers read it, or None. A table inside a section would be mapped as
    code or data, and one the file does not hold whole cannot be verified."""
    offset, size = certificate_table(pe)
    data = pe.__data__
    if offset == 0 and size == 0:
        return None
    if offset == 0 or size == 0:
        return f"the security entry has offset {offset:#x} and {size} bytes: one without the other"
    if offset % 8:
        return f"at file offset {offset:#x}, not 8-byte aligned"
    if offset + size > len(data):
        return (f"at file offset {offset:#x}, {size} bytes: runs {offset + size - len(data)} bytes past the end "
                f"of the {len(data)}-byte file (truncated)")
    if offset < pe.OPTIONAL_HEADER.SizeOfHeaders:
        return f"at file offset {offset:#x}, inside the headers ({pe.OPTIONAL_HEADER.SizeOfHeaders} bytes)"
    for section in pe.sections:
        start, length = section.PointerToRawData, section.SizeOfRawData
        if length and offset < start + length and start < offset + size:
            name = section.Name.rstrip(b"\0").decode("ascii", "replace")
            return f"at file offset {offset:#x}, {size} bytes: inside section {name} ({start:#x}, {length} bytes)"
    position, end = offset, offset + size
    while position < end:
        if end - position < CERTIFICATE_HEADER_BYTES:
            return f"{end - position} bytes at {position:#x} are too few for a certificate entry (truncated)"
        length, revision, kind = struct.unpack_from("<IHH", data, position)
        if length < CERTIFICATE_HEADER_BYTES or position + length > end:
            return (f"the entry at {position:#x} says {length} bytes, the table has {end - position} left "
                    "(truncated)")
        if revision != WIN_CERT_REVISION_2_0 or kind != WIN_CERT_TYPE_PKCS_SIGNED_DATA:
            return (f"the entry at {position:#x} is revision {revision:#x}, type {kind} "
                    f"(wanted revision 0x200, type 2, PKCS#7 signed data)")
        position += (length + 7) // 8 * 8
    return None


def check_certificate_table(pe):
    offset, size = certificate_table(pe)
    problem = certificate_table_problem(pe)
    if problem:
        report("certificate table", False, problem)
    elif size == 0:
        report("certificate table", True, "none: the image is unsigned")
    else:
        report("certificate table", True,
               f"{size} bytes at file offset {offset:#x}: within the file, 8-byte aligned, outside every section")


def check_checksum(pe):
    """The header's checksum, which signing rewrites and Windows checks for drivers and boot images."""
    stored, computed = pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum()
    report("checksum", stored == computed, f"header {stored:#010x}, the file's {computed:#010x}")


def check_size(pe):
    """The image as the linker made it, without the certificate table that
    signing appends: at most MAXIMUM_SIZE_BYTES."""
    total = len(pe.__data__)
    offset, size = certificate_table(pe)
    # What the file holds of the table, even of one its own rule refuses.
    table = max(0, min(total, offset + size) - offset) if offset else 0
    limit = f"(at most {MAXIMUM_SIZE_BYTES / 1024:g} KB, {MAXIMUM_SIZE_BYTES} bytes)"
    if table:
        size = total - table
        report("size", size <= MAXIMUM_SIZE_BYTES,
               f"{size} bytes without its certificate table of {table} bytes, {total} in all {limit}")
    else:
        report("size", total <= MAXIMUM_SIZE_BYTES, f"{total} bytes {limit}")


def check_image_rules(pe, map_path):
    """Every check of the image but its manifest, which has rules of its own."""
    check_image_kind(pe)
    check_imports(pe)
    check_no_tls(pe)
    check_header_versions(pe)
    check_linker_map(pe, map_path)
    check_certificate_table(pe)
    check_checksum(pe)
    check_size(pe)


def main():
    parser = argparse.ArgumentParser(description="Checks the shipped saver image.")
    parser.add_argument("saver")
    parser.add_argument("--map", dest="map_path", help="the linker's map file of the saver")
    arguments = parser.parse_args()

    print(arguments.saver)
    try:
        pe = pefile.PE(arguments.saver)
    except (OSError, pefile.PEFormatError) as error:
        report("PE image", False, str(error))
        return 1

    check_image_rules(pe, arguments.map_path)
    check_manifest(pe)

    if failed_checks:
        print(f"{len(failed_checks)} failed: {', '.join(failed_checks)}")
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
