"""n_tarn's guards, run as written in the PowerScript model over a simulated process: which DLL
each path goes to (by the code page of the file calls, its length and form, the Unicode
setting), what of_last_failure says after a refusal of the wrapper's own, of_encrypt's text that
must come back byte for byte, and Base64 text the codec would not take whole."""
import unittest

from powerscript_model import Cell, PBArray, PowerScriptRuntimeError, to_ansi
from tarn_binary import WIDE_EXPORTS
from wrapper_process import ABSENT, WRONG_BITNESS, Process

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
        process = Process(companion=ABSENT, planted=True)
        first, second = process.object(), process.object()
        for program in (first, second):
            self.assertEqual(program.call("of_set_unicode_paths", [Cell(True)]), -1)
            self.assertEqual(program.call("of_last_failure", []),
                             "of_set_unicode_paths: tarnw.dll is not in the application's "
                             "folder C:\\app\\")
            self.assertFalse(program.call("of_get_unicode_paths", []))
            for function, _, _, failure in PATH_FUNCTIONS:
                for path in CHANGED_PATHS:
                    with self.subTest(function=function, path=path):
                        self.assertEqual(run(program, function, path), failure)
                run(program, function, ASCII_PATH)
            self.assertEqual(program.call("of_last_failure", []), "")
        self.assertEqual(process.called("tarnw.dll"), [])
        self.assertNotIn("tarnw.dll", process.modules)
        self.assertEqual(process.module_path_calls, 1, "looked for once per process")
        # The ASCII paths went through tarn.dll; the changed ones went nowhere.
        for _, _, arguments in process.called("tarn.dll"):
            self.assertNotIn(arguments[0] if arguments[0] != 0 else arguments[1], CHANGED_PATHS)


class OlderOrBrokenCompanion(unittest.TestCase):
    def test_missing_functions_raise_nothing_and_are_tried_once(self):
        cases = [  # (what the tarnw.dll beside the executable is, its functions, unicode paths)
            ("a tarnw.dll that does not load", WRONG_BITNESS, tuple(WIDE_EXPORTS), -1),
            ("one without CountDirFilesW and GetLastFailureW", None,
             tuple(name for name in WIDE_EXPORTS
                   if name not in ("CountDirFilesW", "GetLastFailureW")), 0),
        ]
        for description, placement, functions, unicode_paths in cases:
            with self.subTest(description):
                process = Process(**({"companion": placement} if placement else {}),
                                  functions=functions, DelDirW=lambda path: -2)
                usable = set(functions) if placement is None else set()
                for program in (process.object(), process.object()):
                    self.assertEqual(program.call("of_set_unicode_paths", [Cell(True)]),
                                     unicode_paths)
                    for function, ansi, wide, _ in PATH_FUNCTIONS:
                        try:
                            run(program, function, ASCII_PATH)
                        except PowerScriptRuntimeError as error:
                            self.fail(f"{function}: {error}")
                    program.call("of_del_dir", [Cell(ASCII_PATH)])
                    said = program.call("of_last_failure", [])
                    if "GetLastFailureW" not in functions:
                        self.assertEqual(said, "tarnw.dll has no function GetLastFailureW: it is "
                                               "older than this n_tarn; ship win64\\tarnw.dll of "
                                               "this release")
                tried = [name for _, name, _ in process.called("tarnw.dll")]
                for name in set(WIDE_EXPORTS) - usable:
                    self.assertLessEqual(tried.count(name), 1, f"{name} tried again")
                # Every function whose tarnw.dll form cannot be had fell back to tarn.dll.
                ansi_called = {name for _, name, _ in process.called("tarn.dll")}
                for function, ansi, wide, _ in PATH_FUNCTIONS:
                    self.assertEqual(ansi in ansi_called, wide not in usable, function)

    def test_a_changed_name_with_the_function_missing_gets_the_failure_result(self):
        process = Process(functions=())
        program = process.object()
        for function, _, wide, failure in PATH_FUNCTIONS:
            with self.subTest(function):
                self.assertEqual(run(program, function, CHANGED_PATHS[0]), failure)
                self.assertIn(f"tarnw.dll has no function {wide}",
                              program.call("of_last_failure", []))
        self.assertEqual(process.called("tarn.dll"), [])


