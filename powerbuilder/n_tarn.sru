$PBExportHeader$n_tarn.sru
$PBExportComments$Calls tarn.dll, and tarnw.dll where it ships beside the executable, with every buffer sized and every argument checked (PowerBuilder 12.6 and later, 32-bit and 64-bit)
forward
global type n_tarn from nonvisualobject
end type
end forward

shared variables
// Whether tarnw.dll lies in the folder of the running executable, found out once for the
// process by of_companion: 0 not yet, 1 yes, -1 no. Where it is not there, no call ever names
// tarnw.dll, so Windows never searches the current directory or the PATH for one.
integer si_companion = 0
// The tarnw.dll functions an older tarnw.dll turned out not to have, each as ";Name;": caught
// once and never called again in the process.
string ss_lacking = ""
// Whether the last path function called through this object went through tarnw.dll, so that
// of_last_failure describes that call and not an older one.
boolean sb_last_call_wide = false
end variables

global type n_tarn from nonvisualobject
end type
global n_tarn n_tarn

type prototypes
// This object needs PowerBuilder 12.6 or later: its declarations and its own functions take
// window handles as longptr (4 bytes in a 32-bit build, 8 in a 64-bit one), a type earlier
// versions do not have. Before 12.6, declare the functions of tarn_external_32.txt and
// tarnw_external_32.txt instead, and size the buffers as the functions below do.
// Every external is private: a caller goes through the of_ functions, which check the arguments
// and size the buffers the DLLs write into.
private function long Base64Decode(string as_source, long al_source_length, ref blob ablb_target, long al_target_size) library "tarn.dll" alias for "Base64Decode;Ansi"
private function long Base64Encode(ref blob ablb_source, long al_source_length, ref string as_target, long al_target_size) library "tarn.dll" alias for "Base64Encode;Ansi"
private function long CreateDir(string as_path) library "tarn.dll" alias for "CreateDir;Ansi"
private function long Cryptogram(ref string as_text, string as_key) library "tarn.dll" alias for "Cryptogram;Ansi"
private function long DelDir(string as_path) library "tarn.dll" alias for "DelDir;Ansi"
private function long DelFile(string as_pattern) library "tarn.dll" alias for "DelFile;Ansi"
private function long GetDirFiles(string as_pattern, ref string as_path_buffers[], long al_copy_paths) library "tarn.dll" alias for "GetDirFiles;Ansi"
private function long GetQzDbUser(ref string as_user, ref string as_password) library "tarn.dll" alias for "GetQzDbUser;Ansi"
private function long Processor(longptr al_window, double adb_fraction) library "tarn.dll" alias for "Processor;Ansi"
private function long chmOpen(longptr al_owner, string as_help_file, long al_action, longptr al_data) library "tarn.dll" alias for "chmOpen;Ansi"
// Cryptogram once more, on a blob: PowerBuilder hands over the bytes themselves, with no trip
// through the ANSI code page and back (";Ansi" concerns the string key only).
private function long CryptogramBytes(ref blob ablb_text, string as_key) library "tarn.dll" alias for "Cryptogram;Ansi"
// tarnw.dll's exports: the path functions with UTF-16 strings (no ";Ansi") and long paths, and
// the description of the last failure. PowerBuilder loads tarnw.dll on the first call of one of
// them, by its bare name; so every call goes through of_companion first, which allows it only
// when tarnw.dll lies in the folder of the running executable, the folder Windows searches
// first. Every call is made inside try ... catch (RuntimeError): an older tarnw.dll without the
// function, or one that does not load, is caught once and remembered in ss_lacking.
private function long CreateDirW(string as_path) library "tarnw.dll" alias for "CreateDirW"
private function long DelDirW(string as_path) library "tarnw.dll" alias for "DelDirW"
private function long DelFileW(string as_pattern) library "tarnw.dll" alias for "DelFileW"
private function long GetDirFilesW(string as_pattern, ref string as_path_buffers[], long al_buffer_count, long al_buffer_chars) library "tarnw.dll" alias for "GetDirFilesW"
private function long chmOpenW(longptr al_owner, string as_help_file, long al_action, longptr al_data) library "tarnw.dll" alias for "chmOpenW"
private function long CountDirFilesW(string as_pattern, ref long al_longest_chars) library "tarnw.dll" alias for "CountDirFilesW"
private function long GetLastFailureW(ref string as_text, long al_chars) library "tarnw.dll" alias for "GetLastFailureW"
// The path of the running executable, to find out whether tarnw.dll was shipped beside it.
// A null module (0) names the executable; al_size counts characters, the terminator included.
private function ulong GetModuleFileNameW(longptr al_module, ref string as_file_name, ulong al_size) library "kernel32.dll" alias for "GetModuleFileNameW"
end prototypes

