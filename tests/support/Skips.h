#pragma once
// Skips and where they are allowed.

namespace testsupport {

// A test that is the entry point of a child process (it does its work only when another test
// starts it) skips everywhere else with this at the start of its message, which marks the skip as
// expected: VANTRELL_SKIP_CHILD_ENTRY("runs only as the child of X").
inline constexpr char kChildEntrySkip[] = "child-process entry: ";
#define VANTRELL_SKIP_CHILD_ENTRY(why) GTEST_SKIP() << testsupport::kChildEntrySkip << why

// Where every test must run (scripts/test: VANTRELL_CI_NO_SKIP holds the labels, "root db" as
// root), a test of one of those labels (VANTRELL_TEST_LABEL, set by CTest) that skips proved
// nothing: from this call on, each such skip fails its test and says so. Child-process entries
// are exempt. The test mains call it after InitGoogleTest.
void failSkipsWhereTestsMustRun();

} // namespace testsupport
