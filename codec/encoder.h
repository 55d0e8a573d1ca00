// "-lh5-" encoder: match finder, compression loop and block coder.
#pragma once

#include <memory>

#include "codec/parallel_encoder.h"
#include "codec/status.h"
#include "codec/stream.h"
#include "codec/tally.h"

namespace lh {

// One encoder serves a whole run: its arrays and block buffer are allocated by the first
// compression and kept until the encoder is destroyed; nothing is allocated per member.
class Lh5Encoder {
 public:
  Lh5Encoder();
  ~Lh5Encoder();
  Lh5Encoder(const Lh5Encoder&) = delete;
  Lh5Encoder& operator=(const Lh5Encoder&) = delete;

  // Compresses all of `source` into `output` as packed data. The caller resets the tally
  // (packedSize, unpackedSize and runningCrc 0, incompressible false) before the call.
  // Afterwards packedSize is the packed length, unpackedSize the source bytes read and
  // runningCrc their CRC, unless tally.incompressible is set (the caller then stores the
  // member). Code-length repairs write "17" to console.err. The one fatal condition is "Out
  // of memory.".
  Status compressMember(Stream& source, Stream& output, MemberTally& tally, Console& console);

  // With more than one thread, members large enough for chunks are compressed on that many
  // threads, to the same bytes. One thread (the default) is the plain loop.
  void setParallel(const ParallelSettings& settings) { parallel_ = settings; }
  const ParallelSettings& parallel() const { return parallel_; }

 private:
  ParallelSettings parallel_;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lh
