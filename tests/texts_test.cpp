// SPDX-License-Identifier: MIT
// The texts a user can see: failure lines, error and signal descriptions,
// the time stamp and the fatal-signal report.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "exec/error_text.h"
#include "exec/failure.h"
#include "exec/local_time.h"
#include "exec/signal_text.h"
#include "signal_report.h"

namespace {

template <typename Fill>
std::string Text(Fill fill) {
  char buffer[512];
  exec::Text_buffer out(buffer, sizeof buffer);
  fill(out);
  return std::string(out.View());
}

using Kind = exec::Failure::Kind;

// The first number that names no error on this architecture (41 on most).
int Unnamed_error() {
  int number = 1;
  while (strerrorname_np(number) != nullptr) ++number;
  return number;
}

TEST(FailureText, EveryKind) {
  struct Case {
    exec::Failure failure;
    std::string text;
  };
  // By name, with this architecture's numbers.
  const std::string unnamed = std::to_string(Unnamed_error());
  const std::string hwpoison = std::to_string(EHWPOISON);
  const Case cases[] = {
      {{.kind = Kind::not_found}, "exec: \"top\": executable file not found in $PATH"},
      {{.kind = Kind::open, .number = EMFILE, .path = "/dev/null"},
       "open /dev/null: too many open files"},
      {{.kind = Kind::start, .number = EACCES, .path = "/opt/x/top"},
       "fork/exec /opt/x/top: permission denied"},
      {{.kind = Kind::start, .number = ENOEXEC, .path = "top"}, "fork/exec top: exec format error"},
      {{.kind = Kind::start, .number = Unnamed_error(), .path = "top"},
       "fork/exec top: errno " + unnamed},
      {{.kind = Kind::start, .number = EHWPOISON, .path = "top"},
       "fork/exec top: errno " + hwpoison},
      {{.kind = Kind::wait_ended, .number = ECHILD}, "waitid: no child processes"},
      {{.kind = Kind::collect, .number = EINTR}, "wait: interrupted system call"},
      {{.kind = Kind::exit_code, .number = 3}, "exit status 3"},
      {{.kind = Kind::exit_code, .number = 255}, "exit status 255"},
      {{.kind = Kind::signal, .number = SIGKILL}, "signal: killed"},
      {{.kind = Kind::signal, .number = SIGABRT, .core_dumped = true},
       "signal: aborted (core dumped)"},
      {{.kind = Kind::signal, .number = 40}, "signal: signal 40"},
      {{.kind = Kind::signal, .number = SIGSEGV, .core_dumped = true},
       "signal: segmentation fault (core dumped)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text([&](auto& out) { exec::Add_failure_text(out, c.failure); }), c.text);
  }
}

TEST(ErrorText, TableEdgesAndGaps) {
  // By name, with this architecture's numbers.
  const std::pair<int, std::string> cases[] = {
      {0, "errno 0"},
      {EPERM, "operation not permitted"},
      {ENOENT, "no such file or directory"},
      {EAGAIN, "resource temporarily unavailable"},
      {ELOOP, "too many levels of symbolic links"},
      {Unnamed_error(), "errno " + std::to_string(Unnamed_error())},
      {ENOMSG, "no message of desired type"},
      {EDEADLK, "resource deadlock avoided"},
      // POWER and MIPS number a deadlock error of their own.
      {EDEADLOCK,
       EDEADLOCK != EDEADLK ? "file locking deadlock error" : "resource deadlock avoided"},
      {EBFONT, "bad font file format"},
      {EDOTDOT, "RFS specific error"},
      {ELIBSCN, ".lib section in a.out corrupted"},
      {ETOOMANYREFS, "too many references: cannot splice"},
      {ENOSYS, "function not implemented"},
      {EDQUOT, "disk quota exceeded"},  // 1133 on MIPS
      {ERFKILL, "operation not possible due to RF-kill"},
      {EHWPOISON, "errno " + std::to_string(EHWPOISON)},  // not in the table
      // EFTYPE's number, which the table leaves out too, even where the
      // build's <errno.h> names it.
      {EHWPOISON + 1, "errno " + std::to_string(EHWPOISON + 1)},
      {-1, "errno -1"},
      {100000, "errno 100000"},
  };
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(Text([n = number](auto& out) { exec::Add_error_text(out, n); }), text) << number;
  }
}

// The C library's text with its first letter lowered where the second letter
// is lower case: the independent source the tables must follow.
std::string Lowered(const char* text) {
  std::string s = text;
  if (s.size() > 1 && std::isupper(static_cast<unsigned char>(s[0])) &&
      std::islower(static_cast<unsigned char>(s[1]))) {
    s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  }
  return s;
}

TEST(ErrorText, EveryEntryFollowsTheCLibrary) {
  // Every number the C library names, up to past MIPS's EDQUOT (1133). The
  // C library's names for the numbers are the independent source here.
  // Where the table differs on purpose: names it does not hold (EHWPOISON,
  // EFTYPE where the C library names it, and MIPS's EINIT and EREMDEV), and
  // an older wording.
  const std::set<std::string> unheld = {"EHWPOISON", "EFTYPE", "EINIT", "EREMDEV"};
  std::map<std::string, std::string> differs = {{"ESTALE", "stale NFS file handle"}};
  // POWER's and MIPS's own deadlock error, which the C library neither
  // names nor describes (the kernel's description).
  const std::map<int, const char*> names = {{0, nullptr}, {EDEADLOCK, "EDEADLOCK"}};
  if (EDEADLOCK != EDEADLK) differs["EDEADLOCK"] = "file locking deadlock error";
  int named = 0;
  for (int number = 0; number <= 1200; ++number) {
    const auto given = names.find(number);
    const char* name = given != names.end() ? given->second : strerrorname_np(number);
    std::string expected = "errno " + std::to_string(number);
    if (name != nullptr && unheld.count(name) == 0) {
      const auto special = differs.find(name);
      expected = special != differs.end() ? special->second : Lowered(std::strerror(number));
      ++named;
    }
    EXPECT_EQ(Text([&](auto& out) { exec::Add_error_text(out, number); }), expected) << number;
  }
  // The errors Linux has had since 5.x, and the one only some
  // architectures give.
  EXPECT_EQ(named, 130 + (EDEADLOCK != EDEADLK ? 1 : 0));
}

TEST(SignalText, EveryNameAndDescriptionFollowsTheCLibrary) {
  for (int number = 1; number <= 31; ++number) {
    EXPECT_EQ(Text([&](auto& out) { exec::Add_signal_description(out, number); }),
              Lowered(sigdescr_np(number)))
        << number;
    // 29 has two names; the program uses the more familiar one.
    const std::string name = number == SIGIO ? "IO" : sigabbrev_np(number);
    EXPECT_EQ(exec::Signal_name(number), name) << number;
  }
}

TEST(SignalText, DescriptionsAndNumbersWithout) {
  const std::pair<int, std::string> cases[] = {
      // By name, with this architecture's numbers.
      {0, "signal 0"},
      {SIGHUP, "hangup"},
      {SIGTRAP, "trace/breakpoint trap"},
      {SIGKILL, "killed"},
#ifdef SIGSTKFLT
      {SIGSTKFLT, "stack fault"},
#endif
#ifdef SIGEMT
      {SIGEMT, "EMT trap"},  // MIPS's, as glibc describes it (musl: "Emulator trap")
#endif
      {SIGUSR1, "user defined signal 1"},
      {SIGSTOP, "stopped (signal)"},
      {SIGURG, "urgent I/O condition"},
      {SIGSYS, "bad system call"},
      {32, "signal 32"},
      {34, "signal 34"},
      {64, "signal 64"},
      {65, "signal 65"},
      {_NSIG - 1, "signal " + std::to_string(_NSIG - 1)},  // 64, or MIPS's 127
      {128, "signal 128"},  // MIPS's kernel's last, which its C libraries do not name
  };
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(Text([n = number](auto& out) { exec::Add_signal_description(out, n); }), text)
        << number;
  }
}

