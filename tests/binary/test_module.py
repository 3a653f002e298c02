"""Structure of the shipped DLLs, tarn.dll and tarnw.dll of each architecture: machine, export
table, stack cleanup, resource, imports."""
import re
import struct
import subprocess
import unittest

import pefile

from tarn_binary import ARCHES, EXPORTS, VERSIONS, WIDE_EXPORTS, def_file_exports, dll_path

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "msvcrt.dll",
               "ntdll.dll", "shell32.dll", "ole32.dll"}

def project_version(module):
    """A module's version as CMakeLists.txt states it: its resource text ("1, 0, 0, 3") and its
    two 32-bit halves."""
    parts = [int(part) for part in VERSIONS[module].split(".")]
    return ", ".join(map(str, parts)), (parts[0] << 16 | parts[1], parts[2] << 16 | parts[3])


TARN_VERSION = project_version("tarn")
TARNW_VERSION = project_version("tarnw")

VERSION_STRINGS = {
    "Comments": "Cryptogram,Processor,chmOpen,GetQzDbUser,CreateDir,DelDir,DelFile,GetDirFiles,"
                "Base64Encode,Base64Decode",
    "CompanyName": "",
    "FileDescription": "tarn DLL",
    "FileVersion": TARN_VERSION[0],
    "InternalName": "tarn",
    "LegalCopyright": "",
    "LegalTrademarks": "",
    "OriginalFilename": "tarn.DLL",
    "PrivateBuild": "",
    "ProductVersion": TARN_VERSION[0],
    "SpecialBuild": "",
}

WIDE_VERSION_STRINGS = {
    "Comments": "CreateDirW,DelFileW,DelDirW,GetDirFilesW,chmOpenW,CountDirFilesW,GetLastFailureW",
    "CompanyName": "",
    "FileDescription": "tarnw DLL (Unicode paths)",
    "FileVersion": TARNW_VERSION[0],
    "InternalName": "tarnw",
    "LegalCopyright": "",
    "LegalTrademarks": "",
    "OriginalFilename": "tarnw.DLL",
    "PrivateBuild": "",
    "ProductVersion": TARNW_VERSION[0],
    "SpecialBuild": "",
}


# The ANSI forms of the KERNEL32 file calls. Neither module makes one: the file utilities work in
# UTF-16, and tarn.dll converts its ANSI arguments itself, exactly, where an "A" call would
# convert names by best fit (a fullwidth reverse solidus to a separator). tarnw.dll takes UTF-16
# names and long paths, which one ANSI call on the way would cut to the code page and MAX_PATH.
ANSI_FILE_CALLS = {
    "CopyFileA", "CreateDirectoryA", "CreateDirectoryExA", "CreateFileA", "DeleteFileA",
    "FindFirstFileA", "FindFirstFileExA", "FindNextFileA", "GetFileAttributesA",
    "GetFileAttributesExA", "GetFullPathNameA", "GetLongPathNameA", "GetShortPathNameA",
    "MoveFileA", "MoveFileExA", "RemoveDirectoryA", "SetFileAttributesA",
}


