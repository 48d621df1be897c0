#pragma once
// Whether this test program is built with AddressSanitizer (scripts/asan-test; g++ defines
// __SANITIZE_ADDRESS__ under -fsanitize=address). Its checks slow the code down several times,
// so a bound on time measured in a normal build does not hold in that build: a test with such a
// bound skips only that assertion there, and every other check still runs.

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

} // namespace testsupport
