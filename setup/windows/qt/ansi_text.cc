/*
 * Converts between Windows-1252 bytes and Qt's Unicode strings, one character at a time, with one
 * table for 0x80 to 0x9F that serves both directions.
 */
#include "setup/windows/qt/ansi_text.h"

namespace win::qt {
namespace {

// 0x80 to 0x9F; the rest of the set is Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString FromAnsi(std::string_view text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (char c : text) {
    // Plain char may be signed; without the cast a byte such as 0x85 could be negative and miss
    // the table. Here it takes entry 5, 0x2026.
    const auto byte = static_cast<unsigned char>(c);
    out += QChar(byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t{byte});
  }
  return out;
}

char AnsiChar(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == u) return static_cast<char>(0x80 + i);
  return 0;
}

std::string ToAnsi(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    const char a = AnsiChar(c);
    // AnsiChar returns 0 both for a real null character and for one it cannot convert; only the
    // real one is kept.
    if (a != 0 || c.unicode() == 0) out += a;
  }
  return out;
}

QString CaptionText(std::string_view text) {
  return FromAnsi(text).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

}  // namespace win::qt
