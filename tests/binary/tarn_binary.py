"""What every build of tarn.dll and tarnw.dll must look like from outside, and helpers to read it."""
import json
import os
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]
DIST = pathlib.Path(os.environ.get("TARN_DIST", ROOT / "dist"))
# The versions as CMake writes them from CMakeLists.txt, the one place they are stated, here for
# the native build, which build.sh makes first: {"tarn": "1.0.0.3", "tarnw": ...}.
VERSIONS = json.loads((ROOT / "build" / "native" / "generated" / "version.json").read_text())

# name: (ordinal, bytes of arguments a 32-bit caller pushes)
EXPORTS = {
    "Base64Decode": (1, 16),
    "Base64Encode": (2, 16),
    "CreateDir": (3, 4),
    "Cryptogram": (4, 8),
    "DelDir": (5, 4),
    "DelFile": (6, 4),
    "GetDirFiles": (7, 12),
    "GetQzDbUser": (8, 8),
    "Processor": (9, 12),
    "chmOpen": (10, 16),
}

# tarnw.dll, the Unicode companion: name: (ordinal, bytes of arguments a 32-bit caller pushes)
WIDE_EXPORTS = {
    "CreateDirW": (1, 4),
    "DelDirW": (2, 4),
    "DelFileW": (3, 4),
    "GetDirFilesW": (4, 16),
    "chmOpenW": (5, 16),
    "CountDirFilesW": (6, 8),
    "GetLastFailureW": (7, 8),
}

ARCHES = {"win32": 0x14C, "win64": 0x8664}


def dll_path(arch, module="tarn"):
    return DIST / arch / f"{module}.dll"


def def_file_exports(module="tarn"):
    """The names and ordinals the module definition file lists."""
    text = (ROOT / "frame" / f"{module}.def").read_text()
    return {m.group(1): int(m.group(2)) for m in re.finditer(r"^\s+(\w+)\s+@(\d+)", text, re.M)}
