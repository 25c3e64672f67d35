// SPDX-License-Identifier: MIT
#include "exec/error_text.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <string_view>

#include "kernel_numbers.h"  // the kernel's own numbers for the target

namespace exec {
namespace {

// POWER and MIPS number a second deadlock error of their own, where every
// other architecture has EDEADLOCK as another name for EDEADLK. The text is
// the kernel's own description.
constexpr bool kEdeadlockApart = EDEADLOCK != EDEADLK;
constexpr std::string_view kEdeadlockText = kEdeadlockApart ? "file locking deadlock error" : "";

// An error by its name: the C library's number for it, the kernel's, and
// its text. One macro gives both numbers from the one name.
struct Named_error {
  int number;
  int kernels;
  std::string_view text;
};
#define RUNTOP_ERROR(name) name, kernel_uapi::k_##name

// Carried here rather than asked of the C library, so the texts stay the
// same whatever library the binary was built against. Keyed by name: each
// architecture numbers them its own way (MIPS has ENOSYS at 89, where
// x86-64 has EDESTADDRREQ). An entry without text names no error here.
constexpr Named_error kNamed[] = {
    {RUNTOP_ERROR(EPERM), "operation not permitted"},
    {RUNTOP_ERROR(ENOENT), "no such file or directory"},
    {RUNTOP_ERROR(ESRCH), "no such process"},
    {RUNTOP_ERROR(EINTR), "interrupted system call"},
    {RUNTOP_ERROR(EIO), "input/output error"},
    {RUNTOP_ERROR(ENXIO), "no such device or address"},
    {RUNTOP_ERROR(E2BIG), "argument list too long"},
    {RUNTOP_ERROR(ENOEXEC), "exec format error"},
    {RUNTOP_ERROR(EBADF), "bad file descriptor"},
    {RUNTOP_ERROR(ECHILD), "no child processes"},
    {RUNTOP_ERROR(EAGAIN), "resource temporarily unavailable"},
    {RUNTOP_ERROR(ENOMEM), "cannot allocate memory"},
    {RUNTOP_ERROR(EACCES), "permission denied"},
    {RUNTOP_ERROR(EFAULT), "bad address"},
    {RUNTOP_ERROR(ENOTBLK), "block device required"},
    {RUNTOP_ERROR(EBUSY), "device or resource busy"},
    {RUNTOP_ERROR(EEXIST), "file exists"},
    {RUNTOP_ERROR(EXDEV), "invalid cross-device link"},
    {RUNTOP_ERROR(ENODEV), "no such device"},
    {RUNTOP_ERROR(ENOTDIR), "not a directory"},
    {RUNTOP_ERROR(EISDIR), "is a directory"},
    {RUNTOP_ERROR(EINVAL), "invalid argument"},
    {RUNTOP_ERROR(ENFILE), "too many open files in system"},
    {RUNTOP_ERROR(EMFILE), "too many open files"},
    {RUNTOP_ERROR(ENOTTY), "inappropriate ioctl for device"},
    {RUNTOP_ERROR(ETXTBSY), "text file busy"},
    {RUNTOP_ERROR(EFBIG), "file too large"},
    {RUNTOP_ERROR(ENOSPC), "no space left on device"},
    {RUNTOP_ERROR(ESPIPE), "illegal seek"},
    {RUNTOP_ERROR(EROFS), "read-only file system"},
    {RUNTOP_ERROR(EMLINK), "too many links"},
    {RUNTOP_ERROR(EPIPE), "broken pipe"},
    {RUNTOP_ERROR(EDOM), "numerical argument out of domain"},
    {RUNTOP_ERROR(ERANGE), "numerical result out of range"},
    {RUNTOP_ERROR(EDEADLK), "resource deadlock avoided"},
    {RUNTOP_ERROR(ENAMETOOLONG), "file name too long"},
    {RUNTOP_ERROR(ENOLCK), "no locks available"},
    {RUNTOP_ERROR(ENOSYS), "function not implemented"},
    {RUNTOP_ERROR(ENOTEMPTY), "directory not empty"},
    {RUNTOP_ERROR(ELOOP), "too many levels of symbolic links"},
    {RUNTOP_ERROR(ENOMSG), "no message of desired type"},
    {RUNTOP_ERROR(EIDRM), "identifier removed"},
    {RUNTOP_ERROR(ECHRNG), "channel number out of range"},
    {RUNTOP_ERROR(EL2NSYNC), "level 2 not synchronized"},
    {RUNTOP_ERROR(EL3HLT), "level 3 halted"},
    {RUNTOP_ERROR(EL3RST), "level 3 reset"},
    {RUNTOP_ERROR(ELNRNG), "link number out of range"},
    {RUNTOP_ERROR(EUNATCH), "protocol driver not attached"},
    {RUNTOP_ERROR(ENOCSI), "no CSI structure available"},
    {RUNTOP_ERROR(EL2HLT), "level 2 halted"},
    {RUNTOP_ERROR(EBADE), "invalid exchange"},
    {RUNTOP_ERROR(EBADR), "invalid request descriptor"},
    {RUNTOP_ERROR(EXFULL), "exchange full"},
    {RUNTOP_ERROR(ENOANO), "no anode"},
    {RUNTOP_ERROR(EBADRQC), "invalid request code"},
    {RUNTOP_ERROR(EBADSLT), "invalid slot"},
    {RUNTOP_ERROR(EDEADLOCK), kEdeadlockText},
    {RUNTOP_ERROR(EBFONT), "bad font file format"},
    {RUNTOP_ERROR(ENOSTR), "device not a stream"},
    {RUNTOP_ERROR(ENODATA), "no data available"},
    {RUNTOP_ERROR(ETIME), "timer expired"},
    {RUNTOP_ERROR(ENOSR), "out of streams resources"},
    {RUNTOP_ERROR(ENONET), "machine is not on the network"},
    {RUNTOP_ERROR(ENOPKG), "package not installed"},
    {RUNTOP_ERROR(EREMOTE), "object is remote"},
    {RUNTOP_ERROR(ENOLINK), "link has been severed"},
    {RUNTOP_ERROR(EADV), "advertise error"},
    {RUNTOP_ERROR(ESRMNT), "srmount error"},
    {RUNTOP_ERROR(ECOMM), "communication error on send"},
    {RUNTOP_ERROR(EPROTO), "protocol error"},
    {RUNTOP_ERROR(EMULTIHOP), "multihop attempted"},
    {RUNTOP_ERROR(EDOTDOT), "RFS specific error"},
    {RUNTOP_ERROR(EBADMSG), "bad message"},
    {RUNTOP_ERROR(EOVERFLOW), "value too large for defined data type"},
    {RUNTOP_ERROR(ENOTUNIQ), "name not unique on network"},
    {RUNTOP_ERROR(EBADFD), "file descriptor in bad state"},
    {RUNTOP_ERROR(EREMCHG), "remote address changed"},
    {RUNTOP_ERROR(ELIBACC), "can not access a needed shared library"},
    {RUNTOP_ERROR(ELIBBAD), "accessing a corrupted shared library"},
    {RUNTOP_ERROR(ELIBSCN), ".lib section in a.out corrupted"},
    {RUNTOP_ERROR(ELIBMAX), "attempting to link in too many shared libraries"},
    {RUNTOP_ERROR(ELIBEXEC), "cannot exec a shared library directly"},
    {RUNTOP_ERROR(EILSEQ), "invalid or incomplete multibyte or wide character"},
    {RUNTOP_ERROR(ERESTART), "interrupted system call should be restarted"},
    {RUNTOP_ERROR(ESTRPIPE), "streams pipe error"},
    {RUNTOP_ERROR(EUSERS), "too many users"},
    {RUNTOP_ERROR(ENOTSOCK), "socket operation on non-socket"},
    {RUNTOP_ERROR(EDESTADDRREQ), "destination address required"},
    {RUNTOP_ERROR(EMSGSIZE), "message too long"},
    {RUNTOP_ERROR(EPROTOTYPE), "protocol wrong type for socket"},
    {RUNTOP_ERROR(ENOPROTOOPT), "protocol not available"},
    {RUNTOP_ERROR(EPROTONOSUPPORT), "protocol not supported"},
    {RUNTOP_ERROR(ESOCKTNOSUPPORT), "socket type not supported"},
    {RUNTOP_ERROR(EOPNOTSUPP), "operation not supported"},
    {RUNTOP_ERROR(EPFNOSUPPORT), "protocol family not supported"},
    {RUNTOP_ERROR(EAFNOSUPPORT), "address family not supported by protocol"},
    {RUNTOP_ERROR(EADDRINUSE), "address already in use"},
    {RUNTOP_ERROR(EADDRNOTAVAIL), "cannot assign requested address"},
    {RUNTOP_ERROR(ENETDOWN), "network is down"},
    {RUNTOP_ERROR(ENETUNREACH), "network is unreachable"},
    {RUNTOP_ERROR(ENETRESET), "network dropped connection on reset"},
    {RUNTOP_ERROR(ECONNABORTED), "software caused connection abort"},
    {RUNTOP_ERROR(ECONNRESET), "connection reset by peer"},
    {RUNTOP_ERROR(ENOBUFS), "no buffer space available"},
    {RUNTOP_ERROR(EISCONN), "transport endpoint is already connected"},
    {RUNTOP_ERROR(ENOTCONN), "transport endpoint is not connected"},
    {RUNTOP_ERROR(ESHUTDOWN), "cannot send after transport endpoint shutdown"},
    {RUNTOP_ERROR(ETOOMANYREFS), "too many references: cannot splice"},
    {RUNTOP_ERROR(ETIMEDOUT), "connection timed out"},
    {RUNTOP_ERROR(ECONNREFUSED), "connection refused"},
    {RUNTOP_ERROR(EHOSTDOWN), "host is down"},
    {RUNTOP_ERROR(EHOSTUNREACH), "no route to host"},
    {RUNTOP_ERROR(EALREADY), "operation already in progress"},
    {RUNTOP_ERROR(EINPROGRESS), "operation now in progress"},
    {RUNTOP_ERROR(ESTALE), "stale NFS file handle"},
    {RUNTOP_ERROR(EUCLEAN), "structure needs cleaning"},
    {RUNTOP_ERROR(ENOTNAM), "not a XENIX named type file"},
    {RUNTOP_ERROR(ENAVAIL), "no XENIX semaphores available"},
    {RUNTOP_ERROR(EISNAM), "is a named type file"},
    {RUNTOP_ERROR(EREMOTEIO), "remote I/O error"},
    {RUNTOP_ERROR(EDQUOT), "disk quota exceeded"},
    {RUNTOP_ERROR(ENOMEDIUM), "no medium found"},
    {RUNTOP_ERROR(EMEDIUMTYPE), "wrong medium type"},
    {RUNTOP_ERROR(ECANCELED), "operation canceled"},
    {RUNTOP_ERROR(ENOKEY), "required key not available"},
    {RUNTOP_ERROR(EKEYEXPIRED), "key has expired"},
    {RUNTOP_ERROR(EKEYREVOKED), "key has been revoked"},
    {RUNTOP_ERROR(EKEYREJECTED), "key was rejected by service"},
    {RUNTOP_ERROR(EOWNERDEAD), "owner died"},
    {RUNTOP_ERROR(ENOTRECOVERABLE), "state not recoverable"},
    {RUNTOP_ERROR(ERFKILL), "operation not possible due to RF-kill"},
};

// The errors after those, which the table leaves out: their numbers read as
// "errno N" like any other it does not hold, so that one number reads the
// same whatever C library and kernel headers the program was built with.
// EFTYPE is newer than many of either; where the kernel's headers lack it
// (kernels 0), only the C library names it.
constexpr Named_error kLeftOut[] = {
    {RUNTOP_ERROR(EHWPOISON), ""},
#ifdef EFTYPE
    {RUNTOP_ERROR(EFTYPE), ""},
#endif
};
#undef RUNTOP_ERROR

constexpr bool Kernel_names(int number) {
  for (int n : kernel_uapi::k_errors) {
    if (n == number) return true;
  }
  return false;
}

constexpr bool Numbered_as_the_kernel() {
  for (const Named_error& e : kNamed) {
    if (e.number <= 0 || e.number != e.kernels) return false;
    for (const Named_error& f : kNamed) {
      if (&e != &f && e.number == f.number && !e.text.empty() && !f.text.empty()) return false;
    }
  }
  return true;
}
static_assert(Numbered_as_the_kernel(),
              "the C library numbers an error unlike the kernel, or two errors alike");

// A number a left-out name takes must be one the table holds no text for,
// or the C library's error would read as another; and the kernel's for
// that name, or where the kernel's headers do not name it, none of theirs.
constexpr bool Left_out_apart() {
  for (const Named_error& e : kLeftOut) {
    if (e.number <= 0 || (e.kernels == 0 ? Kernel_names(e.number) : e.number != e.kernels)) {
      return false;
    }
    for (const Named_error& f : kNamed) {
      if (e.number == f.number && !f.text.empty()) return false;
    }
  }
  return true;
}
static_assert(Left_out_apart(),
              "the C library numbers an error the table leaves out as one it holds, or unlike the "
              "kernel");

// What the program reads: the texts indexed by this architecture's numbers
// up to its highest below 256 (132 on most, 167 on MIPS), and the few
// numbered higher (MIPS's EDQUOT, 1133) apart, so
// that no table of a thousand entries is carried for one.
constexpr int kDenseEnd = 256;

constexpr std::size_t Dense_size() {
  int highest = 0;
  for (const Named_error& e : kNamed) {
    if (e.number < kDenseEnd && e.number > highest) highest = e.number;
  }
  return static_cast<std::size_t>(highest) + 1;
}

constexpr std::size_t Sparse_count() {
  std::size_t count = 0;
  for (const Named_error& e : kNamed) count += e.number >= kDenseEnd ? 1 : 0;
  return count;
}

constexpr std::array<std::string_view, Dense_size()> Dense() {
  std::array<std::string_view, Dense_size()> texts = {};
  for (const Named_error& e : kNamed) {
    if (e.number < kDenseEnd && !e.text.empty()) texts[static_cast<std::size_t>(e.number)] = e.text;
  }
  return texts;
}
constexpr std::array kErrorTexts = Dense();

constexpr std::array<Named_error, Sparse_count()> Sparse() {
  std::array<Named_error, Sparse_count()> errors = {};
  std::size_t i = 0;
  for (const Named_error& e : kNamed) {
    if (e.number >= kDenseEnd) errors[i++] = e;
  }
  return errors;
}
constexpr std::array kSparseErrors = Sparse();

}  // namespace

void Add_error_text(Text_buffer& out, int number) {
  if (number >= 0 && static_cast<unsigned>(number) < kErrorTexts.size() &&
      !kErrorTexts[static_cast<unsigned>(number)].empty()) {
    out.Add(kErrorTexts[static_cast<unsigned>(number)]);
    return;
  }
  for (const Named_error& e : kSparseErrors) {
    if (e.number == number) {
      out.Add(e.text);
      return;
    }
  }
  out.Add("errno ");
  out.Add_decimal(number);
}

}  // namespace exec
