"""One process as n_tarn's externals meet it, for the PowerScript model: the executable's folder
and what lies in it (tarn.dll and tarnw.dll, each loadable or of the wrong bitness), a DLL that a
load by bare name would find elsewhere (a tarnw.dll planted in the current directory, a tarn.dll
on the PATH), the functions each DLL exports, and a log of every DLL call.

A call of a DLL's function behaves as PowerBuilder's: the DLL is the module of that name already
in the process, else the one a search by name finds (runtime error 14 when none loads); a
function the module does not export raises runtime error 15."""
from powerscript_model import PowerScriptRuntimeError, Program
from tarn_binary import EXPORTS, ROOT, WIDE_EXPORTS

SOURCE = (ROOT / "powerbuilder" / "n_tarn.sru").read_text(encoding="ascii").replace("\r\n", "\n")
FOLDER = "C:\\app\\"
EXECUTABLE = FOLDER + "app.exe"
IDE = "C:\\Program Files (x86)\\Appeon\\PowerBuilder 22.0\\IDE\\pb220.exe"
ON_PATH = "C:\\tools\\"
PLANTED = "C:\\Users\\me\\Downloads\\"
LOAD_WITH_ALTERED_SEARCH_PATH = 8
ERROR_BAD_EXE_FORMAT = 193

# Where a DLL lies: beside the executable and loadable, beside it with the other bitness, not
# there at all; for tarn.dll also elsewhere on the PATH only.
SHIPPED, WRONG_BITNESS, ABSENT, ELSEWHERE = "shipped", "wrong bitness", "absent", "elsewhere"


class Module:
    def __init__(self, handle, path, functions):
        self.handle, self.path, self.functions = handle, path, set(functions)


class Process:
    def __init__(self, companion=SHIPPED, library=SHIPPED, functions=tuple(WIDE_EXPORTS),
                 library_functions=tuple(EXPORTS), planted=False, ide=False, folder=FOLDER,
                 file_apis_ansi=True, bits=64, code_page="cp1252", **handlers):
        self.placement = {"tarnw.dll": companion, "tarn.dll": library}
        self.functions = {"tarnw.dll": set(functions), "tarn.dll": set(library_functions)}
        self.planted, self.ide, self.folder = planted, ide, folder
        self.file_apis_ansi, self.bits, self.code_page = file_apis_ansi, bits, code_page
        self.handlers = handlers
        self.modules = {}  # DLL name: Module, as the process has it loaded
        self.loads = []  # (path, flags) of every LoadLibraryExW
        self.calls = []  # (DLL, function, argument values)
        self.module_path_calls = 0
        self.last_error = 0
        self.shared = None

    def object(self, **handlers):
        """A new n_tarn in this process; `handlers` answer DLL calls (default: 0)."""
        externals = {
            "GetModuleFileNameW": self.module_file_name, "FileExists": self.file_exists,
            "LoadLibraryExW": self.load_library, "GetLastError": lambda: self.last_error,
            "GetModuleHandleW": self.module_handle, "GetProcAddress": self.proc_address,
            "AreFileApisANSI": lambda: int(self.file_apis_ansi),
        }
        for name in EXPORTS:
            externals[name] = self.external("tarn.dll", name, handlers)
        for name in WIDE_EXPORTS:
            externals[name] = self.external("tarnw.dll", name, handlers)
        program = Program(SOURCE, externals, self.shared)
        program.code_page, program.bits = self.code_page, self.bits
        program.application_handle = 0 if self.ide else 0x400000
        self.shared = program.shared
        return program

    def executable(self):
        return IDE if self.ide else EXECUTABLE

    def beside(self, dll, folder=None):
        return (folder or self.folder) + dll

    # kernel32
    def module_file_name(self, module, path, size):
        self.module_path_calls += module.value == 0
        assert size.value <= len(path.value) + 1, "told of more room than there is"
        name = self.executable() if module.value == 0 else next(
            m.path for m in self.modules.values() if m.handle == module.value)
        path.value = name
        return len(name)

    def file_exists(self, path):
        dll = path.value.rsplit("\\", 1)[-1].lower()
        return (path.value.lower() == self.beside(dll).lower()
                and self.placement.get(dll) in (SHIPPED, WRONG_BITNESS))

    def load_library(self, path, file, flags):
        self.loads.append((path.value, flags.value))
        assert file.value == 0 and flags.value == LOAD_WITH_ALTERED_SEARCH_PATH
        dll = path.value.rsplit("\\", 1)[-1].lower()
        assert path.value.lower() == self.beside(dll).lower(), "a load by other than full path"
        if self.placement[dll] == WRONG_BITNESS:
            self.last_error = ERROR_BAD_EXE_FORMAT
            return 0
        assert self.placement[dll] == SHIPPED
        return self.load(dll, path.value).handle

    def load(self, dll, path):
        if dll not in self.modules:
            handle = 0x10000000 * (len(self.modules) + 1)
            self.modules[dll] = Module(handle, path, self.functions[dll])
        return self.modules[dll]

    def module_handle(self, name):
        module = self.modules.get(name.value.lower())
        return module.handle if module else 0

    def proc_address(self, module, name):
        assert module.value != 0, "GetProcAddress on no module"
        found = next(m for m in self.modules.values() if m.handle == module.value)
        return 0x1000 if name.value in found.functions else 0

    # The DLLs, as PowerBuilder calls them.
    def search_by_name(self, dll):
        """The module a load by bare name gives: the one already loaded, else the first file the
        search order finds that loads (beside the executable, then the current directory and
        the PATH); runtime error 14 when none does. A file of the wrong bitness is passed over, as
        Windows' search does."""
        if dll in self.modules:
            return self.modules[dll]
        if self.placement[dll] == SHIPPED and not self.ide:  # the IDE's folder holds neither
            return self.load(dll, self.beside(dll))
        if dll == "tarnw.dll" and self.planted:
            return self.load(dll, PLANTED + dll)
        if dll == "tarn.dll" and self.placement[dll] == ELSEWHERE:
            return self.load(dll, ON_PATH + dll)
        raise PowerScriptRuntimeError(
            14, f"Error opening DLL library {dll} for external function")

    def external(self, dll, name, handlers):
        def call(*cells):
            self.calls.append((dll, name, tuple(cell.value for cell in cells)))
            module = self.search_by_name(dll)
            if name not in module.functions:
                raise PowerScriptRuntimeError(15, f"Error calling external function {name}")
            handler = handlers.get(name, self.handlers.get(name))
            return handler(*cells) if handler else 0
        return call

    def called(self, dll):
        return [call for call in self.calls if call[0] == dll]
