/*
 * Holds the language table and answers look-ups over it by linear scan, so the first matching row
 * wins and row order is part of the behaviour. `FindIso639` and `FindIso639ByName` report a miss,
 * while `Iso639ByCode` falls back to row 0, and the two conversions built on it recognise that row
 * by its zero `lcid`. The returned pointers and references lead into the constant table and stay
 * valid for the whole run. `Iso639DisplayList` derives its list from the same rows, sorted by
 * weight and without repeated names.
 */
#include "foundation/iso639_table.h"

#include <algorithm>
#include <set>

#include "foundation/locale_info.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// Row 0 must stay first and stay the only one with `lcid` 0, as `Iso639ByCode` returns it for
// unknown codes and its callers test that field. A language with two three-letter codes has two
// rows, and the upper one decides what the two-letter code converts to: "de" gives "deu", "cs"
// gives "cze". A repeated three-letter code also goes to the upper row, so "heb" finds "he" and
// not "iw", and "yid" finds "ji" and not "yi".
constexpr TISO639_Table kRows[] = {
    {0x0000, 201, "un", "und", "Unspecified", "Unspecified"},
    {0x0001, -1, "aa", "aar", "Afar", "Afar"},
    {0x0001, -1, "ab", "abk", "Abkhazian", "Abkhazian"},
    {0x0436, -1, "af", "afr", "Afrikaans", "Afrikaans"},
    {0x0001, -1, "am", "amh", "Amharic", "Amharic"},
    {0x0401, 188, "ar", "ara", "Arabic", "العربية"},
    {0x044D, -1, "as", "asm", "Assamese", "Assamese"},
    {0x0001, -1, "ay", "aym", "Aymara", "Aymara"},
    {0x082C, -1, "az", "aze", "Azerbaijani", "azərbaycan"},
    {0x0001, -1, "ba", "bak", "Bashkir", "Bashkir"},
    {0x0423, -1, "be", "bel", "Byelorussian", "беларуская"},
    {0x0402, -1, "bg", "bul", "Bulgarian", "български"},
    {0x0001, -1, "bh", "bih", "Bihari", "Bihari"},
    {0x0001, -1, "bi", "bis", "Bislama", "Bislama"},
    {0x0445, -1, "bn", "ben", "Bengali", "বাংলা"},
    {0x0001, -1, "bo", "tib", "Tibetan", "Tibetan"},
    {0x0001, -1, "bo", "bod", "Tibetan", "Tibetan"},
    {0x0001, -1, "br", "bre", "Breton", "brezhoneg"},
    {0x0403, -1, "ca", "cat", "Catalan", "català"},
    {0x0001, -1, "co", "cos", "Corsican", "Corsican"},
    {0x0405, -1, "cs", "cze", "Czech", "čeština"},
    {0x0405, -1, "cs", "ces", "Czech", "čeština"},
    {0x0001, -1, "cy", "wel", "Welsh", "Cymraeg"},
    {0x0001, -1, "cy", "cym", "Welsh", "Cymraeg"},
    {0x0406, -1, "da", "dan", "Dansk", "dansk"},
    {0x0407, 199, "de", "deu", "German", "Deutsch"},
    {0x0407, 199, "de", "ger", "German", "Deutsch"},
    {0x0001, -1, "dz", "dzo", "Dzongkha", "Dzongkha"},
    {0x0408, 189, "el", "gre", "Greek", "ελληνικά"},
    {0x0408, 189, "el", "ell", "Greek", "ελληνικά"},
    {0x0409, 200, "en", "eng", "English", "English"},
    {0x0001, -1, "eo", "epo", "Esperanto", "Esperanto"},
    {0x0C0A, 197, "es", "spa", "Spanish", "Español"},
    {0x0425, -1, "et", "est", "Estonian", "eesti"},
    {0x042D, -1, "eu", "baq", "Basque", "euskara"},
    {0x042D, -1, "eu", "eus", "Basque", "euskara"},
    {0x0429, -1, "fa", "per", "Persian", "فارسی"},
    {0x0429, -1, "fa", "fas", "Farsi", "فارسی"},
    {0x040B, -1, "fi", "fin", "Finnish", "suomi"},
    {0x0001, -1, "fj", "fij", "Fijian", "Fijian"},
    {0x0438, -1, "fo", "fao", "Faroese", "føroyskt"},
    {0x040C, 198, "fr", "fre", "French", "Français"},
    {0x040C, 198, "fr", "fra", "French", "Français"},
    {0x0001, -1, "fy", "fry", "Frisian", "Frisian"},
    {0x0001, -1, "ga", "gle", "Irish", "Gaeilge"},
    {0x043C, -1, "gd", "gla", "Gaelic", "Gaelic"},
    {0x0456, -1, "gl", "glg", "Galician", "Galician"},
    {0x0001, -1, "gn", "grn", "Guarani", "Guarani"},
    {0x0447, -1, "gu", "guj", "Gujarati", "Gujarati"},
    {0x0001, -1, "ha", "hau", "Hausa", "Hausa"},
    {0x040D, 191, "he", "heb", "Hebrew", "עברית"},
    {0x0439, -1, "hi", "hin", "Hindi", "हिन्दी"},
    {0x041A, -1, "hr", "hrv", "Croatian", "hrvatski"},
    {0x041A, -1, "hr", "scr", "Croatian", "hrvatski"},
    {0x040E, -1, "hu", "hun", "Hungarian", "magyar"},
    {0x042B, -1, "hy", "arm", "Armenian", "Հայերեն"},
    {0x042B, -1, "hy", "hye", "Armenian", "Հայերեն"},
    {0x0001, -1, "ia", "ina", "Interlingua", "Interlingua"},
    {0x0421, -1, "id", "ind", "Indonesian", "Bahasa Indonesia"},
    {0x0001, -1, "ie", "ile", "Interlingue", "Interlingue"},
    {0x0001, -1, "ik", "ipk", "Inupiak", "Inupiak"},
    {0x0421, -1, "in", "ind", "Indonesian", "Bahasa Indonesia"},
    {0x040F, -1, "is", "ice", "Icelandic", "íslenska"},
    {0x040F, -1, "is", "isl", "Icelandic", "íslenska"},
    {0x0410, 193, "it", "ita", "Italiano", "Italiano"},
    {0x0001, -1, "iu", "iku", "Inuktitut", "Inuktitut"},
    {0x040D, -1, "iw", "heb", "Hebrew", "עברית"},
    {0x0411, 197, "ja", "jpn", "Japanese", "日本語"},
    {0x0001, -1, "ji", "yid", "Yiddish", "ייִדיש"},
    {0x0001, -1, "jv", "jav", "Javanese", "Javanese"},
    {0x0001, -1, "jw", "jav", "Javanese", "Javanese"},
    {0x0437, -1, "ka", "geo", "Georgian", "ქართული"},
    {0x0437, -1, "ka", "kat", "Georgian", "ქართული"},
    {0x043F, -1, "kk", "kaz", "Kazakh", "қазақ"},
    {0x0001, -1, "kl", "kal", "Eskimo", "Eskimo"},
    {0x0001, -1, "km", "khm", "Khmer", "Khmer"},
    {0x044B, -1, "kn", "kan", "Kannada", "Kannada"},
    {0x0412, -1, "ko", "kor", "Korean", "한국어"},
    {0x0001, -1, "ks", "kas", "Kashmiri", "Kashmiri"},
    {0x0001, -1, "ku", "kur", "Kurdish", "Kurdish"},
    {0x0001, -1, "ky", "kir", "Kirghiz", "Kirghiz"},
    {0x0001, -1, "la", "lat", "Latin", "Latina"},
    {0x0001, -1, "ln", "lin", "Lingala", "Lingala"},
    {0x0001, -1, "lo", "lao", "Laothian", "Laothian"},
    {0x0427, -1, "lt", "lit", "Lithuanian", "lietuvių"},
    {0x0426, -1, "lv", "lav", "Lettish", "latviešu"},
    {0x0001, -1, "mg", "mlg", "Malagasy", "Malagasy"},
    {0x0001, -1, "mi", "mao", "Maori", "Maori"},
    {0x0001, -1, "mi", "mri", "Maori", "Maori"},
    {0x042F, -1, "mk", "mac", "Macedonian", "македонски"},
    {0x042F, -1, "mk", "mkd", "Macedonian", "македонски"},
    {0x044C, -1, "ml", "mal", "Malayalam", "Malayalam"},
    {0x0450, -1, "mn", "mon", "Mongolian", "Mongolian"},
    {0x0001, -1, "mo", "mol", "Moldavian", "Moldavian"},
    {0x044E, -1, "mr", "mar", "Marathi", "Marathi"},
    {0x043E, -1, "ms", "may", "Malay", "Bahasa Melayu"},
    {0x043E, -1, "ms", "msa", "Malay", "Bahasa Melayu"},
    {0x043A, -1, "mt", "mlt", "Maltese", "Maltese"},
    {0x0001, -1, "my", "bur", "Burmese", "Burmese"},
    {0x0001, -1, "my", "mya", "Burmese", "Burmese"},
    {0x0001, -1, "na", "nau", "Nauruan", "Nauruan"},
    {0x0861, -1, "ne", "nep", "Nepali", "Nepali"},
    {0x0413, -1, "nl", "nld", "Dutch", "Nederlands"},
    {0x0413, -1, "nl", "dut", "Dutch", "Nederlands"},
    {0x0414, -1, "no", "nor", "Norsk", "norsk"},
    {0x0001, -1, "oc", "oci", "Occitan", "Occitan"},
    {0x0001, -1, "om", "orm", "Oromo", "Oromo"},
    {0x0448, -1, "or", "ori", "Oriya", "Oriya"},
    {0x0446, -1, "pa", "pan", "Punjabi", "Punjabi"},
    {0x0415, -1, "pl", "pol", "Polish", "polski"},
    {0x0001, -1, "ps", "pus", "Pashto", "Pashto"},
    {0x0416, 194, "pt", "por", "Portuguese", "Português"},
    {0x0001, -1, "qu", "que", "Quechua", "Quechua"},
    {0x0417, -1, "rm", "roh", "Rhaeto_Romance", "Rhaeto_Romance"},
    {0x0001, -1, "rn", "run", "Kirundi", "Kirundi"},
    {0x0418, -1, "ro", "rum", "Romanian", "română"},
    {0x0418, -1, "ro", "ron", "Romanian", "română"},
    {0x0419, 192, "ru", "rus", "Russian", "Русский"},
    {0x0001, -1, "rw", "kin", "Kinyarwanda", "Kinyarwanda"},
    {0x044F, -1, "sa", "san", "Sanskrit", "Sanskrit"},
    {0x0001, -1, "sd", "snd", "Sindhi", "Sindhi"},
    {0x0001, -1, "sg", "sag", "Sangho", "Sangho"},
    {0x0001, -1, "sh", "scr", "Serbo_croatian", "Serbo_croatian"},
    {0x0001, -1, "si", "sin", "Sinhalese", "Sinhalese"},
    {0x041B, -1, "sk", "slo", "Slovak", "slovenčina"},
    {0x041B, -1, "sk", "slk", "Slovak", "slovenčina"},
    {0x0424, -1, "sl", "slv", "Slovenian", "slovenščina"},
    {0x0001, -1, "sm", "smo", "Samoan", "Samoan"},
    {0x0001, -1, "sn", "sna", "Shona", "Shona"},
    {0x0001, -1, "so", "som", "Somali", "Somali"},
    {0x041C, -1, "sq", "alb", "Albanian", "shqip"},
    {0x041C, -1, "sq", "sqi", "Albanian", "shqip"},
    {0x041A, -1, "sr", "scc", "Serbian", "српски"},
    {0x041A, -1, "sr", "srp", "Serbian", "српски"},
    {0x0001, -1, "ss", "ssw", "Siswati", "Siswati"},
    {0x0001, -1, "st", "sot", "Sesotho", "Sesotho"},
    {0x0001, -1, "su", "sun", "Sundanese", "Sundanese"},
    {0x041D, -1, "sv", "swe", "Svenska", "svenska"},
    {0x0441, -1, "sw", "swa", "Swahili", "Kiswahili"},
    {0x0449, -1, "ta", "tam", "Tamil", "தமிழ்"},
    {0x044A, -1, "te", "tel", "Telugu", "తెలుగు"},
    {0x0001, -1, "tg", "tgk", "Tajik", "Tajik"},
    {0x041E, -1, "th", "tha", "Thai", "ไทย"},
    {0x0001, -1, "ti", "tir", "Tigrinya", "Tigrinya"},
    {0x0001, -1, "tk", "tuk", "Turkmen", "Turkmen"},
    {0x0001, -1, "tl", "tgl", "Tagalog", "Tagalog"},
    {0x0432, -1, "tn", "tsn", "Setswana", "Setswana"},
    {0x0001, -1, "to", "ton", "Tonga", "Tonga"},
    {0x041F, -1, "tr", "tur", "Turkish", "Türkçe"},
    {0x0431, -1, "ts", "tso", "Tsonga", "Tsonga"},
    {0x0444, -1, "tt", "tat", "Tatar", "Tatar"},
    {0x0001, -1, "tw", "twi", "Twi", "Twi"},
    {0x0001, -1, "ug", "uig", "Uighur", "Uighur"},
    {0x0422, 189, "uk", "ukr", "Ukrainian", "українська, ukrayins'ka"},
    {0x0420, -1, "ur", "urd", "Urdu", "اردو"},
    {0x0443, -1, "uz", "uzb", "Uzbek", "Uzbek"},
    {0x042A, -1, "vi", "vie", "Vietnamese", "Tiếng Việt"},
    {0x0001, -1, "vo", "vol", "Volapuk", "Volapuk"},
    {0x0001, -1, "wo", "wol", "Wolof", "Wolof"},
    {0x0434, -1, "xh", "xho", "Xhosa", "Xhosa"},
    {0x043D, 190, "yi", "yid", "Yiddish", "ייִדיש"},
    {0x0001, -1, "yo", "yor", "Yoruba", "Yoruba"},
    {0x0001, -1, "za", "zha", "Zhuang", "Zhuang"},
    {0x0804, 196, "zh", "chi", "Chinese_Hanyu", "汉语/漢語"},
    {0x0804, 196, "zh", "zho", "Chinese_Zhongwen", "中文"},
};
// A row lost or added by accident stops the build; a deliberate change must adjust this number and
// the count in the header's comment.
static_assert(std::size(kRows) == 165);

