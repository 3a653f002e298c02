/*
 * Keeps the fake volume as a map from full UTF-8 keys ("C:\work\a") to nodes, each with
 * attributes, an ID and its children's names in listing order. Links, aliases, 8.3 names and raw
 * listed names sit in side maps keyed the same way. A path is turned into a key by resolve (full
 * path) and key_of (aliases, and links above the last part), and located adds the case-insensitive
 * and 8.3 lookup the calls use. The path calls begin with record, which logs the call, runs
 * scripted actions and reports scripted failures before any node is looked up. Searches copy their
 * entries when they start, so later changes to the tree leave an open listing as it was.
 */
#include "fakes/fake_tree.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace tarn::fakes {
namespace {

using fsutil::kAttributeDirectory;
using fsutil::kAttributeReadOnly;
using fsutil::kAttributeReparsePoint;

// ASCII only: bytes of a multi-byte UTF-8 character pass unchanged, so matches and resolve ignore
// case for A to Z alone.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// '*' and '?' against a name, ignoring ASCII case; "*.*" matches every name, and a mask with a
// wildcard that ends in a dot matches the names without an extension ("*." as in "dir *."), as
// FindFirstFile reads them.
bool matches(std::string_view mask, std::string_view name) {
  if (mask == "*.*") mask = "*";
  // Example: "*." against "readme" drops the dot and matches "*" to it; against "a.txt" it fails
  // at once, as the name holds a dot. A lone "." has no wildcard and is not taken here.
  if (mask.size() > 1 && mask.ends_with('.') && mask.find_first_of("*?") != mask.npos) {
    return name.find('.') == name.npos && matches(mask.substr(0, mask.size() - 1), name);
  }
  // star is the last '*' seen and resume the name position it stood at; on a mismatch the star
  // swallows one more character. Example: "a*c" against "abbc": 'c' fails on each 'b', resume
  // moves on, and 'c' meets the last 'c'.
  std::size_t m = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || lower(mask[m]) == lower(name[n]))) {
      ++m, ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++, resume = n;
    } else if (star != std::string_view::npos) {
      m = star + 1, n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

// "C:" and "\\server\share": directories without "." and ".." and without a parent.
bool FakeTree::is_root_key(const std::string& key) {
  // A drive key is two characters; "\\server" and "\\server\share" hold at most three backslashes,
  // anything below a share four or more.
  if (key.size() == 2 && key[1] == ':') return true;
  return key.starts_with("\\\\") && std::count(key.begin(), key.end(), '\\') <= 3;
}

// A lone surrogate takes the three-byte form of its own value, so utf16 gives it back unchanged.
// Example: U+00E9 becomes C3 A9; the pair D83D DE00 becomes 0x1F600 and F0 9F 98 80.
std::string utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string utf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte alone sets the length; a sequence cut short by the end of the text is built
    // from the bytes there are.
    const int extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    // 0x3F >> extra keeps the lead byte's payload: five bits for two-byte, four for three-byte,
    // three for four-byte sequences.
    char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += 1 + extra;
    // A decoded surrogate value is below 0x10000, so it goes out as the single unit it was.
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

bool same_ignoring_case_everywhere(std::u16string_view a, std::u16string_view b) {
  // The C library's Unicode tables, through a locale of their own, so that no test's global
  // locale changes the answer.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  // The fold maps one unit to one unit, so texts of different lengths are never equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    // One unit at a time, as the system's table maps UTF-16 units: a surrogate stays itself.
    const auto upper = [](char16_t unit) {
      if (unit >= 0xD800 && unit < 0xE000) return static_cast<wint_t>(unit);
      const wint_t mapped = towupper_l(unit, unicode);
      // A mapping outside the BMP cannot fit one unit, so the unit is compared as itself.
      return mapped > 0xFFFF ? static_cast<wint_t>(unit) : mapped;
    };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// add makes the missing root "C:" first, so the drive gets ID 1 and C:\work ID 2.
FakeTree::FakeTree() { add_directory(current_directory_); }

void FakeTree::use_profile(Profile profile) {
  profile_ = profile;
  // Every profile but Wine turns following off; identities is set only for FAT, so a later profile
  // keeps what it holds.
  follow_links_when_opening = profile == Profile::kWine;
  if (profile == Profile::kFat) identities = Identities::kZero;
}

// Tries each child's long name, then its 8.3 name, by the system fold; the first match in listing
// order wins. The caller has already tried the exact key, so in a folder holding "Foo" and "foo"
// an exact name never reaches here.
std::string FakeTree::child_named(const std::string& parent, std::string_view name) const {
  auto directory = nodes_.find(parent);
  if (directory == nodes_.end()) return {};
  const std::u16string wanted = utf16(name);
  for (const std::string& child : directory->second.children) {
    const std::string key = parent + "\\" + child;
    if (same_ignoring_case_everywhere(utf16(child), wanted)) return key;
    auto short_name = short_names_.find(key);
    if (short_name != short_names_.end() &&
        same_ignoring_case_everywhere(utf16(short_name->second), wanted)) {
      return key;
    }
  }
  return {};
}

std::string FakeTree::located(const std::string& key) const {
  if (nodes_.count(key) != 0) return key;
  // The root ("C:", "\\server\share") as it is, then each part below it.
  std::size_t cut =
      key.starts_with("\\\\") ? key.find('\\', key.find('\\', 2) + 1) : key.find('\\');
  if (cut == std::string::npos) return key;
  // Example: with "C:\work\a" stored, "C:\WORK\a" finds "WORK" through child_named as "C:\work",
  // then "a" exactly beneath it.
  std::string found = key.substr(0, cut);
  while (cut != std::string::npos) {
    const std::size_t next = key.find('\\', cut + 1);
    // With no separator after, npos as the length takes the rest of the key.
    const std::string part = key.substr(cut + 1, next == std::string::npos ? next : next - cut - 1);
    std::string child = found + "\\" + part;
    // A part found neither exactly nor by name stays as asked, and nothing below it can be found.
    if (nodes_.count(child) == 0) {
      const std::string named = child_named(found, part);
      if (!named.empty()) child = named;
    }
    // Paths below a link lead into its target.
    if (auto link = links_.find(child); link != links_.end() && next != std::string::npos) {
      // Only when parts follow: a key ending at a link locates the link itself.
      child = link->second;
    }
    found = child;
    cut = next;
  }
  return found;
}

std::string FakeTree::reported_path(const Open& open) const {
  const std::string key = key_of_open(open);
  if (key.empty()) return key;
  switch (profile_) {
    case Profile::kShare:
      // The name the client built, even after the object has moved.
      return open.opened_as;
    case Profile::kNtfs:
      // The name as opened while it still leads to the held node; once the node has moved, the
      // stored key.
      return located(open.opened_as) == key ? open.opened_as : key;
    case Profile::kFat: {
      // Only the last part is compared: asked by its 8.3 name, the stored parent path is joined to
      // the short name as stored, not as typed.
      const std::size_t cut = key.rfind('\\');
      const std::string asked = open.opened_as.substr(open.opened_as.rfind('\\') + 1);
      auto short_name = short_names_.find(key);
      if (cut != std::string::npos && short_name != short_names_.end() &&
          same_ignoring_case_everywhere(utf16(asked), utf16(short_name->second))) {
        return key.substr(0, cut + 1) + short_name->second;
      }
      return key;
    }
    case Profile::kWine: {
      std::string path;
      std::size_t start = 0;
      while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string::npos) end = key.size();
        std::string part = key.substr(start, end - start);
        while (part.size() > 1 && (part.back() == '.' || part.back() == ' ')) part.pop_back();
        path += (start == 0 ? "" : "\\") + part;
        start = end + 1;
      }
      return path;
    }
  }
  return key;
}

