/* A Linux program that the Wine tests start to have a volume that answers as a share does: a
 * user-mode file system (FUSE, libfuse3's low-level interface) passing every call through to a
 * folder it serves, one request at a time. As on a share, the client names what it asks for by
 * a path it builds itself, from the name it found each level under, and the server resolves that
 * path in the served folder when asked: a level renamed away in the served folder and replaced
 * by a link is followed by the next open or make beneath the level the client holds. What a name
 * leads to is a new object to the client (a new node) when the served folder's identity differs,
 * while questions about a held object keep answering about it. Links are shown as links, and the
 * kernel caches no name, attribute or absence. The identities the client is told are the served
 * folder's, or numbers made up per path, which stay the same whatever the path leads to.
 *
 *   share_volume mount DIR server-ids|made-up-ids
 *       Serves DIR/served at DIR/mnt, from a server process of its own, and returns once the
 *       volume is mounted. Where no FUSE volume can be mounted here (no /dev/fuse, neither root
 *       nor fusermount3), it writes why to DIR/unavailable and succeeds: the tests skip, saying
 *       so. A mount that fails where it could work fails.
 *   share_volume unmount DIR
 *       Unmounts DIR/mnt, ends the server it started, and removes DIR without following links.
 *
 * Built static for the machine's own architecture, beside link_helper. */
#define _GNU_SOURCE
#define FUSE_USE_VERSION 34
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <fuse_lowlevel.h>
#include <search.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

static const char* served;
static int server_ids;

/* A node is an object the client was given, known by the served folder's identity of it (so a
 * name that now leads to another object gives the client another node, as a share's server
 * numbers give another file) and by the name the client found it under: the path of a node is
 * its parent's path and that name, built by the client, never learnt from the served folder.
 * Nodes are found by identity through a hash table, and slots are reused, so that each request
 * costs the same however many nodes the client holds. */
struct node {
  fuse_ino_t parent;
  char* name; /* NULL for the root and for slots not in use */
  ino_t backing;
  struct stat last; /* as last seen by its name: the answer once the name leads elsewhere */
  uint64_t lookups;
  size_t children; /* nodes that name this one as their parent */
  fuse_ino_t next; /* the next node of the same hash bucket, or the next free slot */
  int matchable;   /* in the hash table: may stand for its backing object again */
};
static struct node* nodes;
static size_t node_count, node_room;
static fuse_ino_t free_slots;
#define BUCKETS (1u << 16)
static fuse_ino_t buckets[BUCKETS];

static fuse_ino_t* bucket_of(ino_t backing) { return &buckets[backing % BUCKETS]; }

static void unhash(fuse_ino_t id) {
  if (!nodes[id].matchable) return;
  nodes[id].matchable = 0;
  for (fuse_ino_t* at = bucket_of(nodes[id].backing); *at != 0; at = &nodes[*at].next) {
    if (*at == id) {
      *at = nodes[id].next;
      break;
    }
  }
  nodes[id].next = 0;
}

static void set_parent(fuse_ino_t id, fuse_ino_t parent) {
  --nodes[nodes[id].parent].children;
  nodes[id].parent = parent;
  ++nodes[parent].children;
}

/* Frees a node the client has forgotten and no node names as parent, and so on up. */
static void free_if_unused(fuse_ino_t id) {
  while (id != FUSE_ROOT_ID && nodes[id].name != NULL && nodes[id].lookups == 0 &&
         nodes[id].children == 0) {
    const fuse_ino_t parent = nodes[id].parent;
    unhash(id);
    free(nodes[id].name);
    nodes[id].name = NULL;
    --nodes[parent].children;
    nodes[id].next = free_slots;
    free_slots = id;
    id = parent;
  }
}