type variables
// The key the credential file qzon.id is enciphered with.
constant string CREDENTIAL_KEY = "mzq8rtbwe5hyxpl"
// Bytes a credential field, and a full path from GetDirFiles, take with the terminator.
private constant long FIELD_BUFFER = 100
private constant long PATH_BUFFER = 520
// Characters the longest path of a file on Windows takes, for the executable's path.
private constant long MODULE_PATH_CHARS = 32767
// Buffers added to the count for files created between the counting and the filling call:
// of_dir_files_sized starts with SPARE_PATHS and doubles them when more files came; tarn.dll's
// GetDirFiles, which cannot be told the number of buffers, gets ANSI_SPARE_PATHS.
private constant long SPARE_PATHS = 16
private constant long ANSI_SPARE_PATHS = 64
// How often of_dir_files_sized counts and fills before it gives up on a folder that changes
// faster than it can be listed.
private constant long LIST_TRIES = 8
// Whether of_create_dir, of_del_file, of_del_dir and of_open_help go through tarnw.dll (any
// script, long paths) instead of tarn.dll (the ANSI code page, 259 characters). Only ever true
// where tarnw.dll is shipped (see of_set_unicode_paths).
private boolean ib_unicode_paths = false
end variables

forward prototypes
public function long of_encrypt (ref string as_text)
public function long of_encrypt (ref string as_text, string as_key)
public function long of_encrypt (ref blob ablb_text)
public function long of_encrypt (ref blob ablb_text, string as_key)
public function long of_get_db_user (ref string as_user, ref string as_password)
public function string of_base64_encode (blob ablb_data)
public function blob of_base64_decode (string as_text)
public function long of_create_dir (string as_path)
public function long of_del_file (string as_pattern)
public function long of_del_dir (string as_path)
public function long of_dir_files (string as_pattern, ref string as_paths[])
public function long of_progress (longptr al_window, double adb_fraction)
public function long of_open_help (longptr al_owner, string as_help_file)
public function long of_set_unicode_paths (boolean ab_on)
public function boolean of_get_unicode_paths ()
public function string of_last_failure ()
private function long of_dir_files_sized (string as_pattern, ref string as_paths[])
private function long of_dir_files_ansi (string as_pattern, ref string as_paths[])
private function boolean of_companion (string as_function)
private subroutine of_companion_lacks (string as_function)
private function boolean of_survives_ansi (string as_text)
end prototypes

public function long of_encrypt (ref string as_text);// Enciphers or deciphers as_text in place with the credential file's key.
return of_encrypt(as_text, CREDENTIAL_KEY)
end function

public function long of_encrypt (ref string as_text, string as_key);// Enciphers or deciphers as_text in place: 0, or -1 (as_text unchanged) when an argument is
// null, the key is empty (the cipher's key byte would be the terminator, 0, and the text would
// come back unchanged as if enciphered), or the text or the key is changed by the ANSI code
// page (tarn.dll would encipher other characters than the caller's). tarn.dll works on the ANSI
// bytes of the text, and the result comes back through the ANSI code page, so it is exact, and
// a second call with the same key restores the text, only when the text and the key's first
// character are ASCII (below 128; the credential key is): the enciphered bytes then stay ASCII,
// which every code page maps both ways. For any other text use the blob form.
if IsNull(as_text) or IsNull(as_key) then return -1
if Len(as_key) = 0 then return -1
if not of_survives_ansi(as_text) or not of_survives_ansi(as_key) then return -1
return Cryptogram(as_text, as_key)
end function