class Routing(unittest.TestCase):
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

    def test_a_path_tarn_dll_would_refuse_goes_to_tarnw_dll_where_it_ships(self):
        long_path = "C:\\spool\\" + "a" * 287 + ".txt"  # 300 ASCII characters
        verbatim = "\\\\?\\C:\\spool\\report.txt"
        for path in (long_path, verbatim):
            for companion, route in ((None, 2), (ABSENT, 1)):  # tarnw.dll's name, tarn.dll's
                process = Process(**({"companion": companion} if companion else {}),
                                  CountDirFilesW=lambda pattern, longest: -1)
                program = process.object()
                for function, *names, _ in PATH_FUNCTIONS:
                    with self.subTest(path=path[:12], companion=companion, function=function):
                        run(program, function, path)
                        self.assertEqual(process.calls[-1][1], names[route - 1])
                        self.assertIn(path, process.calls[-1][2])

    def test_a_path_of_dir_files_returned_is_deleted_through_the_same_dll(self):
        # of_dir_files lists through tarnw.dll, which returns paths tarn.dll would refuse.
        long_path = "C:\\spool\\" + "b" * 291

        def count(pattern, longest):
            longest.value = len(long_path) + 1
            return 1

        def fill(pattern, buffers, count, chars):
            buffers.value.items[0] = long_path
            return 1

        process = Process(CountDirFilesW=count, GetDirFilesW=fill, DelFileW=lambda path: 0)
        program = process.object()
        paths = Cell(PBArray(""))
        self.assertEqual(program.call("of_dir_files", [Cell("C:\\spool\\*"), paths]), 1)
        self.assertEqual(program.call("of_del_file", [Cell(paths.value.get(1))]), 0)
        self.assertEqual(process.calls[-1][:2], ("tarnw.dll", "DelFileW"))

    def test_after_set_file_apis_to_oem_only_ascii_reaches_tarn_dll(self):
        # "café" survives code page 1252, but tarn.dll would read its bytes in the OEM one.
        path = "C:\\spool\\caf\u00e9.txt"
        for companion in (None, ABSENT):
            process = Process(file_apis_ansi=False,
                              **({"companion": companion} if companion else {}),
                              CountDirFilesW=lambda pattern, longest: -1)
            program = process.object()
            for function, ansi, wide, failure in PATH_FUNCTIONS:
                with self.subTest(companion=companion, function=function):
                    calls = len(process.calls)
                    result = run(program, function, path)
                    if companion == ABSENT:
                        self.assertEqual((result, process.calls[calls:]), (failure, []))
                        self.assertIn("code page of the file calls changes",
                                      program.call("of_last_failure", []))
                    else:
                        self.assertEqual(process.calls[-1][1], wide)
                    run(program, function, ASCII_PATH)
                    if function != "of_dir_files" or companion == ABSENT:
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

    def test_a_refusal_replaces_the_line_of_the_call_before(self):
        process = Process(companion=ABSENT)
        program = process.object()
        cases = [  # (function, argument, what of_last_failure says)
            ("of_del_dir", None, "of_del_dir: a null argument"),
            ("of_del_file", CHANGED_PATHS[0], "of_del_file: the path holds characters the code "
             "page of the file calls changes, and tarnw.dll is not in use"),
            ("of_encrypt", "", "of_encrypt: a null argument"),
            ("of_create_dir", ASCII_PATH, ""),
        ]
        wide = Process(GetLastFailureW=self.get_last_failure, DelDirW=lambda path: -2)
        before = wide.object()
        before.call("of_set_unicode_paths", [Cell(True)])
        before.call("of_del_dir", [Cell("C:\\data")])
        self.assertEqual(before.call("of_del_dir", [Cell(None)]), -2)
        self.assertEqual(before.call("of_last_failure", []), "of_del_dir: a null argument",
                         "not the line of the call before")
        for function, argument, line in cases:
            with self.subTest(function):
                arguments = [Cell(argument)] if function != "of_encrypt" else [Cell(None),
                                                                              Cell("k")]
                program.call(function, arguments)
                self.assertEqual(program.call("of_last_failure", []), line)


