// The lines an output stream says of stretches its source lacks (sound, or pictures, where the
// picture before is shown through). A damaged stretch of a file may break the sound into many
// short pieces, and a source of varying rate may pause often: the first few gaps are said where
// they lie (two damaged stretches, two lines), the later ones are counted and said in one line
// when the stream ends.
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

// The texts of one kind of gap: `each` takes the gap's start and length and the stream's name,
// `rest` the first counted gap's start, the count, their length in all and the stream's name.
struct TGapTexts {
    std::string_view each;
    std::string_view rest;
};

inline constexpr TGapTexts kSoundGapTexts{
    "Sound: the source has none from %.3f s for %.3f s%s; silence fills it",
    "Sound: the source has none from %.3f s on in %d more stretches, %.3f s in all%s; silence "
    "fills them"};
inline constexpr TGapTexts kPictureGapTexts{
    "Video: the source has no picture from %.3f s for %.3f s%s; the picture before is shown "
    "through it",
    "Video: the source has no picture from %.3f s on in %d more stretches, %.3f s in all%s; the "
    "picture before is shown through them"};

class TSourceGapLines {
public:
    explicit TSourceGapLines(const TGapTexts& texts) : Ftexts(texts) {}
    // A stretch from `from` lasting `length` seconds that the output fills; `stream` names the
    // output stream where the output has several of its kind ("sound stream 2 (ger)").
    void Say(double from, double length, std::string_view stream = {});
    // The line of the gaps not said yet, if any.
    void Report();

private:
    TGapTexts Ftexts;
    std::string Fstream;
    int Fsaid = 0;
    int Fcounted = 0;
    double Fcounted_from = 0;
    double Fcounted_seconds = 0;
};

} // namespace pelvor
