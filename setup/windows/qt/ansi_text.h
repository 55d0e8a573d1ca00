// The program's texts are bytes of the Windows character set; Qt's are Unicode.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace win::qt {

// Windows-1252 to Unicode. The five codes the set leaves unassigned map to the C1 controls of
// the same value, as the system's own conversion does.
QString FromAnsi(std::string_view text);
// Unicode to Windows-1252; a character the set cannot hold is returned as 0 by AnsiChar and
// dropped by ToAnsi.
char AnsiChar(QChar c);
std::string ToAnsi(const QString& text);
// A window caption as written: Qt would take "[*]" for its modified-document mark.
QString CaptionText(std::string_view text);

}  // namespace win::qt