void FakeTree::exchange(const std::string& first, const std::string& second) {
  // Example with a="C:\work\t", b="C:\swapped\1": "C:\work\t\x" becomes "C:\swapped\1\x" and back;
  // keys outside both give empty and stay.
  const std::string a = key_of(first), b = key_of(second);
  auto renamed = [&](const std::string& key) -> std::string {
    if (key == a || key.starts_with(a + "\\")) return b + key.substr(a.size());
    if (key == b || key.starts_with(b + "\\")) return a + key.substr(b.size());
    return {};
  };
  // Moved nodes are taken out first and merged back whole, so no renamed key meets one not yet
  // moved; IDs travel with the nodes, and both names stay in their parents' lists.
  std::map<std::string, Node> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    const std::string key = renamed(it->first);
    if (key.empty()) {
      ++it;
      continue;
    }
    moved.emplace(key, std::move(it->second));
    it = nodes_.erase(it);
  }
  nodes_.merge(moved);
  // Link entries move with their trees; every target stays the key it was.
  std::map<std::string, std::string> links;
  for (auto& [link, target] : links_) {
    const std::string key = renamed(link);
    links.emplace(key.empty() ? link : key, target);
  }
  links_ = std::move(links);
}

std::string FakeTree::swap_for_link(const std::string& path, const std::string& target) {
  // Each swap parks under its own numbered path, and add creates C:\swapped on first use.
  const std::string parked = "C:\\swapped\\" + std::to_string(++swaps_);
  if (is_directory(key_of(target))) {
    add_directory_link(parked, target);
  } else {
    add_file_link(parked, target);
  }
  // Afterwards the new link is at `path` and the old entry, with its subtree, at `parked`.
  exchange(path, parked);
  return parked;
}

