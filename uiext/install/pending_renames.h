// Defusing reboot-time deletions that an earlier uninstall scheduled.
//
// The uninstaller may leave the package's files in the Session Manager's
// "PendingFileRenameOperations" so they go at the next reboot; a reinstall
// before that reboot would lose its fresh copies. The install step renames
// the source of each such pending delete (its third-last character becomes
// '_'), so the delete at boot misses the file.
//
// The value (REG_MULTI_SZ, read with the W functions so paths of other
// packages outside the ANSI code page survive unchanged) is a sequence of
// operations, each a pair of NUL-terminated UTF-16LE strings:
//
//   source NUL destination NUL  ...  NUL
//
// An empty destination means "delete the source". The value comes from a
// machine-wide key any installer writes, so it is read as hostile input: the
// walk never leaves `size` bytes, an odd last byte is ignored, and a string
// without its NUL or a source without its destination ends the walk. Only
// deletes are candidates; a rename pair is stepped over whole, both strings
// untouched (renaming its source would break the other package's update).
// Portable: no windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace install {

// The file names the uninstall log lists for the package: every line of
// its "011.Files" section cut at '=' and stripped of any directory (as the
// uninstaller's reader cuts them), then "Rmlog_03.unm", then the first line
// of "011.Monitors" and of "011.PrintProcessors" each with ".dll" appended.
// `files_section` is the section as GetPrivateProfileSection returns it
// (lines separated by NULs, the whole ended by an empty line); the other two
// are the first lines of their sections, empty when the section is empty.
// Empty names are left out.
std::vector<std::string> PackageFileNames(std::string_view files_section,
                                          std::string_view first_monitor,
                                          std::string_view first_print_processor);

// Renames the source of every pending delete whose file name (the part after
// the last '\', '/' or ':') equals one of `names`, ignoring the case of ASCII
// letters. Sources shorter than three characters are left alone. Returns
// true when any byte changed; the size never changes.
bool DefusePendingDeletes(uint8_t* value, size_t size, const std::vector<std::u16string>& names);

}  // namespace install