class ModuleStructure:
    arch = None
    module = "tarn"
    exports = EXPORTS
    version_strings = VERSION_STRINGS
    version = TARN_VERSION[1]
    # tarn.dll keeps no failure record; tarnw.dll keeps each thread's in fiber-local storage,
    # freed when the thread ends and, with every thread's, when the module is unloaded.
    fiber_local_calls = set()

    @classmethod
    def setUpClass(cls):
        cls.path = dll_path(cls.arch, cls.module)
        cls.pe = pefile.PE(str(cls.path))

    def test_machine_and_kind(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, ARCHES[self.arch])
        self.assertTrue(self.pe.FILE_HEADER.Characteristics & 0x2000, "not a DLL")
        self.assertEqual(self.pe.FILE_HEADER.TimeDateStamp, 0, "timestamp breaks reproducibility")

    def test_export_directory(self):
        expected = {name: ordinal for name, (ordinal, _) in self.exports.items()}
        self.assertEqual(def_file_exports(self.module), expected, "the module definition file")
        directory = self.pe.DIRECTORY_ENTRY_EXPORT
        self.assertEqual(directory.name, f"{self.module}.dll".encode())
        # Exactly the module's exports, by name at ordinals 1 to N, none without a name.
        self.assertEqual(directory.struct.Base, 1)
        self.assertEqual(len(directory.symbols), len(expected))
        found = {s.name.decode(): s.ordinal for s in directory.symbols if s.name}
        self.assertEqual(found, expected)
        self.assertEqual(sorted(found.values()), list(range(1, len(expected) + 1)))
        for symbol in directory.symbols:
            self.assertIsNone(symbol.forwarder, symbol.name)
            section = self.pe.get_section_by_rva(symbol.address)
            self.assertTrue(section.Characteristics & 0x20000000, f"{symbol.name} is not code")

    def test_version_resource(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), self.version)
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), self.version)
        self.assertEqual((fixed.FileFlagsMask, fixed.FileFlags), (0x3F, 0))
        self.assertEqual((fixed.FileOS, fixed.FileType, fixed.FileSubtype), (4, 2, 0))

        [string_info] = [i for i in self.pe.FileInfo[0] if i.Key == b"StringFileInfo"]
        [table] = string_info.StringTable
        self.assertEqual(table.LangID, b"080404b0")
        strings = {k.decode(): v.decode() for k, v in table.entries.items()}
        self.assertEqual(set(strings) - {"ProductName"}, set(self.version_strings))
        for key, value in self.version_strings.items():
            self.assertEqual(strings[key], value, key)
        self.assertTrue(strings["ProductName"].strip())

        [var_info] = [i for i in self.pe.FileInfo[0] if i.Key == b"VarFileInfo"]
        self.assertEqual(var_info.Var[0].entry, {b"Translation": "0x0804 0x04b0"})

        languages = [lang.id for kind in self.pe.DIRECTORY_ENTRY_RESOURCE.entries
                     if kind.id == pefile.RESOURCE_TYPE["RT_VERSION"]
                     for name in kind.directory.entries for lang in name.directory.entries]
        self.assertEqual(languages, [2052])

    def test_imports_only_system_dlls(self):
        imported = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(imported, SYSTEM_DLLS)
        # DPAPI is loaded from the system directory when a protected credential file is read:
        # an import would let the search order pick a planted crypt32.dll at load time.
        self.assertNotIn("crypt32.dll", imported)

    def test_no_thread_local_object_of_our_own(self):
        # Only the C++ runtime's own exception globals (two words) are emulated TLS: the failure
        # record is no thread_local (it was a 64 KiB one, which every calling thread paid for and
        # whose allocation aborted the host where memory ran out).
        word = 8 if self.arch == "win64" else 4
        self.assertLessEqual({size for size, _ in emulated_tls_objects(self.pe)}, {2 * word})

    def test_fiber_local_storage_only_for_the_failure_record(self):
        imported = {function.name.decode() for entry in self.pe.DIRECTORY_ENTRY_IMPORT
                    for function in entry.imports if function.name}
        self.assertEqual(imported & FIBER_LOCAL_CALLS, self.fiber_local_calls)

    def test_imports_no_ansi_file_call(self):
        imported = {function.name.decode() for entry in self.pe.DIRECTORY_ENTRY_IMPORT
                    if entry.dll.decode().lower() == "kernel32.dll"
                    for function in entry.imports if function.name}
        self.assertIn("FindFirstFileW", imported)
        self.assertEqual(imported & ANSI_FILE_CALLS, set())


# The fiber-local storage calls: the slot each thread's failure record is kept in.
FIBER_LOCAL_CALLS = {"FlsAlloc", "FlsFree", "FlsGetValue", "FlsSetValue"}


def emulated_tls_objects(pe):
    """The emulated TLS objects of a module, as (size, alignment). MinGW compiles thread_local to
    a control block in .data (size, alignment, an index that is 0 until first use, and a template
    or null) read through __emutls_get_address, which aborts the process where it cannot
    allocate a thread's copy. The module is stripped, so the blocks are found by their shape."""
    word, layout = (8, "<4Q") if pe.FILE_HEADER.Machine == 0x8664 else (4, "<4I")
    base = pe.OPTIONAL_HEADER.ImageBase
    end = base + pe.OPTIONAL_HEADER.SizeOfImage
    found = []
    for section in pe.sections:
        if section.Name.rstrip(b"\0") != b".data":
            continue
        data = section.get_data()
        for at in range(0, len(data) - 4 * word + 1, word):
            size, alignment, index, template = struct.unpack_from(layout, data, at)
            if (word < size <= 1 << 24 and alignment in (1, 2, 4, 8, 16, 32, 64) and index == 0
                    and (template == 0 or base <= template < end)):
                found.append((size, alignment))
    return found


class StdcallExports:
    """On 32-bit Windows each export removes its own arguments: the first return pops them."""

    def test_each_export_removes_its_argument_bytes(self):
        base = self.pe.OPTIONAL_HEADER.ImageBase
        for symbol in self.pe.DIRECTORY_ENTRY_EXPORT.symbols:
            name = symbol.name.decode()
            start = base + symbol.address
            listing = subprocess.run(
                ["i686-w64-mingw32-objdump", "-d", f"--start-address={start:#x}",
                 f"--stop-address={start + 4096:#x}", str(self.path)],
                check=True, capture_output=True, text=True).stdout
            first_return = re.search(r"\tret\s*(\$0x[0-9a-f]+)?", listing)
            self.assertIsNotNone(first_return, name)
            popped = int(first_return.group(1)[1:], 16) if first_return.group(1) else 0
            self.assertEqual(popped, self.exports[name][1], name)


class Win32Module(StdcallExports, ModuleStructure, unittest.TestCase):
    arch = "win32"


class Win64Module(ModuleStructure, unittest.TestCase):
    arch = "win64"


class WideModule(ModuleStructure):
    module = "tarnw"
    exports = WIDE_EXPORTS
    version_strings = WIDE_VERSION_STRINGS
    version = TARNW_VERSION[1]
    fiber_local_calls = FIBER_LOCAL_CALLS


class Win32WideModule(StdcallExports, WideModule, unittest.TestCase):
    arch = "win32"


class Win64WideModule(WideModule, unittest.TestCase):
    arch = "win64"


if __name__ == "__main__":
    unittest.main()
