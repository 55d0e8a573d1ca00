// The layer's options and configuration: command line, configuration file, Wine prefix,
// the built-in default, the command line's host path and the program's setting.
#include "setup/host/session/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "setup/host/win16/shell.h"
#include "tests/support/scratch_drives.h"

namespace fs = std::filesystem;

namespace {

using support::PlainSettings;

// Puts the program name in front of the words, because the parser takes an argv whose first entry
// is not an option. The vector comes by value, so the insertion leaves the caller's list as it
// was.
bool Parse(std::vector<const char*> args, session::Settings& settings, std::string& error) {
  args.insert(args.begin(), "tinstall");
  return session::ParseCommandLine(static_cast<int>(args.size()), args.data(), settings, error);
}

TEST(SettingsCommandLine, OptionsThenTheText) {
  session::Settings s;
  std::string error;
  // Mixes the two spellings of a value: "--config /etc/t.ini" as two words and "--wine-prefix=/p"
  // as one. The first word that is no option, c:\titles\book, ends the options, so the
  // "--not-an-option" after it is text and no error.
  ASSERT_TRUE(Parse({"--config", "/etc/t.ini", "--wine-prefix=/p", "--media-kind", "removable",
                     "--unattended", "--answers", "a.txt", "--transcript=t.txt", "--record", "r",
                     "c:\\titles\\book", "--not-an-option", "x"},
                    s, error))
      << error;
  EXPECT_EQ(s.configFile, "/etc/t.ini");
  EXPECT_EQ(s.winePrefix, "/p");
  EXPECT_EQ(s.mediaKind, dos::DriveKind::removable);
  EXPECT_TRUE(s.unattended);
  EXPECT_EQ(s.answersFile, "a.txt");
  EXPECT_EQ(s.transcriptFile, "t.txt");
  EXPECT_EQ(s.recordFile, "r");
  // The three words left over are joined with single spaces into one text.
  EXPECT_EQ(s.commandLineArguments, "c:\\titles\\book --not-an-option x");

  session::Settings t;
  // A bare -- ends the options and is dropped itself. The --config after it is therefore text,
  // asks for no value and leaves configFile empty.
  ASSERT_TRUE(Parse({"--", "--config"}, t, error));
  EXPECT_EQ(t.commandLineArguments, "--config");
  EXPECT_TRUE(t.configFile.empty());
  session::Settings u;
  ASSERT_TRUE(Parse({"--help"}, u, error));
  EXPECT_TRUE(u.help);
  EXPECT_NE(session::Usage().find("--media-kind"), std::string::npos);

  // Each row fails for its own reason: an unknown name, a missing value, a value outside the list,
  // and a value given to a plain switch. The message is compared whole, so a change of wording has
  // to be made here too.
  const struct {
    std::vector<const char*> args;
    const char* error;
  } bad[] = {
      {{"--bogus"}, "tinstall: unknown option --bogus (see --help)"},
      {{"--config"}, "tinstall: option --config needs a value (see --help)"},
      {{"--media-kind", "floppy"},
       "tinstall: unknown media kind 'floppy' (removable, fixed, remote, cdrom or ramdisk)"},
      {{"--unattended=yes"}, "tinstall: option --unattended takes no value (see --help)"},
  };
  for (const auto& b : bad) {
    session::Settings v;
    EXPECT_FALSE(Parse(b.args, v, error));
    EXPECT_EQ(error, b.error);
  }
}

// A scratch home with its own XDG folders, and the environment put back afterwards.
class SettingsFiles : public ::testing::Test {
 protected:
  // Saves the six variables, clears them all and then sets HOME alone, so that default paths lead
  // into the scratch folder and not into the home of whoever runs the tests. Saving has to come
  // before clearing, or TearDown would restore nothing.
  void SetUp() override {
    home_ = drives_.Root() / "home";
    fs::create_directories(home_);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                             "TINSTALL_CONFIG", "WINEPREFIX", "HOME"}) {
      const char* value = std::getenv(name);
      // The value is copied into a string, as the pointer from getenv need not survive the
      // unsetenv. An empty optional stands for "was not set", which TearDown must tell apart from
      // "set to nothing".
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("HOME", home_.c_str(), 1);
  }
  // Restores the environment, then applies plain settings: ApplySettings changes state of the
  // whole process that the win and dos calls read, and a later test would otherwise still see this
  // test's drives.
  void TearDown() override {
    for (const auto& [name, value] : saved_)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    session::ApplySettings(PlainSettings());
  }

