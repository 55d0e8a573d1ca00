// lhpack against hostile archives, careless users and a second process: no member lost,
// nothing written where it should not be, no exit status 0 for work not done.
#include <gtest/gtest.h>

#include <cstdio>

#include "archive_facts.h"
#include "e2e_support.h"
#include "fakes.h"

namespace lh::test {
namespace {

namespace fs = std::filesystem;

// The target is stored as given, so a relative one counts from the folder that holds the link, not
// from the scratch folder. It need not exist, which one test uses for a dangling link.
std::string link(const ScratchDir& dir, const std::string& target, const std::string& name) {
  fs::create_symlink(target, dir / name);
  return name;
}

bool isLink(const ScratchDir& dir, const std::string& name) {
  // symlink_status looks at the entry itself; plain status would follow the link and report what
  // it points to.
  return fs::is_symlink(fs::symlink_status(dir / name));
}

// Names of the folder's entries that are lhpack temporaries.
std::vector<std::string> temporaries(const ScratchDir& dir) {
  std::vector<std::string> found;
  // The marker ends in a dash, so a lock file such as ".new.lzh.lhpack.lock" is not counted as a
  // temporary.
  for (const std::string& name : dir.entries())
    if (name.find(".lhpack-") != std::string::npos) found.push_back(name);
  return found;
}

// Adding a file drops the old member of the same name. Here the name is given twice and nothing
// can be added for it, so neither mention may count as a replacement and remove the old member.
TEST(LhpackSafety, ARepeatedNameThatCannotBeAddedDropsNothing) {
  const std::string longName(231, 'L');
  struct Row {
    const char* why;
    std::string name;
    bool directory;  // the name is a folder; otherwise no such file
    int status;
  };
  // An empty folder adds nothing, and so drops nothing either.
  const Row rows[] = {{"a missing file", "FOO", false, 1},
                      {"an empty folder", "FOO", true, 0},
                      {"a name over 230 bytes", longName, false, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ScratchDir dir;
    // A name of 231 bytes can never have become a member, so that row guards an ordinary FOO
    // instead.
    const std::string kept = row.name.size() > 230 ? "FOO" : row.name;
    dir.write("X", "x");
    dir.write(kept, "precious");
    ASSERT_EQ(dir.run({"a", "d.lzh", kept}).status, 0);
    // The archive now holds the only copy of the content, as a user would have it after deleting
    // the file.
    fs::remove(dir / kept);
    if (row.directory) fs::create_directory(dir / row.name);
    Outcome o = dir.run({"a", "d.lzh", "X", row.name, row.name});
    EXPECT_EQ(o.status, row.status);
    // X comes first because new members go in front; the old member must follow it.
    EXPECT_EQ(namesOf(dir.read("d.lzh")), (std::vector<std::string>{"X", kept}));
  }
}

TEST(LhpackSafety, AnArchiveThatExistsButCannotBeReadIsNotReplaced) {
  // A folder of the archive's name fails to open for root too.
  ScratchDir dir;
  fs::create_directory(dir / "arc.lzh");
  dir.write("N", "n");
  Outcome o = dir.run({"a", "arc.lzh", "N"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "\nCan't open archive 'arc.lzh'\n");
  EXPECT_TRUE(fs::is_directory(dir / "arc.lzh"));
  // Exactly the two entries from before: no temporary was left beside the archive.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"N", "arc.lzh"}));

  // The reproduction itself: mode 222 in a writable folder, run as another user.
  const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  // Root can read any file whatever its mode, so the case needs another user, and that user must
  // be able to reach and run the program. Where this cannot be arranged, the part above has still
  // been checked.
  if (geteuid() != 0 ||
      std::system((asNobody + "test -x '" LHPACK_PATH "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "needs root, setpriv and an lhpack that user 65534 may run";
  ScratchDir shared;
  // The folder must let the other user create and rename files. Then nothing but the unreadable
  // archive stands in the way, and the run has to stop for that reason.
  fs::permissions(shared.path(), fs::perms::all);
  shared.write("arc.lzh", archiveOf({storedMember("OLD", bytesOf("old"))}));
  shared.write("N", "n");
  const std::string before = shared.read("arc.lzh");
  // Write permission without read permission: the archive exists and must not be mistaken for a
  // new one, whose creation would discard its members.
  fs::permissions(shared / "arc.lzh", fs::perms(0222));
  Outcome denied = shared.runIn("", {"a", "arc.lzh", "N"}, "", asNobody);
  EXPECT_EQ(denied.status, 1);
  EXPECT_EQ(denied.err, "\nCan't open archive 'arc.lzh'\n");
  EXPECT_EQ(shared.read("arc.lzh"), before);
  EXPECT_EQ(temporaries(shared), std::vector<std::string>{});
}

TEST(LhpackSafety, ExtractionNeverWritesThroughALink) {
  ScratchDir dir;
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "elsewhere");
  dir.write("elsewhere/victim", "victim");
  // Three ways for a member to reach a file elsewhere: a link at its last component, a link as a
  // folder on the way, and a hard link sharing the file's data. The first and third are replaced
  // by a new file under the same name, the second is refused.
  link(dir, "../elsewhere/victim", "out/HELLO.TXT");
  link(dir, "../elsewhere", "out/dir");
  dir.write("elsewhere/twin", "twin");
  fs::create_hard_link(dir / "elsewhere/twin", dir / "out/TWIN.TXT");
  dir.write("arc.lzh", archiveOf({storedMember("HELLO.TXT", bytesOf("hello")),
                                  storedMember("TWIN.TXT", bytesOf("new twin")),
                                  storedMember("dir/planted", bytesOf("planted")),
                                  storedMember("dir\\other", bytesOf("other"))}));
  Outcome o = dir.run({"x", "arc.lzh", "out"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "Skipping dir/planted: the path passes through a symbolic link\n"
            "Skipping dir\\other: the path passes through a symbolic link\n");
  EXPECT_EQ(dir.read("elsewhere/victim"), "victim");
  EXPECT_EQ(dir.read("elsewhere/twin"), "twin");  // a second name of a file is not written
  // Truncating and rewriting the existing file would have changed elsewhere/twin as well, as both
  // names share one inode.
  EXPECT_EQ(dir.read("out/TWIN.TXT"), "new twin");
  // The entries are arc.lzh, elsewhere and out, so nothing was put at the top of the scratch
  // folder.
  EXPECT_EQ(dir.entries().size(), 3u);
  EXPECT_FALSE(dir.exists("elsewhere/planted"));
  EXPECT_FALSE(dir.exists("elsewhere/other"));
  // The link at the last component was replaced by the member.
  EXPECT_FALSE(isLink(dir, "out/HELLO.TXT"));
  EXPECT_EQ(dir.read("out/HELLO.TXT"), "hello");

  // The output folder itself may be a link, and real folders below it are used.
  ScratchDir other;
  fs::create_directories(other / "real/sub");
  // The user chose this link on the command line, while the links refused above were met on a
  // member's path.
  link(other, "real", "out");
  other.write("arc.lzh", archiveOf({storedMember("sub/A", bytesOf("a"))}));
  Outcome through = other.run({"x", "arc.lzh", "out"});
  EXPECT_EQ(through.status, 0) << through.err;
  EXPECT_EQ(other.read("real/sub/A"), "a");
}

TEST(LhpackSafety, ExtractionDoesNotOverwriteTheArchiveItself) {
  ScratchDir dir;
  dir.write("self.lzh", archiveOf({storedMember("A", bytesOf("a")),
                                   storedMember("self.lzh", bytesOf("not an archive")),
                                   storedMember("B", bytesOf("b"))}));
  const std::string before = dir.read("self.lzh");
  // A second name for the same file: comparing names would not notice that the member self.lzh is
  // the archive opened as same.lzh.
  fs::create_hard_link(dir / "self.lzh", dir / "same.lzh");
  for (const char* name : {"self.lzh", "same.lzh"}) {
    SCOPED_TRACE(name);
    Outcome o = dir.run({"x", name, "."});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Skipping self.lzh: it is the archive being read\n");
    EXPECT_EQ(dir.read("self.lzh"), before);
    // B follows the refused member, so its presence shows that the run went on.
    EXPECT_EQ(dir.read("B"), "b");
  }
}

TEST(LhpackSafety, ReplaceOpensOnlyNamesInsideTheCurrentFolder) {
  ScratchDir dir;
  fs::create_directory(dir / "work");
  dir.write("secret.txt", "top secret");
  MemberSpec escape = storedMember("../secret.txt", bytesOf("old"));
  // Stamps unlike any the run would produce, so that a rewritten one is noticed after the copy.
  escape.date = 0x1021;
  escape.time = 0x0400;
  dir.write("work/hostile.lzh", archiveOf({escape, storedMember("/etc/hostname", bytesOf("h")),
                                           storedMember("OK", bytesOf("ok"))}));
  dir.write("work/OK", "new ok");
  // Without names r tries each member, including those whose stored names lead out of the folder.
  Outcome o = dir.runIn("work", {"r", "hostile.lzh"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "Skipping ../secret.txt: the name leads outside the current directory\n"
            "Skipping /etc/hostname: the name leads outside the current directory\n");
  std::vector<MemberFacts> after = membersOf(dir.read("work/hostile.lzh"));
  ASSERT_EQ(after.size(), 3u);
  // Sizes tell old from new: "old" is 3 bytes, "h" is 1 and "new ok" is 6, so only OK was taken
  // from disk.
  EXPECT_EQ(after[0].unpacked, 3u);  // still "old"
  EXPECT_EQ(after[1].unpacked, 1u);
  EXPECT_EQ(after[2].unpacked, 6u);
  // Copied members keep their own stamps: the file outside is not even looked at.
  EXPECT_EQ(after[0].date, 0x1021);
  EXPECT_EQ(after[0].time, 0x0400);
  EXPECT_EQ(dir.runIn("work", {"d", "hostile.lzh", ".", "OK"}).status, 0);
  after = membersOf(dir.read("work/hostile.lzh"));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].date, 0x1021);

  // Nor through a link in the current folder, on the way or at the file itself.
  fs::create_directory(dir / "outside");
  dir.write("outside/secret.txt", "top secret");
  // Both targets exist and can be read, so the old sizes below show a refusal and not a failed
  // open.
  link(dir, "../outside", "work/lnk");
  link(dir, "../outside/secret.txt", "work/final.txt");
  dir.write("work/links.lzh", archiveOf({storedMember("lnk/secret.txt", bytesOf("old")),
                                         storedMember("final.txt", bytesOf("old"))}));
  o = dir.runIn("work", {"r", "links.lzh"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "Skipping lnk/secret.txt: the path passes through a symbolic link\n"
            "Skipping final.txt: the path passes through a symbolic link\n");
  after = membersOf(dir.read("work/links.lzh"));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].unpacked, 3u);
  EXPECT_EQ(after[1].unpacked, 3u);
}

// lhpack blocks in opening a FIFO it is to add, with its temporary already made and its
// lock held, until something writes into the FIFO.
class BlockedAdd {
 public:
  // Keeps a reference to the scratch folder, which has to outlive this object. The FIFO is made
  // only if it is absent, since one test starts several runs in the same folder. Without --streams
  // the program would refuse the FIFO at once instead of blocking on it.
  BlockedAdd(const ScratchDir& dir, const std::string& archive, const std::string& fifo = "FIFO")
      : dir_(dir), fifo_(fifo) {
    if (!fs::exists(dir / fifo)) mkfifo((dir / fifo).c_str(), 0644);
    process_ = std::make_unique<Background>(
        dir, std::vector<std::string>{"--streams", "a", archive, fifo});
  }
  // A temporary in the folder shows that the run has got as far as holding its lock, so tests wait
  // for it before they interfere.
  bool waitForTemporary() {
    return eventually([&] { return !temporaries(dir_).empty(); });
  }
  void feed(const std::string& bytes) {
    // Opening for writing waits for a reader, then releases the blocked program. Closing the last
    // writer is what gives the program its end of input, so one call delivers the whole member.
    int fd = ::open((dir_ / fifo_).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  Background& process() { return *process_; }

 private:
  const ScratchDir& dir_;
  std::string fifo_;
  std::unique_ptr<Background> process_;
};

// If the second run read the archive before the first had finished, its own result would replace
// the first one's and FIFO would be missing. It has to wait and then read the updated archive.
TEST(LhpackSafety, TwoRunsOnOneArchiveLoseNoUpdate) {
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "existing archive" : "new archive");
    ScratchDir dir;
    if (existing) dir.write("arc.lzh", archiveOf({storedMember("OLD", bytesOf("old"))}));
    dir.write("X", "x");
    BlockedAdd first(dir, "arc.lzh");
    ASSERT_TRUE(first.waitForTemporary());
    Background second(dir, {"a", "arc.lzh", "X"});
    // The waiting message is the sign that the second run has reached the lock; checking earlier
    // that it is still running would prove little.
    EXPECT_TRUE(eventually([&] { return !second.errorsSoFar().empty(); }));
    EXPECT_TRUE(second.running()) << "the second run waits for the first";
    first.feed("from the fifo");
    EXPECT_EQ(first.process().finish().status, 0);
    Outcome o = second.finish();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "Waiting for another lhpack run on 'arc.lzh' to finish\n");
    // Each run puts its member in front, so the order records who went last: X from the second
    // run, FIFO from the first, then OLD.
    std::vector<std::string> expected = {"X", "FIFO"};
    if (existing) expected.push_back("OLD");
    EXPECT_EQ(namesOf(dir.read("arc.lzh")), expected);
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
  }
}

TEST(LhpackSafety, WhatIsNoFileIsRefusedBeforeItIsOpened) {
  ScratchDir dir;
  dir.write("X", "x");
  mkfifo((dir / "FIFO").c_str(), 0644);  // no writer: an open would wait for ever
  link(dir, "/dev/zero", "ZERO");        // never ends
  Background run(dir, {"a", "arc.lzh", "X", "FIFO", "ZERO"});
  // Polled with a limit so that a blocked run fails the test here, before finish would wait for
  // it.
  ASSERT_TRUE(eventually([&] { return !run.running(); })) << "the run waits on a non-file";
  Outcome o = run.finish();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "Can't add FIFO: it is not a regular file\n"
            "Can't add ZERO: it is not a regular file\n");
  // The two refusals do not cost the regular file its place in the archive.
  EXPECT_EQ(namesOf(dir.read("arc.lzh")), std::vector<std::string>{"X"});
}

TEST(LhpackSafety, AStreamAskedForIsTakenWhole) {
  // Incompressible: its stored copy reads it again, which a FIFO cannot do.
  std::string noise;
  uint32_t x = 5;
  // A million bytes of repeatable noise, far more than a pipe normally buffers, so the feed can
  // finish only while the program is reading.
  for (int i = 0; i < 1000000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  ScratchDir dir;
  BlockedAdd run(dir, "arc.lzh", "pipe");
  ASSERT_TRUE(run.waitForTemporary());
  run.feed(noise);
  Outcome o = run.process().finish();
  EXPECT_EQ(o.status, 0) << o.err;
  const std::vector<MemberFacts> members = membersOf(dir.read("arc.lzh"));
  ASSERT_EQ(members.size(), 1u);
  // The program learns that packing does not help only after reading the data, so it must have
  // kept the stream's bytes to store them now.
  EXPECT_EQ(members[0].method, "-lh0-");
  Outcome printed = dir.run({"p", "arc.lzh", "OUT", "pipe"});
  EXPECT_EQ(printed.status, 0) << printed.err;
  // Compared inside EXPECT_TRUE, so that a failure does not print a million bytes.
  EXPECT_TRUE(printed.out == noise);

  // r takes it too.
  Background replace(dir, {"--streams", "r", "arc.lzh"});
  ASSERT_TRUE(eventually([&] { return !temporaries(dir).empty(); }));
  int fd = ::open((dir / "pipe").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "short", 5), 5);
  ::close(fd);
  Outcome replaced = replace.finish();
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(membersOf(dir.read("arc.lzh"))[0].unpacked, 5u);
}

TEST(LhpackSafety, TwoNewArchivesInOneFolderDoNotWaitForEachOther) {
  ScratchDir dir;
  dir.write("X", "x");
  BlockedAdd first(dir, "n1.lzh");
  ASSERT_TRUE(first.waitForTemporary());
  Background second(dir, {"a", "n2.lzh", "X"});
  // The first run is still blocked on its FIFO, so the second can end only if the lock belongs to
  // one archive and not to the folder.
  ASSERT_TRUE(eventually([&] { return !second.running(); })) << "n2.lzh waited for n1.lzh";
  Outcome o = second.finish();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(first.process().running());
  first.feed("from the fifo");
  EXPECT_EQ(first.process().finish().status, 0);
  EXPECT_EQ(namesOf(dir.read("n1.lzh")), std::vector<std::string>{"FIFO"});
  EXPECT_EQ(namesOf(dir.read("n2.lzh")), std::vector<std::string>{"X"});
  // Neither run left a lock file or a temporary behind.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"FIFO", "X", "n1.lzh", "n2.lzh"}));
}

TEST(LhpackSafety, AFullDiskEndsTheRunAndKeepsTheArchive) {
  ScratchDir dir;
  fs::create_directory(dir / "disk");
  const std::string mount = "mount -t tmpfs -o size=1m tmpfs '" + (dir / "disk").string() + "'";
  if (geteuid() != 0 || std::system((mount + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "needs root and a tmpfs mount";
  // Declared after the scratch folder and so destroyed before it, also when an assertion leaves
  // the test early: the mount is gone by the time the folder is removed.
  struct Unmount {
    std::string path;
    ~Unmount() { std::system(("umount '" + path + "'").c_str()); }
  } unmount{(dir / "disk").string()};
  std::string noise;
  uint32_t x = 9;
  // 3000000 bytes cannot fit in the 1 MiB file system. The file itself lies outside it and is
  // reached through a link.
  for (int i = 0; i < 3000000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  dir.write("noise", noise);
  dir.write("disk/arc.lzh", archiveOf({storedMember("OLD", bytesOf("old"))}));
  const std::string before = dir.read("disk/arc.lzh");
  link(dir, "../noise", "disk/NOISE");  // stored, as it does not compress
  link(dir, "/dev/urandom", "disk/RANDOM");
  Outcome stored = dir.runIn("disk", {"a", "arc.lzh", "NOISE"});
  EXPECT_EQ(stored.status, 1);
  EXPECT_EQ(stored.err, "\nCan't write\n");
  // This source has no end, so its bytes are kept until the space runs out. That ends with a
  // message about the one member, while the failed write above is reported as an error of the
  // whole run.
  Outcome streamed = dir.runIn("disk", {"--streams", "a", "arc.lzh", "RANDOM"});
  EXPECT_EQ(streamed.status, 1);
  EXPECT_EQ(streamed.err, "Can't add RANDOM: no room to keep its bytes\n");
  EXPECT_EQ(dir.read("disk/arc.lzh"), before);
  // Searches for the marker without its dash, which catches lock files as well as temporaries.
  for (const auto& entry : fs::directory_iterator(dir / "disk"))
    EXPECT_EQ(entry.path().filename().string().find(".lhpack"), std::string::npos) << entry.path();
}

TEST(LhpackSafety, AnArchiveChangedByAnotherProgramIsNotRenamedOver) {
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "existing archive" : "new archive");
    ScratchDir dir;
    if (existing) dir.write("arc.lzh", archiveOf({storedMember("OLD", bytesOf("old"))}));
    BlockedAdd run(dir, "arc.lzh");
    ASSERT_TRUE(run.waitForTemporary());
    dir.write("other", archiveOf({storedMember("THEIRS", bytesOf("theirs"))}));
    // The rename puts a different file under the archive's name while the first run is blocked. A
    // lock does not stop a program that ignores it, so the run has to check again before its own
    // rename.
    fs::rename(dir / "other", dir / "arc.lzh");
    // In the second pass no archive existed at the start, so one that has appeared since must be
    // respected too.
    const std::string theirs = dir.read("arc.lzh");
    run.feed("mine");
    Outcome o = run.process().finish();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "\nArchive 'arc.lzh' was changed by another program; it is left as it is\n");
    EXPECT_EQ(dir.read("arc.lzh"), theirs);
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
  }
}

TEST(LhpackSafety, AnArchiveReachedThroughALinkIsRewrittenInItsOwnFolder) {
  ScratchDir dir;
  fs::create_directory(dir / "real");
  dir.write("real/arc.lzh", archiveOf({storedMember("OLD", bytesOf("old"))}));
  // The rewritten archive is a new file and would not have this mode by itself; it has to be
  // carried over.
  fs::permissions(dir / "real/arc.lzh", fs::perms(0640));
  link(dir, "real/arc.lzh", "hop.lzh");
  link(dir, "hop.lzh", "link.lzh");  // a link to a link
  link(dir, "real/new.lzh", "dangling.lzh");
  dir.write("N", "n");
  // Renaming the temporary onto the name as given would replace the link by a file and leave the
  // real archive as it was. The links are therefore followed first, through both hops.
  EXPECT_EQ(dir.run({"a", "link.lzh", "N"}).status, 0);
  EXPECT_EQ(dir.run({"d", "link.lzh", ".", "NONE", "OLD"}).status, 0);
  // The target does not exist yet, so the new archive is created in the folder the link points
  // into.
  EXPECT_EQ(dir.run({"a", "dangling.lzh", "N"}).status, 0);
  EXPECT_TRUE(isLink(dir, "link.lzh"));
  EXPECT_TRUE(isLink(dir, "hop.lzh"));
  EXPECT_TRUE(isLink(dir, "dangling.lzh"));
  EXPECT_EQ(namesOf(dir.read("real/arc.lzh")), std::vector<std::string>{"N"});
  EXPECT_EQ(fs::status(dir / "real/arc.lzh").permissions(), fs::perms(0640));
  EXPECT_EQ(namesOf(dir.read("real/new.lzh")), std::vector<std::string>{"N"});
  EXPECT_EQ(dir.entries(),
            (std::vector<std::string>{"N", "dangling.lzh", "hop.lzh", "link.lzh", "real"}));
}

TEST(LhpackSafety, ExitStatusOneWhenSomethingAskedForWasNotDone) {
  ScratchDir dir;
  dir.write("arc.lzh",
            archiveOf({storedMember("A", bytesOf("a")), storedMember("B", bytesOf("b"))}));
  dir.write("A", "new a");
  fs::create_directory(dir / "out");
  struct Row {
    std::vector<std::string> args;
    int status;
  };
  // The rows share one archive and run in order. Those before the x rows leave both A and B as
  // members, and no file B is ever made in the current folder, as extraction goes to out.
  const Row rows[] = {
      {{"a", "arc.lzh", "A", "MISSING"}, 1},  // Can't open
      {{"a", "arc.lzh", "A"}, 0},
      {{"r", "arc.lzh", ".", "A", "B"}, 1},  // no file B
      {{"r", "arc.lzh", ".", "A"}, 0},
      {{"x", "arc.lzh", "A/out"}, 1},  // A is a file: Can't open, no new name asked for
      {{"x", "arc.lzh", "out"}, 0},
      {{"d", "arc.lzh", ".", "NONE"}, 0},  // nothing selected is nothing left undone
      {{"p", "arc.lzh", ".", "B"}, 0},
  };
  for (const Row& row : rows) {
    Outcome o = dir.run(row.args);
    EXPECT_EQ(o.status, row.status) << row.args[0] << " " << row.args.back() << ": " << o.err;
  }
}

TEST(LhpackSafety, SignalsRemoveTheTemporaryAndKillNineLeavesANamedOne) {
  ScratchDir dir;
  dir.write("arc.lzh", archiveOf({storedMember("OLD", bytesOf("old"))}));
  const std::string before = dir.read("arc.lzh");
  // SIGKILL has to come last: the temporary it leaves would otherwise satisfy waitForTemporary for
  // the next run before that run had made its own.
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    BlockedAdd run(dir, "arc.lzh");
    ASSERT_TRUE(run.waitForTemporary());
    kill(run.process().pid(), signal);
    int raw = run.process().wait();
    // The program must die of the signal itself, and not exit with a status after cleaning up, so
    // that its caller can tell an interrupted run.
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal);
    EXPECT_EQ(dir.read("arc.lzh"), before);
    std::vector<std::string> left = temporaries(dir);
    if (signal != SIGKILL) {
      EXPECT_EQ(left, std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(left.size(), 1u);
    // The leading dot and the archive's name tell a user where a leftover belongs.
    EXPECT_TRUE(left[0].starts_with(".arc.lzh.lhpack-")) << left[0];
    EXPECT_EQ(left[0].size(), std::string(".arc.lzh.lhpack-XXXXXX").size());
  }

  // A new archive's lock file goes with its temporary.
  ScratchDir fresh;
  BlockedAdd run(fresh, "new.lzh");
  ASSERT_TRUE(run.waitForTemporary());
  // A new archive has no file of its own to lock, so a separate lock file stands in for it and has
  // to be removed as well.
  EXPECT_TRUE(fresh.exists(".new.lzh.lhpack.lock"));
  kill(run.process().pid(), SIGTERM);
  run.process().wait();
  EXPECT_EQ(fresh.entries(), std::vector<std::string>{"FIFO"});
}

TEST(LhpackSafety, NamesAreEscapedOnATerminal) {
  ScratchDir dir;
  const std::string hostile = "EVIL\x1b]0;owned\x07\x1b[2J\r.TXT";
  dir.write("arc.lzh", archiveOf({storedMember(hostile, bytesOf("e")),
                                  storedMember("../\x1b[31mUP", bytesOf("u"))}));
  // Each control byte becomes a backslash, x and two hex digits, so the carriage return turns into
  // \x0d. The printable rest of each sequence stays and does nothing without its escape byte.
  const std::string escaped = "EVIL\\x1b]0;owned\\x07\\x1b[2J\\x0d.TXT";
  std::string listing = onTerminal(dir, {"l", "arc.lzh"});
  EXPECT_NE(listing.find(escaped), std::string::npos) << listing;
  EXPECT_EQ(listing.find('\x1b'), std::string::npos);
  dir.write("file", "");
  // "file" is a regular file, so nothing can be created beneath it. That makes the program print
  // both member names in messages, one from a failed open and one from a refusal.
  std::string extraction = onTerminal(dir, {"x", "arc.lzh", "file/out"}, "\n");
  EXPECT_NE(extraction.find("Can't open " + escaped), std::string::npos) << extraction;
  EXPECT_NE(extraction.find("Skipping ../\\x1b[31mUP"), std::string::npos) << extraction;
  EXPECT_EQ(extraction.find('\x1b'), std::string::npos);
  // Elsewhere the bytes are the name's own.
  Outcome redirected = dir.run({"l", "arc.lzh"});
  // A script reading the listing needs the exact name, so output that does not go to a terminal is
  // left unescaped.
  EXPECT_NE(redirected.out.find(hostile), std::string::npos);
}

}  // namespace
}  // namespace lh::test
