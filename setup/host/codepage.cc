#include "setup/host/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "codec/text.h"
#include "setup/host/log.h"

namespace platform::codepage {
namespace {

struct Pages {
  std::string ansi = "CP1252";
  std::string oem = "CP437";
};

Pages& Current() {
  static Pages pages;
  return pages;
}

bool Ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// One conversion; nullopt on any byte that does not convert (no transliteration, no skipping).
std::optional<std::string> Convert(std::string_view text, const std::string& from,
                                   const std::string& to) {
  if (Ascii(text)) return std::string(text);
  const iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(text), out(text.size() * 4 + 8, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t done = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // A conversion that needed a substitute counts as none: the name has no form there.
  const bool ok = done == 0 && inLeft == 0;
  ::iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// Each name once; a listing of thousands of them is named in full only in the transcript, and
// a screenful of lines at most on standard error.
void Refuse(std::string_view shown, const std::string& consequence) {
  constexpr size_t kOnScreen = 10, kRemembered = 10000;
  static std::set<std::string, std::less<>> said;
  if (said.size() >= kRemembered || !said.emplace(shown).second) return;
  const std::string line = "the name \"" + std::string(shown) +
                           "\" has no form in the ANSI code page " + Current().ansi +
                           " ([Windows] AnsiCodePage= names another): " + consequence;
  if (said.size() <= kOnScreen) std::fprintf(stderr, "tinstall: %s\n", line.c_str());
  if (said.size() == kOnScreen + 1)
    std::fprintf(stderr, "tinstall: more names have no form there; the transcript names them\n");
  platform::TranscriptLine(line);
}

}  // namespace

bool Known(const std::string& page) {
  const iconv_t cd = ::iconv_open("UTF-8", page.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  ::iconv_close(cd);
  return true;
}

bool SetCodePages(const std::string& ansi, const std::string& oem) {
  if (!Known(ansi) || !Known(oem)) return false;
  Current() = {ansi, oem};
  return true;
}

const std::string& AnsiCodePage() {
  return Current().ansi;
}
const std::string& OemCodePage() {
  return Current().oem;
}

std::optional<std::string> AnsiToUtf8(std::string_view ansi) {
  return Convert(ansi, Current().ansi, "UTF-8");
}
std::optional<std::string> Utf8ToAnsi(std::string_view utf8) {
  return Convert(utf8, "UTF-8", Current().ansi);
}
std::optional<std::string> OemToAnsi(std::string_view oem) {
  return Convert(oem, Current().oem, Current().ansi);
}

std::optional<std::string> OemToUtf8(std::string_view oem) {
  return Convert(oem, Current().oem, "UTF-8");
}

void RefuseDosName(std::string_view ansi) {
  Refuse(ShownName(ansi), "no file of that name can be read or made");
}

void RefuseImageName(std::string_view utf8) {
  Refuse(lh::escapeName(utf8), "DOS cannot name it, so the image's listing leaves it out");
}

std::string ShownName(std::string_view ansi) {
  if (Ascii(ansi)) return lh::escapeName(ansi);
  const iconv_t cd = ::iconv_open("UTF-8", Current().ansi.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return lh::escapeName(ansi);
  // Converted as far as it goes; a byte that does not convert is escaped and passed over.
  std::string in(ansi), utf8;
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t done = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const int failure = done == static_cast<size_t>(-1) ? errno : 0;
    utf8.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (failure == E2BIG || inLeft == 0) continue;
    utf8 += lh::escapeName(std::string_view(inPtr, 1));  // a lone byte of 0x80 or more: \xHH
    ++inPtr;
    --inLeft;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  ::iconv_close(cd);
  return lh::escapeName(utf8);
}

}  // namespace platform::codepage