TEST(Header, PaddingAndWideYears) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* text;
  };
  const Case cases[] = {
      {2026, 12, 15, 9, 5, 7, "2026/12/15 09:05:07 "},
      {5, 1, 1, 0, 0, 0, "0005/01/01 00:00:00 "},
      {999, 6, 30, 23, 59, 60, "0999/06/30 23:59:60 "},
      {12345, 10, 31, 12, 0, 1, "12345/10/31 12:00:01 "},
  };
  for (const Case& c : cases) {
    std::tm time = {};
    time.tm_year = c.year - 1900;
    time.tm_mon = c.month - 1;
    time.tm_mday = c.day;
    time.tm_hour = c.hour;
    time.tm_min = c.minute;
    time.tm_sec = c.second;
    EXPECT_EQ(Text([&](auto& out) { exec::Add_header(out, time); }), c.text);
  }
}

TEST(SignalReport, NamesSignalStateAndSender) {
  const Signal_sender sender = {4242, 1000};
  EXPECT_EQ(Text([&](auto& out) {
              Add_signal_report(out, SIGQUIT, &sender, 77, exec::Phase::waiting, 78,
                                "/usr/bin/top");
            }),
            "SIGQUIT: quit\npid: 77\ndoing: waiting for child 78 running /usr/bin/top\n"
            "sent by: pid 4242, uid 1000\n");
  EXPECT_EQ(Text([&](auto& out) {
              Add_signal_report(out, SIGSEGV, nullptr, 5, exec::Phase::looking_up, 0, nullptr);
            }),
            "SIGSEGV: segmentation fault\npid: 5\ndoing: looking top up in PATH\n");
#ifdef SIGSTKFLT
  EXPECT_EQ(Text([&](auto& out) {
              Add_signal_report(out, SIGSTKFLT, nullptr, 5, exec::Phase::starting, 0, "bin/top");
            }),
            "SIGSTKFLT: stack fault\npid: 5\ndoing: starting bin/top\n");
#endif
#ifdef SIGEMT
  EXPECT_EQ(Text([&](auto& out) {
              Add_signal_report(out, SIGEMT, nullptr, 5, exec::Phase::starting, 0, "bin/top");
            }),
            "SIGEMT: EMT trap\npid: 5\ndoing: starting bin/top\n");
#endif
  EXPECT_EQ(Text([&](auto& out) {
              Add_signal_report(out, SIGSYS, nullptr, 5, exec::Phase::reporting, 9, "top");
            }),
            "SIGSYS: bad system call\npid: 5\ndoing: reporting a failure\n");
}