public function long of_encrypt (ref blob ablb_text);// Enciphers or deciphers the bytes of ablb_text in place with the credential file's key.
return of_encrypt(ablb_text, CREDENTIAL_KEY)
end function

public function long of_encrypt (ref blob ablb_text, string as_key);// Enciphers or deciphers the bytes of ablb_text in place with the first byte of as_key in the
// ANSI code page; a second call with the same key restores them exactly, in every code page.
// Returns 0; -1, with ablb_text unchanged, when an argument is null, the key is empty or
// changed by the ANSI code page, or the bytes hold a zero byte, at which tarn.dll would stop and
// leave the bytes after it as they were. GetByte and SetByte need PowerBuilder 2017 or later.
blob lblb_work
long ll_length, ll_i
byte lby_byte

if IsNull(ablb_text) or IsNull(as_key) then return -1
if Len(as_key) = 0 then return -1
if not of_survives_ansi(as_key) then return -1
ll_length = Len(ablb_text)
if ll_length = 0 then return 0
for ll_i = 1 to ll_length
	GetByte(ablb_text, ll_i, lby_byte)
	if lby_byte = 0 then return -1
next
// tarn.dll reads the text up to a zero byte: a copy of the bytes with one after them.
lblb_work = Blob(Space(ll_length + 1), EncodingANSI!)
BlobEdit(lblb_work, 1, ablb_text)
SetByte(lblb_work, ll_length + 1, 0)
CryptogramBytes(lblb_work, as_key)
ablb_text = BlobMid(lblb_work, 1, ll_length)
return 0
end function

public function long of_get_db_user (ref string as_user, ref string as_password);// Reads qzon.id from the current directory. Returns 0, or -1 with both arguments set to ""
// when the file cannot be read.
string ls_user, ls_password
long ll_result

ls_user = Space(FIELD_BUFFER)
ls_password = Space(FIELD_BUFFER)
ll_result = GetQzDbUser(ls_user, ls_password)
if ll_result <> 0 then
	as_user = ""
	as_password = ""
	return ll_result
end if
as_user = ls_user
as_password = ls_password
return 0
end function

public function string of_base64_encode (blob ablb_data);// The Base64 text of ablb_data; "" for an empty blob, a null string if the call fails.
string ls_text, ls_null
long ll_length, ll_size, ll_written

SetNull(ls_null)
if IsNull(ablb_data) then return ls_null
ll_length = Len(ablb_data)
if ll_length = 0 then return ""
// 4 * ceil(length / 3), with a division that is always exact.
ll_size = (ll_length + 2 - Mod(ll_length + 2, 3)) / 3 * 4
// One byte more than the text, so the result ends in a terminator.
ls_text = Space(ll_size + 1)
ll_written = Base64Encode(ablb_data, ll_length, ls_text, ll_size + 1)
if ll_written < 0 then return ls_null
return Left(ls_text, ll_written)
end function

public function blob of_base64_decode (string as_text);// The bytes of the Base64 text as_text; a null blob when it holds a character that is not
// Base64 (line breaks and blanks included). A text the ANSI code page would change is refused
// before it reaches tarn.dll: a best-fit conversion could turn a look-alike into a Base64 letter.
blob lblb_data, lblb_null
long ll_length, ll_size, ll_written

SetNull(lblb_null)
if IsNull(as_text) then return lblb_null
if not of_survives_ansi(as_text) then return lblb_null
ll_length = Len(as_text)
if ll_length = 0 then return Blob("", EncodingANSI!)
ll_size = (ll_length + 3 - Mod(ll_length + 3, 4)) / 4 * 3
lblb_data = Blob(Space(ll_size), EncodingANSI!)
ll_written = Base64Decode(as_text, ll_length, lblb_data, ll_size)
if ll_written < 0 then return lblb_null
return BlobMid(lblb_data, 1, ll_written)
end function

