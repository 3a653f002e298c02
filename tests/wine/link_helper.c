/* A Linux program that the Wine tests start to do what Windows programs under Wine cannot:
 * make Unix symbolic links, swap a directory for one atomically while a walk runs, and remove
 * a tree without following links.
 *
 *   link_helper symlink TARGET LINK
 *   link_helper swap SYNC TARGET WATCH PATH...
 *       For each PATH, makes SYNC/link-N pointing to TARGET; writes SYNC/ready; waits until
 *       WATCH is gone (or, written +WATCH, until it is there); then swaps each PATH in turn
 *       with its link (renameat2 with RENAME_EXCHANGE, so the path is never missing), as fast
 *       as it can, and writes the number of swaps made to SYNC/done.
 *   link_helper remove PATH
 *
 * Built statically for the machine's own architecture, so that it runs wherever the tests
 * run, whatever the bitness of the Windows program that starts it. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

static int write_marker(const char* sync, const char* name, int value) {
  char temporary[4096], final[4096];
  snprintf(temporary, sizeof temporary, "%s/%s.tmp", sync, name);
  snprintf(final, sizeof final, "%s/%s", sync, name);
  FILE* file = fopen(temporary, "w");
  if (file == NULL) return 1;
  fprintf(file, "%d\n", value);
  fclose(file);
  return rename(temporary, final) != 0;
}

static int remove_entry(const char* path, const struct stat* status, int type, struct FTW* walk) {
  (void)status, (void)type, (void)walk;
  remove(path);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "symlink") == 0) return symlink(argv[2], argv[3]) != 0;
  if (argc == 3 && strcmp(argv[1], "remove") == 0) {
    return nftw(argv[2], remove_entry, 16, FTW_DEPTH | FTW_PHYS) != 0;
  }
  if (argc >= 6 && strcmp(argv[1], "swap") == 0) {
    const char* sync = argv[2];
    const char* target = argv[3];
    const char* watch = argv[4];
    const int until_made = watch[0] == '+';
    if (until_made) ++watch;
    const int count = argc - 5;
    char link[4096];
    for (int i = 0; i < count; ++i) {
      snprintf(link, sizeof link, "%s/link-%d", sync, i);
      if (symlink(target, link) != 0) return 1;
    }
    if (write_marker(sync, "ready", count) != 0) return 1;
    struct stat status;
    for (int waited = 0; (lstat(watch, &status) == 0) != until_made && waited < 300000; ++waited) {
      usleep(100);
    }
    int swaps = 0;
    for (int i = 0; i < count; ++i) {
      snprintf(link, sizeof link, "%s/link-%d", sync, i);
      if (syscall(SYS_renameat2, AT_FDCWD, argv[5 + i], AT_FDCWD, link, RENAME_EXCHANGE) == 0) {
        ++swaps;
      }
    }
    return write_marker(sync, "done", swaps);
  }
  fprintf(stderr, "usage: link_helper symlink|swap|remove ...\n");
  return 2;
}
