#include "archiver/extract_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "codec/memory_stream.h"
#include "codec/worker_threads.h"

namespace lh::archiver {

namespace {

// Larger members are decoded at their turn by the calling thread, their writes beside it.
constexpr uint32_t kAheadMost = 1u << 20;
// What the members read ahead and the files being written may hold, per thread.
constexpr size_t kMemoryPerThread = size_t{1} << 20;
constexpr size_t kMostMembersAhead = 4096;
constexpr size_t kTasksPerServer = 8;
constexpr size_t kMembersPerRead = 16;
constexpr size_t kWritesPerWorker = 3;
constexpr size_t kFewestWrites = 16;

// Two outputs that may be one file: the same path, letters of either case alike.
std::string fileKey(const std::string& path) {
  std::string key;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    if (!part.empty() && part != ".") {
      for (char c : part) key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      key += '/';
    }
    start = end + 1;
  }
  return key;
}

// Where the archive would be: refusing a member only moves past its packed data.
class PositionStream : public Stream {
 public:
  explicit PositionStream(int64_t at) : at_(at) {}
  size_t read(void*, size_t) override { return 0; }
  size_t write(const void*, size_t) override { return 0; }
  bool seek(int64_t offset, Origin origin) override {
    if (origin == Origin::end) return false;
    at_ = origin == Origin::begin ? offset : at_ + offset;
    return true;
  }
  int64_t tell() override { return at_; }
  bool failed() const override { return false; }
  bool close() override { return true; }

 private:
  int64_t at_;
};

class Pipeline;

struct Buffer {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
};

// A member as read ahead, with its bytes once decoded.
struct Job : WorkerThreads::Task {
  explicit Job(Pipeline& pipeline) : owner(pipeline) {}
  void run(unsigned worker) override;

  Pipeline& owner;
  Status headerStatus;
  bool present = false;
  ArchiveHeader header;
  MemberTally tally;
  int64_t dataStart = 0;  // just past the header
  int64_t end = 0;        // past its packed data: where the next header is read
  bool taken = false;     // as the driver would, at its turn
  bool ahead = false;     // decoded on a worker
  bool stored = false;
  size_t memory = 0;
  Buffer packed;  // one of the pipeline's, handed back with the member
  std::unique_ptr<uint8_t[]> bytes;
  // Decoded to its size from every packed byte, with the stored CRC: the one-thread loop
  // would write these bytes and say nothing.
  bool whole = false;
  bool decoded = false;  // under the pipeline's lock
};

// A file whose bytes a worker writes and closes.
struct Write : WorkerThreads::Task {
  explicit Write(Pipeline& pipeline) : owner(pipeline) {}
  void run(unsigned worker) override;

  Pipeline& owner;
  std::unique_ptr<Stream> file;
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t size = 0;
  std::list<std::unique_ptr<Write>>::iterator at;  // in the pipeline's list
  std::string path;
  std::string key;
  DosStamp stamp;
  size_t memory = 0;
  bool written = false;
  bool finished = false;  // under the pipeline's lock
};

// Passes everything on once every file still being written is known to be whole: a write
// that failed ends the run where one thread would have, before it said anything more.
class SettlingConsole : public Console {
 public:
  SettlingConsole(Console& inner, Pipeline& pipeline) : inner_(inner), pipeline_(pipeline) {}
  void out(std::string_view text) override;
  void err(std::string_view text) override;
  bool readLine(std::string& line) override;
  std::string shownName(std::string_view name, bool onErrorStream) override {
    return inner_.shownName(name, onErrorStream);
  }

