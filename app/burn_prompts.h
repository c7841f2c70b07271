// How the burn's hand-off and its checks ask: under the program's name, a burn going on only
// on Yes or No.
#pragma once

#include <cstdint>
#include <string>

#include "app/user_prompt.h"

namespace pelvor {

// A burn goes on only on Yes or No. Cancel, Escape and a question closed without an answer
// (the close box, the application ending) cancel it; so does a question that could not be
// shown (-1, or Abort while another is open) and any other answer remembered for it.
inline bool CancelsTheBurn(int Answer) {
    return Answer != mrYes && Answer != mrNo;
}

std::string HandOffCaption();

// A question the user answers Yes or No; true on Yes only.
bool HandOffAnsweredYes(const std::string& Text, std::uint8_t DefaultButton = kNoDefaultButton);

} // namespace pelvor
