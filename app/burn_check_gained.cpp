#include <string>
#include <vector>

#include "app/burn_checks.h"
#include "app/burn_prompts.h"
#include "foundation/localise_string.h"

namespace pelvor {

bool SayGainedImageFiles(TBurnCheckInput& input) {
    const std::vector<std::string>& gained = input.Sources.Gained;
    if (gained.empty()) return true;
    std::string text = localise_string(
        "The image holds files it did not hold when it was opened; they are added to the "
        "project:");
    for (const std::string& line : gained)
        text += "\n" + line;
    // The user may not want them on the disc: No stops the burn (they stay in the list).
    return HandOffAnsweredYes(text + "\n\n" + localise_string("Burn the project with them?"), mbNo);
}

} // namespace pelvor
