// In-memory file services and console for the member operations, recording what was done.
#pragma once

#include <dirent.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "codec/archive.h"
#include "codec/memory_stream.h"

namespace lh::test {

// Reading and writing share one map keyed by the exact path string, with no normalising:
// "OUT\DOC.TXT" and "OUT/DOC.TXT" are different files.
class FakeFiles : public FileServices {
 public:
  struct File {
    std::vector<uint8_t> bytes;
    DosStamp stamp;
  };
  std::map<std::string, File> files;
  std::set<std::string> uncreatable;
  // Consulted by describe() and not by open(); a directory wins over a file of the same path.
  std::set<std::string> directories;
  // Written files fail after this many bytes (none when negative).
  long failWritesAfter = -1;

  // Opening for writing creates or empties the entry at once, so a file exists even if nothing is
  // written to it, and an earlier stamp stays until setStamp(). The failure limit is taken here;
  // changing failWritesAfter later doesn't affect an open stream.
  std::unique_ptr<Stream> open(const std::string& path, Mode mode) override {
    if (mode == Mode::read) {
      auto it = files.find(path);
      if (it == files.end()) return nullptr;
      return std::make_unique<MemoryStream>(it->second.bytes);
    }
    if (uncreatable.count(path)) return nullptr;
    files[path].bytes.clear();
    return std::make_unique<FileStream>(*this, path, failWritesAfter);
  }
  bool getStamp(const std::string& path, DosStamp& stamp) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    stamp = it->second.stamp;
    return true;
  }
  // Needs an existing entry. open() has already made one, so stamping works before or after the
  // stream closes: close() replaces the bytes alone.
  bool setStamp(const std::string& path, DosStamp stamp) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    it->second.stamp = stamp;
    return true;
  }
  bool describe(const std::string& path, Facts& facts) override {
    if (directories.count(path)) {
      facts.isDirectory = true;
      return true;
    }
    auto it = files.find(path);
    if (it == files.end()) return false;
    facts.size = it->second.bytes.size();
    return true;
  }

 private:
  // Lands in `files` when closed; refuses bytes past the failure point.
  class FileStream : public MemoryStream {
   public:
    FileStream(FakeFiles& owner, std::string path, long failAfter)
        : owner_(owner), path_(std::move(path)), failAfter_(failAfter) {}
    ~FileStream() override { close(); }
    // A write crossing the limit keeps the part that fits and returns that short count. With a
    // limit of 9000 and 8192 bytes already in, a further 8192 would reach 16384, so 808 are kept
    // and the stream is marked failed. Ending exactly on the limit succeeds.
    size_t write(const void* buffer, size_t n) override {
      if (failAfter_ >= 0 && position_ + n > static_cast<size_t>(failAfter_)) {
        // A position already past the limit gives no room; subtracting there would wrap round.
        size_t room = position_ < static_cast<size_t>(failAfter_) ? failAfter_ - position_ : 0;
        MemoryStream::write(buffer, room);
        failed_ = true;
        return room;
      }
      return MemoryStream::write(buffer, n);
    }
    bool close() override {
      // The guard lets the destructor call close() again without storing twice, which could bring
      // back a file the test has since cleared.
      if (!closed_) owner_.files[path_].bytes = bytes_;
      closed_ = true;
      return !failed_;
    }

   private:
    // Must outlive the stream, whose destructor may still write to the owner's map.
    FakeFiles& owner_;
    std::string path_;
    long failAfter_;
    bool closed_ = false;
  };
};

class FakeConsole : public Console {
 public:
  std::string outText;
  std::string errText;
  std::deque<std::string> input;
  void out(std::string_view text) override { outText += text; }
  void err(std::string_view text) override { errText += text; }
  // An empty queue is the end of input and leaves `line` alone; a queued empty string is a real
  // answer.
  bool readLine(std::string& line) override {
    if (input.empty()) return false;
    line = input.front();
    input.pop_front();
    return true;
  }
};

// Member bytes as this system's writer lays them out.
struct MemberSpec {
  std::string name = "DOC.TXT";
  std::string method = "-lh0-";
  std::vector<uint8_t> data;  // packed data as stored in the archive
  uint32_t unpackedSize = 0;
  uint16_t crc = 0;
  uint16_t date = 0x5A21;
  uint16_t time = 0x6C40;
  uint16_t extendedSize = 0;
};

