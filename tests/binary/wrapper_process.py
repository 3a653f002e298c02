"""One process as n_tarn's externals meet it, for the PowerScript model: the executable's folder
(whether tarnw.dll was shipped there), a tarnw.dll that a load by bare name would find elsewhere
(planted in the current directory or on the PATH), the functions the tarnw.dll found has, and a
log of every DLL call. A call into a tarnw.dll that cannot be loaded, or of a function it lacks,
raises the runtime error PowerBuilder raises."""
from powerscript_model import PowerScriptRuntimeError, Program
from tarn_binary import ROOT, WIDE_EXPORTS

SOURCE = (ROOT / "powerbuilder" / "n_tarn.sru").read_text(encoding="ascii").replace("\r\n", "\n")
EXECUTABLE = "C:\\app\\app.exe"
TARN = ("Base64Decode", "Base64Encode", "CreateDir", "Cryptogram", "DelDir", "DelFile",
        "GetDirFiles", "GetQzDbUser", "Processor", "chmOpen", "CryptogramBytes")


class Process:
    def __init__(self, shipped=True, functions=tuple(WIDE_EXPORTS), planted=False, **handlers):
        self.shipped, self.functions, self.planted = shipped, set(functions), planted
        self.handlers = handlers
        self.calls = []  # (DLL, function, argument values)
        self.module_path_calls = 0
        self.shared = None

    def object(self, **handlers):
        """A new n_tarn in this process; `handlers` answer DLL calls (default: 0)."""
        externals = {"GetModuleFileNameW": self.module_file_name, "FileExists": self.file_exists}
        for name in TARN:
            externals[name] = self.external("tarn.dll", name, handlers)
        for name in WIDE_EXPORTS:
            externals[name] = self.external("tarnw.dll", name, handlers)
        program = Program(SOURCE, externals, self.shared)
        self.shared = program.shared
        return program

    def module_file_name(self, module, path, size):
        self.module_path_calls += 1
        assert module.value == 0 and size.value <= len(path.value) + 1
        path.value = EXECUTABLE
        return len(EXECUTABLE)

    def file_exists(self, path):
        return self.shipped and path.value.lower() == "c:\\app\\tarnw.dll"

    def external(self, dll, name, handlers):
        def call(*cells):
            self.calls.append((dll, name, tuple(cell.value for cell in cells)))
            if dll == "tarnw.dll":
                if not (self.shipped or self.planted):
                    raise PowerScriptRuntimeError("Error opening DLL library tarnw.dll")
                if name not in self.functions:
                    raise PowerScriptRuntimeError(f"Error calling external function {name}")
            handler = handlers.get(name, self.handlers.get(name))
            return handler(*cells) if handler else 0
        return call

    def called(self, dll):
        return [call for call in self.calls if call[0] == dll]