def cryptogram(code_page):
    """tarn.dll's Cryptogram: XORs each byte up to the zero with the key's first ANSI byte, and
    leaves a byte equal to the key byte as it is."""
    def cipher(text, key):
        key_byte = to_ansi(key.value, code_page)[0]
        end = text.value.index(0)
        text.value = bytes(b if b == key_byte else b ^ key_byte
                           for b in text.value[:end]) + text.value[end:]
        return 0
    return cipher


class EncryptText(unittest.TestCase):
    def test_text_is_enciphered_only_when_it_comes_back_byte_for_byte(self):
        cases = [  # (code page, text, key, result)
            ("cp1252", "scott/tiger", None, 0),
            ("cp1252", "caf\u00e9", None, 0),         # a single-byte code page keeps every byte
            ("cp932", "\u30d1\u30b9\u30ef\u30fc\u30c9", None, -1),  # double-byte: lost
            ("cp932", "scott", None, 0),
            ("cp932", "ab!", "\uff71", -1),           # a key of 128 or above: a lead byte alone
            ("utf-8", "contrase\u00f1a", None, -1),
            ("utf-8", "scott", "\u00e9", -1),
            ("utf-8", "scott", None, 0),
        ]
        for code_page, text, key, result in cases:
            with self.subTest(code_page=code_page, text=text, key=key):
                process = Process(code_page=code_page, Cryptogram=cryptogram(code_page))
                program = process.object()
                cell = Cell(text)
                arguments = [cell] + ([Cell(key)] if key else [])
                self.assertEqual(program.call("of_encrypt", arguments), result)
                if result == -1:
                    self.assertEqual(cell.value, text, "text unchanged")
                    self.assertIn("not text in the ANSI code page",
                                  program.call("of_last_failure", []))
                    continue
                self.assertNotEqual(cell.value, text)
                self.assertEqual(program.call("of_encrypt", [cell] + arguments[1:]), 0)
                self.assertEqual(cell.value, text, "a second call restores the text")

    def test_the_blob_form_keeps_every_byte(self):
        process = Process(code_page="cp932", Cryptogram=cryptogram("cp932"))
        program = process.object()
        data = "\u30d1\u30b9".encode("cp932") + b"\x01\xff"
        cell = Cell(data)
        self.assertEqual(program.call("of_encrypt", [cell]), 0)
        self.assertEqual(len(cell.value), len(data))
        self.assertEqual(program.call("of_encrypt", [cell]), 0)
        self.assertEqual(cell.value, data)
        self.assertEqual(program.call("of_encrypt", [Cell(b"a\x00b")]), -1)


ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def base64_decode(source, length, target, size):
    """tarn.dll's Base64Decode: quads until the first one with a pad at its third or fourth
    place; a pad elsewhere counts as 0, a character outside the alphabet fails with -1."""
    text, written = source.value[:length.value], bytearray()
    for start in range(0, len(text), 4):
        quad = text[start:start + 4].ljust(4, "=")
        if any(c not in ALPHABET + "=" for c in quad):
            return -1
        values = [max(ALPHABET.find(c), 0) for c in quad]
        written.append((values[0] << 2 | values[1] >> 4) & 255)
        if quad[2] == "=":
            break
        written.append((values[1] << 4 | values[2] >> 2) & 255)
        if quad[3] == "=":
            break
        written.append((values[2] << 6 | values[3]) & 255)
    target.value = bytes(written).ljust(size.value, b"\0")
    return len(written)


class DecodeBase64(unittest.TestCase):
    def test_text_the_codec_would_not_take_whole_gives_a_null_blob(self):
        cases = [  # (text, bytes or None)
            ("QUJD", b"ABC"), ("QUI=", b"AB"), ("QQ==", b"A"), ("QQ", b"A"), ("QQ=", b"A"),
            ("", b""),
            ("QQ==QUJD", None),   # one byte, and the rest dropped
            ("QUJD=", None),      # a pad at a quad's first place: a zero byte
            ("=QUJ", None), ("Q===", None), ("QQ=A", None), ("QQ== ", None),
            ("QUJD QQ==", None),  # a blank, which the codec refuses itself
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                process = Process(Base64Decode=base64_decode)
                result = process.object().call("of_base64_decode", [Cell(text)])
                self.assertEqual(result, expected)


if __name__ == "__main__":
    unittest.main()
