"""n_tarn's guards, run as written in the PowerScript model over a simulated process: tarnw.dll is
named only when it lies beside the executable, a missing tarnw.dll or function raises no runtime
error and is tried once per process, no string the ANSI code page changes reaches tarn.dll, and
of_last_failure describes only a failed call through tarnw.dll."""
import unittest

from powerscript_model import Cell, PBArray, PowerScriptRuntimeError
from tarn_binary import WIDE_EXPORTS
from wrapper_process import Process

ASCII_PATH = "C:\\spool\\report.txt"
# Cyrillic becomes "?" in code page 1252, a wildcard; a fullwidth asterisk becomes "*".
CHANGED_PATHS = ["C:\\spool\\\u043e\u0442\u0447\u0435\u0442.txt", "C:\\spool\\\uff0a.txt"]

# (function, tarn.dll export, tarnw.dll export, failure result)
PATH_FUNCTIONS = [
    ("of_create_dir", "CreateDir", "CreateDirW", -1),
    ("of_del_file", "DelFile", "DelFileW", -1),
    ("of_del_dir", "DelDir", "DelDirW", -2),
    ("of_dir_files", "GetDirFiles", "CountDirFilesW", -1),
    ("of_open_help", "chmOpen", "chmOpenW", -1),
]


def run(program, function, path):
    """Calls one path function of n_tarn on `path`."""
    if function == "of_dir_files":
        return program.call(function, [Cell(path), Cell(PBArray(""))])
    if function == "of_open_help":
        return program.call(function, [Cell(0), Cell(path)])
    return program.call(function, [Cell(path)])


class CompanionNotShipped(unittest.TestCase):
    def test_nothing_names_tarnw_dll_even_where_one_is_planted(self):
        # A tarnw.dll in the current directory or on the PATH would load on any call by name.
        process = Process(shipped=False, planted=True)
        first, second = process.object(), process.object()
        for program in (first, second):
            self.assertEqual(program.call("of_set_unicode_paths", [Cell(True)]), -1)
            self.assertFalse(program.call("of_get_unicode_paths", []))
            for function, _, _, failure in PATH_FUNCTIONS:
                for path in CHANGED_PATHS:
                    with self.subTest(function=function, path=path):
                        self.assertEqual(run(program, function, path), failure)
                run(program, function, ASCII_PATH)
            self.assertEqual(program.call("of_last_failure", []), "")
        self.assertEqual(process.called("tarnw.dll"), [])
        self.assertEqual(process.module_path_calls, 1, "looked for once per process")
        # The ASCII paths went through tarn.dll; the changed ones went nowhere.
        for _, _, arguments in process.called("tarn.dll"):
            self.assertNotIn(arguments[0] if arguments[0] != 0 else arguments[1], CHANGED_PATHS)


class OlderOrBrokenCompanion(unittest.TestCase):
    def test_missing_functions_raise_nothing_and_are_tried_once(self):
        cases = [  # (what the tarnw.dll found has, functions called through tarn.dll instead)
            ("a tarnw.dll that does not load", ()),
            ("one without CountDirFilesW and GetLastFailureW",
             tuple(name for name in WIDE_EXPORTS
                   if name not in ("CountDirFilesW", "GetLastFailureW"))),
        ]
        for description, functions in cases:
            with self.subTest(description):
                process = Process(functions=functions, DelDirW=lambda path: -2)
                for program in (process.object(), process.object()):
                    self.assertEqual(program.call("of_set_unicode_paths", [Cell(True)]), 0)
                    for function, ansi, wide, _ in PATH_FUNCTIONS:
                        try:
                            run(program, function, ASCII_PATH)
                        except PowerScriptRuntimeError as error:
                            self.fail(f"{function}: {error}")
                    self.assertEqual(program.call("of_last_failure", []), "")
                tried = [name for _, name, _ in process.called("tarnw.dll")]
                for name in set(WIDE_EXPORTS) - set(functions):
                    if name in tried:
                        self.assertEqual(tried.count(name), 1, f"{name} tried again")
                # Every function whose tarnw.dll form is missing fell back to tarn.dll.
                ansi_called = {name for _, name, _ in process.called("tarn.dll")}
                for function, ansi, wide, _ in PATH_FUNCTIONS:
                    self.assertEqual(ansi in ansi_called, wide not in functions, function)

    def test_a_changed_name_with_the_function_missing_gets_the_failure_result(self):
        process = Process(functions=())
        program = process.object()
        for function, _, _, failure in PATH_FUNCTIONS:
            with self.subTest(function):
                self.assertEqual(run(program, function, CHANGED_PATHS[0]), failure)
        self.assertEqual(process.called("tarn.dll"), [])


class ChangedNames(unittest.TestCase):
    def test_a_changed_name_goes_to_tarnw_dll_whole_with_the_unicode_paths_off(self):
        for path in CHANGED_PATHS:
            process = Process(CountDirFilesW=lambda pattern, longest: -1)
            program = process.object()
            for function, _, wide, _ in PATH_FUNCTIONS:
                with self.subTest(function=function, path=path):
                    run(program, function, path)
                    self.assertIn(path, process.calls[-1][2], wide)
                    self.assertEqual(process.calls[-1][1], wide)
            self.assertEqual(process.called("tarn.dll"), [])

    def test_an_unchanged_name_keeps_to_tarn_dll_with_the_unicode_paths_off(self):
        process = Process()
        program = process.object()
        for function, ansi, _, _ in PATH_FUNCTIONS[:3] + PATH_FUNCTIONS[4:]:
            run(program, function, ASCII_PATH)
            self.assertEqual(process.calls[-1][1], ansi)


class LastFailure(unittest.TestCase):
    LINE = "DelDirW -2: C:\\data\\held.txt: 32 The process cannot access the file."

    def get_last_failure(self, text, chars):
        # Writes as tarnw.dll does: at most chars - 1 characters and a terminator.
        self.assertLessEqual(chars.value, len(text.value) + 1, "told of more room than there is")
        if chars.value > 0:
            text.value = self.LINE[:chars.value - 1]
        return len(self.LINE)

    def test_the_failure_of_the_last_call_through_tarnw_dll(self):
        process = Process(GetLastFailureW=self.get_last_failure, DelDirW=lambda path: -2,
                          DelFile=lambda pattern: -2)
        program = process.object()
        program.call("of_set_unicode_paths", [Cell(True)])
        self.assertEqual(program.call("of_del_dir", [Cell("C:\\data")]), -2)
        self.assertEqual(program.call("of_last_failure", []), self.LINE)
        self.assertEqual(process.object().call("of_last_failure", []), self.LINE, "per process")
        program.call("of_set_unicode_paths", [Cell(False)])
        self.assertEqual(program.call("of_del_file", [Cell("C:\\data\\*.txt")]), -2)
        self.assertEqual(program.call("of_last_failure", []), "", "tarn.dll's call is not told")


if __name__ == "__main__":
    unittest.main()
