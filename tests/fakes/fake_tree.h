// An in-memory file system tree for the unit tests of the file utilities. Paths and names are
// UTF-8 here; the fake of the file-system port (fake_file_system.h) hands every operation to
// this tree, converting UTF-16 paths and names on the way. It answers like the Win32 calls (full
// paths, "." and ".." in listings, error codes), records every call, and can be scripted:
// listings come in the order entries were added, any call on any path can be made to fail, a
// listing can end early, and an action can run when a given call is made (to add an entry between
// two passes, say, or to swap a directory for a link in the middle of a walk).
//
// The operations that take a path are recorded under the names of the Win32 calls they stand
// for ("FindFirstFile C:\work\*.txt", "CreateFile C:\work\t"); the handle operations under their
// own names in the port, with the full path of the node they act on ("open_at C:\work\t\a",
// "delete_node C:\work\t\a", "list_first C:\work\t"), so that a test can tell a deletion
// through a handle from one by path. The path behind a handle (describe) is its full path here,
// drive included.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fault_plan.h"
#include "fsutil/file_system.h"

namespace tarn::fakes {

std::string utf8(std::u16string_view text);
std::u16string utf16(std::string_view text);
// Whether two UTF-16 texts are equal but for case, each unit upper-cased by its simple mapping
// over all of Unicode, as the system's upper-case table does (the fake's own fold, from the C
// library's Unicode tables).
bool same_ignoring_case_everywhere(std::u16string_view a, std::u16string_view b);

class FakeTree final {
 public:
  // Starts with the drive C: and the current directory C:\work; both exist.
  FakeTree();

  // Adds a directory or file by full path, with every missing directory above it. Entries are
  // listed in the order they were added.
  void add_directory(const std::string& path, std::uint32_t attributes = 0);
  void add_file(const std::string& path, std::uint32_t attributes = 0);
  // Adds a link to the directory `target`: listed with the directory and reparse-point
  // attributes; paths through it reach the target's entries, and removing it leaves them.
  void add_directory_link(const std::string& path, const std::string& target);
  // Adds a symbolic link to the file `target`: listed with the reparse-point attribute, or,
  // where links are followed when opening, as Wine lists one: as the target file itself.
  void add_file_link(const std::string& path, const std::string& target);
  // Makes `alias` and every path below it lead to `target`, as a volume's device path
  // (GLOBALROOT\Device\HarddiskVolume1) leads to its drive.
  void add_alias(const std::string& alias, const std::string& target) {
    aliases_[key_of(alias)] = key_of(target);
  }
  void set_current_directory(const std::string& path) { current_directory_ = path; }
  // Gives the entry at `path` an 8.3 name, which listings report beside its name.
  void set_short_name(const std::string& path, const std::string& short_name) {
    short_names_[key_of(path)] = short_name;
  }
  // Lists `name` in the directory `directory`, after its entries, with `attributes` and the 8.3
  // name `short_name` (none when empty), as a share, a user-mode file system or a damaged volume
  // may list a name no path can carry: with a colon, a separator, a wildcard, a NUL, more than
  // 255 units. No entry of that name is there: opening it goes wherever a path built from it
  // leads ("x\y" to the file y in the folder x).
  void list_raw_name(const std::string& directory, const std::u16string& name,
                     std::uint32_t attributes = 0, const std::string& short_name = "") {
    raw_names_[key_of(directory)].push_back({utf8(name), attributes, next_id_++, short_name});
  }
  // Another process holds `path` open without sharing deletion: opening it for deletion fails
  // with a sharing violation, as it does for the current directory.
  void hold(const std::string& path) { held_.insert(key_of(path)); }
  // The caller may list the directory `path` and delete what is in it, but not change the
  // directory itself: opening it to set its attributes or to delete it is denied.
  void deny_changes(const std::string& path) { unchangeable_.insert(key_of(path)); }
  // Exchanges the entries at two paths with everything below them, atomically, as renameat2
  // with RENAME_EXCHANGE does; handles keep the objects they hold.
  void exchange(const std::string& first, const std::string& second);
  // Swaps the entry at `path` for a new link to the directory or file `target`; the entry goes
  // to a path outside every tree the tests delete, which is returned.
  std::string swap_for_link(const std::string& path, const std::string& target);
  // Open as Wine 8 opens a Unix symbolic link: following it even when asked not to, so the
  // handle holds the target, and the path behind the handle is the target's; listings then give
  // a link the target's file ID. Nothing in the port says so.
  bool follow_links_when_opening = false;

