/*
 * Asks the burn's questions as warnings captioned with the product name; any result other than
 * mrYes counts as No.
 */
#include "app/burn_prompts.h"

#include "foundation/zel_product.h"

namespace pelvor {

std::string HandOffCaption() {
    return RunningProduct().ProductNameWithVersion(false);
}

bool HandOffAnsweredYes(const std::string& text, std::uint8_t defaultButton) {
    return UserPrompt().ShowMessage(text, HandOffCaption(), mtWarning, {mbYes, mbNo},
                                    defaultButton) == mrYes;
}

} // namespace pelvor