static int path_of(fuse_ino_t id, char* out, size_t room) {
  if (id == FUSE_ROOT_ID) return snprintf(out, room, "%s", served) >= (int)room ? -1 : 0;
  if (path_of(nodes[id].parent, out, room) != 0) return -1;
  const size_t used = strlen(out);
  return snprintf(out + used, room - used, "/%s", nodes[id].name) >= (int)(room - used) ? -1 : 0;
}
static int path_in(fuse_ino_t parent, const char* name, char* out) {
  if (path_of(parent, out, PATH_MAX) != 0) return -1;
  const size_t used = strlen(out);
  return snprintf(out + used, PATH_MAX - used, "/%s", name) >= (int)(PATH_MAX - used) ? -1 : 0;
}

/* The identity the client is told: the served folder's, or one made up for the path the client
 * names the object by, which stays the same whatever object that path leads to. */
static ino_t told_identity(fuse_ino_t id, const struct stat* status) {
  if (server_ids) return status->st_ino;
  char path[PATH_MAX];
  if (path_of(id, path, sizeof path) != 0) return id;
  ENTRY wanted = {.key = path}, *found = hsearch(wanted, FIND);
  if (found != NULL) return (ino_t)(uintptr_t)found->data;
  static uintptr_t made;
  wanted.key = strdup(path);
  wanted.data = (void*)++made;
  found = hsearch(wanted, ENTER);
  return found != NULL ? (ino_t)made : id;
}

static fuse_ino_t node_for(fuse_ino_t parent, const char* name, const struct stat* status) {
  for (fuse_ino_t id = *bucket_of(status->st_ino); id != 0; id = nodes[id].next) {
    struct node* node = &nodes[id];
    if (node->backing == status->st_ino && ((node->last.st_mode ^ status->st_mode) & S_IFMT) == 0) {
      char* renamed = strdup(name);
      free(node->name);
      node->name = renamed;
      set_parent(id, parent);
      node->last = *status;
      return id;
    }
  }
  fuse_ino_t id = free_slots;
  if (id != 0) {
    free_slots = nodes[id].next;
  } else {
    if (node_count == node_room) {
      node_room *= 2;
      nodes = realloc(nodes, node_room * sizeof *nodes);
    }
    id = node_count++;
  }
  nodes[id] = (struct node){
      parent, strdup(name), status->st_ino, *status, 0, 0, *bucket_of(status->st_ino), 1};
  *bucket_of(status->st_ino) = id;
  ++nodes[parent].children;
  return id;
}

static void reply_entry(fuse_req_t request, fuse_ino_t parent, const char* name,
                        struct fuse_file_info* file) {
  char path[PATH_MAX];
  struct stat status;
  if (path_in(parent, name, path) != 0) {
    fuse_reply_err(request, ENAMETOOLONG);
    return;
  }
  if (lstat(path, &status) != 0) {
    fuse_reply_err(request, errno);
    return;
  }
  struct fuse_entry_param entry = {0};
  entry.ino = node_for(parent, name, &status);
  ++nodes[entry.ino].lookups;
  entry.attr = status;
  entry.attr.st_ino = told_identity(entry.ino, &status);
  if (file != NULL) {
    fuse_reply_create(request, &entry, file);
  } else {
    fuse_reply_entry(request, &entry);
  }
}

/* Whatever `name` in `parent` leads to is no longer matched by its identity: it is going, or
 * going elsewhere, and the served folder may give its number to a new object. */
static void unmatch_identity(ino_t backing) {
  for (fuse_ino_t id = *bucket_of(backing); id != 0;) {
    const fuse_ino_t next = nodes[id].next;
    if (nodes[id].backing == backing) unhash(id);
    id = next;
  }
}
static void unmatch(fuse_ino_t parent, const char* name) {
  char path[PATH_MAX];
  struct stat status;
  if (path_in(parent, name, path) == 0 && lstat(path, &status) == 0) {
    unmatch_identity(status.st_ino);
  }
}

