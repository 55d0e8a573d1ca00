// Byte streams the codec works on. The codec knows no file names of its own: the archiver
// and the setup program hand it streams over their own file services (host files for the
// archiver, the DOS drive layer for the setup program).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lh {

// Date and time words of a file's last-write stamp, as the member header stores them.
struct DosStamp {
  uint16_t date = 0;
  uint16_t time = 0;
};

// A binary stream with the operations the archive logic relies on. Implementations buffer;
// the codec's hot loops go through ByteReader/ByteWriter below, never byte by byte here.
class Stream {
 public:
  virtual ~Stream() = default;
  // One block read: returns the number of bytes read (short at the end or on an error).
  virtual size_t read(void* buffer, size_t n) = 0;
  // Returns the number of bytes taken; fewer than n marks the stream's error state.
  virtual size_t write(const void* buffer, size_t n) = 0;
  enum class Origin { begin, current, end };
  virtual bool seek(int64_t offset, Origin origin) = 0;
  virtual int64_t tell() = 0;
  // True once a write or read has failed on this stream.
  virtual bool failed() const = 0;
  // Flushes and releases; false when a buffered write could not be completed.
  virtual bool close() = 0;
  // Sets the last-write stamp of the file under the stream through the stream itself, after
  // its last write; false when the stream cannot (the caller may then go by the name).
  virtual bool setStamp(DosStamp stamp) {
    (void)stamp;
    return false;
  }
  // Cuts the stream to `size` bytes, for a new archive that drops a member it had begun;
  // false when that is not possible.
  virtual bool truncate(int64_t size) {
    (void)size;
    return false;
  }
};

// The file services the member operations need beyond the streams themselves.
class FileServices {
 public:
  virtual ~FileServices() = default;
  enum class Mode { read, writeTruncate, readWrite };
  // Returns nullptr when the file cannot be opened in that mode.
  virtual std::unique_ptr<Stream> open(const std::string& path, Mode mode) = 0;
  virtual bool getStamp(const std::string& path, DosStamp& stamp) = 0;
  virtual bool setStamp(const std::string& path, DosStamp stamp) = 0;

  // What adding a file needs to know before reading it. False when the services cannot
  // tell, in which case the file is simply opened.
  struct Facts {
    bool isDirectory = false;
    uint64_t size = 0;
  };
  virtual bool describe(const std::string& path, Facts& facts) {
    (void)path;
    (void)facts;
    return false;
  }

  // A file opened to be added. `size` is the open file's when known, and what is read of
  // it: bytes beyond are not taken, an end before it is a file that changed. `stamp` is the
  // open file's last-write date and time, when `stamped`.
  struct Input {
    std::unique_ptr<Stream> stream;
    bool sized = false;
    uint64_t size = 0;
    bool stamped = false;
    DosStamp stamp;
  };
  // A stream (taken only when asked for) is read to its end before it is added: too long
  // for a member, unreadable, or no room for its bytes refuse it.
  enum class InputRefusal { none, directory, notAFile, tooLarge, unreadable, noRoom, throughLink };
  // Opens a file to add. Services that can tell refuse a directory and anything that is no
  // regular file (a FIFO, a device, a socket) before opening it; then `input.stream` is
  // empty and `refusal` says why. `confined`: the name came from an archive, and a symbolic
  // link on its way or at its end is refused (throughLink). The default goes by describe(),
  // open() and getStamp(), and knows no links.
  virtual void openInput(const std::string& path, bool confined, Input& input,
                         InputRefusal& refusal);

  // Why createOutput() gave no stream when it refused rather than failed.
  // folderNotMade: a folder of the name was missing and could not be made; folderFailure()
  // then says which and why.
  enum class Refusal { none, throughLink, theArchive, folderNotMade };
  // Creates (or truncates) the file `name` inside `directory` for an extracted member; `name`
  // may hold further folders. These services may refuse it: a path that passes through a
  // symbolic link below `directory`, or the very archive being read. The default opens
  // the joined path for writeTruncate and refuses nothing.
  virtual std::unique_ptr<Stream> createOutput(const std::string& directory,
                                               const std::string& name, Refusal& refusal);
  // The folder (as far as the member's name goes) and the reason of the last folderNotMade;
  // `reported` when an earlier member already met that folder.
  virtual void folderFailure(std::string& folder, std::string& reason, bool& reported) const {
    folder.clear();
    reason.clear();
    reported = false;
  }
  // Ends an extracted member's file once its bytes are written, `whole` telling whether they
  // passed the CRC check: the default closes it, keeps it either way and gives it `stamp`.
  // Services that must not leave a damaged member in place of an earlier file may drop it
  // instead. False when the file's last bytes could not be written.
  virtual bool finishOutput(std::unique_ptr<Stream> file, const std::string& path, DosStamp stamp,
                            bool whole);
};

// Where the codec's texts go: progress lines to standard output, reports to the error stream,
// and the one line of input that the "New filename: " prompt reads. The setup program sends
// both outputs to its diagnostic sink and never prompts.
class Console {
 public:
  virtual ~Console() = default;
  virtual void out(std::string_view text) = 0;
  virtual void err(std::string_view text) = 0;
  // Reads one line without its line feed; false at the end of input.
  virtual bool readLine(std::string& line) = 0;
  // A member name as it is to be shown on standard output or the error stream; a console
  // that writes to a terminal escapes the control bytes a hostile archive could carry.
  virtual std::string shownName(std::string_view name, bool onErrorStream) {
    (void)onErrorStream;
    return std::string(name);
  }
};

}  // namespace lh