void FakeTree::add_directory(const std::string& path, std::uint32_t attributes) {
  add(key_of(path), attributes | kAttributeDirectory);
}

void FakeTree::add_file(const std::string& path, std::uint32_t attributes) {
  // Clearing the directory bit keeps a caller's attributes from making a file a directory.
  add(key_of(path), attributes & ~kAttributeDirectory);
}

void FakeTree::add_directory_link(const std::string& path, const std::string& target) {
  add(key_of(path), kAttributeDirectory | kAttributeReparsePoint);
  links_[key_of(path)] = key_of(target);
}

void FakeTree::add_hard_link(const std::string& link, const std::string& path) {
  const std::string key = key_of(link), existing = key_of(path);
  // add gives the new name a fresh ID, replaced here by the existing one, so links_of counts both
  // keys; at throws std::out_of_range when `path` is missing.
  add(key, nodes_.at(existing).attributes);
  nodes_[key].id = nodes_.at(existing).id;
}

fsutil::FileId FakeTree::reported(std::uint64_t id) const {
  switch (identities) {
    case Identities::kZero:
      // kZero and kAllOnes ignore report_id; kReal gives its override, else {id, 0}.
      return {};
    case Identities::kAllOnes:
      return {~std::uint64_t{0}, ~std::uint64_t{0}};
    case Identities::kReal:
      break;
  }
  auto given = reported_ids_.find(id);
  return given == reported_ids_.end() ? fsutil::FileId{id, 0} : given->second;
}

std::uint32_t FakeTree::links_of(std::uint64_t id) const {
  std::uint32_t links = 0;
  // 1 for a plain entry, 2 after one add_hard_link; raw listed names take IDs but are not nodes.
  for (const auto& [key, node] : nodes_) links += node.id == id;
  return links;
}

void FakeTree::add_file_link(const std::string& path, const std::string& target) {
  // Only the reparse-point bit, so the link lists as a file unless links are followed.
  add(key_of(path), kAttributeReparsePoint);
  links_[key_of(path)] = key_of(target);
}

void FakeTree::add(const std::string& key, std::uint32_t attributes) {
  // An existing key only gets new attributes; its ID and listing place stay.
  if (nodes_.count(key) != 0) {
    nodes_[key].attributes = attributes;
    return;
  }
  const std::size_t cut = key.rfind('\\');
  if (!is_root_key(key)) {
    const std::string parent = key.substr(0, cut);
    // Missing ancestors come first, with lower IDs; a parent that is a file becomes a plain
    // directory, losing its other attributes.
    if (!is_directory(parent)) add(parent, kAttributeDirectory);
    nodes_[parent].children.push_back(key.substr(cut + 1));
  }
  nodes_[key].attributes = attributes;
  nodes_[key].id = next_id_++;
}

void FakeTree::erase(const std::string& key) {
  // A copy, because each recursive erase removes the child's name from this very list.
  for (const std::string& child : std::vector<std::string>(nodes_[key].children)) {
    erase(key + "\\" + child);
  }
  nodes_.erase(key);
  const std::size_t cut = key.rfind('\\');
  // A drive root has no separator; a share root's parent is no node, so the lookup below stops.
  if (cut == std::string::npos) return;
  auto parent = nodes_.find(key.substr(0, cut));
  if (parent == nodes_.end()) return;
  auto& children = parent->second.children;
  children.erase(std::find(children.begin(), children.end(), key.substr(cut + 1)));
}