public function long of_create_dir (string as_path);// Creates as_path with every missing directory above it: 0 when it exists now (for an empty
// path: nothing was done), -1 when a level could not be created, for a null path, and for a
// path the ANSI code page would change where tarnw.dll is not shipped.
boolean lb_exact

if IsNull(as_path) then return -1
sb_last_call_wide = false
lb_exact = of_survives_ansi(as_path)
if ib_unicode_paths or not lb_exact then
	if of_companion("CreateDirW") then
		try
			sb_last_call_wide = true
			return CreateDirW(as_path)
		catch (RuntimeError lre_lacking)
			sb_last_call_wide = false
			of_companion_lacks("CreateDirW")
		end try
	end if
	if not lb_exact then return -1
end if
return CreateDir(as_path)
end function

public function long of_del_file (string as_pattern);// Deletes the files matching as_pattern: 0, -1 when nothing matches, the pattern is null, or
// the ANSI code page would change it and tarnw.dll is not shipped (through tarn.dll a character
// outside the code page would become "?", a wildcard), -2 when one could not go.
boolean lb_exact

if IsNull(as_pattern) then return -1
sb_last_call_wide = false
lb_exact = of_survives_ansi(as_pattern)
if ib_unicode_paths or not lb_exact then
	if of_companion("DelFileW") then
		try
			sb_last_call_wide = true
			return DelFileW(as_pattern)
		catch (RuntimeError lre_lacking)
			sb_last_call_wide = false
			of_companion_lacks("DelFileW")
		end try
	end if
	if not lb_exact then return -1
end if
return DelFile(as_pattern)
end function

public function long of_del_dir (string as_path);// Removes the directory tree as_path: 0, or a negative code (see README.md); -2 for a null
// path and for a path the ANSI code page would change where tarnw.dll is not shipped.
boolean lb_exact

if IsNull(as_path) then return -2
sb_last_call_wide = false
lb_exact = of_survives_ansi(as_path)
if ib_unicode_paths or not lb_exact then
	if of_companion("DelDirW") then
		try
			sb_last_call_wide = true
			return DelDirW(as_path)
		catch (RuntimeError lre_lacking)
			sb_last_call_wide = false
			of_companion_lacks("DelDirW")
		end try
	end if
	if not lb_exact then return -2
end if
return DelDir(as_path)
end function

public function long of_dir_files (string as_pattern, ref string as_paths[]);// Fills as_paths with the full paths of the plain files matching as_pattern and returns their
// number: 0 when only directories match; -1, with as_paths empty, when nothing matches, the
// search fails, the pattern is null, the folder changed faster than it could be listed, or
// the pattern is one the ANSI code page would change and tarnw.dll is not shipped.
// The listing goes through tarnw.dll wherever it is shipped, also with the Unicode paths off,
// because there it is told the size of every buffer. Only an application that ships without
// tarnw.dll (or with one older than CountDirFilesW) lists through tarn.dll.
string ls_none[]
boolean lb_exact

as_paths = ls_none
if IsNull(as_pattern) then return -1
sb_last_call_wide = false
lb_exact = of_survives_ansi(as_pattern)
if of_companion("CountDirFilesW") then
	try
		sb_last_call_wide = true
		return of_dir_files_sized(as_pattern, as_paths)
	catch (RuntimeError lre_lacking)
		sb_last_call_wide = false
		of_companion_lacks("CountDirFilesW")
		as_paths = ls_none
	end try
end if
if not lb_exact then return -1
return of_dir_files_ansi(as_pattern, as_paths)
end function

public function long of_progress (longptr al_window, double adb_fraction);// Paints a progress bar over the window al_window (as Handle() gives it): 0.0 empty, 1.0 full.
// Returns 0; -1 when an argument is null.
if IsNull(al_window) or IsNull(adb_fraction) then return -1
return Processor(al_window, adb_fraction)
end function