  // The kind of volume the tree answers as. On every kind a name is looked up exactly first and
  // then as the system compares names, case aside (a case-sensitive folder may hold "Foo" and
  // "foo": each opens as itself), and an entry's 8.3 name (set_short_name) opens it too.
  enum class Profile {
    // Local NTFS. Opens are relative to the held directory's object, wherever it is moved. The
    // path behind a handle (FileNameInformation, MS-FSCC 2.4.28) is the name as it was opened:
    // an 8.3 alias or other letters stay in it, in the entries opened beneath it too, while the
    // entry keeps that name; the normalised path (GetFinalPathNameByHandle with
    // FILE_NAME_NORMALIZED) gives every part by its long name as stored. Identities are real.
    kNtfs,
    // FAT and exFAT. The path behind a handle gives every part as stored, but the last part as
    // asked where that was the entry's 8.3 alias; entries opened beneath report long names. No
    // stable identity: GetFileInformationByHandle documents FAT's file ID as made "from the first
    // cluster of the containing directory and the byte offset within the directory of the entry
    // for the file", so it names a place, not a file; reported as 0 here. The POSIX delete is
    // refused as an unknown request (ERROR_INVALID_PARAMETER): the FAT driver's set-information
    // dispatch knows only FileDispositionInformation, and answers any other class with
    // STATUS_INVALID_PARAMETER. FAT holds no links.
    kFat,
    // A share (SMB) or a file system served from user mode. SMB2 has no handle-relative open: a
    // CREATE request names the file by its path from the share's root (MS-SMB2 2.2.13), which the
    // client builds from the held directory's name and the name asked, and the server resolves at
    // open time, through whatever that path now leads to. The path behind a handle is that name
    // as the client built it, even after the object was moved. Directories are listed through
    // the handle, so a listing shows the held object. A junction is listed as a reparse point
    // (FILE_ATTRIBUTE_REPARSE_POINT in the directory information), as Windows servers report
    // one. The POSIX delete is not supported (ERROR_NOT_SUPPORTED). Identities as `identities`
    // says: some servers report 0 or all ones.
    kShare,
    // Wine: links opened and listed as their targets (follow_links_when_opening), and a part's
    // trailing dots and spaces dropped from the path behind a handle, as Unix names are mapped.
    kWine,
  };
  void use_profile(Profile profile);
  Profile profile() const { return profile_; }
  // Gives `path` a second name `link` (a hard link): one file, one set of attributes, two names.
  void add_hard_link(const std::string& link, const std::string& path);
  // How the volume reports identities: as they are, as 0 for every file, or as all ones, as a
  // server may. And an ID of 128 bits for one entry, as ReFS gives.
  enum class Identities { kReal, kZero, kAllOnes };
  // Knows the deletion request that ignores read-only (Windows 10 1809 on), and so deletes a
  // read-only file through its handle without changing it. Where it does not, that request fails
  // as unknown (ERROR_INVALID_PARAMETER), recorded as "unknown_request PATH".
  bool deletes_read_only = false;
  // The volume of the paths that start with `drive` ("D:") does not know that request, whatever
  // deletes_read_only says, as one server may not.
  void refuse_ignoring_read_only_on(const std::string& drive) { refusing_drives_.insert(drive); }
  Identities identities = Identities::kReal;
  void report_id(const std::string& path, fsutil::FileId id) {
    reported_ids_[nodes_.at(key_of(path)).id] = id;
  }
  // The serial of the volume `path` reports as being on (1 for every other entry).
  void report_volume(const std::string& path, std::uint64_t serial) {
    reported_volumes_[nodes_.at(key_of(path)).id] = serial;
  }