  // Writes the text under the scratch root and returns its full path. An existing file is
  // replaced, which lets a table of cases reuse one name. The stream is a temporary, so the file
  // is closed and complete before the return.
  fs::path Write(const std::string& relative, const std::string& text) {
    const fs::path path = drives_.Root() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  support::ScratchDrives drives_;
  fs::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Besides the keys themselves, this covers what the reader tolerates: comments after a value,
// section and kind names in any case, and relative paths, which count from the file's own folder.
// "../floppy/d1" in conf/tinstall.ini is thus floppy/d1 under the root.
TEST_F(SettingsFiles, TheDocumentedFormReads) {
  // The folders are made before the read, since a Path that is not a folder is refused.
  fs::create_directories(drives_.Root() / "c");
  fs::create_directories(drives_.Root() / "floppy" / "d1");
  fs::create_directories(drives_.Root() / "floppy" / "d2");
  const fs::path file = Write("conf/tinstall.ini",
                              "; the layer's own settings\n"
                              "[Drive C]\n"
                              "Path=" +
                                  (drives_.Root() / "c").string() +
                                  "          ; required\n"
                                  "Kind=fixed                 ; removable | fixed | ...\n"
                                  "FreeBytes=5120000          ; optional\n"
                                  "[drive a]\n"
                                  "Path=../floppy/d1\n"
                                  "Kind=Removable\n"
                                  "Disks=../floppy/d1;../floppy/d2\n"
                                  "[Windows]\n"
                                  "Directory=C:\\WIN31\n"
                                  "AnsiCodePage=1251\n"
                                  "OemCodePage=IBM850\n"
                                  "[Shell]\n"
                                  "Launcher=wine --bottle 'my bottle'\n"
                                  "HelpViewer=                ; none\n"
                                  "ProgramManager=none\n"
                                  "Menu=freedesktop\n"
                                  "[Diagnostics]\n"
                                  "File=diag.log\n");
  session::Settings s;
  std::string error;
  ASSERT_TRUE(session::ReadConfigurationFile(file.string(), s, error)) << error;
  // The drives come out in letter order and not in file order: [drive a] is the second section but
  // becomes drives[0].
  ASSERT_EQ(s.drives.size(), 2u);
  EXPECT_EQ(s.drives[0].letter, 'A');
  EXPECT_EQ(s.drives[0].kind, dos::DriveKind::removable);
  // A path that was relative may still carry its "..", so it is compared in canonical form. The
  // right side is used as it stands, which holds only while the scratch root is itself free of
  // links.
  EXPECT_EQ(fs::canonical(s.drives[0].hostPath), drives_.Root() / "floppy" / "d1");
  ASSERT_EQ(s.drives[0].disks.size(), 2u);
  EXPECT_EQ(fs::canonical(s.drives[0].disks[1]), drives_.Root() / "floppy" / "d2");
  EXPECT_EQ(s.drives[1].letter, 'C');
  EXPECT_EQ(s.drives[1].hostPath, (drives_.Root() / "c").string());
  EXPECT_EQ(s.drives[1].freeBytes, 5120000u);
  EXPECT_EQ(s.windowsDirectory, "C:\\WIN31");
  // A bare number gets a prefix, 1251 becoming CP1251, while a value that is already a name, such
  // as IBM850, is kept.
  EXPECT_EQ(s.ansiCodePage, "CP1251");
  EXPECT_EQ(s.oemCodePage, "IBM850");
  EXPECT_EQ(s.launcher, "wine --bottle 'my bottle'");
  // The launcher is stored with its quotes and split separately, so 'my bottle' stays one word and
  // the command has three.
  EXPECT_EQ(session::SplitCommand(s.launcher),
            (std::vector<std::string>{"wine", "--bottle", "my bottle"}));
  EXPECT_EQ(s.helpViewer, "");
  EXPECT_FALSE(s.builtinProgramManager);
  EXPECT_TRUE(s.freedesktopMenu);
  // A relative File also lands beside the configuration file, and it need not exist: nothing has
  // made diag.log here.
  EXPECT_EQ(s.diagnosticsFile, (drives_.Root() / "conf" / "diag.log").string());
  EXPECT_EQ(s.loadedFrom, file.string());
}

TEST_F(SettingsFiles, EachFaultNamesTheFileAndLine) {
  fs::create_directories(drives_.Root() / "c" / "MERIDIAN");
  const std::string c = "Path=" + (drives_.Root() / "c").string() + "\n";
  const std::string inC = "Path=" + (drives_.Root() / "c" / "MERIDIAN").string() + "\n";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"[Drive C]\n" + c + "Kind=floppy\n",
       ":3: unknown Kind 'floppy' (removable, fixed, remote, cdrom or ramdisk)"},
      {"\n[Drive C]\nKind=fixed\n", ":2: [Drive C] needs a Path"},
      {"[Drive C]\nPath=/no/such/folder\n", ":2: Path /no/such/folder is not a folder"},
      {"[Drive C]\n" + c + "FreeBytes=12MB\n", ":3: FreeBytes '12MB' is not a byte count"},
      {"[Drive C]\n" + c + "FreeBytes=99999999999999999999\n",
       ":3: FreeBytes '99999999999999999999' is not a byte count"},
      {"[Drive C]\n" + c + "Disks=" + (drives_.Root() / "c").string() + "\n",
       ":3: Disks are only for removable drives"},
      {"[Drive C]\n" + c + "Colour=blue\n", ":3: unknown key Colour in [Drive C]"},
      {"[Drive C]\n" + c + "path=/x\n", ":3: key path is given twice in [Drive C]"},
      {"[Drive C]\n" + c + "[DRIVE c]\n" + c, ":3: section [DRIVE c] is given twice"},
      {"[Drive 1]\n",
       ":1: unknown section [Drive 1] (expected [Drive X], [Windows], [Shell] "
       "or [Diagnostics])"},
      {"Path=/x\n", ":1: key Path is outside a section"},
      {"[Shell]\nthis line is neither\n", ":2: expected a [section] or a key=value line"},
      {"[Shell]\nProgramManager=yes\n", ":2: ProgramManager 'yes' is neither builtin nor none"},
      {"[Shell]\nMenu=kde\n", ":2: Menu 'kde' is neither none nor freedesktop"},
      {"[Windows]\nAnsiCodePage=9999\n",
       ":2: AnsiCodePage '9999' is no code page the C library converts"},
      {"[Windows]\nDirectory=WINDOWS\n",
       ":2: Directory 'WINDOWS' is not a DOS path such as C:\\WINDOWS"},
      // Drives over one folder, or one inside the other, in either order.
      {"[Drive C]\n" + c + "[Drive D]\n" + inC,
       ":3: the folder of [Drive D] lies inside the folder of [Drive C]"},
      {"[Drive D]\n" + inC + "[Drive C]\n" + c,
       ":1: the folder of [Drive D] lies inside the folder of [Drive C]"},
      {"[Drive C]\n" + c + "[Drive E]\nKind=cdrom\n" + c,
       ":3: the folder of [Drive E] is the folder of [Drive C]"},
  };
  for (const auto& k : cases) {
    const fs::path file = Write("bad.ini", k.text);
    // Fresh settings for each row, so that no drive read by an earlier row can cause or hide a
    // clash.
    session::Settings s;
    std::string error;
    EXPECT_FALSE(session::ReadConfigurationFile(file.string(), s, error)) << k.text;
    EXPECT_EQ(error, "tinstall: " + file.string() + k.message) << k.text;
  }

