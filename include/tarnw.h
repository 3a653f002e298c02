/*
 * tarnw.h - the public interface of tarnw.dll, the Unicode companion of tarn.dll.
 *
 * The path functions of tarn.dll for names in any script and for paths beyond MAX_PATH. Every
 * string is a zero-terminated UTF-16 string (wchar_t on Windows), so no name passes through the
 * ANSI code page and none turns into "?". Results, result codes, order of effects and safety
 * rules are those of the ANSI twin in tarn.h (CreateDir, DelFile, DelDir, chmOpen); GetDirFilesW
 * is new and is told the size of its buffers, which CountDirFilesW tells the caller how to choose.
 *
 * Long paths: every path or pattern is first made absolute (a relative one against the current
 * directory, once, when the call starts) and put in the "\\?\" form ("\\?\UNC\" for a share), so
 * trees up to the platform's 32,767 characters can be created, listed and deleted. A path that
 * already begins with "\\?\" is taken exactly as written; in that form "." and ".." are not
 * resolved and forward slashes are not separators.
 *
 * On 32-bit Windows every function uses the stdcall convention and removes its own arguments;
 * on 64-bit Windows the platform's single calling convention applies. Every result is a 32-bit
 * signed integer. Every buffer belongs to the caller.
 */
#ifndef TARNW_H
#define TARNW_H

#include <stdint.h>
#include <wchar.h>

#if defined(_WIN32) && !defined(_WIN64)
#define TARNW_CALL __stdcall
#else
#define TARNW_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the directory path with every missing directory above it, up to the root of the
 * drive or share, which is never created. Returns 0 when the path exists (already, or now; also
 * for an empty or null path), -1 when creating a level failed (the levels made before stay) or
 * the drive or share is not there. */
int32_t TARNW_CALL CreateDirW(const wchar_t *path);

/* Removes the directory path and everything below it, with or without one trailing backslash.
 * Returns 0 when removed; -1 when listing the directory after deleting its files failed; -2 when
 * deleting its files failed, it does not exist, or path names a drive or share root in any form
 * ("C:", "C:\", "\\?\C:\", "\\server\share"; refused, nothing touched); -3 when a file
 * reappeared in it; -4 when removing the directory itself failed. A code from a subdirectory is
 * passed up unchanged. Links are removed, never entered. */
int32_t TARNW_CALL DelDirW(const wchar_t *path);

/* Deletes every file matching pattern (wildcards in the last component), read-only, hidden
 * and system ones too; a file whose deletion is refused is left with its attributes cleared.
 * Returns 0 when done (also when only directories matched),
 * -1 when nothing matches or the pattern is null, empty or invalid, -2 when a deletion failed
 * (the files listed before it are deleted). */
int32_t TARNW_CALL DelFileW(const wchar_t *pattern);

/* Counts the plain files matching pattern (a null pattern lists the current directory) and
 * writes the full path of the n-th one into buffers[n] for n < bufferCount. Each buffer holds
 * bufferChars wide characters, the terminating zero included; nothing is written past either
 * bound. A path that does not fit with its zero is not cut: its buffer receives the empty string
 * (one zero character) and the rest of it is left as it was; 32,768 characters always suffice.
 * Paths come back as "C:\dir\name" or "\\server\share\dir\name", or in the "\\?\" form when the
 * pattern was written in it. A file whose name Windows' path parsing would change comes back in
 * the "\\?\" form ("\\?\C:\dir\nul.csv", "\\?\UNC\server\share\dir\payroll.csv."), which
 * Windows takes as it stands, so the path opens that file and no other: a name ending in a dot
 * or a space (which Windows would drop, opening another file) and a device name, alone or before
 * an extension, in any case (NUL, CON, PRN, AUX, CONIN$, CONOUT$, COM1 to COM9, LPT1 to LPT9,
 * COM or LPT with a superscript 1, 2 or 3: "nul", "NUL.txt", "com1.csv", which Windows would
 * open as the device). Names that only look close ("nul_.csv", "com10.txt") are not affected.
 * Such a path names the file exactly in every "W" call; hand it on as it is. bufferCount 0
 * (buffers may then be null), or bufferChars 0, only counts. Returns the number of matching
 * files, which may exceed bufferCount (call again with more buffers), or -1 when nothing matches
 * or the search fails (nothing written). */
int32_t TARNW_CALL GetDirFilesW(const wchar_t *pattern, wchar_t **buffers, int32_t bufferCount,
                                int32_t bufferChars);

/* Counts the files GetDirFilesW would list for pattern and writes into *longestPathChars (when
 * longestPathChars is not null) the characters the longest of their paths takes in a
 * GetDirFilesW buffer, in the form GetDirFilesW writes it ("\\?\" included where it gives one),
 * its terminating zero included; 0 when the result is 0 or -1. Returns what GetDirFilesW returns
 * for the same pattern. A caller allocates that many buffers of that size;
 * when the folder changes before the filling call, GetDirFilesW's result and empty buffers show
 * it, and counting again gives the new figures. */
int32_t TARNW_CALL CountDirFilesW(const wchar_t *pattern, int32_t *longestPathChars);

/* With action 1, has the system's HTML Help engine display helpFile through its UTF-16 entry
 * (HtmlHelpW, HH_DISPLAY_TOPIC with data); any other action does nothing. The help file path is
 * handed to the engine as written. Returns 1. */
int32_t TARNW_CALL chmOpenW(void *owner, const wchar_t *helpFile, int32_t action, uintptr_t data);

/* Describes why the calling thread's last call of a function above failed, as one line:
 * "DelDirW -2: C:\data\held.txt: 32 The process cannot access the file because it is being used
 * by another process." (the function and its result, the path it stopped at, the system error
 * number and the system's text for it, in the user's language). Every function above clears the
 * thread's record when it starts and fills it when it fails (a nonzero result, or a negative one
 * for the counts of GetDirFilesW and CountDirFilesW); the path and the error are those of the
 * system call that refused. Where the failure was decided without a system call refusing (an
 * entry that turned out other than listed, a root refused), the line holds the path and error of
 * the last refusal noted during the call, or only the function and its result. Paths are shown
 * without the "\\?\" prefix. Writes at most chars wide characters into text, the terminating
 * zero included, cut before a character that does not fit whole (never half a surrogate pair);
 * nothing when chars is 0 or less or text is null. Returns the length of the whole description
 * without its zero, or 0 (and the empty string where there is room) when the thread's last call
 * succeeded or none was made. Changes nothing: neither the record nor the thread's last error.
 * A thread's record costs nothing until a call fails on it, and goes when the thread ends. It
 * is made with memory taken at the first failure: where memory has run out, the line lacks the
 * path, or the function returns 0 as if the call had succeeded; it never ends the process. */
int32_t TARNW_CALL GetLastFailureW(wchar_t *text, int32_t chars);

#ifdef __cplusplus
}
#endif

#endif /* TARNW_H */
