/*
 * Fills bytes and adds numbers without checking arguments, so bad ones reach the sanitizers.
 */
#include "tests/common/sanitizer_probe.h"

namespace pelvor::test {

void FillBytes(unsigned char* bytes, int count, unsigned char value) {
    for (int i = 0; i < count; ++i)
        bytes[i] = value;
}

int AddNumbers(int first, int second) {
    return first + second;
}

} // namespace pelvor::test
