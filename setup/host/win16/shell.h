// What the setup logic asks of the shell and the host around it: the program's own setting,
// starting programs, the help viewer, the font catalogue and the DDE conversation with the
// Program Manager.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace win {

class Window;

// The program file as a DOS path (at most maxChars characters). False when the program lies
// on no mapped drive.
bool GetModuleFileName(std::string& out, size_t maxChars);
// The program file as a host path ("" when it cannot be told).
std::string HostProgramPath();
// The command line text after the program name and the layer's own options ("" when none).
const std::string& GetCommandLineText();
// The Windows directory (a setting, C:\WINDOWS by default); created when missing, unless the
// settings ask that nothing be created (--list).
std::string GetWindowsDirectory();

// Starts a program (DOS path, optionally followed by arguments) with the current directory as
// its working directory, through the configured launcher. Returns a value above 31 when the
// start was handed on (or recorded, when no launcher is configured), as WinExec did.
// The command and working directory go to the transcript; with a launcher, so does the
// outcome ("WinExec result: ..."). A launcher that cannot be started or that ends at once
// with a nonzero status gives 0, said on stderr, its reason in LastStartProblem().
unsigned WinExec(const std::string& commandLine, int showCommand);
// Why the last WinExec or RunProgram could not start the program ("" when it could): the
// launcher's failure, or its exit status and the last line it wrote on its standard error.
const std::string& LastStartProblem();
// Starts a program as WinExec does and waits for it: its exit status (128 + the signal that
// ended it), or -1 when it could not be started (LastStartProblem says why).
int RunProgram(const std::string& commandLine);
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Shows a help topic by context number through the configured viewer; with none, the request
// is recorded in the transcript. Returns true when the request was handed on or recorded.
constexpr unsigned HELP_CONTEXT = 0x0001;
bool WinHelp(Window* owner, const std::string& helpFile, unsigned command, uint32_t data);

// Font catalogue (fontconfig on Linux; tests install their own).
constexpr int RASTER_FONTTYPE = 0x0001;
constexpr int DEVICE_FONTTYPE = 0x0002;
constexpr int TRUETYPE_FONTTYPE = 0x0004;
struct FontFace {
  std::string fullName;  // e.g. "Times New Roman Bold Italic"
  std::string family;
  int fontType = 0;
};
class FontCatalogue {
 public:
  virtual ~FontCatalogue() = default;
  // Calls back once per face of the family until the callback returns 0.
  virtual void EnumFaces(const std::string& family,
                         const std::function<int(const FontFace&)>& callback) = 0;
};
// Replaces the process-wide catalogue (tests); the default one asks fontconfig.
void SetFontCatalogue(std::unique_ptr<FontCatalogue> catalogue);
// EnumFontFamilies over the current catalogue; returns the last callback result.
int EnumFontFamilies(Window* window, const std::string& family,
                     const std::function<int(const FontFace&)>& callback);

// A DDE client conversation. Connect fails when no server answers the service and topic
// (for "PROGMAN": when the shell's Program Manager is off).
namespace dde {
class Conversation {
 public:
  virtual ~Conversation() = default;
  // XTYP_EXECUTE: the command string; the server's verdict is returned but callers may ignore it.
  virtual bool Execute(const std::string& command, unsigned timeoutMs) = 0;
  // XTYP_REQUEST in CF_TEXT: the item's data as text. False when the request fails.
  virtual bool Request(const std::string& item, std::string& reply, unsigned timeoutMs) = 0;
};
// Registers a client instance and connects; nullptr when no conversation comes up.
std::unique_ptr<Conversation> Connect(const std::string& service, const std::string& topic);

// A server the shell offers (the built-in Program Manager registers itself as "PROGMAN").
class Server {
 public:
  virtual ~Server() = default;
  virtual bool Execute(const std::string& topic, const std::string& command) = 0;
  virtual bool Request(const std::string& topic, const std::string& item, std::string& reply) = 0;
};
void RegisterServer(const std::string& service, std::shared_ptr<Server> server);
void UnregisterServer(const std::string& service);
}  // namespace dde

}  // namespace win
