#pragma once

// What of a path the plug-in never hands to the shell as written. The shell
// and the file system forgive and expand: they read some characters as
// patterns and bind whatever matches, drop the dots and spaces that end a
// name, and climb to a parent or open a device for some names. A name that
// passes these rules is parsed as written; any other is looked for among the
// entries of its folder, or left out.

#include <cstddef>

#include "path_text.h"

// '?' and '*', and the DOS wildcards '<', '>' and '"' (DOS_STAR, DOS_QM,
// DOS_DOT) that the file system's search reads as patterns too.
bool IsPatternCharacter(wchar_t c);
// Whether any of the length units is a pattern character.
bool HasPattern(const wchar_t* units, size_t length);
bool HasPattern(const WideText& text);

// Characters that Windows allows in no file name: the pattern characters,
// control characters, '|', '/' and ':'.
bool IsNoNameCharacter(wchar_t c);

// Whether a component (one name between separators) may reach the shell as
// written: it holds no character of no name and does not end with a dot or a
// space, which the shell would drop and so find another entry.
bool IsWrittenAsAName(const wchar_t* units, size_t length);
// The same for every component of a path after its root (X:\ or
// \\server\share\), separated by backslashes; length units.
bool IsWrittenAsNames(const wchar_t* units, size_t length);

// The count of units left of a component once its ending dots and spaces are
// dropped, as the shell drops them.
size_t WithoutEndingDotsAndSpaces(const wchar_t* units, size_t length);

// The length of the drive (X:\) or share (\\server\share\) that the path
// starts with, its ending backslash included; 0 when it starts with neither.
size_t RootLength(const wchar_t* units, size_t length);

// Whether the path starts as Windows reads a drive or a share with either
// separator: a letter and a colon, or two separators (backslash or forward
// slash). A path that does so without a RootLength is no namespace path of
// the shell's, however the forward slash or the missing backslash hides it.
bool StartsAsADriveOrShare(const wchar_t* units, size_t length);

// Whether the path names only what lies inside its folders: false when a
// component of it (between backslashes or forward slashes, which Windows
// takes as separators too) is made of dots and spaces only ("." or "..",
// once Windows drops trailing dots and spaces), or is a device name that
// Windows reserves (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9 and
// COM or LPT with a superscript digit), with or without an extension.
bool StaysInItsFolders(const WideText& path);
// The same for length units of a path.
bool StaysInItsFolders(const wchar_t* units, size_t length);
