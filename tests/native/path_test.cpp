// The path rules, over UTF-16 paths. A double-byte character whose second byte is 0x5C reaches
// them as one code unit: the code page edge's tests cover that conversion.
#include "path/path.h"

#include <gtest/gtest.h>

#include <string>

namespace tarn::path {
namespace {

TEST(DropTrailingBackslash, RemovesOneBackslashOnly) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"C:\\a\\", u"C:\\a"},         {u"C:\\a\\\\", u"C:\\a\\"},
      {u"C:\\a/", u"C:\\a/"},         {u"", u""},
      {u"C:\\\x8868", u"C:\\\x8868"},
  };
  for (const auto& [given, expected] : cases) {
    std::u16string path = given;
    drop_trailing_backslash(path);
    EXPECT_EQ(path, expected);
  }
}

// A path listed for a name that path parsing would change must be in the long form, which takes
// it as it stands: the device form names the same, but is parsed.
TEST(DeviceToLongForm, OnlyTheDeviceFormChanges) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"\\\\.\\C:\\d\\nul", u"\\\\?\\C:\\d\\nul"},
      {u"\\\\.\\UNC\\server\\share\\a.", u"\\\\?\\UNC\\server\\share\\a."},
      {u"\\\\?\\C:\\a", u"\\\\?\\C:\\a"},
      {u"\\\\server\\share\\.\\a", u"\\\\server\\share\\.\\a"},
      {u"C:\\.\\a", u"C:\\.\\a"},
      {u"\\\\.", u"\\\\."},
      {u"", u""},
  };
  for (const auto& [given, expected] : cases) {
    std::u16string path = given;
    device_to_long_form(path);
    EXPECT_EQ(path, expected);
  }
}

TEST(PathSplitting, ParentAndPatternFolder) {
  EXPECT_EQ(parent_directory(u"C:\\a\\b"), u"C:\\a");
  EXPECT_EQ(parent_directory(u"a"), u"");
  EXPECT_EQ(parent_directory(u"C:/x/y"), u"") << "forward slashes separate no levels";

  EXPECT_EQ(pattern_folder(u"C:\\work\\*.txt"), u"C:\\work\\");
  EXPECT_EQ(pattern_folder(u"C:\\*.*"), u"C:\\");
  EXPECT_EQ(pattern_folder(u"C:\\\\*"), u"C:\\");
  EXPECT_EQ(pattern_folder(u"C:\\a/b"), u"C:\\a\\");
  EXPECT_EQ(pattern_folder(u"nothing"), u"nothing\\");

  // The masks whose trailing dot the search reads and a full path would drop.
  EXPECT_EQ(dotted_mask(u"C:\\work\\*."), u"*.");
  EXPECT_EQ(dotted_mask(u"d/a?."), u"a?.");
  EXPECT_EQ(dotted_mask(u"C:*."), u"*.");
  EXPECT_EQ(dotted_mask(u"C:\\work\\name."), u"") << "no wildcard: a name, not a mask";
  EXPECT_EQ(dotted_mask(u"C:\\work\\*.txt"), u"");
  EXPECT_EQ(dotted_mask(u"C:\\wo*.\\x"), u"") << "only the last part is the mask";

  EXPECT_TRUE(ends_with_separator(u"C:/"));
  EXPECT_FALSE(ends_with_separator(u"C:\\d\\\x8868"));
}

// How the help engine's registered path is judged: a bare name is loaded from the system
// directory only, an absolute path as it stands, anything else not at all.
TEST(LibraryPaths, BareAbsoluteOrRelative) {
  const struct {
    const char16_t* path;
    bool bare;
    bool absolute;
  } cases[] = {
      {u"hhctrl.ocx", true, false},
      {u"\x8868.ocx", true, false},  // 0x955C in code page 932: its second byte is no separator
      {u"", false, false},
      {u".\\hhctrl.ocx", false, false},
      {u"%SystemRoot%\\system32\\hhctrl.ocx", false, false},
      {u"C:hhctrl.ocx", false, false},
      {u"\\hhctrl.ocx", false, false},
      {u"C:", false, false},
      {u"C:\\Windows\\hhctrl.ocx", false, true},
      {u"c:/windows/hhctrl.ocx", false, true},
      {u"\\\\server\\share\\hhctrl.ocx", false, true},
      {u"\\\\?\\C:\\hhctrl.ocx", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_bare_name(c.path), c.bare) << testing::PrintToString(std::u16string(c.path));
    EXPECT_EQ(is_absolute(c.path), c.absolute) << testing::PrintToString(std::u16string(c.path));
  }
}

