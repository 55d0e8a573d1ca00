// How far a and r have got with a large member, shown in place on a terminal's error stream.
// Display only: nothing here touches the bytes that go into the archive.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "codec/stream.h"
#include "codec/tally.h"

namespace lh::archiver {

struct ProgressSettings {
  enum class Style {
    none,        // the error stream is not a terminal
    besideLine,  // standard output is the same terminal: after "Adding NAME " on its line
    ownLine,     // standard output goes elsewhere: a line of its own, rewritten
  };
  Style style = Style::none;
  // Members smaller than this are done too soon for a percentage to be worth showing.
  uint64_t from = uint64_t{4} << 20;
};

// The one percentage on the terminal. Its text is cleared before anything else is written
// (see ProgressConsole), so the lines of the run stay as they would be without it.
class ProgressLine {
 public:
  ProgressLine(Console& console, const ProgressSettings& settings)
      : console_(console), settings_(settings) {}
  const ProgressSettings& settings() const { return settings_; }
  // The run's tally: its unpacked size counts the bytes the encoder has taken.
  void watch(const MemberTally& tally) { tally_ = &tally; }

  // A member of `total` bytes starts; `label` ("Adding NAME") leads a line of its own.
  void start(std::string label, uint64_t total);
  // Shows the percentage the tally has reached, if it changed.
  void advance();
  // Clears the text; the next advance shows it again.
  void hide();
  // The member has ended.
  void stop();
  bool running() const { return total_ > 0; }

 private:
  void show(unsigned percent);

  Console& console_;
  ProgressSettings settings_;
  const MemberTally* tally_ = nullptr;
  std::string label_;
  uint64_t total_ = 0;
  unsigned percent_ = 0;
  size_t shownLength_ = 0;  // characters of the text now on the terminal
};

// Passes everything to `inner`, clearing the percentage first.
class ProgressConsole : public Console {
 public:
  ProgressConsole(Console& inner, ProgressLine& line) : inner_(inner), line_(line) {}
  void out(std::string_view text) override {
    line_.hide();
    inner_.out(text);
  }
  void err(std::string_view text) override {
    line_.hide();
    inner_.err(text);
  }
  bool readLine(std::string& line) override { return inner_.readLine(line); }
  std::string shownName(std::string_view name, bool onErrorStream) override {
    return inner_.shownName(name, onErrorStream);
  }

 private:
  Console& inner_;
  ProgressLine& line_;
};

// Passes everything to `inner`; a large file opened for reading starts the percentage when
// it is first read on the run's own thread (small files are read ahead on workers and show
// none), and ends it when closed. The bytes done are the tally's, not the reads: the
// parallel encoder reads megabytes ahead of what it has compressed.
class ProgressFiles : public FileServices {
 public:
  // `verb` ("Adding", "Replacing") and names shown by `console` label a line of its own.
  ProgressFiles(FileServices& inner, ProgressLine& line, Console& console, std::string verb)
      : inner_(inner), line_(line), console_(console), verb_(std::move(verb)) {}

  std::unique_ptr<Stream> open(const std::string& path, Mode mode) override;
  void openInput(const std::string& path, bool confined, Input& input,
                 InputRefusal& refusal) override;
  bool getStamp(const std::string& path, DosStamp& stamp) override {
    return inner_.getStamp(path, stamp);
  }
  bool setStamp(const std::string& path, DosStamp stamp) override {
    return inner_.setStamp(path, stamp);
  }
  bool describe(const std::string& path, Facts& facts) override {
    return inner_.describe(path, facts);
  }
  std::unique_ptr<Stream> createOutput(const std::string& directory, const std::string& name,
                                       Refusal& refusal) override {
    return inner_.createOutput(directory, name, refusal);
  }
  void folderFailure(std::string& folder, std::string& reason, bool& reported) const override {
    inner_.folderFailure(folder, reason, reported);
  }

 private:
  std::unique_ptr<Stream> metered(std::unique_ptr<Stream> stream, const std::string& path,
                                  uint64_t size);

  FileServices& inner_;
  ProgressLine& line_;
  Console& console_;
  std::string verb_;
  const std::thread::id runThread_ = std::this_thread::get_id();
};

}  // namespace lh::archiver