  session::Settings s;
  std::string error;
  // A file that cannot be opened has no line to name, so the message ends with the system's reason
  // instead.
  EXPECT_FALSE(session::ReadConfigurationFile((drives_.Root() / "none.ini").string(), s, error));
  EXPECT_EQ(error, "tinstall: cannot read configuration file " +
                       (drives_.Root() / "none.ini").string() + ": No such file or directory");

  // A named file that is missing is an error; the default one may be absent.
  s.configFile = (drives_.Root() / "none.ini").string();
  EXPECT_FALSE(session::LoadConfiguration(s, error));
  ::setenv("TINSTALL_CONFIG", (drives_.Root() / "none.ini").c_str(), 1);
  // These settings name no file, so the refusal can only come from the one in TINSTALL_CONFIG.
  session::Settings t;
  EXPECT_FALSE(session::LoadConfiguration(t, error));

  ::unsetenv("TINSTALL_CONFIG");
  // A transcript that cannot be written is refused before anything runs.
  ::setenv("XDG_DATA_HOME", (drives_.Root() / "data").c_str(), 1);
  session::Settings w;
  // The folder "no" is never made, so the transcript cannot be opened for writing. With no
  // configuration file left to find, this is the only fault the load can meet.
  w.transcriptFile = (drives_.Root() / "no" / "t.txt").string();
  EXPECT_FALSE(session::LoadConfiguration(w, error));
  EXPECT_EQ(error, "tinstall: cannot write the transcript " + w.transcriptFile +
                       ": No such file or directory");