 private:
  Console& inner_;
  Pipeline& pipeline_;
};

class Pipeline {
 public:
  Pipeline(ArchiveContext& outer, WorkerThreads& workers, MemberChoice& choice, bool toFile,
           long stopAfter, Stream* readAgain)
      : outer_(outer),
        workers_(workers),
        choice_(choice),
        toFile_(toFile),
        stopAfter_(stopAfter),
        console_(outer.console, *this),
        budget_(std::max<size_t>(workers.size() + 1, 2) * kMemoryPerThread) {
    context_ = std::make_unique<ArchiveContext>(outer.files, console_);
    context_->archive = outer.archive;
    context_->standardOutput = outer.standardOutput;
    context_->archivePath = outer.archivePath;
    context_->outputDir = outer.outputDir;
    context_->writeBeside = outer.writeBeside;
    context_->workers = &workers;
    context_->buffer = outer.buffer;
    archive_ = outer.archive;
    readAt_ = archive_->tell();
    shared_ = readAgain != nullptr && workers.size() > 1;
    reader_ = shared_ ? readAgain : archive_;
    for (unsigned i = 0; i <= workers.size(); ++i) {
      decoders_.push_back(std::make_unique<Lh5Decoder>());
      windows_.push_back(std::make_unique<uint8_t[]>(kWindowSize));
    }
  }

  ~Pipeline() {
    dropAhead();
    settle();
    // A worker still looking for tasks touches the pipeline until it sees none.
    std::unique_lock<std::mutex> lock(mutex_);
    served_.wait(lock, [this] { return serving_ == 0; });
    lock.unlock();
    outer_.crcErrors = context_->crcErrors;
    outer_.unknownMethods = context_->unknownMethods;
    outer_.refusedNames = context_->refusedNames;
    outer_.unwritten = context_->unwritten;
    outer_.buffer = context_->buffer;
  }

  Status run(bool& readToTheEnd);

  // Waits for every file being written; false once one of them failed.
  bool settle() {
    while (!writes_.empty()) finishWrite(writes_.begin());
    return !writeFailed_;
  }

  void decode(Job& job, unsigned worker);
  void write(Write& write);

 private:
  void readAhead();
  // Packed bytes are read into buffers used again and again: fresh memory for every member
  // costs the reading thread its page faults.
  Buffer takeBuffer(size_t size);
  void giveBack(Job& job);
  void queue(WorkerThreads::Task* task, bool write);
  void queueLocked(WorkerThreads::Task* task, bool write);
  bool withdraw(WorkerThreads::Task* task);
  bool withdrawLocked(WorkerThreads::Task* task);
  void serve(unsigned worker);
  bool needReading() const;
  void readBatch(std::unique_lock<std::mutex>& lock, size_t most);
  std::unique_ptr<Job> readOne(int64_t at);
  void pushLocked(std::unique_ptr<Job> job);
  std::unique_ptr<Job> nextJob();
  Status commit(Job& job);
  Status commitWhole(Job& job, std::unique_ptr<Stream> file);
  void waitDecoded(Job& job);
  void dropAhead(int64_t readFrom = -1);
  void reapWrites();
  void finishWrite(std::list<std::unique_ptr<Write>>::iterator at);
  // A fatal condition, unless a file before it failed to be written: that one comes first.
  Status ending(Status status) { return settle() ? status : fatalStatus(fatal::kUnableToWrite); }

  ArchiveContext& outer_;
  WorkerThreads& workers_;
  MemberChoice& choice_;
  const bool toFile_;
  const long stopAfter_;
  SettlingConsole console_;
  const size_t budget_;
  std::unique_ptr<ArchiveContext> context_;
  std::vector<Buffer> buffers_;
  size_t kept_ = 0;  // their capacity
  Stream* archive_ = nullptr;
  // What the members are read ahead from: a stream of its own, read by whichever thread
  // needs members most (one at a time), or the archive, read by the calling thread alone.
  Stream* reader_ = nullptr;
  bool shared_ = false;
  // One decoder and window per worker, and the calling thread's last.
  std::vector<std::unique_ptr<Lh5Decoder>> decoders_;
  std::vector<std::unique_ptr<uint8_t[]>> windows_;

