#include <string>
#include <vector>

#include "app/burn_checks.h"
#include "app/burn_prompts.h"
#include "app/user_prompt.h"
#include "foundation/localise_string.h"

namespace pelvor {

bool SayGainedImageFiles(TBurnCheckInput& input) {
    const std::vector<std::string>& gained = input.Sources.Gained;
    if (gained.empty()) return true;
    std::string text = localise_string(
        "The image holds files it did not hold when it was opened; they are added to the "
        "project and burned:");
    for (const std::string& line : gained)
        text += "\n" + line;
    UserPrompt().ShowMessage(text, HandOffCaption(), mtInformation, {mbOK});
    return true;
}

} // namespace pelvor
