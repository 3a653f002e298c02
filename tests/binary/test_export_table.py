"""frame/exports.md, the one table of the exports, against every other place that states them:
the module definition files, the public headers, the PowerBuilder declarations, README's tables
of the functions, the version resources' list of exports, and the Wine tests' loaders. (The built
DLLs are held to it through EXPORTS and WIDE_EXPORTS, which tarn_binary reads from it.) Each
failure names the file that says otherwise."""
import re
import unittest

from tarn_binary import EXPORT_TABLE, ROOT, def_file_exports

DLLS = {"tarn.dll": "tarn", "tarnw.dll": "tarnw"}
HEADERS = {"tarn.dll": ("tarn.h", "TARN_CALL"), "tarnw.dll": ("tarnw.h", "TARNW_CALL")}
VERSION_RESOURCES = {"tarn.dll": "tarn.rc", "tarnw.dll": "tarnw.rc"}
WINE_LOADERS = {"tarn.dll": ("tarn_dll.h", "Exports", "e"),
                "tarnw.dll": ("tarnw_dll.h", "WideExports", "w")}
DECLARATION_FILES = {"tarn_external_32.txt": ("tarn.dll", 32),
                     "tarn_external_64.txt": ("tarn.dll", 64),
                     "tarnw_external_32.txt": ("tarnw.dll", 32),
                     "tarnw_external_64.txt": ("tarnw.dll", 64)}


def rows(dll):
    return [row for row in EXPORT_TABLE if row.dll == dll]


def declaration(row, bits, access=""):
    """The PowerBuilder declaration of a row, as the declaration files write it."""
    suffix = ";Ansi" if row.dll == "tarn.dll" else ""
    return (f'{access}function long {row.name}({row.powerbuilder[bits]}) library "{row.dll}" '
            f'alias for "{row.name}{suffix}"')


def readme_section(heading):
    """The lines of README.md under `heading`, down to the next heading of its level or above."""
    lines = (ROOT / "README.md").read_text(encoding="utf-8").splitlines()
    start = lines.index(heading) + 1
    level = len(heading.split(" ")[0])
    end = next((i for i in range(start, len(lines))
                if re.match(rf"#{{1,{level}}} ", lines[i])), len(lines))
    return lines[start:end]


def normal_prototype(text):
    """A C prototype with its spacing made one: "char *x" and "char* x" alike."""
    text = re.sub(r"\s*\*\s*", " *", " ".join(text.split()))
    return re.sub(r"\(\s+", "(", text)


class ExportTable(unittest.TestCase):
    def test_names_and_ordinals_are_each_given_once(self):
        for dll in DLLS:
            with self.subTest(dll):
                found = rows(dll)
                self.assertEqual(sorted(row.ordinal for row in found),
                                 list(range(1, len(found) + 1)))
                self.assertEqual(len({row.name for row in found}), len(found))

    def test_the_module_definition_files_list_the_table(self):
        for dll, module in DLLS.items():
            with self.subTest(dll):
                self.assertEqual(def_file_exports(module),
                                 {row.name: row.ordinal for row in rows(dll)})

    def test_the_headers_declare_the_prototypes_of_the_table(self):
        for dll, (header, convention) in HEADERS.items():
            text = " ".join(re.sub(r"/\*.*?\*/", "", (ROOT / "include" / header).read_text(),
                                   flags=re.S).split())
            declared = {match.group(1): normal_prototype(f"int32_t {match.group(1)}("
                                                         f"{match.group(2)})")
                        for match in re.finditer(rf"int32_t {convention} (\w+)\(([^)]*)\);",
                                                 text)}
            with self.subTest(dll):
                self.assertEqual(declared, {row.name: normal_prototype(row.prototype)
                                            for row in rows(dll)})

    def test_the_declaration_files_declare_the_table(self):
        for file_name, (dll, bits) in DECLARATION_FILES.items():
            text = (ROOT / "powerbuilder" / file_name).read_text(encoding="ascii")
            declared = [line for line in text.splitlines() if line.startswith("function ")]
            with self.subTest(file_name):
                self.assertEqual(declared, [declaration(row, bits) for row in rows(dll)])

    def test_n_tarn_declares_the_table_privately_with_its_64_bit_arguments(self):
        text = (ROOT / "powerbuilder" / "n_tarn.sru").read_text(encoding="ascii")
        declared = [line for line in text.splitlines() if re.search(
            r'library "tarnw?\.dll"', line)]
        self.assertEqual(declared, [declaration(row, 64, "private ") for row in EXPORT_TABLE])

    def test_readme_tables_name_the_functions_of_the_table(self):
        # tarn.dll's table gives each export with its ordinal; tarnw.dll's gives each export once,
        # with its arguments, beside its ANSI twin.
        ansi = [re.match(r"\| (\d+) \| `(\w+)` \|", line)
                for line in readme_section("### tarn.dll")]
        self.assertEqual([(int(m.group(1)), m.group(2)) for m in ansi if m],
                         [(row.ordinal, row.name) for row in rows("tarn.dll")],
                         "README.md: the table under '### tarn.dll'")
        wide = [re.match(r"\| `(\w+)\(", line)
                for line in readme_section("### tarnw.dll: Unicode names and long paths")]
        self.assertEqual(sorted(m.group(1) for m in wide if m),
                         sorted(row.name for row in rows("tarnw.dll")),
                         "README.md: the table under '### tarnw.dll: Unicode names and long paths'")

    def test_the_version_resources_list_the_exports_of_the_table(self):
        # The list keeps the legacy DLL's order, which hosts may show; only its names are held.
        for dll, resource in VERSION_RESOURCES.items():
            text = (ROOT / "frame" / resource).read_text(encoding="ascii")
            listed = re.search(r'VALUE "Comments", "([^"]*)"', text).group(1).split(",")
            with self.subTest(dll):
                self.assertEqual(sorted(listed), sorted(row.name for row in rows(dll)),
                                 f"frame/{resource}: the Comments value")

    def test_the_wine_loaders_resolve_the_exports_of_the_table(self):
        main = (ROOT / "tests" / "wine" / "wine_main.cpp").read_text(encoding="ascii")
        for dll, (header, struct, variable) in WINE_LOADERS.items():
            names = [row.name for row in rows(dll)]
            text = (ROOT / "tests" / "wine" / header).read_text(encoding="ascii")
            body = re.search(rf"struct {struct} \{{(.*?)\}};", text, re.S).group(1)
            members = re.findall(r"decltype\(&::(\w+)\) (\w+);", body)
            bound = re.findall(rf'bind\({variable}\.(\w+), "(\w+)"\);', main)
            with self.subTest(dll):
                self.assertEqual(sorted(members), sorted((name, name) for name in names),
                                 f"tests/wine/{header}: the members of {struct}")
                self.assertEqual(sorted(bound), sorted((name, name) for name in names),
                                 f"tests/wine/wine_main.cpp: the names bound into {struct}")


if __name__ == "__main__":
    unittest.main()