  std::mutex mutex_;
  std::condition_variable finished_;  // a member decoded or a file written
  std::deque<std::unique_ptr<Job>> ahead_;
  std::list<std::unique_ptr<Write>> writes_;
  std::vector<Write*> written_;  // finished on a worker, not yet seen (under the lock)
  std::unordered_multiset<std::string> writing_;  // the keys of writes_
  size_t memory_ = 0;
  int64_t readAt_ = 0;
  bool readEnded_ = false;
  long taken_ = 0;       // members taken at their turn
  long takenAhead_ = 0;  // and those read ahead that would be
  bool writeFailed_ = false;
  bool reading_ = false;           // under the lock, as is all the reading state above
  uint64_t generation_ = 0;        // moved on when what was read ahead is dropped
  std::condition_variable ready_;  // a member was read ahead, or a reading stopped
  // The members' tasks wait here rather than in the workers' own queue: a worker taken
  // from there serves them until none is left, so that a member costs a lock, not a wake.
  struct Server : WorkerThreads::Task {
    explicit Server(Pipeline& pipeline) : owner(pipeline) {}
    void run(unsigned worker) override { owner.serve(worker); }
    Pipeline& owner;
  };
  Server server_{*this};
  // Under the lock. Writes go first: they hand back memory and descriptors, and the calling
  // thread waits for the oldest when it has opened enough files.
  std::deque<WorkerThreads::Task*> writeTasks_;
  std::deque<WorkerThreads::Task*> tasks_;
  unsigned serving_ = 0;            // workers serving them, under the lock
  std::condition_variable served_;  // the last of them stopped
};

void Job::run(unsigned worker) {
  owner.decode(*this, worker);
}
void Write::run(unsigned) {
  owner.write(*this);
}

void SettlingConsole::out(std::string_view text) {
  if (pipeline_.settle()) inner_.out(text);
}
void SettlingConsole::err(std::string_view text) {
  if (pipeline_.settle()) inner_.err(text);
}
bool SettlingConsole::readLine(std::string& line) {
  return pipeline_.settle() && inner_.readLine(line);
}

// The one-thread loop's steps on memory: chunks of 8192 bytes, the read-ahead given back.
void Pipeline::decode(Job& job, unsigned worker) {
  const uint32_t size = job.tally.unpackedSize;
  if (job.stored) {
    job.bytes.reset(new uint8_t[std::max<uint32_t>(size, 1)]);
    std::memcpy(job.bytes.get(), job.packed.bytes.get(), size);
    job.whole = crc16Update(0, job.bytes.get(), size) == job.header.dataCrc;
  } else {
    uint8_t* window = windows_[worker].get();
    std::memset(window, 0, kWindowSize);
    Lh5Decoder& decoder = *decoders_[worker];
    SpanStream input(std::span<const uint8_t>(job.packed.bytes.get(), job.tally.packedSize));
    MemberTally tally = job.tally;
    decoder.start(input, tally, window);
    job.bytes.reset(new uint8_t[std::max<uint32_t>(size, 1)]);
    bool ok = true;
    uint16_t crc = 0;
    for (uint32_t done = 0; ok && done < size;) {
      const size_t k = std::min<size_t>(size - done, kTransferSize);
      const uint8_t* chunk = nullptr;
      ok = decoder.decodeView(k, chunk).ok();
      if (!ok) break;
      std::memcpy(job.bytes.get() + done, chunk, k);
      crc = crc16Update(crc, chunk, k);
      done += static_cast<uint32_t>(k);
      tally.unpackedSize -= static_cast<uint32_t>(k);
    }
    ok = ok && decoder.finish().ok();
    // Every member starts from a zeroed window, here as at its turn, so a member decoded ahead
    // is what its turn would give, even one whose matches reach before its start.
    job.whole = ok && tally.packedSize == 0 && crc == job.header.dataCrc;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  job.decoded = true;
  finished_.notify_all();
}

void Pipeline::write(Write& write) {
  write.written = write.file->write(write.bytes.get(), write.size) == write.size;
  // A file whose bytes did not all go out is left as the one-thread loop leaves it.
  if (write.written)
    write.written =
        context_->files.finishOutput(std::move(write.file), write.path, write.stamp, true);
  write.file.reset();
  write.bytes.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  write.finished = true;
  written_.push_back(&write);
  finished_.notify_all();
}

// The smallest kept buffer that holds `size` bytes, else a new one of a power of two.
Buffer Pipeline::takeBuffer(size_t size) {
  std::unique_lock<std::mutex> lock(mutex_);
  size_t best = buffers_.size();
  for (size_t i = 0; i < buffers_.size(); ++i)
    if (buffers_[i].capacity >= size &&
        (best == buffers_.size() || buffers_[i].capacity < buffers_[best].capacity))
      best = i;
  Buffer buffer;
  if (best < buffers_.size()) {
    kept_ -= buffers_[best].capacity;
    buffer = std::move(buffers_[best]);
    buffers_[best] = std::move(buffers_.back());
    buffers_.pop_back();
    return buffer;
  }
  lock.unlock();
  buffer.capacity = 4096;
  while (buffer.capacity < size) buffer.capacity *= 2;
  buffer.bytes.reset(new uint8_t[buffer.capacity]);
  return buffer;
}

// Kept while they hold no more than a quarter of what may be read ahead.
void Pipeline::giveBack(Job& job) {
  if (!job.packed.bytes) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (kept_ + job.packed.capacity <= budget_ / 4) {
    kept_ += job.packed.capacity;
    buffers_.push_back(std::move(job.packed));
  }
  job.packed = {};
}

// With the archive alone, the calling thread reads as far ahead as it may before each member.
void Pipeline::readAhead() {
  if (shared_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (memory_ >= budget_ && ahead_.empty()) {
    // Nothing left to commit: the oldest file being written makes room.
    lock.unlock();
    while (!writes_.empty() && memory_ >= budget_) finishWrite(writes_.begin());
    lock.lock();
  }
  readBatch(lock, kMostMembersAhead);
}

bool Pipeline::needReading() const {
  return !reading_ && !readEnded_ && ahead_.size() < kMostMembersAhead &&
         (memory_ < budget_ || ahead_.empty());
}

// Reads up to `most` members with the lock released, each handed over as it is read;
// stops early where what was read ahead is dropped meanwhile.
void Pipeline::readBatch(std::unique_lock<std::mutex>& lock, size_t most) {
  if (!needReading()) return;
  reading_ = true;
  const uint64_t generation = generation_;
  for (size_t n = 0; n < most && generation == generation_; ++n) {
    const int64_t at = readAt_;
    lock.unlock();
    std::unique_ptr<Job> job = readOne(at);
    lock.lock();
    if (generation != generation_) {
      lock.unlock();
      giveBack(*job);
      lock.lock();
      break;
    }
    pushLocked(std::move(job));
    ready_.notify_all();
    reading_ = false;
    const bool more = needReading();
    reading_ = true;
    if (!more) break;
  }
  reading_ = false;
  ready_.notify_all();
}

// Another worker is called in only while the tasks waiting are many for those serving
// them: members are read far enough ahead for a few to wait.
void Pipeline::queue(WorkerThreads::Task* task, bool write) {
  std::lock_guard<std::mutex> lock(mutex_);
  queueLocked(task, write);
}

void Pipeline::queueLocked(WorkerThreads::Task* task, bool write) {
  (write ? writeTasks_ : tasks_).push_back(task);
  const size_t waiting = writeTasks_.size() + tasks_.size();
  if (serving_ < workers_.size() && waiting > serving_ * kTasksPerServer) {
    ++serving_;
    workers_.runFirst(&server_);
  }
}

// Takes a task back that no worker has started; false when one has.
bool Pipeline::withdraw(WorkerThreads::Task* task) {
  std::lock_guard<std::mutex> lock(mutex_);
  return withdrawLocked(task);
}

bool Pipeline::withdrawLocked(WorkerThreads::Task* task) {
  for (std::deque<WorkerThreads::Task*>* tasks : {&writeTasks_, &tasks_}) {
    const auto it = std::find(tasks->begin(), tasks->end(), task);
    if (it != tasks->end()) {
      tasks->erase(it);
      return true;
    }
  }
  return false;
}

// A worker reads members ahead when they run short, and otherwise takes the tasks.
void Pipeline::serve(unsigned worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (shared_ && needReading()) {
      readBatch(lock, kMembersPerRead);
      continue;
    }
    std::deque<WorkerThreads::Task*>& tasks = writeTasks_.empty() ? tasks_ : writeTasks_;
    if (tasks.empty()) {
      if (--serving_ == 0) served_.notify_all();
      return;
    }
    WorkerThreads::Task* task = tasks.front();
    tasks.pop_front();
    lock.unlock();
    task->run(worker);
    lock.lock();
  }
}

// One member from `at`, its packed bytes too when it is to be decoded ahead.
std::unique_ptr<Job> Pipeline::readOne(int64_t at) {
  auto job = std::make_unique<Job>(*this);
  if (reader_->tell() != at) reader_->seek(at, Stream::Origin::begin);
  job->headerStatus = readHeader(*reader_, job->header, job->tally, job->present);
  if (!job->headerStatus.ok() || !job->present) return job;
  job->dataStart = reader_->tell();
  job->end = job->dataStart + job->tally.packedSize;
  const std::string name = job->header.name();
  job->taken = choice_.wouldTake(name);
  if (!job->taken) return job;
  const ArchiveHeader& header = job->header;
  const char method = static_cast<char>(header.body[3]);
  const bool known = (method == '0' || method == '4' || method == '5') &&
                     std::memcmp(header.body.data(), "-lh", 3) == 0 && header.body[4] == '-';
  const uint32_t packed = job->tally.packedSize, size = job->tally.unpackedSize;
  job->stored = method == '0';
  if (known && header.extendedSize == 0 && (!toFile_ || isSafeMemberName(name)) &&
      packed <= kAheadMost && size <= kAheadMost && (!job->stored || packed == size)) {
    job->packed = takeBuffer(packed);
    if (reader_->read(job->packed.bytes.get(), packed) == packed) {
      job->ahead = true;
      job->memory = size_t{packed} + size;
    } else {
      giveBack(*job);  // the archive ends inside it: left to its turn
    }
  }
  return job;
}

void Pipeline::pushLocked(std::unique_ptr<Job> job) {
  if (!job->headerStatus.ok() || !job->present) {
    readEnded_ = true;
  } else {
    readAt_ = job->end;
    if (job->taken && ++takenAhead_ + taken_ == stopAfter_) readEnded_ = true;
  }
  memory_ += job->memory;
  if (job->ahead) queueLocked(job.get(), false);
  ahead_.push_back(std::move(job));
}

// The next member in archive order, read by this thread when no other one is reading.
std::unique_ptr<Job> Pipeline::nextJob() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!ahead_.empty()) {
      std::unique_ptr<Job> job = std::move(ahead_.front());
      ahead_.pop_front();
      return job;
    }
    if (readEnded_) return nullptr;
    if (!reading_)
      readBatch(lock, kMembersPerRead);
    else
      ready_.wait(lock);
  }
}