static void reply_attributes(fuse_req_t request, fuse_ino_t id, struct fuse_file_info* file) {
  struct stat status;
  char path[PATH_MAX];
  if (file != NULL) {
    if (fstat((int)file->fh, &status) != 0) {
      fuse_reply_err(request, errno);
      return;
    }
  } else if (path_of(id, path, sizeof path) != 0 || lstat(path, &status) != 0 ||
             (id != FUSE_ROOT_ID && status.st_ino != nodes[id].backing)) {
    /* The name leads elsewhere now, or nowhere: the node stands for what it was given as. */
    if (id == FUSE_ROOT_ID) {
      fuse_reply_err(request, EIO);
      return;
    }
    status = nodes[id].last;
  }
  if (id != FUSE_ROOT_ID) nodes[id].last = status;
  status.st_ino = told_identity(id, &status);
  fuse_reply_attr(request, &status, 0);
}

#define PATH_OR_FAIL(id, path)               \
  char path[PATH_MAX];                       \
  if (path_of(id, path, sizeof path) != 0) { \
    fuse_reply_err(request, ENAMETOOLONG);   \
    return;                                  \
  }
#define PATH_IN_OR_FAIL(parent, name, path) \
  char path[PATH_MAX];                      \
  if (path_in(parent, name, path) != 0) {   \
    fuse_reply_err(request, ENAMETOOLONG);  \
    return;                                 \
  }