public function long of_open_help (longptr al_owner, string as_help_file);// Shows the compiled help file as_help_file, owned by the window al_owner. Returns 1 once the
// file is handed to the help engine (also when it cannot show it); -1 when an argument is null,
// or the path is one the ANSI code page would change and tarnw.dll is not shipped.
boolean lb_exact

if IsNull(al_owner) or IsNull(as_help_file) then return -1
sb_last_call_wide = false
lb_exact = of_survives_ansi(as_help_file)
if ib_unicode_paths or not lb_exact then
	if of_companion("chmOpenW") then
		try
			return chmOpenW(al_owner, as_help_file, 1, 0)
		catch (RuntimeError lre_lacking)
			of_companion_lacks("chmOpenW")
		end try
	end if
	if not lb_exact then return -1
end if
return chmOpen(al_owner, as_help_file, 1, 0)
end function

public function long of_set_unicode_paths (boolean ab_on);// true: the path functions go through tarnw.dll, which takes names in any script and paths up
// to 32,767 characters; false (the default): through tarn.dll and the ANSI code page. Returns
// 0; -1, with the setting left as it was, for a null, and for true where tarnw.dll is not in
// the folder of the running executable (the setting then stays off).
if IsNull(ab_on) then return -1
if ab_on and not of_companion("") then return -1
ib_unicode_paths = ab_on
return 0
end function

public function boolean of_get_unicode_paths ();// Whether the path functions go through tarnw.dll (see of_set_unicode_paths).
return ib_unicode_paths
end function

public function string of_last_failure ();// Why the last path function of this process failed, when it went through tarnw.dll: a line
// such as "DelDirW -2: C:\data\held.txt: 32 The process cannot access the file because it is
// being used by another process.". "" when that call succeeded, went through tarn.dll (whose
// codes say all it knows), or tarnw.dll is not shipped or is older than GetLastFailureW.
string ls_text
long ll_length

if not sb_last_call_wide then return ""
if not of_companion("GetLastFailureW") then return ""
try
	// Asked with no room first: the result is the length, and nothing is written.
	ll_length = GetLastFailureW(ls_text, 0)
	if ll_length <= 0 then return ""
	// Space(n) holds n characters and a terminator: the whole line fits.
	ls_text = Space(ll_length)
	GetLastFailureW(ls_text, ll_length + 1)
catch (RuntimeError lre_lacking)
	of_companion_lacks("GetLastFailureW")
	return ""
end try
return ls_text
end function

private function long of_dir_files_sized (string as_pattern, ref string as_paths[]);// The listing through tarnw.dll. CountDirFilesW gives the number of files and the characters
// the longest path takes; GetDirFilesW is told how many buffers there are and how long, writes
// into none past them, returns the number of files it found, and leaves a path that does not
// fit empty. So: count, allocate the count plus spare buffers of the longest path's size, fill;
// when the fill found more files than buffers, or left one empty (a longer path came), count and
// fill again with twice the spare buffers, at most LIST_TRIES times. A buffer is read only up
// to the fill's result, and only when that is within ll_room, the buffers of this try.
// Memory: the files of one folder share its path and a name has at most 255 characters, so a
// buffer is never more than 256 characters longer than the shortest path it may receive.
// Arrays are filled from their last element down, so each is allocated once.
string ls_buffers[], ls_none[]
long ll_count, ll_chars, ll_room, ll_spare, ll_filled, ll_i, ll_try
boolean lb_whole

