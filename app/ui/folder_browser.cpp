/*
 * Seeds the prompt's folder chooser with Path, then overwrites Path.
 */
#include "app/ui/folder_browser.h"

#include "app/user_prompt.h"

namespace pelvor {

bool TBrowseFolder::Execute() {
    std::string chosen = UserPrompt().ChooseFolder(Title, Path);
    // An empty string stands for cancelling.
    if (chosen.empty()) return false;
    Path = std::move(chosen);
    return true;
}

} // namespace pelvor