void Pipeline::waitDecoded(Job& job) {
  if (!job.ahead) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job.decoded) return;
  }
  if (withdraw(&job)) {
    decode(job, workers_.size());
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&] { return job.decoded; });
}

// Forgets what was read ahead: the archive goes on elsewhere (`readFrom`), or the run ends.
void Pipeline::dropAhead(int64_t readFrom) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++generation_;
  ready_.wait(lock, [this] { return !reading_; });
  for (std::unique_ptr<Job>& job : ahead_) {
    if (job->ahead && !job->decoded && !withdrawLocked(job.get()))
      finished_.wait(lock, [&] { return job->decoded; });
    memory_ -= job->memory;
  }
  std::deque<std::unique_ptr<Job>> dropped;
  dropped.swap(ahead_);
  takenAhead_ = 0;
  readEnded_ = false;
  if (readFrom >= 0) readAt_ = readFrom;
  lock.unlock();
  for (std::unique_ptr<Job>& job : dropped) giveBack(*job);
}

void Pipeline::reapWrites() {
  std::vector<Write*> written;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    written.swap(written_);
  }
  for (Write* write : written) finishWrite(write->at);
}

void Pipeline::finishWrite(std::list<std::unique_ptr<Write>>::iterator at) {
  Write& write = **at;
  bool finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished = write.finished;
  }
  if (!finished && withdraw(&write)) {
    this->write(write);
  } else if (!finished) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return write.finished; });
  }
  if (!write.written) writeFailed_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    memory_ -= write.memory;
    if (write.finished)
      written_.erase(std::remove(written_.begin(), written_.end(), &write), written_.end());
  }
  writing_.erase(writing_.find(write.key));
  writes_.erase(at);
}

