// The driver in process, over the host files with a temporary archive that fills up.
#include <gtest/gtest.h>

#include "archiver/driver.h"
#include "codec/encoder.h"
#include "e2e_support.h"
#include "fakes.h"

namespace lh::test {
namespace {

// Takes `room` bytes, then fails every write, as a full disk does.
class FillingStream : public Stream {
 public:
  FillingStream(std::unique_ptr<Stream> inner, size_t room)
      : inner_(std::move(inner)), room_(room) {}
  size_t read(void* buffer, size_t n) override { return inner_->read(buffer, n); }
  size_t write(const void* buffer, size_t n) override {
    size_t take = std::min(n, room_);
    room_ -= take;
    size_t put = inner_->write(buffer, take);
    if (put < n) failed_ = true;
    return put;
  }
  bool seek(int64_t offset, Origin origin) override { return inner_->seek(offset, origin); }
  int64_t tell() override { return inner_->tell(); }
  bool failed() const override { return failed_ || inner_->failed(); }
  bool close() override { return inner_->close() && !failed_; }

 private:
  std::unique_ptr<Stream> inner_;
  size_t room_;
  bool failed_ = false;
};

class FillingFiles : public archiver::HostFiles {
 public:
  explicit FillingFiles(size_t room) : room_(room) {}
  bool createTemporary(Temporary& temporary) override {
    if (!HostFiles::createTemporary(temporary)) return false;
    temporary.stream = std::make_unique<FillingStream>(std::move(temporary.stream), room_);
    return true;
  }

 private:
  size_t room_;
};

TEST(LhpackDriver, FullDiskLeavesTheOldArchiveAndNoTemporary) {
  ScratchDir dir;
  std::vector<MemberSpec> members;
  for (int i = 0; i < 4; ++i)
    members.push_back(storedMember("M" + std::to_string(i), std::vector<uint8_t>(30000, 'm')));
  dir.write("ARC.LZH", archiveOf(members));
  const std::string original = dir.read("ARC.LZH");
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "some text " + std::to_string(i) + "\n";
  dir.write("NEW.TXT", text);
  const std::string archive = (dir / "ARC.LZH").string();
  const std::string added = (dir / "NEW.TXT").string();
  const std::vector<std::vector<std::string>> commands = {
      {"a", archive, added}, {"d", archive, "OUT", "M1"}, {"r", archive, "OUT", "M0"}};
  // The disk fills in a header, inside packed data, in copied data, or at the end mark
  // (the three members d keeps take 90087 bytes).
  for (size_t room : {size_t{10}, size_t{2000}, size_t{60000}, size_t{90087}}) {
    for (const auto& args : commands) {
      SCOPED_TRACE(testing::Message() << args[0] << " with room " << room);
      FillingFiles files(room);
      FakeConsole console;
      MemoryStream standardOutput;
      Lh5Encoder encoder;
      int status = archiver::runLhpack(args, files, console, standardOutput, encoder);
      if (args[0] == "r") {
        // Replacing M0 needs a file M0, which is not there: nothing changes, no write, and
        // the run says that it did not replace it.
        EXPECT_EQ(status, 1);
        continue;
      }
      EXPECT_EQ(status, 1);
      EXPECT_TRUE(console.errText.ends_with("\nCan't write\n")) << console.errText;
      EXPECT_TRUE(dir.read("ARC.LZH") == original);
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ARC.LZH", "NEW.TXT"}));
    }
  }
}

}  // namespace
}  // namespace lh::test
