/* A Linux program that the Wine tests start to have a volume that answers as a share does: a
 * user-mode file system (FUSE, libfuse3's path API) passing every call through to a folder it
 * serves. Every name the client asks for is resolved by its path in the served folder at the
 * moment it is asked (the kernel caches no name, attribute or absence: all timeouts 0), so a
 * level renamed away in the served folder and replaced by a link is followed by the next open
 * beneath it, whatever handle the client holds; links are shown to the client as links. The
 * identities are the served folder's (use_ino), or numbers the file system makes up per path.
 *
 *   share_volume mount DIR server-ids|made-up-ids
 *       Serves DIR/served at DIR/mnt, from a server process of its own, and returns once the
 *       volume is mounted. Where no FUSE volume can be mounted here (no /dev/fuse, neither root
 *       nor fusermount3), it writes why to DIR/unavailable and succeeds: the tests skip, saying
 *       so. A mount that fails where it could work fails.
 *   share_volume unmount DIR
 *       Unmounts DIR/mnt, ends the server it started, and removes DIR without following links.
 *
 * Built for the machine's own architecture, beside link_helper. */
#define _GNU_SOURCE
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <fuse.h>
#include <signal.h>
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

/* The served path of `path`, a path of the volume ("/a/b"). */
static char* at(const char* path, char* full) {
  snprintf(full, PATH_MAX, "%s%s", served, path);
  return full;
}
#define FULL(path) at(path, (char[PATH_MAX]){0})
#define ANSWER(call) ((call) == -1 ? -errno : 0)

static void* on_init(struct fuse_conn_info* connection, struct fuse_config* config) {
  (void)connection;
  config->use_ino = server_ids;
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->hard_remove = 1; /* removed means removed: no hidden stand-ins for open files */
  config->nullpath_ok = 1;
  return NULL;
}

