// Writes the fuzzing seed corpus: tiny archives and packed streams of each kind.
// Usage: codec_make_seeds CORPUS-DIR (holding archive/ and decoder/).
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "fakes.h"
#include "lh5_writer.h"

using namespace lh::test;

namespace {

void save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Packs random symbols into blocks of at most `block` symbols. The method string only goes into
// the spec: the data is packed the same way for "-lh4-" and "-lh5-". The unpacked size and CRC
// come from the script's bytes, not from `size`, which is just a minimum.
MemberSpec packedMember(std::mt19937& rng, const char* name, const char* method, size_t size,
                        unsigned matches, size_t block) {
  Script script = randomScript(rng, size, matches, 12);
  MemberSpec m;
  m.name = name;
  m.method = method;
  m.data = packScript(rng, script, block);
  m.unpackedSize = static_cast<uint32_t>(script.bytes.size());
  m.crc = crcOf(script.bytes);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  // One generator with a fixed seed feeds the packed members in turn, so a call added in the
  // middle changes the content of those after it.
  std::mt19937 rng(2024);
  auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };

  save(dir + "/archive/empty", {0});
  save(dir + "/archive/stored", archiveOf({storedMember("READ.ME", bytes("stored text\r\n"))}));
  save(dir + "/archive/packed", archiveOf({packedMember(rng, "DOC.TXT", "-lh5-", 300, 40, 64)}));
  MemberSpec extended = storedMember("EXT.DAT", bytes("ext"));
  // The four bytes put before "ext" are the extended header itself: two of content, then a zero
  // size that ends the chain.
  extended.extendedSize = 4;
  extended.data.insert(extended.data.begin(), {'h', 'i', 0, 0});
  MemberSpec unknown = storedMember("NEW.BIN", bytes("?"));
  unknown.method = "-lh6-";
  save(dir + "/archive/mixed",
       archiveOf({packedMember(rng, "A.TXT", "-lh4-", 120, 60, 30), extended, unknown,
                  storedMember("..\\UP.TXT", bytes("up"))}));
  // A member whose CRC does not match its data, then a sound one.
  MemberSpec damaged = storedMember("BAD.TXT", bytes("damaged\r\n"));
  damaged.crc ^= 0x0101;
  save(dir + "/archive/crc", archiveOf({damaged, storedMember("GOOD.TXT", bytes("good\r\n"))}));

  // Name and method stay empty because only the data and the unpacked size are used below.
  const std::pair<const char*, MemberSpec> streams[] = {
      {"literals", packedMember(rng, "", "", 200, 0, 50)},
      {"matches", packedMember(rng, "", "", 600, 80, 100)},
      {"chunks", packedMember(rng, "", "", 9000, 95, 4000)},
  };
  for (const auto& [name, m] : streams) {
    // The unpacked size goes first in three bytes, low byte first, then one more byte. A size of
    // 9000 (0x2328) would give 0x28, 0x23, 0.
    std::vector<uint8_t> seed = {static_cast<uint8_t>(m.unpackedSize),
                                 static_cast<uint8_t>(m.unpackedSize >> 8),
                                 static_cast<uint8_t>(m.unpackedSize >> 16), 200};
    seed.insert(seed.end(), m.data.begin(), m.data.end());
    save(dir + "/decoder/" + name, seed);
  }
  return 0;
}