// Changes only the 26 ASCII capitals, by adding 32 ("A" is 65, "a" is 97). The bytes of multi-byte
// UTF-8 characters are all above 127 and pass through untouched, and the process locale has no
// say.
std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// The low bytes of the code units, as the codes are compared.
std::string LowBytes(const std::u16string& units) {
    std::string out;
    for (char16_t u : units)
        out += static_cast<char>(u & 0xFF);
    return out;
}

} // namespace

std::span<const TISO639_Table> Iso639Rows() {
    return kRows;
}

// The number of UTF-16 units picks the method: below two there is no answer, two or three are
// tried as a code only, four or more as a name. `row` is assigned only on a match, so the caller's
// pointer keeps its earlier value when the answer is false.
bool FindIso639(std::string_view text, const TISO639_Table*& row) {
    const std::u16string units = Utf8ToUtf16(text);
    if (units.size() < 2) return false;
    if (units.size() <= 3) {
        const std::string code = LowBytes(units);
        for (const TISO639_Table& r : kRows) {
            // The length chooses the column, so "de" is compared with the two-letter codes and
            // "ger" with the three-letter ones. Case counts: "EN" finds nothing here, while
            // `Iso639ByCode` accepts it.
            if (code == (units.size() == 2 ? r.Iso639_1 : r.Iso639_2)) {
                row = &r;
                return true;
            }
        }
        return false;
    }
    // Gives the text a capital followed by small letters, so that "GERMAN" and "german" both
    // become "German" as in the table. The first character exists, because at least four units
    // came out of the text.
    std::string name = AsciiLower(text);
    if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
    for (const TISO639_Table& r : kRows) {
        if (name == r.latin_name) {
            row = &r;
            return true;
        }
    }
    // The native names are tried only after every English name has failed, so an English match in
    // a late row beats a native match in an early one. Each comparison gets the row's own `lcid`,
    // since letter case rules differ between languages, as with the Turkish dotted and dotless i.
    for (const TISO639_Table& r : kRows) {
        if (SameTextForLCID(text, r.Name, static_cast<std::uint32_t>(r.lcid))) {
            row = &r;
            return true;
        }
    }
    return false;
}