  bool exists(const std::string& path) const;
  std::uint32_t attributes_of(const std::string& path) const;  // without recording a call
  // Every path below `root` (itself included) that still exists, in sorted order.
  std::vector<std::string> paths_under(const std::string& root) const;

  // Makes `call` (as recorded: "delete_node", "create_directory_at", "list_first",
  // "FindFirstFile", "GetFullPathName", ...) on exactly `path` fail with `error`.
  void fail(const std::string& call, const std::string& path, std::uint32_t error);
  // The next listing of the directory `path` stops after `entries` entries, dots included, as
  // when the platform's fetch fails in the middle; later listings are whole again.
  void end_listing_after(const std::string& path, std::size_t entries);
  // Runs `action` once, just before the call recorded as `recorded` ("list_close C:\x").
  void when(const std::string& recorded, std::function<void()> action);
  // Runs `action` once, just before the call with this index in calls() is recorded.
  void at_call(std::size_t index, std::function<void()> action);

  // Every call so far, as "Name argument", or only those of the given names.
  const std::vector<std::string>& calls() const { return calls_; }
  std::vector<std::string> calls(std::initializer_list<std::string_view> names) const;
  std::size_t open_searches() const { return searches_.size(); }
  std::size_t open_handles() const { return handles_.size(); }

  // Fails any one recorded call other than those that close (see FaultPlan); a failing call
  // sets ERROR_ACCESS_DENIED.
  FaultPlan fault;

  // The operations that take a path, by UTF-8 path, as the port's fake hands them on:
  // FindFirstFile, FindNextFile, FindClose, GetFullPathName, GetFileAttributes, and opening by
  // path (recorded as CreateFile).
  struct Found {
    std::uint32_t attributes = 0;
    std::string name;
    std::string short_name;
  };
  fsutil::SearchHandle find_first(const char* pattern, Found& first);
  bool find_next(fsutil::SearchHandle search, Found& next);
  void find_close(fsutil::SearchHandle search);
  std::size_t full_path(const char* path, char* buffer, std::size_t size);
  std::uint32_t attributes(const char* path);
  fsutil::NodeHandle open_path(const char* path, std::uint32_t access);

  // The last error and the handle operations, by the port's names.
  std::uint32_t last_error() { return last_error_; }
  void set_last_error(std::uint32_t code) { last_error_ = code; }
  fsutil::NodeHandle open_at(fsutil::NodeHandle parent, std::u16string_view name,
                             std::uint32_t access);
  void close(fsutil::NodeHandle node) noexcept;
  bool query(fsutil::NodeHandle node, fsutil::NodeInfo& info);
  bool describe(fsutil::NodeHandle node, fsutil::NodeInfo& info, std::u16string& path);
  bool inspect(fsutil::NodeHandle node, fsutil::NodeInfo& info);
  bool normalized_path(fsutil::NodeHandle node, std::u16string& path);
  bool is_volume_root(fsutil::NodeHandle node);
  fsutil::SearchHandle list_first(fsutil::NodeHandle directory, fsutil::DirectoryEntry& first,
                                  fsutil::ListingUse use);
  bool list_next(fsutil::SearchHandle listing, fsutil::DirectoryEntry& next);
  void list_close(fsutil::SearchHandle listing) noexcept;
  fsutil::NodeHandle create_directory_at(fsutil::NodeHandle parent, std::u16string_view name);
  bool set_attributes_of(fsutil::NodeHandle node, std::uint32_t attributes);
  bool delete_node(fsutil::NodeHandle node, fsutil::Disposition how);

