// The lines an output stream says of stretches its source's sound lacks. A damaged stretch of
// a file may break the sound into many short pieces, each with silence between: the first
// few gaps are said where they lie (two damaged stretches, two lines), the later ones are
// counted and said in one line when the stream ends.
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

class TSoundGapLines {
public:
    // A stretch from `from` lasting `length` seconds that silence fills; `stream` names the
    // output stream where the output has several sound streams ("sound stream 2 (ger)").
    void Say(double from, double length, std::string_view stream = {});
    // The line of the gaps not said yet, if any.
    void Report();

private:
    std::string Fstream;
    int Fsaid = 0;
    int Fcounted = 0;
    double Fcounted_from = 0;
    double Fcounted_seconds = 0;
};

} // namespace pelvor