static int on_getattr(const char* path, struct stat* status, struct fuse_file_info* file) {
  if (file != NULL) return ANSWER(fstat((int)file->fh, status));
  return ANSWER(lstat(FULL(path), status));
}
static int on_readlink(const char* path, char* buffer, size_t size) {
  const ssize_t length = readlink(FULL(path), buffer, size - 1);
  if (length == -1) return -errno;
  buffer[length] = '\0';
  return 0;
}
static int on_mkdir(const char* path, mode_t mode) { return ANSWER(mkdir(FULL(path), mode)); }
static int on_unlink(const char* path) { return ANSWER(unlink(FULL(path))); }
static int on_rmdir(const char* path) { return ANSWER(rmdir(FULL(path))); }
static int on_symlink(const char* target, const char* link) {
  return ANSWER(symlink(target, FULL(link)));
}
static int on_rename(const char* from, const char* to, unsigned int flags) {
  return ANSWER(syscall(SYS_renameat2, AT_FDCWD, FULL(from), AT_FDCWD, FULL(to), flags));
}
static int on_link(const char* from, const char* to) { return ANSWER(link(FULL(from), FULL(to))); }
static int on_chmod(const char* path, mode_t mode, struct fuse_file_info* file) {
  if (file != NULL) return ANSWER(fchmod((int)file->fh, mode));
  return ANSWER(chmod(FULL(path), mode));
}
static int on_chown(const char* path, uid_t user, gid_t group, struct fuse_file_info* file) {
  if (file != NULL) return ANSWER(fchown((int)file->fh, user, group));
  return ANSWER(lchown(FULL(path), user, group));
}
static int on_truncate(const char* path, off_t size, struct fuse_file_info* file) {
  if (file != NULL) return ANSWER(ftruncate((int)file->fh, size));
  return ANSWER(truncate(FULL(path), size));
}
static int on_utimens(const char* path, const struct timespec times[2],
                      struct fuse_file_info* file) {
  if (file != NULL) return ANSWER(futimens((int)file->fh, times));
  return ANSWER(utimensat(AT_FDCWD, FULL(path), times, AT_SYMLINK_NOFOLLOW));
}
static int on_create(const char* path, mode_t mode, struct fuse_file_info* file) {
  const int fd = open(FULL(path), file->flags, mode);
  if (fd == -1) return -errno;
  file->fh = (uint64_t)fd;
  return 0;
}
static int on_open(const char* path, struct fuse_file_info* file) {
  const int fd = open(FULL(path), file->flags);
  if (fd == -1) return -errno;
  file->fh = (uint64_t)fd;
  return 0;
}
static int on_read(const char* path, char* buffer, size_t size, off_t offset,
                   struct fuse_file_info* file) {
  (void)path;
  const ssize_t done = pread((int)file->fh, buffer, size, offset);
  return done == -1 ? -errno : (int)done;
}
static int on_write(const char* path, const char* buffer, size_t size, off_t offset,
                    struct fuse_file_info* file) {
  (void)path;
  const ssize_t done = pwrite((int)file->fh, buffer, size, offset);
  return done == -1 ? -errno : (int)done;
}
static int on_statfs(const char* path, struct statvfs* status) {
  return ANSWER(statvfs(FULL(path), status));
}
static int on_release(const char* path, struct fuse_file_info* file) {
  (void)path;
  close((int)file->fh);
  return 0;
}
static int on_fsync(const char* path, int data_only, struct fuse_file_info* file) {
  (void)path;
  return ANSWER(data_only ? fdatasync((int)file->fh) : fsync((int)file->fh));
}
/* A directory's handle is a descriptor too, so that calls on a handle (fstat) take it alike. */
static int on_opendir(const char* path, struct fuse_file_info* file) {
  const int fd = open(FULL(path), O_RDONLY | O_DIRECTORY);
  if (fd == -1) return -errno;
  file->fh = (uint64_t)fd;
  return 0;
}
/* The whole listing in one answer (offsets 0), read from a copy of the handle's descriptor. */
static int on_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info* file, enum fuse_readdir_flags flags) {
  (void)path, (void)offset, (void)flags;
  const int fd = dup((int)file->fh);
  DIR* directory = fd == -1 ? NULL : fdopendir(fd);
  if (directory == NULL) {
    if (fd != -1) close(fd);
    return -errno;
  }
  rewinddir(directory);
  for (struct dirent* entry; (entry = readdir(directory)) != NULL;) {
    struct stat status = {.st_ino = entry->d_ino, .st_mode = (mode_t)(entry->d_type << 12)};
    if (fill(buffer, entry->d_name, &status, 0, 0) != 0) break;
  }
  closedir(directory);
  return 0;
}
static int on_releasedir(const char* path, struct fuse_file_info* file) {
  (void)path;
  close((int)file->fh);
  return 0;
}
static int on_access(const char* path, int mask) {
  return ANSWER(faccessat(AT_FDCWD, FULL(path), mask, AT_SYMLINK_NOFOLLOW));
}
static int on_setxattr(const char* path, const char* name, const char* value, size_t size,
                       int flags) {
  return ANSWER(lsetxattr(FULL(path), name, value, size, flags));
}
static int on_getxattr(const char* path, const char* name, char* value, size_t size) {
  const ssize_t length = lgetxattr(FULL(path), name, value, size);
  return length == -1 ? -errno : (int)length;
}
static int on_listxattr(const char* path, char* list, size_t size) {
  const ssize_t length = llistxattr(FULL(path), list, size);
  return length == -1 ? -errno : (int)length;
}
static int on_removexattr(const char* path, const char* name) {
  return ANSWER(lremovexattr(FULL(path), name));
}

static const struct fuse_operations operations = {
    .init = on_init,
    .getattr = on_getattr,
    .readlink = on_readlink,
    .mkdir = on_mkdir,
    .unlink = on_unlink,
    .rmdir = on_rmdir,
    .symlink = on_symlink,
    .rename = on_rename,
    .link = on_link,
    .chmod = on_chmod,
    .chown = on_chown,
    .truncate = on_truncate,
    .utimens = on_utimens,
    .create = on_create,
    .open = on_open,
    .read = on_read,
    .write = on_write,
    .statfs = on_statfs,
    .release = on_release,
    .fsync = on_fsync,
    .opendir = on_opendir,
    .readdir = on_readdir,
    .releasedir = on_releasedir,
    .access = on_access,
    .setxattr = on_setxattr,
    .getxattr = on_getxattr,
    .listxattr = on_listxattr,
    .removexattr = on_removexattr,
};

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
    char* arguments[] = {"share_volume", "-f", "-o", "fsname=share_volume,subtype=share",
                         mountpoint,     NULL};
    _exit(fuse_main(5, arguments, &operations, NULL));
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