 private:
  struct Node {
    std::uint32_t attributes = 0;
    std::vector<std::string> children;  // names, in listing order
    std::uint64_t id = 0;
  };
  struct Listed {
    std::string name;
    std::uint32_t attributes = 0;
    std::uint64_t id = 0;
    std::string short_name;
  };
  struct Search {
    std::string pattern;
    std::string directory;
    std::vector<Listed> entries;
    std::size_t next = 1;
  };
  struct Open {
    std::uint64_t id = 0;
    std::string key;  // the name it was opened by, which a file with other names needs
    std::uint32_t access = 0;
    bool through_link = false;  // a link was followed to reach it
    std::string opened_as;      // the full path as it was asked for, aliases and letters kept
  };

  // Records the call, runs an action waiting for it, and tells whether it is scripted to fail
  // (then the last error is already set).
  bool record(const std::string& name, const std::string& argument);
  std::string resolve(std::string_view path) const;  // full path, as GetFullPathNameA
  std::string key_of(std::string_view path) const;   // full path without a trailing separator
  void add(const std::string& key, std::uint32_t attributes);
  void erase(const std::string& key);
  // Removes `key` as a delete through a handle does: refused while it is a
  // directory with entries (a link has none of its own) or a search lists it.
  bool erase_unless_in_use(const std::string& key);
  bool is_directory(const std::string& key) const;
  static bool is_root_key(const std::string& key);
  // Lists a directory by key as the pattern says; false (last error set) when nothing to list.
  bool start_search(Search& search, const std::string& mask);
  fsutil::SearchHandle keep_search(Search search);
  // The key of the node with this ID, empty when it is gone.
  std::string key_of_id(std::uint64_t id) const;
  fsutil::NodeHandle open_key(const std::string& key, std::uint32_t access,
                              const std::string& opened_as);
  // The stored key a key asked for leads to: itself where it exists, else each part looked up
  // ignoring case, or by its 8.3 name; parts that lead nowhere stay as asked.
  std::string located(const std::string& key) const;
  // The child of the directory `parent` that `name` names other than exactly, or empty.
  std::string child_named(const std::string& parent, std::string_view name) const;
  // The path behind the handle, as describe gives it on this volume.
  std::string reported_path(const Open& open) const;
  // What describe and inspect give of the node held, but the path.
  bool what_is_held(const Open& open, fsutil::NodeInfo& info);
  const Open* open_node(fsutil::NodeHandle node);
  std::string key_of_open(const Open& open) const;

  Found as_found(const Listed& listed) const;
  // An ID as the volume reports it.
  fsutil::FileId reported(std::uint64_t id) const;
  // The number of names of the node with this ID.
  std::uint32_t links_of(std::uint64_t id) const;

  Profile profile_ = Profile::kNtfs;
  std::string current_directory_ = "C:\\work";
  std::map<std::string, Node> nodes_;
  std::map<std::string, std::string> links_;                 // link key -> target key
  std::map<std::string, std::string> aliases_;               // alias key -> target key
  std::map<std::string, std::string> short_names_;           // key -> 8.3 name
  std::map<std::string, std::vector<Listed>> raw_names_;     // directory key -> names listed only
  std::map<std::uint64_t, fsutil::FileId> reported_ids_;     // node ID -> the ID reported
  std::map<std::uint64_t, std::uint64_t> reported_volumes_;  // node ID -> its volume's serial
  std::map<fsutil::SearchHandle, Search> searches_;
  std::map<fsutil::NodeHandle, Open> handles_;
  fsutil::NodeHandle next_handle_ = 1;
  std::uint64_t next_id_ = 1;
  std::set<std::string> held_;
  std::set<std::string> unchangeable_;
  std::set<std::string> refusing_drives_;
  std::map<std::size_t, std::function<void()>> indexed_actions_;
  std::size_t swaps_ = 0;
  fsutil::SearchHandle next_search_ = 1;
  std::map<std::string, std::uint32_t> failures_;  // "Call path" -> error
  std::map<std::string, std::size_t> listing_limits_;
  std::multimap<std::string, std::function<void()>> actions_;
  std::vector<std::string> calls_;
  std::uint32_t last_error_ = 0;
};

}  // namespace tarn::fakes