  // The Windows directory must lie on a mapped drive.
  const fs::path file = Write("nodrive.ini", "[Windows]\nDirectory=Q:\\WINDOWS\n");
  // No section gives a drive Q:. The message names the file but no line.
  session::Settings u;
  u.configFile = file.string();
  EXPECT_FALSE(session::LoadConfiguration(u, error));
  EXPECT_EQ(error, "tinstall: " + file.string() +
                       ": the Windows directory Q:\\WINDOWS is on no mapped drive");
}

// A file named without a folder is in the current one, and so are its relative paths.
TEST_F(SettingsFiles, RelativePathsOfAFileNamedWithoutAFolder) {
  fs::create_directories(drives_.Root() / "c");
  Write("ok.ini", "[Drive C]\nPath=c\n");
  const fs::path before = fs::current_path();
  fs::current_path(drives_.Root());
  session::Settings s;
  std::string error;
  // The current folder belongs to the whole process, so it is put back before the first ASSERT: a
  // failing ASSERT leaves the function at once and would strand later tests in the scratch folder.
  const bool read = session::ReadConfigurationFile("ok.ini", s, error);
  fs::current_path(before);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(s.drives.size(), 1u);
  // Asks the file system whether both are one folder, so the spelling does not matter. As the
  // current folder is already restored, a hostPath left as plain "c" would fail here.
  EXPECT_TRUE(fs::equivalent(s.drives[0].hostPath, drives_.Root() / "c"));
}

TEST_F(SettingsFiles, WithoutAnyConfigurationDriveCIsMadeAtOnce) {
  ::setenv("XDG_DATA_HOME", (drives_.Root() / "data").c_str(), 1);
  // SetUp has cleared the variables that could name a file or a prefix, and the scratch home is
  // empty, so the load falls back to a single fixed drive C: and leaves loadedFrom empty.
  session::Settings s;
  std::string error;
  ASSERT_TRUE(session::LoadConfiguration(s, error)) << error;
  ASSERT_EQ(s.drives.size(), 1u);
  EXPECT_EQ(s.drives[0].letter, 'C');
  EXPECT_EQ(s.drives[0].kind, dos::DriveKind::fixed);
  EXPECT_EQ(s.drives[0].hostPath, (drives_.Root() / "data" / "tinstall" / "drive_c").string());
  EXPECT_TRUE(s.loadedFrom.empty());

  session::ApplySettings(s);
  EXPECT_EQ(win::GetWindowsDirectory(), "C:\\WINDOWS");
  // Once the settings are applied, the Windows folder exists on the host and is not just a name in
  // the settings.
  EXPECT_TRUE(fs::is_directory(drives_.Root() / "data" / "tinstall" / "drive_c" / "WINDOWS"));

  // $XDG_DATA_HOME unset: under the home folder.
  ::unsetenv("XDG_DATA_HOME");
  session::Settings t;
  ASSERT_TRUE(session::LoadConfiguration(t, error)) << error;
  EXPECT_EQ(t.drives[0].hostPath, (home_ / ".local/share/tinstall/drive_c").string());

  // The default configuration file is found under $XDG_CONFIG_HOME.
  fs::create_directories(drives_.Root() / "cd");
  // The path climbs from config/tinstall through two levels to "cd" under the root. This drive C:
  // takes the place of the built-in one, so the load below still ends with one drive.
  Write("config/tinstall/tinstall.ini",
        "[Drive C]\nPath=../../cd\nKind=cdrom\n[Shell]\nLauncher=\n");
  ::setenv("XDG_CONFIG_HOME", (drives_.Root() / "config").c_str(), 1);
  session::Settings u;
  ASSERT_TRUE(session::LoadConfiguration(u, error)) << error;
  ASSERT_EQ(u.drives.size(), 1u);
  EXPECT_EQ(u.drives[0].kind, dos::DriveKind::cdrom);
  EXPECT_EQ(u.launcher, "");
}

