// Layout probe, joining of annotation files, and the clean-up of a single-directory
// installation.
//
// Annotation files end with one byte the collection does not want (their end mark), so each
// is joined without its last byte and followed by a form feed, which the viewer shows as a
// page break between the files.
#include "setup/titlecfg/annotations.h"
#include "setup/host/text.h"

#include <memory>
#include <string_view>
#include <vector>

#include "setup/host/drives/dos.h"
#include "setup/host/session/install_record.h"
#include "setup/util/util.h"
#include "setup/windows/framework.h"

namespace setup {
namespace {

constexpr size_t kJoinChunk = 2048;
constexpr uint8_t kFormFeed = 0x0C;
constexpr int kNumberedCollectionNames = 99;  // OLDANN1.TXT .. OLDANN99.TXT
const char* const kKeptPatterns[] = {"*.TXT", "*.WRI", "*.SYN", "*.LIB"};

struct Match {
  std::string name;
  uint32_t size = 0;
};

// Plain files matching `pattern`, in search order; gathered before anything is created or
// deleted so that the search is not disturbed.
std::vector<Match> PlainFiles(const std::string& pattern, bool firstOnly) {
  std::vector<Match> matches;
  dos::FindHandle find;
  dos::FindData data;
  if (!find.First(pattern, dos::ATTR_NORMAL, data)) return matches;
  do {
    matches.push_back({data.name, data.size});
  } while (!firstOnly && find.Next(data));
  return matches;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& candidate : names) {
    if (text::EqualNoCase(candidate, name)) return true;
  }
  return false;
}

// Copies `count` bytes; 0 done, or the read or write error code.
int CopyBytes(lh::Stream& source, lh::Stream& destination, uint32_t count) {
  uint8_t buffer[kJoinChunk];
  while (count > 0) {
    const size_t chunk = count < kJoinChunk ? count : kJoinChunk;
    if (source.read(buffer, chunk) != chunk) return CONCATENATE_READ_ERROR;
    if (destination.write(buffer, chunk) != chunk) return CONCATENATE_WRITE_ERROR;
    count -= static_cast<uint32_t>(chunk);
  }
  return 0;
}

std::string CollectionName(int number) {
  return number == 0 ? "OLDANN.TXT" : "OLDANN" + std::to_string(number) + ".TXT";
}

// Joins the annotation files into the first free collection name of `directory` and gives
// that name. Only the attempt at OLDANN.TXT itself deletes the sources, when
// `deleteIntoFirstName` is set.
int JoinIntoFreeName(const std::string& pattern, const std::string& directory,
                     bool deleteIntoFirstName, std::string& name) {
  name = CollectionName(0);
  int result =
      ConcatenateFiles(pattern, util::JoinPath(directory, name), kFormFeed, deleteIntoFirstName);
  for (int number = 1; result == CONCATENATE_EXISTS && number <= kNumberedCollectionNames;
       ++number) {
    name = CollectionName(number);
    result = ConcatenateFiles(pattern, util::JoinPath(directory, name), kFormFeed, false);
  }
  return result;
}

std::string ConcatenatedText(const std::string& directory, const std::string& destination) {
  return "All annotation files in " + directory + " have been concatenated to " + destination + ".";
}

}  // namespace

int ProbeDirectoryLayout(const std::string& directory) {
  return util::FileExists(util::JoinPath(directory, "QDEX.IXA")) == 1 ? LAYOUT_SINGLE_DIRECTORY
                                                                      : LAYOUT_SEPARATE_DATABASE;
}