static void on_lookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
  reply_entry(request, parent, name, NULL);
}
static void forget_one(fuse_ino_t id, uint64_t count) {
  if (id == FUSE_ROOT_ID || id >= node_count || nodes[id].name == NULL) return;
  nodes[id].lookups -= count < nodes[id].lookups ? count : nodes[id].lookups;
  free_if_unused(id);
}
static void on_forget(fuse_req_t request, fuse_ino_t id, uint64_t count) {
  forget_one(id, count);
  fuse_reply_none(request);
}
static void on_forget_multi(fuse_req_t request, size_t count, struct fuse_forget_data* list) {
  for (size_t i = 0; i < count; ++i) forget_one(list[i].ino, list[i].nlookup);
  fuse_reply_none(request);
}
static void on_getattr(fuse_req_t request, fuse_ino_t id, struct fuse_file_info* file) {
  reply_attributes(request, id, file);
}
static void on_setattr(fuse_req_t request, fuse_ino_t id, struct stat* wanted, int which,
                       struct fuse_file_info* file) {
  PATH_OR_FAIL(id, path);
  const int fd = file != NULL ? (int)file->fh : -1;
  int failed = 0;
  if (which & FUSE_SET_ATTR_MODE) {
    failed = fd != -1 ? fchmod(fd, wanted->st_mode) : chmod(path, wanted->st_mode);
  }
  if (!failed && (which & (FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID))) {
    const uid_t user = (which & FUSE_SET_ATTR_UID) ? wanted->st_uid : (uid_t)-1;
    const gid_t group = (which & FUSE_SET_ATTR_GID) ? wanted->st_gid : (gid_t)-1;
    failed = fd != -1 ? fchown(fd, user, group) : lchown(path, user, group);
  }
  if (!failed && (which & FUSE_SET_ATTR_SIZE)) {
    failed = fd != -1 ? ftruncate(fd, wanted->st_size) : truncate(path, wanted->st_size);
  }
  if (!failed && (which & (FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME))) {
    struct timespec times[2] = {{.tv_nsec = UTIME_OMIT}, {.tv_nsec = UTIME_OMIT}};
    if (which & FUSE_SET_ATTR_ATIME_NOW)
      times[0].tv_nsec = UTIME_NOW;
    else if (which & FUSE_SET_ATTR_ATIME)
      times[0] = wanted->st_atim;
    if (which & FUSE_SET_ATTR_MTIME_NOW)
      times[1].tv_nsec = UTIME_NOW;
    else if (which & FUSE_SET_ATTR_MTIME)
      times[1] = wanted->st_mtim;
    failed = fd != -1 ? futimens(fd, times) : utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
  }
  if (failed) {
    fuse_reply_err(request, errno);
    return;
  }
  reply_attributes(request, id, file);
}
static void on_readlink(fuse_req_t request, fuse_ino_t id) {
  PATH_OR_FAIL(id, path);
  char target[PATH_MAX];
  const ssize_t length = readlink(path, target, sizeof target - 1);
  if (length == -1) {
    fuse_reply_err(request, errno);
    return;
  }
  target[length] = '\0';
  fuse_reply_readlink(request, target);
}
static void on_mknod(fuse_req_t request, fuse_ino_t parent, const char* name, mode_t mode,
                     dev_t device) {
  PATH_IN_OR_FAIL(parent, name, path);
  if (mknod(path, mode, device) != 0) {
    fuse_reply_err(request, errno);
    return;
  }
  reply_entry(request, parent, name, NULL);
}
static void on_mkdir(fuse_req_t request, fuse_ino_t parent, const char* name, mode_t mode) {
  PATH_IN_OR_FAIL(parent, name, path);
  if (mkdir(path, mode) != 0) {
    fuse_reply_err(request, errno);
    return;
  }
  reply_entry(request, parent, name, NULL);
}
static void on_symlink(fuse_req_t request, const char* target, fuse_ino_t parent,
                       const char* name) {
  PATH_IN_OR_FAIL(parent, name, path);
  if (symlink(target, path) != 0) {
    fuse_reply_err(request, errno);
    return;
  }
  reply_entry(request, parent, name, NULL);
}
static void on_link(fuse_req_t request, fuse_ino_t id, fuse_ino_t parent, const char* name) {
  PATH_OR_FAIL(id, from);
  PATH_IN_OR_FAIL(parent, name, to);
  if (link(from, to) != 0) {
    fuse_reply_err(request, errno);
    return;
  }
  reply_entry(request, parent, name, NULL);
}
static void on_unlink(fuse_req_t request, fuse_ino_t parent, const char* name) {
  PATH_IN_OR_FAIL(parent, name, path);
  unmatch(parent, name);
  fuse_reply_err(request, unlink(path) == 0 ? 0 : errno);
}
static void on_rmdir(fuse_req_t request, fuse_ino_t parent, const char* name) {
  PATH_IN_OR_FAIL(parent, name, path);
  unmatch(parent, name);
  fuse_reply_err(request, rmdir(path) == 0 ? 0 : errno);
}
/* The nodes of the object with served identity `backing` now have the name `name` in `parent`. */
static void renamed(ino_t backing, fuse_ino_t parent, const char* name) {
  for (fuse_ino_t id = *bucket_of(backing); id != 0; id = nodes[id].next) {
    if (nodes[id].backing != backing) continue;
    char* copy = strdup(name);
    free(nodes[id].name);
    nodes[id].name = copy;
    set_parent(id, parent);
  }
}
static void on_rename(fuse_req_t request, fuse_ino_t parent, const char* name,
                      fuse_ino_t new_parent, const char* new_name, unsigned int flags) {
  PATH_IN_OR_FAIL(parent, name, from);
  PATH_IN_OR_FAIL(new_parent, new_name, to);
  struct stat moved, replaced;
  const int has_moved = lstat(from, &moved) == 0, has_replaced = lstat(to, &replaced) == 0;
  if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags) != 0) {
    fuse_reply_err(request, errno);
    return;
  }
  const int exchanged = (flags & RENAME_EXCHANGE) != 0;
  if (has_replaced && !exchanged) unmatch_identity(replaced.st_ino);
  if (has_moved) renamed(moved.st_ino, new_parent, new_name);
  if (has_replaced && exchanged) renamed(replaced.st_ino, parent, name);
  fuse_reply_err(request, 0);
}
static void on_open(fuse_req_t request, fuse_ino_t id, struct fuse_file_info* file) {
  PATH_OR_FAIL(id, path);
  const int fd = open(path, file->flags & ~O_NOFOLLOW);
  if (fd == -1) {
    fuse_reply_err(request, errno);
    return;
  }
  file->fh = (uint64_t)fd;
  fuse_reply_open(request, file);
}
static void on_create(fuse_req_t request, fuse_ino_t parent, const char* name, mode_t mode,
                      struct fuse_file_info* file) {
  PATH_IN_OR_FAIL(parent, name, path);
  const int fd = open(path, file->flags | O_CREAT, mode);
  if (fd == -1) {
    fuse_reply_err(request, errno);
    return;
  }
  file->fh = (uint64_t)fd;
  reply_entry(request, parent, name, file);
}
static void on_read(fuse_req_t request, fuse_ino_t id, size_t size, off_t offset,
                    struct fuse_file_info* file) {
  (void)id;
  char* buffer = malloc(size ? size : 1);
  const ssize_t done = pread((int)file->fh, buffer, size, offset);
  if (done == -1) {
    fuse_reply_err(request, errno);
  } else {
    fuse_reply_buf(request, buffer, (size_t)done);
  }
  free(buffer);
}
static void on_write(fuse_req_t request, fuse_ino_t id, const char* buffer, size_t size,
                     off_t offset, struct fuse_file_info* file) {
  (void)id;
  const ssize_t done = pwrite((int)file->fh, buffer, size, offset);
  if (done == -1) {
    fuse_reply_err(request, errno);
  } else {
    fuse_reply_write(request, (size_t)done);
  }
}
static void on_release(fuse_req_t request, fuse_ino_t id, struct fuse_file_info* file) {
  (void)id;
  close((int)file->fh);
  fuse_reply_err(request, 0);
}
static void on_fsync(fuse_req_t request, fuse_ino_t id, int data_only,
                     struct fuse_file_info* file) {
  (void)id;
  const int synced = data_only ? fdatasync((int)file->fh) : fsync((int)file->fh);
  fuse_reply_err(request, synced == 0 ? 0 : errno);
}
static void on_opendir(fuse_req_t request, fuse_ino_t id, struct fuse_file_info* file) {
  PATH_OR_FAIL(id, path);
  DIR* directory = opendir(path);
  if (directory == NULL) {
    fuse_reply_err(request, errno);
    return;
  }
  file->fh = (uint64_t)(uintptr_t)directory;
  fuse_reply_open(request, file);
}
static void on_readdir(fuse_req_t request, fuse_ino_t id, size_t size, off_t offset,
                       struct fuse_file_info* file) {
  (void)id;
  DIR* directory = (DIR*)(uintptr_t)file->fh;
  char* buffer = malloc(size);
  size_t used = 0;
  seekdir(directory, offset);
  for (;;) {
    const long before = telldir(directory);
    errno = 0;
    struct dirent* entry = readdir(directory);
    if (entry == NULL) break;
    struct stat status = {.st_ino = entry->d_ino, .st_mode = (mode_t)(entry->d_type << 12)};
    const size_t needed = fuse_add_direntry(request, buffer + used, size - used, entry->d_name,
                                            &status, telldir(directory));
    if (needed > size - used) {
      seekdir(directory, before);
      break;
    }
    used += needed;
  }
  fuse_reply_buf(request, buffer, used);
  free(buffer);
}
static void on_releasedir(fuse_req_t request, fuse_ino_t id, struct fuse_file_info* file) {
  (void)id;
  closedir((DIR*)(uintptr_t)file->fh);
  fuse_reply_err(request, 0);
}
static void on_statfs(fuse_req_t request, fuse_ino_t id) {
  (void)id;
  struct statvfs status;
  if (statvfs(served, &status) != 0) {
    fuse_reply_err(request, errno);
    return;
  }
  fuse_reply_statfs(request, &status);
}
static void on_access(fuse_req_t request, fuse_ino_t id, int mask) {
  PATH_OR_FAIL(id, path);
  fuse_reply_err(request, faccessat(AT_FDCWD, path, mask, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno);
}
static void on_setxattr(fuse_req_t request, fuse_ino_t id, const char* name, const char* value,
                        size_t size, int flags) {
  PATH_OR_FAIL(id, path);
  fuse_reply_err(request, lsetxattr(path, name, value, size, flags) == 0 ? 0 : errno);
}
/* An extended attribute's value or the list of their names: its size when asked with no room. */
static void reply_sized(fuse_req_t request, size_t room, ssize_t length, const char* buffer) {
  if (length == -1) {
    fuse_reply_err(request, errno);
  } else if (room == 0) {
    fuse_reply_xattr(request, (size_t)length);
  } else {
    fuse_reply_buf(request, buffer, (size_t)length);
  }
}
static void on_getxattr(fuse_req_t request, fuse_ino_t id, const char* name, size_t size) {
  PATH_OR_FAIL(id, path);
  char* buffer = malloc(size ? size : 1);
  reply_sized(request, size, lgetxattr(path, name, size ? buffer : NULL, size), buffer);
  free(buffer);
}
static void on_listxattr(fuse_req_t request, fuse_ino_t id, size_t size) {
  PATH_OR_FAIL(id, path);
  char* buffer = malloc(size ? size : 1);
  reply_sized(request, size, llistxattr(path, size ? buffer : NULL, size), buffer);
  free(buffer);
}
static void on_removexattr(fuse_req_t request, fuse_ino_t id, const char* name) {
  PATH_OR_FAIL(id, path);
  fuse_reply_err(request, lremovexattr(path, name) == 0 ? 0 : errno);
}

static const struct fuse_lowlevel_ops operations = {
    .lookup = on_lookup,
    .forget = on_forget,
    .forget_multi = on_forget_multi,
    .getattr = on_getattr,
    .setattr = on_setattr,
    .readlink = on_readlink,
    .mknod = on_mknod,
    .mkdir = on_mkdir,
    .symlink = on_symlink,
    .link = on_link,
    .unlink = on_unlink,
    .rmdir = on_rmdir,
    .rename = on_rename,
    .open = on_open,
    .create = on_create,
    .read = on_read,
    .write = on_write,
    .release = on_release,
    .fsync = on_fsync,
    .opendir = on_opendir,
    .readdir = on_readdir,
    .releasedir = on_releasedir,
    .statfs = on_statfs,
    .access = on_access,
    .setxattr = on_setxattr,
    .getxattr = on_getxattr,
    .listxattr = on_listxattr,
    .removexattr = on_removexattr,
};

/* Serves `served` at `mountpoint` until it is unmounted, one request at a time. */
static int serve(const char* mountpoint) {
  node_room = 1024;
  nodes = calloc(node_room, sizeof *nodes);
  if (nodes == NULL) return 1;
  node_count = FUSE_ROOT_ID + 1;
  if (!server_ids && hcreate(1 << 20) == 0) return 1;
  char* arguments[] = {"share_volume", NULL};
  struct fuse_args args = FUSE_ARGS_INIT(1, arguments);
  struct fuse_session* session = fuse_session_new(&args, &operations, sizeof operations, NULL);
  if (session == NULL) return 1;
  if (fuse_set_signal_handlers(session) != 0 || fuse_session_mount(session, mountpoint) != 0) {
    fuse_session_destroy(session);
    return 1;
  }
  const int result = fuse_session_loop(session);
  fuse_session_unmount(session);
  fuse_remove_signal_handlers(session);
  fuse_session_destroy(session);
  return result != 0;
}

static int write_text(const char* dir, const char* name, const char* text) {
  char path[PATH_MAX];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  FILE* file = fopen(path, "w");
  if (file == NULL) return 1;
  fputs(text, file);
  return fclose(file) != 0;
}

static int is_mounted(const char* dir, const char* mountpoint) {
  struct stat above, mounted;
  return stat(dir, &above) == 0 && stat(mountpoint, &mounted) == 0 &&
         above.st_dev != mounted.st_dev;
}

static int remove_entry(const char* path, const struct stat* status, int type, struct FTW* walk) {
  (void)status, (void)type, (void)walk;
  remove(path);
  return 0;
}

static int unmount_volume(const char* dir) {
  char path[PATH_MAX];
  snprintf(path, sizeof path, "%s/mnt", dir);
  if (is_mounted(dir, path) && umount2(path, MNT_DETACH) != 0) {
    char command[PATH_MAX + 32];
    snprintf(command, sizeof command, "fusermount3 -uz '%s'", path);
    if (system(command) != 0) fprintf(stderr, "share_volume: cannot unmount %s\n", path);
  }
  snprintf(path, sizeof path, "%s/server.pid", dir);
  FILE* file = fopen(path, "r");
  int server = 0;
  if (file != NULL) {
    if (fscanf(file, "%d", &server) != 1) server = 0;
    fclose(file);
  }
  /* Unmounted, the server ends by itself; one that hangs is ended. */
  for (int waited = 0; server > 0 && kill(server, 0) == 0 && waited < 500; ++waited) {
    usleep(10000);
  }
  if (server > 0 && kill(server, 0) == 0) kill(server, SIGKILL);
  snprintf(path, sizeof path, "%s/mnt", dir);
  if (is_mounted(dir, path)) return 1;
  return nftw(dir, remove_entry, 16, FTW_DEPTH | FTW_PHYS) != 0 && errno != ENOENT;
}

static int mount_volume(const char* dir, const char* ids) {
  char served_path[PATH_MAX], mountpoint[PATH_MAX], log[PATH_MAX];
  snprintf(served_path, sizeof served_path, "%s/served", dir);
  snprintf(mountpoint, sizeof mountpoint, "%s/mnt", dir);
  snprintf(log, sizeof log, "%s/server.log", dir);
  unmount_volume(dir); /* what a run that was cut short left */
  mkdir(dir, 0755);
  if (mkdir(served_path, 0755) != 0 || mkdir(mountpoint, 0755) != 0) {
    perror("share_volume: cannot lay out the volume's folders (unmount it first)");
    return 1;
  }
  const char* why = NULL;
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    why = "no /dev/fuse: this system has no FUSE module (the 32-bit test guest has none)";
  } else if (geteuid() != 0 && access("/usr/bin/fusermount3", X_OK) != 0 &&
             access("/bin/fusermount3", X_OK) != 0) {
    why = "not root, and no fusermount3 to mount a FUSE volume with";
  }
  if (why != NULL) return write_text(dir, "unavailable", why);

  served = served_path;
  server_ids = strcmp(ids, "server-ids") == 0;
  const pid_t server = fork();
  if (server == -1) return 1;
  if (server == 0) {
    /* The server keeps no descriptor of the caller's: CTest waits for its output to close. */
    setsid();
    const int out = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    close(out);
    close(STDIN_FILENO);
    _exit(serve(mountpoint));
  }
  char pid[32];
  snprintf(pid, sizeof pid, "%d\n", (int)server);
  if (write_text(dir, "server.pid", pid) != 0) return 1;
  for (int waited = 0; waited < 1000; ++waited) {
    if (is_mounted(dir, mountpoint)) return write_text(dir, "mounted", ids);
    if (waitpid(server, NULL, WNOHANG) == server) break;
    usleep(10000);
  }
  fprintf(stderr, "share_volume: the volume did not mount; see %s\n", log);
  kill(server, SIGTERM);
  return 1;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "mount") == 0 &&
      (strcmp(argv[3], "server-ids") == 0 || strcmp(argv[3], "made-up-ids") == 0)) {
    return mount_volume(argv[2], argv[3]);
  }
  if (argc == 3 && strcmp(argv[1], "unmount") == 0) return unmount_volume(argv[2]);
  fprintf(stderr, "usage: share_volume mount DIR server-ids|made-up-ids | unmount DIR\n");
  return 2;
}