// A prefix as Wine makes it: dosdevices links and the drive kinds in system.reg.
TEST_F(SettingsFiles, AWinePrefixGivesTheDrives) {
  const fs::path prefix = drives_.Root() / "prefix";
  fs::create_directories(prefix / "drive_c" / "windows");
  fs::create_directories(prefix / "dosdevices");
  const fs::path cd = drives_.Root() / "media" / "cdrom";
  fs::create_directories(cd);
  // This link is relative and is resolved from dosdevices, giving drive_c in the prefix; the one
  // for d: is absolute.
  fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
  fs::create_directory_symlink(cd, prefix / "dosdevices" / "d:");
  // The target is never made. Such a link still gives a drive, with an empty hostPath, while z:
  // over the root folder and the device link d:: give none: five links, three drives.
  fs::create_directory_symlink(drives_.Root() / "unmounted", prefix / "dosdevices" / "e:");
  fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
  fs::create_symlink("/dev/sr0", prefix / "dosdevices" / "d::");
  // Only the Drives key counts, so "c:"="cdrom" under Other must leave C: fixed. "E:" matches the
  // link e: despite its case, and floppy is read as removable. f: has a kind but no link, and so
  // makes no drive.
  std::ofstream(prefix / "system.reg") << "WINE REGISTRY Version 2\n"
                                          ";; All keys relative to \\\\Machine\n\n"
                                          "[Software\\\\Wine\\\\Drives] 1700000000\n"
                                          "#time=1d9f\n"
                                          "\"d:\"=\"cdrom\"\n"
                                          "\"E:\"=\"floppy\"\n"
                                          "\"f:\"=\"network\"\n\n"
                                          "[Software\\\\Wine\\\\Other] 1700000000\n"
                                          "\"c:\"=\"cdrom\"\n";

  std::vector<dos::DriveSpec> drives;
  std::string error;
  ASSERT_TRUE(session::ReadWinePrefix(prefix.string(), drives, error)) << error;
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].kind, dos::DriveKind::fixed);
  EXPECT_EQ(drives[0].hostPath, (prefix / "drive_c").string());
  EXPECT_EQ(drives[1].letter, 'D');
  EXPECT_EQ(drives[1].kind, dos::DriveKind::cdrom);
  EXPECT_EQ(drives[1].hostPath, cd.string());
  EXPECT_EQ(drives[2].letter, 'E');
  EXPECT_EQ(drives[2].kind, dos::DriveKind::removable);
  EXPECT_EQ(drives[2].hostPath, "");  // no disk in it now

  // The scratch home is a real folder, so what is missing is only the dosdevices folder that marks
  // a prefix.
  EXPECT_FALSE(session::ReadWinePrefix((drives_.Root() / "home").string(), drives, error));
  EXPECT_EQ(error, "tinstall: " + (drives_.Root() / "home").string() +
                       " is not a Wine prefix (it has no dosdevices folder)");

  // Through $WINEPREFIX; a configuration file's drive replaces the prefix's of its letter.
  ::setenv("WINEPREFIX", prefix.c_str(), 1);
  fs::create_directories(drives_.Root() / "other");
  const fs::path conf =
      Write("w.ini", "[Drive D]\nPath=" + (drives_.Root() / "other").string() + "\n");
  session::Settings s;
  s.configFile = conf.string();
  ASSERT_TRUE(session::LoadConfiguration(s, error)) << error;
  // Still three, as the file's D: replaces the prefix's and is not added to it. The whole drive is
  // replaced: the section gives no Kind, and the result is fixed although the registry says cdrom.
  ASSERT_EQ(s.drives.size(), 3u);
  EXPECT_EQ(s.drives[1].hostPath, (drives_.Root() / "other").string());
  EXPECT_EQ(s.drives[1].kind, dos::DriveKind::fixed);
  EXPECT_EQ(s.winePrefix, prefix.string());

  session::ApplySettings(s);
  EXPECT_TRUE(dos::Exists("C:\\WINDOWS"));  // Wine's "windows", found blind to case
  // Drives are numbered from 0 for A:, so 4 is E:, and 2 is the removable type in Windows.
  EXPECT_EQ(dos::GetDriveType(4), 2);

  session::Settings t;
  // The same folder is used twice. Named in the settings it stops the load; found through the
  // environment it is passed over and the load succeeds.
  t.winePrefix = (drives_.Root() / "home").string();  // named: must be a prefix
  EXPECT_FALSE(session::LoadConfiguration(t, error));
  ::setenv("WINEPREFIX", (drives_.Root() / "home").c_str(), 1);  // ambient: ignored
  session::Settings u;
  EXPECT_TRUE(session::LoadConfiguration(u, error)) << error;
}