Status Pipeline::run(bool& readToTheEnd) {
  readToTheEnd = true;
  for (;;) {
    reapWrites();
    if (writeFailed_) return ending({});  // no member after a file that failed
    readAhead();
    std::unique_ptr<Job> job = nextJob();
    if (!job) break;  // the count of members was reached
    if (!job->headerStatus.ok()) return ending(job->headerStatus);
    if (!job->present) break;
    bool last = false;
    const bool taken = choice_.take(job->header.name(), last);
    Status status;
    if (taken) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++taken_;
        --takenAhead_;
      }
      status = commit(*job);
    }
    waitDecoded(*job);  // not to be freed under a worker
    {
      std::lock_guard<std::mutex> lock(mutex_);
      memory_ -= job->memory;
      // Reading that stopped for memory goes on: a worker wakes for it if none serves.
      if (shared_ && needReading() && serving_ == 0) {
        ++serving_;
        workers_.runFirst(&server_);
      }
    }
    giveBack(*job);
    if (!status.ok()) return ending(status);
    if (last) {
      readToTheEnd = false;
      break;
    }
  }
  dropAhead();
  return ending({});
}

Status Pipeline::commit(Job& job) {
  ArchiveContext& context = *context_;
  context.header = job.header;
  context.tally = job.tally;
  std::unique_ptr<Stream> file;
  if (toFile_) {
    choice_.beforeFirstOutput();
    // Each file being written holds a descriptor and a stream's buffer: a few per worker
    // keep them busy, and an archive of many small members runs out of neither.
    while (writes_.size() >= std::max<size_t>(kWritesPerWorker * workers_.size(), kFewestWrites))
      finishWrite(writes_.begin());
    // A file still being written under this name is finished before it is opened again.
    const std::string key = fileKey(joinOutputPath(context.outputDir, job.header.name()));
    if (writing_.count(key) != 0)
      for (auto at = writes_.begin(); at != writes_.end();) {
        auto next = std::next(at);
        if ((*at)->key == key) finishWrite(at);
        at = next;
      }
    PositionStream position(job.dataStart);
    context.archive = &position;
    const bool opened = openMemberOutput(context, file);
    context.archive = archive_;
    if (writeFailed_) return fatalStatus(fatal::kUnableToWrite);
    if (!opened && position.tell() != job.end) dropAhead(position.tell());
    if (!opened) return {};
  }
  waitDecoded(job);
  if (job.ahead && job.whole) return commitWhole(job, std::move(file));
  // Anything else takes the one-thread steps on the archive itself.
  archive_->seek(job.dataStart, Stream::Origin::begin);
  LH_TRY(unpackMember(context, std::move(file)));
  if (writeFailed_) return fatalStatus(fatal::kUnableToWrite);  // said nothing since
  const int64_t at = archive_->tell();
  if (at != job.end) dropAhead(at);
  return {};
}

