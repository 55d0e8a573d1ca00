// The character sets of names: the DOS side of a name is in the title's ANSI code page
// (Windows 1252 unless a setting names another), a FAT image's names in the OEM code page
// (437), host file names in UTF-8, as Wine and every Linux desktop expect. Conversions go
// through the C library's iconv; names of ASCII alone pass unchanged without it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::codepage {

// The code pages in force, as iconv names them ("CP1252", "CP437"); false (nothing changed)
// when iconv knows either not.
bool SetCodePages(const std::string& ansi, const std::string& oem);
bool Known(const std::string& page);
const std::string& AnsiCodePage();
const std::string& OemCodePage();

// ANSI text as UTF-8; nullopt for a byte the code page leaves undefined.
std::optional<std::string> AnsiToUtf8(std::string_view ansi);
// UTF-8 as ANSI text; nullopt when the text is no UTF-8 or a character has no form there.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);
// OEM text as ANSI text; nullopt when a character has no form there.
std::optional<std::string> OemToAnsi(std::string_view oem);

// OEM text as UTF-8; nullopt when a byte is undefined there.
std::optional<std::string> OemToUtf8(std::string_view oem);

// A name that has no form on the other side is refused, and said once per name on standard
// error and in the transcript: a DOS name with a byte the ANSI code page leaves undefined
// (no host file can have it), or an image's name (UTF-8) with no ANSI form (DOS cannot name
// it, so the image's listing leaves it out).
void RefuseDosName(std::string_view ansi);
void RefuseImageName(std::string_view utf8);

// An ANSI name as a person's terminal shows it: in UTF-8, with what could steer the terminal
// (control bytes) and any byte the code page leaves undefined written as \xHH.
std::string ShownName(std::string_view ansi);

}  // namespace platform::codepage
