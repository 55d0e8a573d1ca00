// The tinstall program end to end: a two-floppy title with an archive and a CAT file made by
// the project's own tools, installed unattended from SETUP.INI to the final message; the exit
// status of completed and terminated runs; the start of the installed program through a
// launcher. Also mkcat's command line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The programs under test run as separate processes, so the tests judge them by exit status and by
// the files they leave. Under the root, c serves as drive C:, disk1 and disk2 as the floppies, and
// work as the current directory of every shell command.
class TinstallRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() /
            ("tinstall-seq-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* folder : {"c", "disk1", "disk2", "work"})
      fs::create_directories(root_ / folder);
  }
  void TearDown() override { fs::remove_all(root_); }

  // `name` is relative to the root. Missing parent folders are made, an existing file is replaced,
  // and binary mode keeps CR LF as given.
  void Write(const std::string& name, const std::string& text) const {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary) << text;
  }
  // A file that does not exist reads as an empty string; the wait for the launcher relies on this.
  std::string Read(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Exists(const std::string& name) const { return fs::exists(root_ / name); }
  // Single quotes carry spaces and dollar signs through the shell; the path itself must hold no
  // single quote.
  std::string Quoted(const std::string& name) const { return "'" + (root_ / name).string() + "'"; }

  // Exit status of a shell command run in the work folder.
  int Shell(const std::string& command) const {
    // Each call starts the stderr file afresh, so Read("stderr") tells of the latest command only.
    // When `command` is a chain, the redirection covers just its last part.
    const int status =
        std::system(("cd " + Quoted("work") + " && " + command + " 2>" + Quoted("stderr")).c_str());
    // Anything but a normal exit becomes -1, which no test expects as a status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The title on two floppies: the program and the CAT file on the first, the database as
  // an archive and an article for the HISTORY category on the second.
  void WriteFloppies() {
    // DB.Z and ART.TXT are written to disk2 only, so an installation cannot finish without the
    // second disk. The target HISTORY is a category, which the CAT file made below has to list.
    Write("disk1/SETUP.INI",
          "[SETUP]\r\nmedia=DISK\r\nNumber of Disks=2\r\nexecutable name=BOOK.EXE\r\n"
          "title file=BOOK.DBF\r\nApplication Name=Book\r\nIcon Name #1=Book\r\n"
          "Group Name=Books\r\nGroup File Name=BOOKS.GRP\r\nRequired Space=100000\r\n"
          "Disk Space=1000\r\n[QVBOOK]\r\nCAT file name=BOOK.CAT\r\n"
          "DB description #1=The Book\r\n[DIRECTORIES]\r\nEXE=BOOK\r\nDATABASE #1=DB\r\n"
          "[FILES]\r\nfile1=BOOK.EXE\r\ntarget1=$EXE$\r\nfile2=DB.Z\r\ntarget2=$DATABASE$\r\n"
          "file3=ART.TXT\r\ntarget3=HISTORY\r\n"
          "[TEXT]\r\nExe Dir=Setup will install Book here.\r\nExe Dir2=Or type another.\r\n"
          "Exe Old Dir=a\r\nExe Old Dir2=b\r\nExe Db Dir=c\r\nExe Db Dir2=d\r\n");
    Write("disk1/BOOK.EXE", "the viewer program");
    Write("disk1/exe.dat", "");
    Write("disk1/title.dat", "");
    ASSERT_EQ(Shell("'" MKCAT_PATH "' --label Book ../disk1/BOOK.CAT DB HISTORY"), 0);
    // Tells the second disk apart: the transcript names this file when the disk goes in.
    Write("disk2/setup.2", "");
    Write("disk2/ART.TXT", "an article");
    // 5000 letters and the 12 bytes of "the database" make 5012 bytes, which the installed copy
    // must match after packing and expanding.
    Write("work/BOOK.DBF", std::string(5000, 'd') + "the database");
    // Packed from inside the work folder, so BOOK.DBF is given to the archiver by its bare name.
    ASSERT_EQ(Shell("'" LHPACK_PATH "' a ../disk2/DB.Z BOOK.DBF >/dev/null"), 0);
  }

  // Drive A: starts with disk1 in it, and Disks lists both folders, parted by a semicolon, for the
  // change of disk. `shell` goes at the end as it is, so it must bring its own section header.
  void WriteConfig(const std::string& shell = "") const {
    Write("tinstall.ini", "[Drive A]\nPath=" + (root_ / "disk1").string() +
                              "\nKind=removable\nDisks=" + (root_ / "disk1").string() + ";" +
                              (root_ / "disk2").string() + "\n[Drive C]\nPath=" +
                              (root_ / "c").string() + "\nKind=fixed\n" + shell);
  }

  // Returns the exit status of tinstall. The state folder is moved under the root, which keeps the
  // run out of the user's home and lets TearDown remove it.
  int Install(const std::string& answers) const {
    Write("answers.txt", answers);
    return Shell("XDG_STATE_HOME=" + Quoted("state") + " '" TINSTALL_PATH "' --config " +
                 Quoted("tinstall.ini") + " --unattended --answers " + Quoted("answers.txt") +
                 " --transcript " + Quoted("t.txt") + " A:");
  }

  fs::path root_;
};

TEST_F(TinstallRun, WholeInstallationFromTwoFloppies) {
  WriteFloppies();
  WriteConfig();
  // Answering No keeps the run from going on to start the installed program.
  EXPECT_EQ(Install("[MessageBox]\nWould you like to run Book now?=No\n"), 0) << Read("stderr");
  const std::string transcript = Read("t.txt");
  EXPECT_NE(transcript.find("disk A inserted: setup.2"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("Book has been successfully installed.  To run, choose the \"Book\" "
                            "icon from the \"Books\" group in Program Manager."),
            std::string::npos)
      << transcript;
  EXPECT_EQ(transcript.find("is not listed in the CAT file"), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("Setup has been terminated."), std::string::npos) << transcript;

  // The host folder is book in lower case although SETUP.INI says BOOK, while DB, HISTORY and the
  // copied files keep their capitals. On a case-sensitive file system the paths must be spelled
  // this way.
  EXPECT_EQ(Read("c/book/BOOK.EXE"), "the viewer program");
  EXPECT_EQ(Read("c/book/DB/BOOK.DBF"), std::string(5000, 'd') + "the database");
  EXPECT_FALSE(Exists("c/book/DB/DB.Z")) << "the archive is deleted once expanded";
  EXPECT_EQ(Read("c/book/HISTORY/ART.TXT"), "an article");
  // The line joins the database directory and its description: EXE=BOOK and DATABASE #1=DB give
  // C:\BOOK\DB, followed by a space and "The Book".
  EXPECT_EQ(Read("c/book/QDEX.DB"), "C:\\BOOK\\DB The Book\r\n");
  EXPECT_TRUE(Exists("c/WINDOWS/BOOKS.GRP"));
  EXPECT_EQ(Read("stderr"), "");
}

TEST_F(TinstallRun, TerminatedRunExitsWithOne) {
  WriteFloppies();
  WriteConfig();
  // This answer ends the run before the program directory is made, hence the check that c/book is
  // absent.
  EXPECT_EQ(Install("[Dialog 101]\nPress=2\n"), 1);
  const std::string transcript = Read("t.txt");
  EXPECT_NE(transcript.find("Setup has been terminated.\n\nBook was not fully installed."),
            std::string::npos)
      << transcript;
  EXPECT_FALSE(Exists("c/book"));
}

TEST_F(TinstallRun, InstalledProgramStartsInItsDirectory) {
  WriteFloppies();
  // The script writes two lines, first its current directory and then its first argument, the path
  // of the program to start.
  Write("launch.sh", "pwd > '" + (root_ / "started.txt").string() + "'\necho \"$1\" >> '" +
                         (root_ / "started.txt").string() + "'\n");
  // Naming /bin/sh as the launcher means the script needs no execute permission.
  WriteConfig("[Shell]\nLauncher=/bin/sh " + (root_ / "launch.sh").string() + "\n");
  EXPECT_EQ(Install(""), 0) << Read("stderr");
  // The launcher runs on its own; give it a moment to write both lines.
  const auto lines = [this] {
    const std::string text = Read("started.txt");
    return std::count(text.begin(), text.end(), '\n');
  };
  // Waits at most 250 times 20 ms, five seconds, and stops as soon as both lines are there. Until
  // the file exists the count is 0.
  for (int i = 0; i < 250 && lines() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Resolves links in the temporary path, as pwd may do in the script. It has to come after the
  // installation, because canonical fails on a path that does not exist.
  const std::string book = fs::canonical(root_ / "c" / "book").string();
  EXPECT_EQ(Read("started.txt"), book + "\n" + book + "/BOOK.EXE\n");
}

TEST_F(TinstallRun, MkcatWritesListsAndRefuses) {
  // Four lines, one of them blank and with mixed line ends, give three names.
  Write("work/names.txt", "HISTORY\r\n\r\nART\nLAW\n");
  ASSERT_EQ(Shell("'" MKCAT_PATH "' --label 'The Book' --from names.txt BOOK.CAT"), 0);
  ASSERT_EQ(Shell("'" MKCAT_PATH "' --list BOOK.CAT > list.txt"), 0);
  EXPECT_EQ(Read("work/list.txt"), "label: The Book\nHISTORY\nART\nLAW\n");

  // The shell's printf turns \t into a real tab inside the name. Names are counted from 1 in the
  // message.
  EXPECT_EQ(Shell("'" MKCAT_PATH "' BAD.CAT \"$(printf 'A\\tB')\""), 1);
  EXPECT_EQ(Read("stderr"), "mkcat: name 1 holds a control character\n");
  EXPECT_FALSE(Exists("work/BAD.CAT"));
  // Cutting the good file to 20 bytes leaves it without all of its names, which --list must
  // report.
  Write("work/SHORT.CAT", Read("work/BOOK.CAT").substr(0, 20));
  EXPECT_EQ(Shell("'" MKCAT_PATH "' --list SHORT.CAT > list.txt"), 1);
  EXPECT_EQ(Read("stderr"), "mkcat: SHORT.CAT ends before its last name\n");
  EXPECT_EQ(Shell("'" MKCAT_PATH "' --label"), 2);
}

// What the command line asks for that is no CAT file to write: the usage, the version, or a
// refusal, and no file named after an option or holding no name.
TEST_F(TinstallRun, MkcatSaysWhatItIsAndRefusesFilesWithoutNames) {
  for (const char* help : {"-h", "--help"}) {
    EXPECT_EQ(Shell("'" MKCAT_PATH "' " + std::string(help) + " > out.txt"), 0) << help;
    // rfind from position 0 matches at the start only, so the text after the first usage line is
    // left open.
    EXPECT_EQ(Read("work/out.txt").rfind("usage: mkcat [--label TEXT] OUTPUT.CAT NAME...\n", 0), 0u)
        << help;
    EXPECT_EQ(Read("stderr"), "");
    EXPECT_FALSE(Exists("work/" + std::string(help)));
  }
  EXPECT_EQ(Shell("'" MKCAT_PATH "' --version > out.txt"), 0);
  EXPECT_EQ(Read("work/out.txt").rfind("mkcat ", 0), 0u);

  // Holds two line ends and no name, unlike a file that is missing or empty.
  Write("work/blank.txt", "\r\n\n");
  // Status 2 stands for a command line that cannot be used, 1 for names or a label that are
  // refused. 65536 is one byte over the limit in the messages, and the long name is number 2
  // because ART comes first. The shell gets the whole command as one argument, which Linux limits
  // to 128 KiB, so much longer names would not reach mkcat this way.
  const struct {
    std::string args;
    int status;
    std::string says;  // the start of standard error
  } refused[] = {
      {"-x OUT.CAT ART", 2, "usage: mkcat"},
      {"OUT.CAT", 2, "usage: mkcat"},
      {"--label Book OUT.CAT", 2, "usage: mkcat"},
      {"--from blank.txt OUT.CAT", 1, "mkcat: blank.txt names no category\n"},
      {"OUT.CAT ART " + std::string(65536, 'N'), 1, "mkcat: name 2 is longer than 65535 bytes\n"},
      {"--label " + std::string(65536, 'L') + " OUT.CAT ART", 1,
       "mkcat: the label is longer than 65535 bytes\n"},
  };
  for (const auto& c : refused) {
    // Cut to 40 characters, since two of the rows run to more than 65000.
    SCOPED_TRACE(c.args.substr(0, 40));
    EXPECT_EQ(Shell("'" MKCAT_PATH "' " + c.args), c.status);
    EXPECT_EQ(Read("stderr").rfind(c.says, 0), 0u) << Read("stderr");
    EXPECT_FALSE(Exists("work/OUT.CAT"));
  }
}

}  // namespace