TEST(TextBuffer, PathsAreWrittenSoTheyReadBackToTheirBytes) {
  struct Case {
    std::string path, shown;
  };
  const Case cases[] = {
      {"/usr/bin", "/usr/bin"},
      {"a\\x0ab", "a\\\\x0ab"},  // a real backslash, not an escape
      {"a\nb\tc\x1b[31m\x7f", "a\\x0ab\\x09c\\x1b[31m\\x7f"},
      {"\x9b"
       "2J",
       "\\x9b2J"},  // C1 as a raw byte
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},                                              // C1 in UTF-8
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},  // C1's ends; NBSP kept
      {"/opt/caf\xc3\xa9/bin", "/opt/caf\xc3\xa9/bin"},              // printable UTF-8 kept
      {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc3", "\\xc3"},  // cut short at the end
      {"\xe2\x82"
       "A",
       "\\xe2\\x82A"},                               // cut short mid-text
      {"\xe2\x82\xc3\xa9", "\\xe2\\x82\xc3\xa9"},    // broken by a valid character: only it escaped
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong "/"
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // overlong, three bytes
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xf5\xff\xfe", "\\xf5\\xff\\xfe"},
      {"\x80"
       "abc",
       "\\x80abc"},  // a lone continuation byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text([&](auto& out) { out.Add_escaped(c.path); }), c.shown) << c.shown;
  }
}

TEST(TextBuffer, EscapedTextDecodesToTheSameBytes) {
  // Every byte pair and a sample of triples: decoding \\ and \xHH gives the
  // bytes back, and what is left unescaped holds no control character.
  auto decode = [](const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\') {
        bytes += text[i];
      } else if (text[i + 1] == '\\') {
        bytes += '\\';
        ++i;
      } else {
        bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
        i += 3;
      }
    }
    return bytes;
  };
  int checked = 0;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int c : {0x41, 0x80, 0x9b, 0xbf}) {
        const std::string bytes = {static_cast<char>(a), static_cast<char>(b),
                                   static_cast<char>(c)};
        const std::string shown = Text([&](auto& out) { out.Add_escaped(bytes); });
        ASSERT_EQ(decode(shown), bytes) << shown;
        for (char ch : shown) ASSERT_FALSE(ch >= 0 && ch < 0x20) << shown;
        ASSERT_EQ(shown.find("\x7f"), std::string::npos);
        ASSERT_EQ(shown.find("\xc2\x9b"), std::string::npos) << shown;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 256 * 256 * 4);
}

TEST(TextBuffer, DropsWhatDoesNotFit) {
  char buffer[8];
  exec::Text_buffer out(buffer, sizeof buffer);
  out.Add("exit status ");
  out.Add_decimal(3);
  EXPECT_EQ(out.View(), "exit sta");
}

}  // namespace
