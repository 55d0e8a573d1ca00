// x and p on several threads. Members are independent, so workers decode them ahead of their
// turn into memory and write the files; the calling thread reads the archive, opens every
// output, asks every question and says everything in archive order, so that the run shows
// what one thread shows.
#pragma once

#include <string>

#include "codec/archive.h"

namespace lh {
class WorkerThreads;
}

namespace lh::archiver {

// What the driver decides for each member.
class MemberChoice {
 public:
  // Whether the member would be taken, without counting it: asked ahead of its turn.
  virtual bool wouldTake(const std::string& name) const = 0;
  // At the member's turn: whether it is extracted; `last` when the run reads no further.
  virtual bool take(const std::string& name, bool& last) = 0;
  // Before the first output file is opened.
  virtual void beforeFirstOutput() = 0;

 protected:
  ~MemberChoice() = default;
};

// The member loop of x (`toFile`) or p over `context` (its archive, output folder, standard
// output and counters), with `workers` besides the calling thread. `stopAfter` is the
// driver's count of members after which it stops (0: none), so that nothing is read ahead
// past it; `readToTheEnd` is false when the loop ended there. The files must be services
// whose finishOutput may run on any thread. `readAgain`, when given, is the archive opened
// once more, from which members are read ahead on the workers too.
Status extractAhead(ArchiveContext& context, WorkerThreads& workers, MemberChoice& choice,
                    bool toFile, long stopAfter, Stream* readAgain, bool& readToTheEnd);

}  // namespace lh::archiver