bool FakeTree::is_directory(const std::string& key) const {
  auto found = nodes_.find(key);
  return found != nodes_.end() && (found->second.attributes & kAttributeDirectory) != 0;
}

// exists and attributes_of go by key_of alone, without the case-insensitive lookup, and record
// nothing.
bool FakeTree::exists(const std::string& path) const { return nodes_.count(key_of(path)) != 0; }

std::uint32_t FakeTree::attributes_of(const std::string& path) const {
  auto found = nodes_.find(key_of(path));
  return found == nodes_.end() ? fsutil::kInvalidAttributes : found->second.attributes;
}

std::vector<std::string> FakeTree::paths_under(const std::string& root) const {
  std::vector<std::string> found;
  const std::string key = key_of(root);
  for (const auto& [path, node] : nodes_) {
    // The separator keeps "C:\work2" out of "C:\work"; the map gives sorted order.
    if (path == key || path.starts_with(key + "\\")) found.push_back(path);
  }
  return found;
}

void FakeTree::fail(const std::string& call, const std::string& path, std::uint32_t error) {
  // The key is the call as record writes it, so the path must be in the form that call passes:
  // FindFirstFile's pattern as given.
  failures_[call + " " + path] = error;
}

void FakeTree::end_listing_after(const std::string& path, std::size_t entries) {
  // start_search spends this once, then erases it.
  listing_limits_[key_of(path)] = entries;
}

void FakeTree::when(const std::string& recorded, std::function<void()> action) {
  // Several actions may wait on one call text; each matching call runs and removes one.
  actions_.emplace(recorded, std::move(action));
}

void FakeTree::at_call(std::size_t index, std::function<void()> action) {
  indexed_actions_[index] = std::move(action);
}

std::vector<std::string> FakeTree::calls(std::initializer_list<std::string_view> names) const {
  std::vector<std::string> chosen;
  for (const std::string& call : calls_) {
    // With no space, npos makes the whole text the name.
    const std::string_view name = std::string_view(call).substr(0, call.find(' '));
    if (std::find(names.begin(), names.end(), name) != names.end()) chosen.push_back(call);
  }
  return chosen;
}

bool FakeTree::record(const std::string& name, const std::string& argument) {
  const std::string call = argument.empty() ? name : name + " " + argument;
  // Runs before the call is appended, while calls_.size() is the index it will take; calls the
  // action records come first and shift that index.
  if (auto action = indexed_actions_.find(calls_.size()); action != indexed_actions_.end()) {
    auto run = std::move(action->second);
    indexed_actions_.erase(action);
    run();
  }
  calls_.push_back(call);
  // After logging, so its own calls follow this one, and before the checks below, so a failure it
  // scripts with fail applies to this call.
  if (auto action = actions_.find(call); action != actions_.end()) {
    auto run = std::move(action->second);
    actions_.erase(action);
    run();
  }
  // Closing calls never consult the fault plan; the plan comes before scripted failures and gives
  // ERROR_ACCESS_DENIED.
  if (name != "FindClose" && name != "close" && name != "list_close" && fault.fails()) {
    last_error_ = fsutil::kErrorAccessDenied;
    return true;
  }
  if (auto failure = failures_.find(call); failure != failures_.end()) {
    last_error_ = failure->second;
    return true;
  }
  return false;
}