int ConcatenateFiles(const std::string& pattern, const std::string& destination, uint8_t separator,
                     bool deleteSources) {
  // Any entry of that name counts, hidden files and directories too: nothing is overwritten.
  if (dos::Exists(destination)) return CONCATENATE_EXISTS;
  const bool wild = pattern.find_first_of("*?") != std::string::npos;
  const std::vector<Match> matches = PlainFiles(pattern, !wild);
  if (matches.empty()) return 0;
  // A plan counts what would be joined and joins nothing.
  if (session::record::Planning()) return static_cast<int>(matches.size());
  const std::string directory = util::DirectoryPart(pattern);

  std::unique_ptr<lh::Stream> output = dos::Open(destination, dos::OpenMode::writeTruncate);
  if (!output) return CONCATENATE_WRITE_ERROR;
  int count = 0;
  for (const Match& match : matches) {
    const std::string path = directory.empty() ? match.name : util::JoinPath(directory, match.name);
    std::unique_ptr<lh::Stream> input = dos::Open(path, dos::OpenMode::read);
    if (!input) {
      output->close();
      return CONCATENATE_READ_ERROR;
    }
    // An empty file has no last byte to drop; it adds only the separator.
    int result = CopyBytes(*input, *output, match.size > 0 ? match.size - 1 : 0);
    if (result == 0 && separator != 0 && output->write(&separator, 1) != 1) {
      result = CONCATENATE_WRITE_ERROR;
    }
    input->close();
    if (result != 0) {
      output->close();
      return result;
    }
    ++count;
    if (deleteSources) util::RemoveFile(path);
  }
  if (!output->close()) return CONCATENATE_WRITE_ERROR;
  return count;
}

// The work directory holds what is kept while the directory is emptied. A file the user must
// not lose is deleted only once its copy is in the work directory, and a work copy only once
// it is back, so a copy that fails (a full disk, say) leaves the file where it was instead of
// losing it; a work directory that still holds files is then left in place.
int ClearSingleDirectoryInstall(const std::string& directory, win::Window* mainWindow) {
  const std::string work = util::JoinPath(directory, "$TEMP$");
  if (dos::Exists(work) || !dos::MakeDirectory(work)) return 0;

  std::vector<std::string> keptNames;
  for (const char* pattern : kKeptPatterns) {
    for (const Match& match : PlainFiles(util::JoinPath(directory, pattern), false)) {
      keptNames.push_back(match.name);
    }
    util::CopyMatchingFiles(directory, work, pattern, nullptr);
  }

  const std::string annotations = util::JoinPath(directory, "*.ANN");
  std::string collection;
  const int joined = JoinIntoFreeName(annotations, work, false, collection);
  if (joined > 0) {
    // Named where it will be once the work directory has been copied back.
    const std::string shownPath = util::JoinPath(directory, collection);
    win::MessageBox(mainWindow, ConcatenatedText(directory, shownPath), win::GetAppName(),
                    win::MB_OK | win::MB_ICONEXCLAMATION);
    if (mainWindow != nullptr) {
      mainWindow->Invalidate();
      mainWindow->UpdateWindow();
    }
  } else if (joined < 0) {
    // Not collected: the annotation files themselves are kept.
    for (const Match& match : PlainFiles(annotations, false)) keptNames.push_back(match.name);
  }

  for (const Match& match : PlainFiles(util::JoinPath(directory, "*.*"), false)) {
    if (Contains(keptNames, match.name) &&
        util::FileExists(util::JoinPath(work, match.name)) != 1) {
      continue;
    }
    util::RemoveFile(util::JoinPath(directory, match.name));
  }
  util::CopyMatchingFiles(work, directory, "*.*", nullptr);
  for (const Match& match : PlainFiles(util::JoinPath(work, "*.*"), false)) {
    if (util::FileExists(util::JoinPath(directory, match.name)) == 1) {
      util::RemoveFile(util::JoinPath(work, match.name));
    }
  }
  dos::RemoveDirectory(work);
  return joined == CONCATENATE_EXISTS ? -1 : 1;
}

void CollectAnnotations(SetupConfig& config) {
  const std::string& directory = config.installedDatabasePath;
  std::string collection;
  const int joined =
      JoinIntoFreeName(util::JoinPath(directory, "*.ANN"), directory, true, collection);
  if (joined > 0 && session::record::Planning())
    session::record::PlanNote("The " + std::to_string(joined) + " annotation file(s) in " +
                              directory + " would be joined into " +
                              util::JoinPath(directory, collection) +
                              (collection == "OLDANN.TXT" ? " and deleted." : "."));
  else if (joined > 0)
    win::AppMessageBox(ConcatenatedText(directory, util::JoinPath(directory, collection)),
                       win::MB_OK | win::MB_ICONEXCLAMATION);
}

}  // namespace setup