// Looks for the names inside the text, so a title such as "Commentary (French)" finds the French
// row. Table order decides, not the position in the text: "French / English" gives English, whose
// row stands higher. A text containing "unspecified" can give row 0, so a result other than null
// may still be the undetermined language.
const TISO639_Table* FindIso639ByName(std::string_view text) {
    const std::string lowered = LowerCaseForLCID(text, 0);
    for (const TISO639_Table& r : kRows)
        if (lowered.find(AsciiLower(r.latin_name)) != std::string::npos) return &r;
    return nullptr;
}

// Lengths are counted in bytes here, and an empty code or one of another length goes straight to
// row 0. The code is folded first, so "ENG" and "eng" give the same row.
const TISO639_Table& Iso639ByCode(std::string_view code) {
    const std::string lowered = AsciiLower(code);
    if (lowered.size() == 2 || lowered.size() == 3) {
        for (const TISO639_Table& r : kRows)
            if (lowered == (lowered.size() == 2 ? r.Iso639_1 : r.Iso639_2)) return r;
    }
    return kRows[0];
}

// The code of the matching row is returned, not a preferred form: "ger" stays "ger", although "de"
// gives "deu". As the test is for row 0, "un" and "und" give an empty text just like an unknown
// code.
std::string Iso639ToAlpha3(std::string_view code) {
    const TISO639_Table& row = Iso639ByCode(code);
    return row.lcid == 0 ? std::string() : std::string(row.Iso639_2);
}