Status Pipeline::commitWhole(Job& job, std::unique_ptr<Stream> file) {
  ArchiveContext& context = *context_;
  const uint32_t size = job.tally.unpackedSize;
  if (!toFile_) {
    MemberTally& tally = context.tally;
    for (uint32_t done = 0; done < size;) {
      const size_t k = std::min<size_t>(size - done, kTransferSize);
      if (!writeCounted(job.bytes.get() + done, k, *context.standardOutput, tally))
        return fatalStatus(fatal::kUnableToWrite);
      done += static_cast<uint32_t>(k);
    }
    return {};
  }
  auto write = std::make_unique<Write>(*this);
  write->file = std::move(file);
  write->bytes = std::move(job.bytes);
  write->size = size;
  write->path = context.path;
  write->key = fileKey(context.path);
  write->stamp = DosStamp{job.header.date, job.header.time};
  // The member's memory is now the write's, until the file is closed.
  write->memory = job.memory;
  job.memory = 0;
  writing_.insert(write->key);
  Write& queued = *write;
  writes_.push_back(std::move(write));
  queued.at = std::prev(writes_.end());
  queue(&queued, true);
  return {};
}

}  // namespace

Status extractAhead(ArchiveContext& context, WorkerThreads& workers, MemberChoice& choice,
                    bool toFile, long stopAfter, Stream* readAgain, bool& readToTheEnd) {
  Pipeline pipeline(context, workers, choice, toFile, stopAfter, readAgain);
  return pipeline.run(readToTheEnd);
}

}  // namespace lh::archiver
