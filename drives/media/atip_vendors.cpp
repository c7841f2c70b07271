/*
 * Finds the maker and dye digit of a CD blank from its lead-in start time. FindAtipVendor splits
 * the frame into tens and units: the tens go with minute and second to Matches, which tests them
 * against both codes of each row, and the units come back as the dye digit, which DyeText turns
 * into words. Both tables are constants with static storage, so the pointers, spans and text views
 * handed out stay valid for the whole run, and no call depends on an earlier one.
 */
#include "drives/media/atip_vendors.h"

namespace pelvor {
namespace {

// Two rows share 97:29:00 (Harmonic Hall and Taeil); the first one is what is reported.
constexpr std::array kVendors{
    CDRVendor{{97, 28, 30}, {97, 46, 50}, "Auvistar Industry Co.,Ltd.", "Auvistar"},
    CDRVendor{{97, 26, 60}, {97, 46, 60}, "CMC Magnetics Corporation", "CMC"},
    CDRVendor{{97, 23, 10}, {0, 0, 0}, "Doremi Media Co., Ltd.", "Doremi Media"},
    CDRVendor{{97, 26, 00}, {97, 45, 00}, "FORNET INTERNATIONAL PTE LTD.", "Fornet Intl."},
    CDRVendor{{97, 46, 40}, {97, 46, 40}, "FUJI Photo Film Co., Ltd.", "Fuji Photo"},
    CDRVendor{{97, 26, 40}, {0, 0, 0}, "FUJI Photo Film Co., Ltd.", "Fuji Photo"},
    CDRVendor{{97, 28, 10}, {97, 49, 10}, "GIGASTORAGE CORPORATION", "Gigastorage"},
    CDRVendor{{97, 25, 20}, {97, 47, 10}, "Hitachi Maxell, Ltd.", "Hitachi Maxell"},
    CDRVendor{{97, 27, 40}, {97, 48, 10}, "Kodak Japan Limited", "Kodak Japan"},
    CDRVendor{{97, 26, 50}, {97, 48, 60}, "Lead Data Inc.", "Lead Data"},
    CDRVendor{{97, 27, 50}, {97, 48, 50}, "Mitsui Chemicals, Inc.", "Mitsui Chem."},
    CDRVendor{{97, 34, 20}, {97, 50, 20}, "Mitsubishi Chemical Corporation", "Mitsubishi"},
    CDRVendor{{97, 28, 20}, {97, 46, 20}, "Multi Media Masters & Machinary SA", "MMM & M"},
    CDRVendor{{97, 21, 40}, {0, 0, 0}, "Optical Disc Manufacturing Equipment", "Optical Disc"},
    CDRVendor{{97, 27, 30}, {97, 48, 30}, "Pioneer Video Corporation", "Pioneer"},
    CDRVendor{{97, 27, 10}, {97, 48, 20}, "Plasmon Data systems Ltd.", "Plasmon"},
    CDRVendor{{97, 26, 10}, {97, 47, 40}, "POSTECH Corporation", "Postech"},
    CDRVendor{{97, 27, 20}, {97, 47, 20}, "Princo Corporation", "Princo"},
    CDRVendor{{97, 32, 10}, {0, 0, 0}, "Prodisc Technology Inc.", "Prodisc"},
    CDRVendor{{97, 27, 60}, {97, 48, 00}, "Ricoh Company Limited", "Ricoh"},
    CDRVendor{{97, 31, 00}, {97, 47, 50}, "Ritek Co.", "Ritek"},
    CDRVendor{{97, 26, 20}, {0, 0, 0}, "SKC Co., Ltd.", "Skc"},
    CDRVendor{{97, 24, 10}, {0, 0, 0}, "SONY Corporation", "Sony"},
    CDRVendor{{97, 24, 00}, {97, 46, 00}, "Taiyo Yuden Company Limited", "Tayo Yunden"},
    CDRVendor{{97, 32, 00}, {97, 49, 00}, "TDK Corporation", "TDK"},
    CDRVendor{{97, 25, 60}, {97, 45, 60}, "Xcitek Inc.", "Xcitek"},
    CDRVendor{{97, 22, 60}, {97, 45, 20}, "Acer Media Technology, Inc", "Acer"},
    CDRVendor{{97, 25, 50}, {0, 0, 0}, "AMS Technology Inc.", "AMS"},
    CDRVendor{{97, 23, 30}, {0, 0, 0}, "AUDIO DISTRIBUTORS CO., LTD.", "Audio Dist."},
    CDRVendor{{97, 21, 30}, {0, 0, 0}, "Bestdisc Technology Corporation", "Bestdisc"},
    CDRVendor{{97, 30, 10}, {97, 50, 30}, "CDA Datentraeger Albrechts GmbH", "CDA"},
    CDRVendor{{97, 22, 40}, {97, 45, 40}, "CIS Technology Inc.", "CIS"},
    CDRVendor{{97, 24, 20}, {97, 46, 30}, "Computer Support Italy s.r.l.", "CSI"},
    CDRVendor{{97, 23, 60}, {0, 0, 0}, "Customer Pressing Oosterhout", "CPO"},
    CDRVendor{{97, 28, 50}, {0, 0, 0}, "DELPHI TECHNOLOGY INC.", "DELPHI"},
    CDRVendor{{97, 27, 00}, {97, 48, 40}, "DIGITAL STORAGE TECHNOLOGY CO.,LTD", "DST"},
    CDRVendor{{97, 22, 30}, {0, 0, 0}, "EXIMPO", "Eximpo"},
    CDRVendor{{97, 28, 60}, {0, 0, 0}, "Friendly CD-Tek Co.", "Friendly"},
    CDRVendor{{97, 31, 30}, {97, 51, 10}, "Grand Advance Technology Ltd.", "GAT"},
    CDRVendor{{97, 29, 50}, {0, 0, 0}, "General Magnetics Ld", "GM"},
    CDRVendor{{97, 24, 50}, {97, 45, 50}, "Guann Yinn Co.,Ltd.", "Guann Yinn"},
    CDRVendor{{97, 29, 00}, {0, 0, 0}, "Harmonic Hall Optical Disc Ltd.", "HHOD"},
    CDRVendor{{97, 29, 30}, {97, 51, 50}, "Hile Optical Disc Technology Corp.", "Hile"},
    CDRVendor{{97, 46, 10}, {97, 22, 50}, "Hong Kong Digital Technology Co., Ltd.", "HKDT"},
    CDRVendor{{97, 25, 30}, {97, 51, 20}, "INFODISC Technology Co., Ltd.", "Infodisc"},
    CDRVendor{{97, 24, 40}, {0, 0, 0}, "kdg mediatech AG", "KDG"},
    CDRVendor{{97, 28, 40}, {97, 49, 20}, "King Pro Mediatek Inc.", "King pro"},
    CDRVendor{{97, 23, 00}, {97, 49, 60}, "Matsushita Electric Industrial Co., Ltd.", "Matsushita"},
    CDRVendor{{97, 15, 20}, {0, 0, 0}, "Mitsubishi Chemical Corporation", "Mitsubishi"},
    CDRVendor{{97, 25, 00}, {0, 0, 0}, "MPO", "MPO"},
    CDRVendor{{97, 23, 20}, {0, 0, 0}, "Nacar Media sr", "Nacar"},
    CDRVendor{{97, 26, 30}, {0, 0, 0}, "OPTICAL DISC CORPRATION", "Optical"},
    CDRVendor{{97, 28, 00}, {97, 49, 30}, "Opti.Me.S. S.p.A.", "Opti.Me.S"},
    CDRVendor{{97, 23, 50}, {0, 0, 0}, "OPTROM.INC.", "Optrom"},
    CDRVendor{{97, 47, 60}, {0, 0, 0}, "Prodisc Technology Inc.", "Prodisc"},
    CDRVendor{{97, 15, 10}, {0, 0, 0}, "Ritek Co.", "Ritek"},
    CDRVendor{{97, 22, 10}, {0, 0, 0}, "Seantram Technology Inc.", "Seantram"},
    CDRVendor{{97, 21, 50}, {0, 0, 0}, "Sound Sound Multi-Media Development Ltd.", "Sound Sound"},
    CDRVendor{{97, 29, 00}, {0, 0, 0}, "Taeil Media Co.,Ltd.", "Taeil"},
    CDRVendor{{97, 18, 60}, {0, 0, 0}, "TAROKO INTERNATIONAL CO.,LTD.", "Taroko"},
    CDRVendor{{97, 15, 00}, {0, 0, 0}, "TDK Corporation.", "TDK"},
    CDRVendor{{97, 29, 20}, {0, 0, 0}, "UNIDISC TECHNOLOGY CO.,LTD", "Unidisc"},
    CDRVendor{{97, 24, 30}, {97, 45, 10}, "UNITECH JAPAN INC.", "Unitech"},
    CDRVendor{{97, 29, 10}, {97, 50, 10}, "Vanguard Disc Inc.", "Vanguard"},
    CDRVendor{{97, 49, 40}, {97, 23, 40}, "VICTOR COMPANY OF JAPAN, LIMITED", "JVC"},
    CDRVendor{{97, 29, 40}, {0, 0, 0}, "VIVA MAGNETICS LIMITED", "VIVA"},
    CDRVendor{{97, 25, 40}, {0, 0, 0}, "VIVASTAR AG", "Vivastar"},
    CDRVendor{{97, 18, 10}, {0, 0, 0}, "WEALTH FAIR INVESTMENT LIMITED", "Wealth Fair"},
    CDRVendor{{97, 22, 00}, {0, 0, 0}, "Woongjin Media corp.", "Woongjin"},
};

// The position is the dye digit, and each text also starts with that digit, so the order must stay
// as it is.
constexpr std::array<std::string_view, 10> kDyes{
    "0-Azo/Cyanine (Blue/Green)",
    "1-Cyanine (Blue/Green)",
    "2-Cyanine (Blue/Green)",
    "3-Cyanine (Green)",
    "4-Cyanine (Green)",
    "5-Phthalocyanine (Gold)",
    "6-Phthalocyanine (Gold)",
    "7-Phthalocyanine (Gold)",
    "8-Phthalocyanine/cyanine (Gold/Green/Blue)",
    "9-Phthalocyanine/cyanine (Gold/Green/Blue)",
};

// 0:0:0 stands for "no second code"; no blank has a lead-in there.
bool Matches(const AtipCode& code, std::uint8_t minute, std::uint8_t second, std::uint8_t frame) {
    // Without this test a start time of 00:00:00 would match the empty second code of the first
    // maker that has one code, Doremi Media.
    if (code.minute == 0 && code.second == 0 && code.frame == 0) return false;
    // The frame passed in is already rounded down to a multiple of ten. A table code must
    // therefore also have a frame ending in 0, or it could never match.
    return code.minute == minute && code.second == second && code.frame == frame;
}

} // namespace

// The span refers to the static table itself; nothing is copied, and the row order is the order of
// the search.
std::span<const CDRVendor> CDRVendorTable() {
    return kVendors;
}

// A digit above 9 gives an empty view. The dye from FindAtipVendor is a remainder of ten, so it
// always has a text.
std::string_view DyeText(std::uint8_t digit) {
    return digit < kDyes.size() ? kDyes[digit] : std::string_view();
}

// For 97:24:01 the frame splits into 0 and 1. The code 97:24:00 belongs to Taiyo Yuden, so the
// result is that row with dye 1, whose text is "1-Cyanine (Blue/Green)".
std::optional<AtipVendorMatch> FindAtipVendor(std::uint8_t minute, std::uint8_t second,
                                              std::uint8_t frame) {
    // The arguments must be plain binary numbers like those in the table. A BCD frame 17h would
    // arrive as 23 and split into 20 and 3 instead of 10 and 7.
    const auto dye = static_cast<std::uint8_t>(frame % 10);
    // The subtraction is done in int, hence the cast. It cannot go below zero, as the remainder is
    // at most the frame itself.
    const auto tens = static_cast<std::uint8_t>(frame - dye);
    // Both codes of a row are tested before the next row, so an earlier row's second code wins
    // over a later row's first code. 97:22:54 is looked up as 97:22:50 and found as the second
    // code of Hong Kong Digital Technology. The pointer in the result is never null.
    for (const CDRVendor& vendor : kVendors)
        if (Matches(vendor.code1, minute, second, tens) ||
            Matches(vendor.code2, minute, second, tens))
            return AtipVendorMatch{&vendor, dye};
    // A start time that is in no row is an ordinary outcome; TMediaIdentifier then leaves the
    // medium without an identifier.
    return std::nullopt;
}

} // namespace pelvor
