// Functions built with the system libraries' flags rather than the test code's, for the tests
// that show the sanitizers still catch the system's faults in memory the test code owns.
#pragma once

namespace pelvor::test {

// Writes `value` into `count` bytes from `bytes`.
void FillBytes(unsigned char* bytes, int count, unsigned char value);

// `first + second` in int arithmetic.
int AddNumbers(int first, int second);

} // namespace pelvor::test