// `bytes` is filled whatever the answer: "fre" gives "fr" and true, "und" gives "un" and false.
// The two characters carry no terminating zero.
bool Iso639ToAlpha2Bytes(std::string_view code, std::array<char, 2>& bytes) {
    const TISO639_Table& row = Iso639ByCode(code);
    bytes = {row.Iso639_1[0], row.Iso639_1[1]};
    return row.lcid != 0;
}

// Works with two orders: the sorted one sets the positions, while the table order decides which
// row stands for a repeated name. The last loop combines them.
std::vector<std::pair<std::string, const TISO639_Table*>> Iso639DisplayList() {
    std::vector<const TISO639_Table*> order;
    for (const TISO639_Table& r : kRows)
        order.push_back(&r);
    // Equal weights must compare as false in both directions, as the sort demands a strict order;
    // being stable, it then keeps the table order. Spanish and Japanese both weigh 197, so Spanish
    // comes first, and the rows with -1 stay in table order behind the weighted ones.
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        const bool a_sorted = a->sort_order >= 0;
        const bool b_sorted = b->sort_order >= 0;
        if (a_sorted != b_sorted) return a_sorted;
        return a_sorted && a->sort_order > b->sort_order;
    });
    // The first row of a name wins, in table order, whatever the display position.
    std::set<std::string> seen;
    // Yiddish shows the effect: the row "ji" without a weight stands higher in the table than "yi"
    // with 190, so "ji" is kept and Yiddish lands among the unweighted languages.
    std::set<const TISO639_Table*> kept;
    for (const TISO639_Table& r : kRows)
        if (seen.insert(LowerCaseForLCID(r.Name, 0)).second) kept.insert(&r);
    std::vector<std::pair<std::string, const TISO639_Table*>> list;
    for (const TISO639_Table* r : order)
        if (kept.contains(r)) list.emplace_back(r->Name, r);
    return list;
}

} // namespace pelvor
