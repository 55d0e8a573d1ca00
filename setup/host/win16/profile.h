// Windows profile (INI) files over DOS paths.
//
// Rules: section and key names compare without regard to case; blanks around keys and values
// are trimmed; a value in matching single or double quotes is returned without them; lines
// starting with ";" are comments; the first matching key of the first matching section wins;
// an absent key gives the default, a present empty value the empty text; a value is cut to the
// caller's buffer size minus 1. Writing keeps every other line byte for byte, creates missing
// files and sections, and ends the lines it writes with CR LF. A file name without a path
// means a file in the Windows directory.
#pragma once

#include <cstddef>
#include <string>

namespace win {

// Returns the number of characters stored in `out` (at most bufferSize - 1).
size_t GetPrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& defaultValue, std::string& out, size_t bufferSize,
                               const std::string& fileName);

// Parses like Windows: leading blanks, optional sign, decimal digits; the result is cut to
// 16 bits as the old API returned it. Absent key: defaultValue.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& fileName);

// key == nullptr deletes the section; value == nullptr deletes the key.
bool WritePrivateProfileString(const std::string& section, const char* key, const char* value,
                               const std::string& fileName);
// Writes the key's value as `line`, the bytes of its line as an earlier version of the file
// had them (blanks, quotes and line end as they were), where the function above would write
// key=value. A removal puts lines back with it.
bool WritePrivateProfileLine(const std::string& section, const std::string& key,
                             const std::string& value, const std::string& line,
                             const std::string& fileName);

}  // namespace win
