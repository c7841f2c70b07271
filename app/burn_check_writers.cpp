/*
 * Shows each refused writer's reason and lets the burn go on only if some writer is left.
 */
#include <algorithm>

#include "app/burn_checks.h"
#include "app/burn_prompts.h"
#include "foundation/localise_string.h"

namespace pelvor {

bool SettleRefusedWriters(TBurnCheckInput& input) {
    const std::vector<TBurnWriter>& writers = input.Writers;
    const bool anyAccepted = std::any_of(writers.begin(), writers.end(),
                                         [](const TBurnWriter& w) { return w.Refusal.empty(); });
    for (const TBurnWriter& writer : writers) {
        if (writer.Refusal.empty()) continue;
        const std::string text = writer.Name + "\n\n" + writer.Refusal;
        // With none accepted there is no choice to offer: every reason is shown, then the final
        // return ends the burn.
        if (!anyAccepted) {
            UserPrompt().ShowMessage(text, HandOffCaption(), mtWarning, {mbOK});
            continue;
        }
        // With two of three writers refused, up to two questions are asked; the first No ends the
        // burn.
        if (!HandOffAnsweredYes(text + "\n\n" + localise_string("Burn with the other writers?")))
            return false;
    }
    return anyAccepted;
}

} // namespace pelvor
