// SPDX-License-Identifier: MIT
#include "exec/error_text.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <string_view>

namespace exec {
namespace {

// POWER numbers a second deadlock error of its own at 58, where every other
// architecture has EDEADLOCK as another name for EDEADLK and 58 free. No C
// library describes it there; the text is the kernel's own description.
constexpr bool kEdeadlockApart = EDEADLOCK != EDEADLK;
constexpr std::string_view kEdeadlockText = kEdeadlockApart ? "file locking deadlock error" : "";

// Carried here rather than asked of the C library, so the texts stay the same
// whatever library the binary was built against. Empty entries have no text.
constexpr std::array<std::string_view, 133> kErrorTexts = {
    "",                                                   // 0
    "operation not permitted",                            // 1
    "no such file or directory",                          // 2
    "no such process",                                    // 3
    "interrupted system call",                            // 4
    "input/output error",                                 // 5
    "no such device or address",                          // 6
    "argument list too long",                             // 7
    "exec format error",                                  // 8
    "bad file descriptor",                                // 9
    "no child processes",                                 // 10
    "resource temporarily unavailable",                   // 11
    "cannot allocate memory",                             // 12
    "permission denied",                                  // 13
    "bad address",                                        // 14
    "block device required",                              // 15
    "device or resource busy",                            // 16
    "file exists",                                        // 17
    "invalid cross-device link",                          // 18
    "no such device",                                     // 19
    "not a directory",                                    // 20
    "is a directory",                                     // 21
    "invalid argument",                                   // 22
    "too many open files in system",                      // 23
    "too many open files",                                // 24
    "inappropriate ioctl for device",                     // 25
    "text file busy",                                     // 26
    "file too large",                                     // 27
    "no space left on device",                            // 28
    "illegal seek",                                       // 29
    "read-only file system",                              // 30
    "too many links",                                     // 31
    "broken pipe",                                        // 32
    "numerical argument out of domain",                   // 33
    "numerical result out of range",                      // 34
    "resource deadlock avoided",                          // 35
    "file name too long",                                 // 36
    "no locks available",                                 // 37
    "function not implemented",                           // 38
    "directory not empty",                                // 39
    "too many levels of symbolic links",                  // 40
    "",                                                   // 41
    "no message of desired type",                         // 42
    "identifier removed",                                 // 43
    "channel number out of range",                        // 44
    "level 2 not synchronized",                           // 45
    "level 3 halted",                                     // 46
    "level 3 reset",                                      // 47
    "link number out of range",                           // 48
    "protocol driver not attached",                       // 49
    "no CSI structure available",                         // 50
    "level 2 halted",                                     // 51
    "invalid exchange",                                   // 52
    "invalid request descriptor",                         // 53
    "exchange full",                                      // 54
    "no anode",                                           // 55
    "invalid request code",                               // 56
    "invalid slot",                                       // 57
    kEdeadlockText,                                       // 58
    "bad font file format",                               // 59
    "device not a stream",                                // 60
    "no data available",                                  // 61
    "timer expired",                                      // 62
    "out of streams resources",                           // 63
    "machine is not on the network",                      // 64
    "package not installed",                              // 65
    "object is remote",                                   // 66
    "link has been severed",                              // 67
    "advertise error",                                    // 68
    "srmount error",                                      // 69
    "communication error on send",                        // 70
    "protocol error",                                     // 71
    "multihop attempted",                                 // 72
    "RFS specific error",                                 // 73
    "bad message",                                        // 74
    "value too large for defined data type",              // 75
    "name not unique on network",                         // 76
    "file descriptor in bad state",                       // 77
    "remote address changed",                             // 78
    "can not access a needed shared library",             // 79
    "accessing a corrupted shared library",               // 80
    ".lib section in a.out corrupted",                    // 81
    "attempting to link in too many shared libraries",    // 82
    "cannot exec a shared library directly",              // 83
    "invalid or incomplete multibyte or wide character",  // 84
    "interrupted system call should be restarted",        // 85
    "streams pipe error",                                 // 86
    "too many users",                                     // 87
    "socket operation on non-socket",                     // 88
    "destination address required",                       // 89
    "message too long",                                   // 90
    "protocol wrong type for socket",                     // 91
    "protocol not available",                             // 92
    "protocol not supported",                             // 93
    "socket type not supported",                          // 94
    "operation not supported",                            // 95
    "protocol family not supported",                      // 96
    "address family not supported by protocol",           // 97
    "address already in use",                             // 98
    "cannot assign requested address",                    // 99
    "network is down",                                    // 100
    "network is unreachable",                             // 101
    "network dropped connection on reset",                // 102
    "software caused connection abort",                   // 103
    "connection reset by peer",                           // 104
    "no buffer space available",                          // 105
    "transport endpoint is already connected",            // 106
    "transport endpoint is not connected",                // 107
    "cannot send after transport endpoint shutdown",      // 108
    "too many references: cannot splice",                 // 109
    "connection timed out",                               // 110
    "connection refused",                                 // 111
    "host is down",                                       // 112
    "no route to host",                                   // 113
    "operation already in progress",                      // 114
    "operation now in progress",                          // 115
    "stale NFS file handle",                              // 116
    "structure needs cleaning",                           // 117
    "not a XENIX named type file",                        // 118
    "no XENIX semaphores available",                      // 119
    "is a named type file",                               // 120
    "remote I/O error",                                   // 121
    "disk quota exceeded",                                // 122
    "no medium found",                                    // 123
    "wrong medium type",                                  // 124
    "operation canceled",                                 // 125
    "required key not available",                         // 126
    "key has expired",                                    // 127
    "key has been revoked",                               // 128
    "key was rejected by service",                        // 129
    "owner died",                                         // 130
    "state not recoverable",                              // 131
    "operation not possible due to RF-kill",              // 132
};

// Each error's name in the target's C library, at its number in the table
// above (0 where the table has no text). The table holds Linux's generic
// numbers, which every architecture the program is built for shares; a
// target that numbered an error otherwise would get another error's text,
// so the build refuses it.
// clang-format off
constexpr std::array<int, 133> kNames = {
    0, EPERM, ENOENT, ESRCH, EINTR, EIO, ENXIO, E2BIG, ENOEXEC, EBADF, ECHILD, EAGAIN, ENOMEM,
    EACCES, EFAULT, ENOTBLK, EBUSY, EEXIST, EXDEV, ENODEV, ENOTDIR, EISDIR, EINVAL, ENFILE,
    EMFILE, ENOTTY, ETXTBSY, EFBIG, ENOSPC, ESPIPE, EROFS, EMLINK, EPIPE, EDOM, ERANGE, EDEADLK,
    ENAMETOOLONG, ENOLCK, ENOSYS, ENOTEMPTY, ELOOP, 0, ENOMSG, EIDRM, ECHRNG, EL2NSYNC, EL3HLT,
    EL3RST, ELNRNG, EUNATCH, ENOCSI, EL2HLT, EBADE, EBADR, EXFULL, ENOANO, EBADRQC, EBADSLT, kEdeadlockApart ? EDEADLOCK : 0,
    EBFONT, ENOSTR, ENODATA, ETIME, ENOSR, ENONET, ENOPKG, EREMOTE, ENOLINK, EADV, ESRMNT,
    ECOMM, EPROTO, EMULTIHOP, EDOTDOT, EBADMSG, EOVERFLOW, ENOTUNIQ, EBADFD, EREMCHG, ELIBACC,
    ELIBBAD, ELIBSCN, ELIBMAX, ELIBEXEC, EILSEQ, ERESTART, ESTRPIPE, EUSERS, ENOTSOCK,
    EDESTADDRREQ, EMSGSIZE, EPROTOTYPE, ENOPROTOOPT, EPROTONOSUPPORT, ESOCKTNOSUPPORT,
    EOPNOTSUPP, EPFNOSUPPORT, EAFNOSUPPORT, EADDRINUSE, EADDRNOTAVAIL, ENETDOWN, ENETUNREACH,
    ENETRESET, ECONNABORTED, ECONNRESET, ENOBUFS, EISCONN, ENOTCONN, ESHUTDOWN, ETOOMANYREFS,
    ETIMEDOUT, ECONNREFUSED, EHOSTDOWN, EHOSTUNREACH, EALREADY, EINPROGRESS, ESTALE, EUCLEAN,
    ENOTNAM, ENAVAIL, EISNAM, EREMOTEIO, EDQUOT, ENOMEDIUM, EMEDIUMTYPE, ECANCELED, ENOKEY,
    EKEYEXPIRED, EKEYREVOKED, EKEYREJECTED, EOWNERDEAD, ENOTRECOVERABLE, ERFKILL};
// clang-format on

constexpr bool Numbered_as_the_table() {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if ((kNames[i] == 0) != kErrorTexts[i].empty()) return false;
    if (kNames[i] != 0 && kNames[i] != static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(Numbered_as_the_table(), "this target numbers errors unlike the error table");

}  // namespace

void Add_error_text(Text_buffer& out, int number) {
  if (number >= 0 && static_cast<unsigned>(number) < kErrorTexts.size() &&
      !kErrorTexts[static_cast<unsigned>(number)].empty()) {
    out.Add(kErrorTexts[static_cast<unsigned>(number)]);
    return;
  }
  out.Add("errno ");
  out.Add_decimal(number);
}

}  // namespace exec
