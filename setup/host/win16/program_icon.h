// The icon of a Windows program, read from its resources (16-bit NE and 32/64-bit PE
// programs): the first icon group, made into the bytes of an .ico file that a desktop's menu
// can show.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace win {

// The .ico file of a program's first icon group; nullopt when the bytes are no NE or PE
// program, hold no icon, or are damaged anywhere the icon's way leads. Never reads outside
// `program`.
std::optional<std::string> IconFromProgram(std::span<const uint8_t> program);

// The same for a program file on a DOS drive (read up to a size no program of its kind
// passes).
std::optional<std::string> ProgramIcon(const std::string& dosPath);

}  // namespace win