TEST_F(SettingsFiles, TheCommandLineHostPathBecomesADosPath) {
  const fs::path c = drives_.Root() / "c";
  fs::create_directories(c / "Titles" / "Book");
  const fs::path dist = drives_.Root() / "dist";
  fs::create_directories(dist / "Setup");
  session::Settings s;
  // Only C: is mapped, so the first letter given out is D:; A: and B: are free too but are passed
  // by.
  s.drives = {{'C', c.string(), dos::DriveKind::fixed, {}, {}}};

  // Host names keep their case, ".." and a trailing slash are resolved away, and the folder of the
  // drive itself gives "C:" without a backslash. A path that does not exist comes back unchanged
  // and makes no drive. The rows share one map and only the last adds to it, so the count after
  // the loop is two.
  const struct {
    std::string text;
    std::string dos;
  } cases[] = {
      {"", ""},
      {"c:\\titles\\book", "c:\\titles\\book"},  // already DOS
      {(c / "Titles" / "Book").string(), "C:\\Titles\\Book"},
      {c.string() + "/Titles/../Titles/Book/", "C:\\Titles\\Book"},
      {c.string(), "C:"},
      {(drives_.Root() / "missing").string(), (drives_.Root() / "missing").string()},
      {(dist / "Setup").string(), "D:"},  // on no drive: a new one at the first free letter
  };
  for (const auto& row : cases)
    EXPECT_EQ(session::MapCommandLineText(row.text, s), row.dos) << row.text;
  ASSERT_EQ(s.drives.size(), 2u);
  EXPECT_EQ(s.drives[1].letter, 'D');
  EXPECT_EQ(s.drives[1].kind, dos::DriveKind::cdrom);
  EXPECT_EQ(s.drives[1].hostPath, (dist / "Setup").string());
  // Asking again finds the drive made before instead of adding another; a different folder then
  // gets the next letter, E:.
  EXPECT_EQ(session::MapCommandLineText((dist / "Setup").string(), s), "D:");
  fs::create_directories(drives_.Root() / "other");
  EXPECT_EQ(session::MapCommandLineText((drives_.Root() / "other").string(), s), "E:");

  session::Settings f;
  f.mediaKind = dos::DriveKind::removable;
  // Setting the map directly passes by the check of the configuration reader, which refuses two
  // drives over one folder. C: and D: are both taken here, so the new drive is E:, and its kind
  // follows mediaKind instead of the cdrom seen above.
  f.drives = {{'C', c.string(), dos::DriveKind::fixed, {}, {}},
              {'D', c.string(), dos::DriveKind::cdrom, {}, {}}};
  EXPECT_EQ(session::MapCommandLineText(dist.string(), f), "E:");
  EXPECT_EQ(f.drives.back().kind, dos::DriveKind::removable);
}

