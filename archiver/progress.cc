/*
 * Draws a large member's percentage over itself on the error stream while the member is read.
 * Opening a big enough file on the run's thread wraps its stream; reads there then make the shared
 * line catch up with the tally, and closing or destroying the stream clears the text. The line
 * remembers how many characters it has shown, which is what lets it be erased and redrawn around
 * other output.
 */
#include "archiver/progress.h"

#include "archiver/names.h"
#include "codec/text.h"

namespace lh::archiver {

namespace {

// Reads through `inner`; the first read on the run's thread starts the percentage, every
// later one there moves it.
class MeteredSource : public Stream {
 public:
  MeteredSource(std::unique_ptr<Stream> inner, ProgressLine& line, std::string label,
                uint64_t total, std::thread::id runThread)
      : inner_(std::move(inner)),
        line_(line),
        label_(std::move(label)),
        total_(total),
        runThread_(runThread) {}
  ~MeteredSource() override { end(); }
  size_t read(void* buffer, size_t n) override {
    const size_t got = inner_->read(buffer, n);
    if (std::this_thread::get_id() == runThread_) {
      // Started at the first read, not at opening, so a file that is opened but never read does
      // not disturb the line.
      if (!started_) line_.start(label_, total_);
      started_ = true;
      line_.advance();
    }
    return got;
  }
  size_t write(const void* buffer, size_t n) override { return inner_->write(buffer, n); }
  bool seek(int64_t offset, Origin origin) override { return inner_->seek(offset, origin); }
  int64_t tell() override { return inner_->tell(); }
  bool failed() const override { return inner_->failed(); }
  bool close() override {
    end();
    return inner_->close();
  }

 private:
  // Reached from both close() and the destructor; the flag makes the second call do nothing, so it
  // cannot stop a line that another source has started since.
  void end() {
    if (started_) line_.stop();
    started_ = false;
  }

  std::unique_ptr<Stream> inner_;
  ProgressLine& line_;
  std::string label_;
  uint64_t total_;
  std::thread::id runThread_;
  bool started_ = false;
};

}  // namespace

void ProgressLine::start(std::string label, uint64_t total) {
  hide();
  label_ = std::move(label);
  total_ = total;
  percent_ = 101;  // none shown yet
}

void ProgressLine::advance() {
  if (total_ == 0 || tally_ == nullptr) return;
  const uint64_t done = tally_->unpackedSize;
  // A tally at or past the total is held at 100; 3 MiB of 4 MiB gives 75. An unchanged figure is
  // drawn again only after hide() has cleared it.
  const auto percent = static_cast<unsigned>(done >= total_ ? 100 : done * 100 / total_);
  if (percent != percent_ || shownLength_ == 0) show(percent);
}

void ProgressLine::show(unsigned percent) {
  percent_ = percent;
  const std::string figure = formatText("%3u%% done", percent);
  std::string text;
  if (settings_.style == ProgressSettings::Style::besideLine) {
    // The format pads the figure to nine characters ("  7% done"), so after stepping back the new
    // one covers the old one completely.
    text.assign(shownLength_, '\b');
    text += figure;
  } else {
    text = "\r" + label_ + " " + figure;
  }
  const size_t length = settings_.style == ProgressSettings::Style::besideLine
                            ? figure.size()
                            : label_.size() + 1 + figure.size();
  console_.err(text);
  shownLength_ = length;
}

void ProgressLine::hide() {
  if (shownLength_ == 0) return;
  std::string text;
  if (settings_.style == ProgressSettings::Style::besideLine) {
    // Back over the figure, blank it, and back again: the cursor ends where the figure began.
    text.assign(shownLength_, '\b');
    text.append(shownLength_, ' ');
    text.append(shownLength_, '\b');
  } else {
    text = "\r" + std::string(shownLength_, ' ') + "\r";
  }
  shownLength_ = 0;
  console_.err(text);
}

void ProgressLine::stop() {
  hide();
  total_ = 0;
}

std::unique_ptr<Stream> ProgressFiles::metered(std::unique_ptr<Stream> stream,
                                               const std::string& path, uint64_t size) {
  // Size 0 is refused even with a threshold of 0, as a total of 0 means that no member is running.
  if (!stream || line_.settings().style == ProgressSettings::Style::none ||
      std::this_thread::get_id() != runThread_ || size < line_.settings().from || size == 0)
    return stream;
  // Labelled with the member's name: the path without the root it is stored without.
  const std::string name = path.substr(rootPrefixLength(path));
  return std::make_unique<MeteredSource>(
      std::move(stream), line_, verb_ + " " + console_.shownName(name, true), size, runThread_);
}

std::unique_ptr<Stream> ProgressFiles::open(const std::string& path, Mode mode) {
  std::unique_ptr<Stream> stream = inner_.open(path, mode);
  Facts facts;
  if (!stream || mode != Mode::read || !inner_.describe(path, facts)) return stream;
  return metered(std::move(stream), path, facts.size);
}

void ProgressFiles::openInput(const std::string& path, bool confined, Input& input,
                              InputRefusal& refusal) {
  inner_.openInput(path, confined, input, refusal);
  if (input.sized) input.stream = metered(std::move(input.stream), path, input.size);
}

}  // namespace lh::archiver