std::string FakeTree::resolve(std::string_view path) const {
  std::string text(path);
  // Forward slashes become backslashes, character by character.
  std::replace(text.begin(), text.end(), '/', '\\');
  const std::string drive = current_directory_.substr(0, 2);
  std::string root, rest;
  if (text.starts_with("\\\\")) {  // \\server\share\rest
    std::size_t cut = text.find('\\', 2);
    // The cut is the separator after the share name, or the end if there is none.
    cut = cut == std::string::npos ? text.size() : text.find('\\', cut + 1);
    cut = cut == std::string::npos ? text.size() : cut;
    root = text.substr(0, cut), rest = text.substr(cut);
  } else if (text.size() >= 2 && text[1] == ':') {
    root = text.substr(0, 2), rest = text.substr(2);
    if (!rest.starts_with("\\")) {  // drive-relative
      // Under the current directory only on its own drive, letters compared ignoring case. Example
      // with C:\work current: "c:x" gives "c:\work\x", "D:x" gives "D:\x"; the letter keeps its
      // case.
      rest = (lower(root[0]) == lower(drive[0]) ? current_directory_.substr(2) : "") + "\\" + rest;
    }
  } else if (text.starts_with("\\")) {
    root = drive, rest = text;
  } else {
    root = drive, rest = current_directory_.substr(2) + "\\" + text;
  }

  std::vector<std::string> parts;
  std::size_t start = 0;
  // Empty parts and "." drop; ".." drops the last part kept and never climbs above the root.
  // Example: "C:\work\..\a\.\b\" gives "C:\a\b\".
  auto take = [&](std::size_t end) {
    const std::string part = rest.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
  };
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '\\') {
      take(i);
      start = i + 1;
    }
  }
  take(rest.size());
  std::string full = root;
  for (const std::string& part : parts) full += "\\" + part;
  // A trailing separator is kept, and a bare root gets one: "D:" resolves to "D:\".
  if (parts.empty() || rest.ends_with('\\')) full += "\\";
  return full;
}

std::string FakeTree::key_of(std::string_view path) const {
  std::string key = resolve(path);
  if (key.ends_with('\\')) key.pop_back();
  // The first alias in key order holding the path wins; the result is not looked through again.
  for (const auto& [alias, target] : aliases_) {
    if (key == alias || key.starts_with(alias + "\\")) return target + key.substr(alias.size());
  }
  // Paths below a link lead into its target.
  for (const auto& [link, target] : links_) {
    // Only paths strictly below a link move into its target, once; a link inside the target is not
    // followed again.
    if (key.starts_with(link + "\\")) return target + key.substr(link.size());
  }
  return key;
}

fsutil::SearchHandle FakeTree::find_first(const char* pattern, Found& first) {
  // Logged as passed, before resolving, so fail must name the pattern that way.
  if (record("FindFirstFile", pattern)) return fsutil::kNoSearch;
  const std::string full = resolve(pattern);
  const std::size_t cut = full.rfind('\\');
  // The mask is what follows the last separator; a pattern ending in one leaves it empty, which
  // lists nothing and gives ERROR_FILE_NOT_FOUND. next is 1 because entry 0 goes out now.
  Search search{pattern, located(full.substr(0, cut)), {}, 1};
  // A directory that is a link is listed as its target.
  if (auto link = links_.find(search.directory); link != links_.end()) {
    search.directory = link->second;
  }
  if (!start_search(search, full.substr(cut + 1))) return fsutil::kNoSearch;
  first = as_found(search.entries[0]);
  return keep_search(std::move(search));
}

bool FakeTree::start_search(Search& search, const std::string& mask) {
  if (!is_directory(search.directory)) {
    last_error_ = fsutil::kErrorPathNotFound;
    return false;
  }
  const Node& directory = nodes_[search.directory];
  // Roots list no dots; the dots carry the directory's own ID and appear only where the mask
  // matches, so "*.txt" gets neither.
  if (!mask.empty() && !is_root_key(search.directory)) {
    for (const char* dots : {".", ".."}) {
      if (matches(mask, dots))
        search.entries.push_back({dots, kAttributeDirectory, directory.id, {}});
    }
  }
  for (const std::string& name : directory.children) {
    if (!mask.empty() && matches(mask, name)) {
      const std::string key = search.directory + "\\" + name;
      const Node& node = nodes_[key];
      std::uint64_t id = node.id;
      std::uint32_t attributes = node.attributes;
      // A platform that follows links when opening also gives a link its target's identity,
      // and a link to a file the target's attributes.
      if (auto link = links_.find(key); link != links_.end() && follow_links_when_opening) {
        if (auto target = nodes_.find(link->second); target != nodes_.end()) {
          id = target->second.id;
          if (!is_directory(link->second)) attributes = target->second.attributes;
        }
      }
      auto short_name = short_names_.find(key);
      search.entries.push_back(
          {name, attributes, id, short_name == short_names_.end() ? "" : short_name->second});
    }
  }
  // Raw names follow the real entries with the attributes, ID and 8.3 name given when listed.
  if (auto raw = raw_names_.find(search.directory); raw != raw_names_.end()) {
    for (const Listed& listed : raw->second) {
      if (!mask.empty() && matches(mask, listed.name)) search.entries.push_back(listed);
    }
  }
  if (auto limit = listing_limits_.find(search.directory); limit != listing_limits_.end()) {
    // The cut takes dots and raw names too, and the limit is spent even when it cuts nothing.
    search.entries.resize(std::min(search.entries.size(), limit->second));
    listing_limits_.erase(limit);
  }
  if (search.entries.empty()) {
    last_error_ = fsutil::kErrorFileNotFound;
    return false;
  }
  return true;
}

