/*
 * Tests the checked allocation wrappers, fatal-error texts, log streams, assertion macros and
 * new-handler saving. Failing cases run as gtest death tests: the child points both report streams
 * at standard error, triggers the failure, and the parent matches the child's exit code 1 and its
 * output against a regular expression. Non-fatal cases point the streams at standard output and
 * capture it to compare exact text. setMessageStream and setErrorStream are shared state, so each
 * test sets them itself before reporting.
 */
#include "diag/hrmemio.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// __SANITIZE_ADDRESS__ is defined when building with AddressSanitizer, under which the
// address-space cap test is skipped.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Death tests check standard error, so the report streams point there inside each child.
void reportToStderr() {
  // Both report streams must be set inside the death-test child, since that child's standard error
  // is what EXPECT_EXIT matches.
  setMessageStream(stderr);
  setErrorStream(stderr);
}

// Caps the address space so that a modest allocation fails for real.
void* volatile sink;

// Sets the soft address-space limit to 256 MiB, then allocates 1 MiB blocks until one is refused
// and then 4096-byte blocks, so almost nothing is left. The blocks are never freed; this only runs
// in a death-test child, which exits.
void capAddressSpace() {
  rlimit lim{};
  // Reading the limits first keeps the hard limit as it was; only the soft one is lowered.
  getrlimit(RLIMIT_AS, &lim);
  lim.rlim_cur = 256ull << 20;
  setrlimit(RLIMIT_AS, &lim);
  // Use up what is left so that the next allocation is refused.
  for (size_t chunk : {size_t{1} << 20, size_t{4096}}) {
    for (;;) {
      void* block = malloc(chunk);
      // Storing each block in the volatile sink keeps the compiler from dropping the allocations.
      sink = block;
      if (!block) break;
    }
  }
}

// A located new reports twice: once from operator new[] itself, then naming the caller's file,
// line and label with the requested size.
TEST(CheckedAllocation, FailedLocatedNewArrayPrintsBothLinesAndExits) {
  if (kSanitized) GTEST_SKIP() << "address-space cap does not apply under the sanitizer";
  EXPECT_EXIT(
      {
        reportToStderr();
        capAddressSpace();
        sink = new ("src\\main", 123, "bigbuffer") char[131072];
      },
      testing::ExitedWithCode(1),
      "\n memory mallocation error: operator new \\[\\] long, file: src\\\\hrmemio, line: [0-9]+"
      "\n memory new-allocation \\(131072 bytes\\) error: \"bigbuffer\", file: src\\\\main, line: 123");
}

TEST(CheckedAllocation, FailedPlainNewNamesAnUnknownCaller) {
  // 1 << 62 bytes is refused at once, without the cap; plain new has no caller information, so it
  // reports unknown and line -1, and the size pattern also accepts a negative number.
  EXPECT_EXIT(
      {
        reportToStderr();
        // More than any machine can give: refused at once under every allocator.
        size_t huge = static_cast<size_t>(1) << 62;
        sink = new char[huge];
      },
      testing::ExitedWithCode(1),
      "memory mallocation error: operator new \\[\\] short.*\n memory new-allocation \\([-0-9]+ "
      "bytes\\) error: \"unknown\", file: unknown, line: -1");
}

// The plain forms report and return null instead of exiting; each report begins with a newline,
// and checkedFree of null prints nothing, so only three lines appear.
TEST(CheckedAllocation, PlainFormsReportAndReturnNull) {
  testing::internal::CaptureStdout();
  setMessageStream(stdout);
  setErrorStream(stdout);
  size_t huge = static_cast<size_t>(1) << 62;
  EXPECT_EQ(checkedMalloc(huge, "src\\x", 7, "big"), nullptr);
  EXPECT_EQ(checkedCalloc(huge, 4, "src\\x", 8, "big"), nullptr);
  void* keep = checkedMalloc(16, "src\\x", 9, "small");
  ASSERT_NE(keep, nullptr);
  // A failed realloc leaves the old block valid, which is why it can still be freed below.
  EXPECT_EQ(checkedRealloc(keep, huge, "src\\x", 10, "grow"), nullptr);
  checkedFree(keep, "src\\x", 11);  // the old block stayed valid
  checkedFree(nullptr, "src\\x", 12);  // null is ignored
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "\n memory mallocation error: big, file: src\\x, line: 7"
            "\n memory callocation error: big, file: src\\x, line: 8"
            "\n memory re-allocation error: grow, file: src\\x, line: 10");
}

// Kinds 101 to 106 have their own texts; 100 and 107, outside that range, both get the
// unknown-error text. Each format takes one string argument.
TEST(FatalError, KindsAndTheUnknownText) {
  struct Case {
    int kind;
    const char* expected;
  } cases[] = {
      {101, "\n Allocation memory error! Out of memory!\n Description: 'd'"},
      {102, "\n Parsing error! 'd'"},
      {103, "\n Read file error! Filename: 'd'"},
      {104, "\n Write file error! Filename: 'd'"},
      {105, "\n Allegro system error! \n Description: 'd'"},
      {106, "\n Fatal error! 'd'"},
      {100, "\n Fatal error: unknown error!\n Reason: d"},
      {107, "\n Fatal error: unknown error!\n Reason: d"},
  };
  for (const Case& c : cases) {
    char line[200];
    snprintf(line, sizeof line, fatalErrorFormat(c.kind), "d");
    EXPECT_STREQ(line, c.expected) << c.kind;
  }
  // fatalError prints a fixed preamble before the kind's text and then exits with status 1.
  EXPECT_EXIT(
      {
        reportToStderr();
        fatalError(100, "why");
      },
      testing::ExitedWithCode(1),
      "^\n Fatal error occured!\n Quitting...\n Fatal error: unknown error!\n Reason: why$");
}

// The expected text is the three outputs in order: the warning form adds a newline and Warning:
// before its text, and no newline follows the error.
TEST(Reporting, WarningPrefixAndStreams) {
  testing::internal::CaptureStdout();
  setMessageStream(stdout);
  setErrorStream(stdout);
  logMessage("a%d", 1);
  logWarning(" b%s", "x");
  logError("c");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a1\n Warning: bxc");
}

// Both macros report the calling file and line; only the _MSG form appends the quoted text, and
// both exit with status 1.
TEST(Assertions, BothFormsExitWithStatus1) {
  EXPECT_EXIT(
      {
        reportToStderr();
        QASSERT_MSG(1 + 1 == 3, "invalid CFile::type arg!");
      },
      testing::ExitedWithCode(1), "^\nASSERT\\(\\): File: .*hrmemio_test.cpp, line: [0-9]+, 'invalid CFile::type arg!'$");
  EXPECT_EXIT(
      {
        reportToStderr();
        QASSERT(false);
      },
      testing::ExitedWithCode(1), "^\nASSERT\\(\\): File: .*hrmemio_test.cpp, line: [0-9]+$");
}

// The first install saves the current handler and clears it, and a second install does not
// overwrite what was saved; restore then puts back the saved one. The unary + turns the lambda
// into a plain function pointer so it can be compared.
TEST(NewHandler, InstallClearsAndRestorePutsBack) {
  auto previous = +[] {};
  std::set_new_handler(previous);
  installNewHandler();
  EXPECT_EQ(std::get_new_handler(), nullptr);
  installNewHandler();  // a second install keeps the first saved handler
  restoreNewHandler();
  EXPECT_EQ(std::get_new_handler(), previous);
  // Clearing the handler at the end keeps the dummy one from reaching later tests.
  std::set_new_handler(nullptr);
}

}  // namespace