as_paths = ls_none
ll_spare = SPARE_PATHS
for ll_try = 1 to LIST_TRIES
	ll_chars = 0
	ll_count = CountDirFilesW(as_pattern, ll_chars)
	if ll_count <= 0 then return ll_count
	ll_room = ll_count + ll_spare
	ls_buffers = ls_none
	// Space(n) holds n characters and a terminator; telling n keeps one character spare.
	for ll_i = ll_room to 1 step -1
		ls_buffers[ll_i] = Space(ll_chars)
	next
	ll_filled = GetDirFilesW(as_pattern, ls_buffers, ll_room, ll_chars)
	// -1: the folder went away or emptied since the count.
	if ll_filled < 0 then return ll_filled
	if ll_filled <= ll_room then
		lb_whole = true
		for ll_i = 1 to ll_filled
			if Len(ls_buffers[ll_i]) = 0 then lb_whole = false
		next
		if lb_whole then
			for ll_i = ll_filled to 1 step -1
				as_paths[ll_i] = ls_buffers[ll_i]
			next
			return ll_filled
		end if
	else
		ll_spare = ll_spare * 2
	end if
next
// The folder changed on every try: no listing of it was whole.
return -1
end function

private function long of_dir_files_ansi (string as_pattern, ref string as_paths[]);// The listing through tarn.dll, for an application that ships without tarnw.dll. GetDirFiles is
// not told how many buffers there are: it writes one path for every file it finds. The
// ANSI_SPARE_PATHS spare buffers take the files created between the count and the fill; a folder
// that gains more than that in between makes tarn.dll write past the array before this
// function can see it. Ship tarnw.dll, and of_dir_files never comes here.
string ls_buffers[], ls_none[]
long ll_count, ll_room, ll_filled, ll_i

as_paths = ls_none
ll_count = GetDirFiles(as_pattern, ls_buffers, 0)
if ll_count <= 0 then return ll_count
ll_room = ll_count + ANSI_SPARE_PATHS
for ll_i = ll_room to 1 step -1
	ls_buffers[ll_i] = Space(PATH_BUFFER)
next
ll_filled = GetDirFiles(as_pattern, ls_buffers, 1)
if ll_filled < 0 then return ll_filled
// More files than buffers: the paths past ll_room were never in the array; no cut list.
if ll_filled > ll_room then return -1
for ll_i = ll_filled to 1 step -1
	as_paths[ll_i] = ls_buffers[ll_i]
next
return ll_filled
end function

private function boolean of_companion (string as_function);// Whether tarnw.dll's function as_function may be called ("" for tarnw.dll itself): tarnw.dll
// lies in the folder of the running executable, and the function has not turned out missing.
// Windows searches the executable's folder first, so the tarnw.dll PowerBuilder then loads by
// its bare name is the one found here; where there is none, no call names tarnw.dll, and none
// planted in the current directory or on the PATH is ever loaded. Found out once per process.
string ls_path
long ll_length, ll_folder

if si_companion = 0 then
	si_companion = -1
	ls_path = Space(MODULE_PATH_CHARS)
	ll_length = GetModuleFileNameW(0, ls_path, MODULE_PATH_CHARS)
	// 0 is a failure, and a result of the whole size a path cut to fit.
	if ll_length > 0 and ll_length < MODULE_PATH_CHARS then
		ll_folder = LastPos(Left(ls_path, ll_length), "\")
		if ll_folder > 0 then
			if FileExists(Left(ls_path, ll_folder) + "tarnw.dll") then si_companion = 1
		end if
	end if
end if
if si_companion <> 1 then return false
if as_function = "" then return true
return Pos(ss_lacking, ";" + as_function + ";") = 0
end function

private subroutine of_companion_lacks (string as_function);// Remembers for the process that tarnw.dll's function as_function raised a runtime error (an
// older tarnw.dll without it, or one that does not load), so it is never called again.
ss_lacking = ss_lacking + ";" + as_function + ";"
end subroutine

private function boolean of_survives_ansi (string as_text);// Whether as_text comes back unchanged from the ANSI code page, as it must to reach tarn.dll,
// whose declarations convert it (";Ansi"): a character outside the code page becomes "?" (a
// wildcard) or a best-fit look-alike ("*" for a fullwidth asterisk), which would name other files.
return String(Blob(as_text, EncodingANSI!), EncodingANSI!) = as_text
end function

on n_tarn.create
call super::create
TriggerEvent( this, "constructor" )
end on

on n_tarn.destroy
TriggerEvent( this, "destructor" )
call super::destroy
end on
