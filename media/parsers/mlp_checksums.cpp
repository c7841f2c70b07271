/*
 * Prepares the three CRC contexts inside a function-local static, so simultaneous first callers
 * share one initialisation and later calls return the same object.
 */
#include "media/parsers/mlp_checksums.h"

#include <memory>

namespace pelvor {

const TMlpChecksums& MlpChecksums() {
    static const std::unique_ptr<TMlpChecksums> checksums = [] {
        auto made = std::make_unique<TMlpChecksums>();
        CrcInit(made->crc8_63, 8, 0x63, false);
        CrcInit(made->crc8_1d, 8, 0x1D, false);
        CrcInit(made->crc16, 16, 0x2D, false);
        return made;
    }();
    return *checksums;
}

} // namespace pelvor