// A folder on the command line that holds the folder of a mapped drive would be a drive over
// that drive: refused, as a configuration that nests its drives is.
TEST_F(SettingsFiles, ACommandLineFolderHoldingADriveIsRefused) {
  const fs::path c = drives_.Root() / "c";
  fs::create_directories(c / "WINDOWS");
  Write("tinstall.ini", "[Drive C]\nPath=" + c.string() + "\n");
  // Two spellings of one folder. The second begins with the path of drive C: and would pass for a
  // folder on it if only the text were compared; its canonical form, which the message shows, is
  // the root that holds C:.
  for (const fs::path& folder : {drives_.Root(), fs::path(drives_.Root() / "c" / "..")}) {
    SCOPED_TRACE(folder.string());
    session::Settings s;
    s.configFile = (drives_.Root() / "tinstall.ini").string();
    s.commandLineArguments = folder.string();
    std::string error;
    EXPECT_FALSE(session::LoadConfiguration(s, error));
    EXPECT_EQ(error, "tinstall: the folder of drive C: lies inside the setup directory " +
                         fs::canonical(folder).string() + ", which would be a drive of its own");
    // The refused folder has not been added: the map holds only the C: from the file.
    EXPECT_EQ(s.drives.size(), 1u);
  }
}

TEST_F(SettingsFiles, TheProgramsOwnSetting) {
  const fs::path dist = drives_.Root() / "dist";
  fs::create_directories(dist);
  ::setenv("XDG_DATA_HOME", (drives_.Root() / "data").c_str(), 1);
  std::string error;

  // A setup folder on the command line holds the program file.
  session::Settings s;
  // The folder lies on no mapped drive, so loading gives it D: and the text becomes that drive.
  // The program file is then SETUP.EXE in its root.
  ASSERT_TRUE(Parse({dist.c_str()}, s, error));
  ASSERT_TRUE(session::LoadConfiguration(s, error)) << error;
  EXPECT_EQ(s.commandLineText, "D:");
  EXPECT_EQ(s.programFile, "D:\\SETUP.EXE");
  session::ApplySettings(s);
  EXPECT_EQ(win::GetCommandLineText(), "D:");
  std::string module;
  ASSERT_TRUE(win::GetModuleFileName(module, 500));
  EXPECT_EQ(module, "D:\\SETUP.EXE");
  // Drive 3 is D:. The 16-bit GetDriveType has no value for a CD-ROM, and 4 is its remote type.
  EXPECT_EQ(dos::GetDriveType(3), 4);  // the CD-ROM kind
  // The limit counts characters of the name, with none set aside for a terminator: at 4,
  // D:\SETUP.EXE is cut to D:\S and the call still succeeds.
  ASSERT_TRUE(win::GetModuleFileName(module, 4));
  EXPECT_EQ(module, "D:\\S");

  session::Settings t;
  // A DOS path is accepted although only C: is mapped. The text keeps its spelling, while the
  // program file is put in capitals and its trailing backslash is not doubled.
  ASSERT_TRUE(Parse({"d:\\setup\\"}, t, error));
  ASSERT_TRUE(session::LoadConfiguration(t, error)) << error;
  EXPECT_EQ(t.commandLineText, "d:\\setup\\");
  EXPECT_EQ(t.programFile, "D:\\SETUP\\SETUP.EXE");

  // Without a command line the program file is this program, which lies on no mapped drive.
  session::Settings u;
  ASSERT_TRUE(Parse({}, u, error));
  ASSERT_TRUE(session::LoadConfiguration(u, error)) << error;
  EXPECT_EQ(u.programFile, "");
  session::ApplySettings(u);
  EXPECT_FALSE(win::GetModuleFileName(module, 500));

  // ... unless its folder is a drive.
  session::Settings v;
  // C: is the folder of the running test, reached through Linux's /proc/self/exe. Applying
  // settings can create the Windows folder, so it is placed on W:, which keeps it out of the
  // folder with the test binary.
  v.drives = {
      {'C', fs::canonical("/proc/self/exe").parent_path().string(), dos::DriveKind::fixed, {}, {}},
      {'W', dist.string(), dos::DriveKind::fixed, {}, {}}};
  v.windowsDirectory = "W:\\WINDOWS";
  v.builtinProgramManager = false;
  session::ApplySettings(v);
  ASSERT_TRUE(win::GetModuleFileName(module, 500));
  EXPECT_EQ(module, "C:\\" + fs::canonical("/proc/self/exe").filename().string());
}

}  // namespace