fsutil::SearchHandle FakeTree::keep_search(Search search) {
  // Handles count up from 1 and are never reused.
  searches_.emplace(next_search_, std::move(search));
  return next_search_++;
}

bool FakeTree::find_next(fsutil::SearchHandle handle, Found& next) {
  Search& search = searches_.at(handle);
  // Logged and possibly failed before the end is checked, so a scripted failure also hits the call
  // that would find no more files.
  if (record("FindNextFile", search.pattern)) return false;
  if (search.next >= search.entries.size()) {
    last_error_ = 18;  // ERROR_NO_MORE_FILES
    return false;
  }
  const Listed& listed = search.entries[search.next++];
  next = as_found(listed);
  return true;
}

void FakeTree::find_close(fsutil::SearchHandle handle) {
  // Closing cannot fail, as FindClose cannot: when the call log cannot grow (an allocation
  // failure injected by a test), this one call goes unrecorded and the search still closes.
  try {
    record("FindClose", searches_.at(handle).pattern);
  } catch (const std::bad_alloc&) {
  }
  searches_.erase(handle);
}

std::size_t FakeTree::full_path(const char* path, char* buffer, std::size_t size) {
  if (record("GetFullPathName", path)) return 0;
  std::string full = resolve(path);
  // GetFullPathName drops the trailing dots and spaces of the last part, a mask's included.
  const std::size_t last = full.find_last_of('\\');
  // Trimmed only when something other than dots or spaces follows the last separator: "C:\work\a..
  // " gives "C:\work\a"; a last part "..." and a root stay whole.
  const std::size_t kept = full.find_last_not_of(". ");
  if (last != std::string::npos && kept != std::string::npos && kept > last) full.erase(kept + 1);
  // Too small a buffer gets nothing and the size needed, NUL included; else the length without it.
  // Example: "C:\work" with size 7 returns 8; with size 8 it is copied and 7 returned.
  if (full.size() + 1 > size) return full.size() + 1;
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  return full.size();
}

std::uint32_t FakeTree::attributes(const char* path) {
  if (record("GetFileAttributes", path)) return fsutil::kInvalidAttributes;
  // Unlike exists, located lets other letters and 8.3 names find the entry.
  auto node = nodes_.find(located(key_of(path)));
  const std::uint32_t found =
      node == nodes_.end() ? fsutil::kInvalidAttributes : node->second.attributes;
  // A success leaves the last error as it was.
  if (found == fsutil::kInvalidAttributes) last_error_ = fsutil::kErrorFileNotFound;
  return found;
}

FakeTree::Found FakeTree::as_found(const Listed& listed) const {
  // Found has no ID, so the listed one is dropped.
  return Found{listed.attributes, listed.name, listed.short_name};
}

bool FakeTree::erase_unless_in_use(const std::string& key) {
  const Node& node = nodes_.at(key);
  const bool link = (node.attributes & kAttributeReparsePoint) != 0;
  // A link's entries belong to its target, so a link to a non-empty directory can go; the comma
  // expression sets the error and yields false.
  if ((node.attributes & kAttributeDirectory) && !node.children.empty() && !link) {
    return last_error_ = fsutil::kErrorDirNotEmpty, false;
  }
  // Any open search of exactly this key blocks removal.
  for (const auto& [handle, search] : searches_) {
    if (search.directory == key) return last_error_ = fsutil::kErrorSharingViolation, false;
  }
  // The target and everything under it stay.
  if (link) links_.erase(key);
  erase(key);
  return true;
}

}  // namespace tarn::fakes
