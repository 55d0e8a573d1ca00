// Floppy images kept in the formats of disk copying tools (ImageDisk, TeleDisk, CopyQM),
// through libdsk: the sectors in DOS order, as the geometry of the disk's boot sector gives
// them, make a raw disk image in memory, which the FAT reader then reads. The library reads
// in a child process of its own (see ConvertApart).
// libdsk.h uses size_t without including what declares it.
#include <cstddef>
// clang-format off
#include <libdsk.h>
// clang-format on
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "setup/host/drives/image.h"
#include "setup/host/drives/image_internal.h"

// The sanitizers' runtime, where the program is built with one.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace dos::image {
namespace {

// The largest floppy (2.88 MB) with room to spare; a boot sector that names more is damage.
constexpr uint64_t kMaxDisk = 8u << 20;

const char* DriverOf(Format format) {
  switch (format) {
    case Format::imd:
      return "imd";
    case Format::teledisk:
      return "tele";
    case Format::copyqm:
      return "copyqm";
    default:
      return nullptr;
  }
}

// What went wrong, in words. The library's drivers read a short or damaged file as a system
// error with whatever errno was left, or as a disk they do not take: that is damage to us.
std::string Why(dsk_err_t status) {
  if (status == DSK_ERR_SYSERR || status == DSK_ERR_NOTME || status == DSK_ERR_CORRUPT ||
      status == DSK_ERR_BADFMT)
    return "damaged or truncated";
  const char* text = dsk_strerror(status);
  return text != nullptr ? text : "error " + std::to_string(status);
}

// Writes the disk's sectors, in DOS order, into `fd`; false with `error` set when it cannot.
bool Convert(const std::string& hostPath, Format format, int fd, std::string& error) {
  // The library's progress lines are for its own tools.
  dsk_reportfunc_set([](const char*) {}, [] {});
  DSK_PDRIVER disk = nullptr;
  dsk_err_t status = dsk_open(&disk, hostPath.c_str(), DriverOf(format), nullptr);
  if (status != DSK_ERR_OK || disk == nullptr) {
    error = std::string("the ") + FormatName(format) + " cannot be read (" + Why(status) + ")";
    return false;
  }
  DSK_GEOMETRY geometry{};
  status = dsk_getgeom(disk, &geometry);
  const uint64_t sectors =
      uint64_t{geometry.dg_cylinders} * geometry.dg_heads * geometry.dg_sectors;
  if (status != DSK_ERR_OK || sectors == 0 || geometry.dg_secsize == 0 ||
      geometry.dg_secsize > 4096 || sectors * geometry.dg_secsize > kMaxDisk) {
    dsk_close(&disk);
    error = std::string("the ") + FormatName(format) +
            " holds no DOS disk (its boot sector gives no floppy's geometry" +
            (status != DSK_ERR_OK ? ": " + Why(status) : std::string()) + ")";
    return false;
  }
  std::vector<unsigned char> sector(geometry.dg_secsize);
  for (uint64_t n = 0; n < sectors; ++n) {
    status = dsk_lread(disk, &geometry, sector.data(), static_cast<dsk_lsect_t>(n));
    if (status != DSK_ERR_OK) {
      error = std::string("the ") + FormatName(format) + " is damaged: sector " +
              std::to_string(n) + " cannot be read (" + Why(status) + ")";
    } else if (::pwrite(fd, sector.data(), sector.size(), static_cast<off_t>(n * sector.size())) !=
               static_cast<ssize_t>(sector.size())) {
      error = std::string("cannot hold the disk in memory: ") + std::strerror(errno);
      status = DSK_ERR_SYSERR;
    }
    if (status != DSK_ERR_OK) {
      dsk_close(&disk);
      return false;
    }
  }
  dsk_close(&disk);
  return true;
}

// Runs Convert in a child process: the library's drivers overrun their buffers on some damaged
// files, which must cost the image, not the installation. glibc keeps malloc and stdio usable
// in the child of a threaded process; the child only converts and exits.
bool ConvertApart(const std::string& hostPath, Format format, int fd, std::string& error) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    error = std::string("cannot read the floppy image: ") + std::strerror(errno);
    return false;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe[0]);
    ::close(pipe[1]);
    error = std::string("cannot read the floppy image: ") + std::strerror(errno);
    return false;
  }
  if (child == 0) {
    ::close(pipe[0]);
    // What the C library says as it stops an overrun is not ours to show, nor a core dump.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    const struct rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &none);
    // A fault here ends the child alone, past any handler the process had installed; under
    // the sanitizers too, whose report of the library's fault is not the process's.
    for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP}) ::signal(fault, SIG_DFL);
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(nullptr);
    std::string message;
    const bool converted = Convert(hostPath, format, fd, message);
    for (size_t done = 0; done < message.size();) {
      const ssize_t put = ::write(pipe[1], message.data() + done, message.size() - done);
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
    ::_exit(converted ? 0 : 1);
  }
  ::close(pipe[1]);
  // A floppy converts in well under a second; a child still at it is caught in a loop.
  std::string message;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    struct pollfd wait {
      pipe[0], POLLIN, 0
    };
    const int ready = left.count() > 0 ? ::poll(&wait, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timedOut = ready == 0;
      break;
    }
    char chunk[512];
    const ssize_t got = ::read(pipe[0], chunk, sizeof chunk);
    if (got <= 0) break;
    if (message.size() < 4096) message.append(chunk, static_cast<size_t>(got));
  }
  ::close(pipe[0]);
  if (timedOut) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (WIFEXITED(status) && !message.empty()) {
    error = message;
  } else {
    error = std::string("the ") + FormatName(format) + " is damaged (" +
            (timedOut ? "reading it does not end" : "reading it fails") + ")";
  }
  return false;
}

}  // namespace

std::unique_ptr<Reader> OpenDsk(const std::string& hostPath, Format format, std::string& error) {
  if (DriverOf(format) == nullptr) {
    error = "not a floppy image of a disk copying tool";
    return nullptr;
  }
  const int fd = ::memfd_create("floppy", MFD_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot hold the disk in memory: ") + std::strerror(errno);
    return nullptr;
  }
  if (!ConvertApart(hostPath, format, fd, error)) {
    ::close(fd);
    return nullptr;
  }
  auto fat = OpenFat("/proc/self/fd/" + std::to_string(fd), error);
  if (!fat) {
    ::close(fd);
    return nullptr;
  }
  return detail::WithRelease(std::move(fat), [fd] { ::close(fd); });
}

}  // namespace dos::image