// `s` counts what follows the two lead bytes: 20 bytes before the name, the name, and 5 after it.
// It is stored in one byte, so a name may have at most 230 characters. "DOC.TXT" gives 32, with
// the name at 20 to 26 and the CRC at 27 and 28.
inline std::vector<uint8_t> memberBytes(const MemberSpec& m) {
  const size_t s = m.name.size() + 25;
  std::vector<uint8_t> body(s, 0);
  std::copy(m.method.begin(), m.method.end(), body.begin());
  auto put = [&](size_t at, size_t width, uint32_t v) {
    for (size_t k = 0; k < width; ++k, v >>= 8) body[at + k] = static_cast<uint8_t>(v);
  };
  put(5, 4, static_cast<uint32_t>(m.data.size()));
  put(9, 4, m.unpackedSize);
  put(15, 2, m.date);
  put(17, 2, m.time);
  body[19] = static_cast<uint8_t>(m.name.size());
  std::copy(m.name.begin(), m.name.end(), body.begin() + 20);
  put(s - 5, 2, m.crc);
  body[s - 3] = 0x20;
  put(s - 2, 2, m.extendedSize);
  // The checksum is the low byte of the sum over the body, so it is taken after the last field is
  // in place.
  unsigned sum = 0;
  for (uint8_t b : body) sum += b;
  std::vector<uint8_t> out = {static_cast<uint8_t>(s), static_cast<uint8_t>(sum)};
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), m.data.begin(), m.data.end());
  return out;
}

inline uint16_t crcOf(const std::vector<uint8_t>& bytes) {
  return crc16Update(0, bytes.data(), bytes.size());
}

inline MemberSpec storedMember(std::string name, const std::vector<uint8_t>& content) {
  MemberSpec m;
  m.name = std::move(name);
  m.data = content;
  m.unpackedSize = static_cast<uint32_t>(content.size());
  m.crc = crcOf(content);
  return m;
}

// The closing zero stands where the next member's size byte would be; an empty list gives that
// byte alone.
inline std::vector<uint8_t> archiveOf(const std::vector<MemberSpec>& members) {
  std::vector<uint8_t> out;
  for (const MemberSpec& m : members) {
    std::vector<uint8_t> bytes = memberBytes(m);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  out.push_back(0);
  return out;
}

// The threads of the process now, the test's own included (0 without /proc).
inline unsigned processThreads() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  unsigned n = 0;
  while (const dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++n;
  closedir(tasks);
  return n;
}

// Files whose every read and write counts the process's threads, on whichever thread it runs.
class CountingFiles : public FakeFiles {
 public:
  // Atomic because streams may be used on different threads.
  std::atomic<unsigned> peak{0};

  std::unique_ptr<Stream> open(const std::string& path, Mode mode) override {
    std::unique_ptr<Stream> stream = FakeFiles::open(path, mode);
    if (!stream) return stream;
    return std::make_unique<Counting>(std::move(stream), peak);
  }

 private:
  class Counting : public Stream {
   public:
    Counting(std::unique_ptr<Stream> inner, std::atomic<unsigned>& peak)
        : inner_(std::move(inner)), peak_(peak) {}
    size_t read(void* buffer, size_t n) override {
      count();
      return inner_->read(buffer, n);
    }
    size_t write(const void* buffer, size_t n) override {
      count();
      return inner_->write(buffer, n);
    }
    bool seek(int64_t offset, Origin origin) override { return inner_->seek(offset, origin); }
    int64_t tell() override { return inner_->tell(); }
    bool failed() const override { return inner_->failed(); }
    bool close() override { return inner_->close(); }

   private:
    // Raises the peak and never lowers it. A failed exchange reloads `seen`, so the loop ends once
    // another thread has recorded as much or more.
    void count() {
      const unsigned now = processThreads();
      unsigned seen = peak_.load();
      while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
      }
    }
    std::unique_ptr<Stream> inner_;
    std::atomic<unsigned>& peak_;
  };
};

}  // namespace lh::test
