/*
 * Turns a write method into the text shown for it, by using the enum value as an index into a
 * fixed table. The table's order has to follow TWriteMethod exactly: a method inserted in the
 * middle of the enum without its name at the same place would shift the names after it.
 */
#include "drives/writing/write_method.h"

#include <array>

namespace pelvor {
namespace {

// Indexed by TWriteMethod.
constexpr std::array<std::string_view, 23> kWriteMethodNames{"UNKNOWN",
                                                             "DVD-R DAO",
                                                             "DVD-R PACKET",
                                                             "DVD-RW",
                                                             "DVD-RW SEQ",
                                                             "DVD+R",
                                                             "DVD+RW",
                                                             "DL DVD+RW",
                                                             "DL DVD+R",
                                                             "DVD-RAM",
                                                             "CD TAO",
                                                             "CD SAO COOKED",
                                                             "CD SAO RAW",
                                                             "CD SAO AUDIO",
                                                             "CDDAO PQ",
                                                             "CDDAO PW",
                                                             "DL DVD-R",
                                                             "Blu-Ray R TAO",
                                                             "Blu-Ray RE TAO",
                                                             "HD-DVD TAO",
                                                             "HD-DVD-RAM Packet",
                                                             "HD-DVD-RW Packet",
                                                             "Dual Layer HD-DVD-R"};

} // namespace

// The table has 23 entries, so value 10 gives "CD TAO", 22 gives the last name, and 23 or more
// falls back to "UNKNOWN" instead of reading past the end. The returned view points at a string
// literal, so it stays valid for the whole run and callers may keep it.
std::string_view WriteMethodName(TWriteMethod method) {
    return method < kWriteMethodNames.size() ? kWriteMethodNames[method]
                                             : kWriteMethodNames[WRM_UNKNOWN];
}

} // namespace pelvor
