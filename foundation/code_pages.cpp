/*
 * Converts text between UTF-8 and numbered code pages by looking the number up in a fixed table
 * and handing the iconv name found there to one shared conversion routine. The same table feeds
 * the choice list, from which entries that the system's iconv cannot open are left out. Reading
 * direction comes from a separate list of numbers, so a page can be known as right-to-left and
 * still have no conversion. Nothing is cached: a conversion opens and closes its own iconv
 * descriptor, and the calls share no changing state.
 */
#include "foundation/code_pages.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "foundation/format.h"

namespace pelvor {
namespace {

// Independent of kCodePages: 10004, for instance, is listed here but has no entry there.
constexpr std::int32_t kRightToLeft[] = {708,   709,   710,   720,   862,   864,   1255,  1256,
                                         10004, 10005, 20420, 20424, 20838, 28596, 28598, 38598};

struct CodePageName {
    std::int32_t code_page;
    const char* iconv_name;
    const char* description;
};

// Two numbers may share an iconv name: 708 and 28596 both convert as ISO-8859-6. Lookup goes by
// number and takes the first match, so the numbers must stay unique.
constexpr CodePageName kCodePages[] = {
    {437, "CP437", "(OEM - United States)"},
    {708, "ISO-8859-6", "(Arabic - ASMO)"},
    {720, "CP720", "(Arabic - Transparent ASMO)"},
    {737, "CP737", "(OEM - Greek 437G)"},
    {775, "CP775", "(OEM - Baltic)"},
    {850, "CP850", "(OEM - Multilingual Latin I)"},
    {852, "CP852", "(OEM - Latin II)"},
    {855, "CP855", "(OEM - Cyrillic)"},
    {857, "CP857", "(OEM - Turkish)"},
    {860, "CP860", "(OEM - Portuguese)"},
    {861, "CP861", "(OEM - Icelandic)"},
    {862, "CP862", "(OEM - Hebrew)"},
    {863, "CP863", "(OEM - Canadian French)"},
    {864, "CP864", "(OEM - Arabic)"},
    {865, "CP865", "(OEM - Nordic)"},
    {866, "CP866", "(OEM - Russian)"},
    {869, "CP869", "(OEM - Modern Greek)"},
    {874, "CP874", "(ANSI/OEM - Thai)"},
    {932, "CP932", "(ANSI/OEM - Japanese Shift-JIS)"},
    {936, "CP936", "(ANSI/OEM - Simplified Chinese GBK)"},
    {949, "CP949", "(ANSI/OEM - Korean)"},
    {950, "BIG5", "(ANSI/OEM - Traditional Chinese Big5)"},
    {1250, "CP1250", "(ANSI - Central Europe)"},
    {1251, "CP1251", "(ANSI - Cyrillic)"},
    {1252, "CP1252", "(ANSI - Latin I)"},
    {1253, "CP1253", "(ANSI - Greek)"},
    {1254, "CP1254", "(ANSI - Turkish)"},
    {1255, "CP1255", "(ANSI - Hebrew)"},
    {1256, "CP1256", "(ANSI - Arabic)"},
    {1257, "CP1257", "(ANSI - Baltic)"},
    {1258, "CP1258", "(ANSI/OEM - Vietnamese)"},
    {10000, "MACINTOSH", "(MAC - Roman)"},
    {20866, "KOI8-R", "(Russian - KOI8)"},
    {21866, "KOI8-U", "(Ukrainian - KOI8-U)"},
    {28591, "ISO-8859-1", "(ISO 8859-1 Latin I)"},
    {28592, "ISO-8859-2", "(ISO 8859-2 Central Europe)"},
    {28593, "ISO-8859-3", "(ISO 8859-3 Latin 3)"},
    {28594, "ISO-8859-4", "(ISO 8859-4 Baltic)"},
    {28595, "ISO-8859-5", "(ISO 8859-5 Cyrillic)"},
    {28596, "ISO-8859-6", "(ISO 8859-6 Arabic)"},
    {28597, "ISO-8859-7", "(ISO 8859-7 Greek)"},
    {28598, "ISO-8859-8", "(ISO 8859-8 Hebrew: Visual Ordering)"},
    {28599, "ISO-8859-9", "(ISO 8859-9 Latin 5)"},
    {28605, "ISO-8859-15", "(ISO 8859-15 Latin 9)"},
    {38598, "ISO-8859-8", "(ISO 8859-8 Hebrew: Logical Ordering)"},
    {50220, "ISO-2022-JP", "(ISO-2022 Japanese with no halfwidth Katakana)"},
    {51932, "EUC-JP", "(EUC-Japanese)"},
    {51949, "EUC-KR", "(EUC-Korean)"},
    {54936, "GB18030", "(GB18030 Simplified Chinese)"},
    {65000, "UTF-7", "(UTF-7)"},
    {65001, "UTF-8", "(UTF-8)"},
};

const CodePageName* FindCodePage(std::int32_t code_page) {
    for (const CodePageName& entry : kCodePages)
        if (entry.code_page == code_page) return &entry;
    return nullptr;
}

// Gives nothing on failure, whether iconv lacks the pair or a byte sequence is invalid or cut off
// at the end; a partly converted text is not returned.
std::optional<std::string> Convert(std::string_view input, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string output(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char* out = output.data();
    std::size_t out_left = output.size();
    bool ok = true;
    while (in_left > 0) {
        if (iconv(cd, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1)) continue;
        if (errno != E2BIG) {
            ok = false;
            break;
        }
        // iconv has already moved in and out past what it converted, so the loop resumes there.
        // The resize may move the buffer, so out is rebuilt from the used length: with 40 bytes, 3
        // of them left, 37 are used and the new 80-byte buffer has 43 left.
        const std::size_t used = output.size() - out_left;
        output.resize(output.size() * 2);
        out = output.data() + used;
        out_left = output.size() - used;
    }
    // Stateful code pages hold back a last character until they are flushed.
    if (ok && iconv(cd, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1))
        ok = false;
    iconv_close(cd);
    if (!ok) return std::nullopt;
    // The final length is known only now, since the flush may have added bytes too.
    output.resize(output.size() - out_left);
    return output;
}

bool Installed(const CodePageName& entry) {
    iconv_t cd = iconv_open("UTF-8", entry.iconv_name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

} // namespace

bool IsRightToLeftCodePage(std::int32_t code_page) {
    return std::find(std::begin(kRightToLeft), std::end(kRightToLeft), code_page) !=
           std::end(kRightToLeft);
}

std::vector<std::pair<std::string, std::int32_t>> InstalledCodePages() {
    std::vector<std::pair<std::string, std::int32_t>> list;
    for (const CodePageName& entry : kCodePages)
        if (Installed(entry))
            list.emplace_back(Format("%.5d %s", entry.code_page, entry.description),
                              entry.code_page);
    list.emplace_back("00000 (No code page)", 0);
    // Zero-padding to five digits makes the text order numeric as well: "00437" sorts before
    // "01252" and "65001", and "00000" comes first.
    std::sort(list.begin(), list.end());
    return list;
}

std::optional<std::string> CodePageToUtf8(std::string_view bytes, std::int32_t code_page) {
    // The list's "no code page" number 0 has no table entry, so it gives nothing here.
    const CodePageName* entry = FindCodePage(code_page);
    if (!entry) return std::nullopt;
    return Convert(bytes, "UTF-8", entry->iconv_name);
}

std::optional<std::string> Utf8ToCodePage(std::string_view text, std::int32_t code_page) {
    const CodePageName* entry = FindCodePage(code_page);
    if (!entry) return std::nullopt;
    return Convert(text, entry->iconv_name, "UTF-8");
}

} // namespace pelvor
