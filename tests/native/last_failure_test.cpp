// The per-thread record behind GetLastFailureW: which noted failure it keeps, and the line it
// gives.
#include "common/last_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarn::common::last_failure {
namespace {

std::u16string line(std::u16string_view message = u"Message.") {
  const Failure* failure = last();
  if (failure == nullptr) return u"(none)";
  std::u16string text(write_description(*failure, message, nullptr, 0), u'#');
  write_description(*failure, message, text.data(), static_cast<std::int32_t>(text.size() + 1));
  return text;
}

TEST(LastFailure, KeepsTheFirstNoteOnAPathAndTheLatestPath) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::u16string, std::uint32_t>> notes;
    std::u16string expected;
  };
  const Case cases[] = {
      {"none", {}, u"DelDirW -2"},
      {"long form shown ordinary",
       {{u"\\\\?\\C:\\a\\b.txt", 32}},
       u"DelDirW -2: C:\\a\\b.txt: 32 Message."},
      {"share", {{u"\\\\?\\UNC\\srv\\sh\\f", 5}}, u"DelDirW -2: \\\\srv\\sh\\f: 5 Message."},
      // Refused in use, then refused deletion of the same file without the right: the first.
      {"same path, case aside",
       {{u"\\\\?\\C:\\A\\held", 32}, {u"C:\\a\\HELD", 5}},
       u"DelDirW -2: C:\\A\\held: 32 Message."},
      // The walk went on past a refusal it recovered from, and stopped elsewhere.
      {"another path",
       {{u"C:\\top", 32}, {u"C:\\top\\f", 5}},
       u"DelDirW -2: C:\\top\\f: 5 Message."},
      {"no path", {{u"", 8}}, u"DelDirW -2: 8 Message."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    for (const auto& [path, error] : c.notes) note_failure(path, error);
    EXPECT_EQ(last(), nullptr) << "a note alone is no failed call";
    note_result("DelDirW", -2);
    EXPECT_EQ(line(), c.expected);
  }
  clear();
  EXPECT_EQ(last(), nullptr);
}

TEST(LastFailure, WritesWithinTheBoundWithoutSplittingAPair) {
  clear();
  note_failure(u"C:\\\U0001F600", 2);
  note_result("DelFileW", -1);
  const std::u16string whole = line(u"");
  ASSERT_EQ(whole, u"DelFileW -1: C:\\\U0001F600: 2");
  const std::size_t high = whole.find(u'\xD83D');
  // (chars, units kept)
  const std::pair<std::int32_t, std::size_t> cases[] = {
      {-5, 0},
      {0, 0},
      {1, 0},
      {static_cast<std::int32_t>(high + 2), high},
      {static_cast<std::int32_t>(high + 3), high + 2},
      {static_cast<std::int32_t>(whole.size() + 1), whole.size()}};
  for (const auto& [chars, kept] : cases) {
    SCOPED_TRACE(chars);
    std::u16string buffer(whole.size() + 4, u'#');
    EXPECT_EQ(write_description(*last(), u"", buffer.data(), chars), whole.size());
    const std::size_t written = chars > 0 ? kept + 1 : 0;
    EXPECT_EQ(buffer.substr(0, kept), whole.substr(0, kept));
    if (chars > 0) {
      EXPECT_EQ(buffer[kept], u'\0');
    }
    EXPECT_EQ(buffer.substr(written), std::u16string(buffer.size() - written, u'#'));
  }
}

TEST(LastFailure, EachThreadHasItsOwn) {
  clear();
  note_failure(u"C:\\mine", 5);
  note_result("CreateDirW", -1);
  std::u16string seen_there;
  std::thread([&] { seen_there = line(); }).join();
  EXPECT_EQ(seen_there, u"(none)");
  EXPECT_EQ(line(), u"CreateDirW -1: C:\\mine: 5 Message.");
}

}  // namespace
}  // namespace tarn::common::last_failure