TEST(NamesRoot, DrivesAndSharesButNoDirectoryOnThem) {
  for (const char16_t* root :
       {u"", u"\\", u"/", u"C:", u"c:\\", u"C:/", u"C:\\\\", u"\\\\server", u"\\\\server\\share",
        u"\\\\server\\share\\", u"//server/share/", u"\\\\?\\C:\\", u"\\\\.\\C:",
        u"\\\\?\\UNC\\server\\share", u"\\\\server\\\x8868"}) {
    EXPECT_TRUE(names_root(root));
  }
  for (const char16_t* directory :
       {u"C:\\a", u"C:a", u"\\a", u"a", u"\\\\server\\share\\a", u"\\\\?\\C:\\a",
        u"\\\\?\\UNC\\server\\share\\a", u"\\\\server\\\x8868\\a"}) {
    EXPECT_FALSE(names_root(directory));
  }
}

// Names a listing must not give back in an ordinary path: "C:\d\a.b." opens C:\d\a.b and
// "C:\d\nul.csv" the null device. The near misses are ordinary files.
TEST(PathParsing, ChangesNamesEndingInDotOrSpaceAndDeviceNames) {
  const std::u16string changed[] = {
      u"payroll.csv.", u"payroll.csv ", u"...",         u"a.b.",       u"nul",
      u"NUL.txt",      u"nul.tar.gz",   u"Nul .txt",    u"con",        u"prn.x",
      u"aux",          u"com1.csv",     u"COM9",        u"COM\u00B9",  u"lpt\u00B3.a",
      u"lpt9.x",       u"conin$",       u"CONOUT$.log", u"nul:stream",
  };
  const std::u16string unchanged[] = {
      u"nul_.csv", u"com10.txt", u"com0", u"lpt",       u"nu",        u"xnul",
      u".hidden",  u"a.b",       u"con_", u"COM\u00B4", u"plain.txt", u"",
  };
  for (const std::u16string& name : changed) {
    EXPECT_TRUE(parsing_changes_name(name)) << std::string(name.begin(), name.end());
  }
  for (const std::u16string& name : unchanged) {
    EXPECT_FALSE(parsing_changes_name(name)) << std::string(name.begin(), name.end());
  }
}

// What a share or a damaged volume may list and no path can carry as the name of that entry.
TEST(PlainNames, RefusesWhatAPathCannotCarryAsOneName) {
  const std::u16string bad[] = {
      u"",
      u".",
      u"..",
      u"a:b",
      u"x\\y",
      u"x/y",
      u"q?",
      u"st*r",
      u"lt<gt>",
      u"p|q",
      u"quo\"te",
      u"tab\there",
      u"\x1f",
      u"bell\x7",
      std::u16string(256, u'n'),
      std::u16string(u"nu\0l", 4),
  };
  const std::u16string plain[] = {
      u"a",   u"...",  u".hidden",      u"payroll.csv.", u"nul",
      u"a b", u"\x7f", u"\xFF0A\xFF3C", u"\xD800",       std::u16string(255, u'n'),
  };
  for (const std::u16string& name : bad) {
    EXPECT_FALSE(is_plain_name(name)) << testing::PrintToString(name);
  }
  for (const std::u16string& name : plain) {
    EXPECT_TRUE(is_plain_name(name)) << testing::PrintToString(name);
  }
}

// The tool's folders and names in UTF-8: one separator between them, and the system's own. A
// Windows folder ends in either slash or a drive's colon; on POSIX only "/" ends one, and a
// backslash is a character of the name. A name in another script has no byte that reads as a
// separator.
TEST(InFolder, JoinsWithOneSeparatorOfTheSystem) {
  struct Case {
    std::string_view folder, name;
    System system;
    std::string_view expected;
  };
  const Case cases[] = {
      {"C:\\work", "tarn.dll", System::kWindows, "C:\\work\\tarn.dll"},
      {"C:\\work\\", "tarn.dll", System::kWindows, "C:\\work\\tarn.dll"},
      {"C:/work/", "tarn.dll", System::kWindows, "C:/work/tarn.dll"},
      {"C:", "tarn.dll", System::kWindows, "C:tarn.dll"},
      {"", "tarn.dll", System::kWindows, "tarn.dll"},
      {"\xCE\x94\xCE\xB5", "\xE6\x95\xB0.dll", System::kWindows,
       "\xCE\x94\xCE\xB5\\\xE6\x95\xB0.dll"},
      {"/srv/app", "qzon.id", System::kPosix, "/srv/app/qzon.id"},
      {"/", "qzon.id", System::kPosix, "/qzon.id"},
      {"odd\\", "qzon.id", System::kPosix, "odd\\/qzon.id"},
      {"c:", "qzon.id", System::kPosix, "c:/qzon.id"},
      {"", "qzon.id", System::kPosix, "qzon.id"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in_folder(c.folder, c.name, c.system), c.expected) << c.folder << " + " << c.name;
  }
}

}  // namespace
}  // namespace tarn::path
