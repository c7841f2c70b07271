// What the file-conflict question offers and answers: its texts for a conflict, and the
// policy set a choice makes of the project's policy.
#pragma once

#include <string>

#include "app/file_duplicate_policy.h"

namespace pelvor {

class TManagerBaseEntry;

// The choice's policy bits added to `Action` (the project's policy). Keep both and replace
// set their folder or file bit and the comparison's condition; keep existing clears them and
// sets the opposite condition, so that the candidate is taken only the other way round.
TFileDuplicatePolicySet ApplyConflictChoice(TFileDuplicatePolicySet Action, TConflictChoice Choice,
                                            TFileCompareResult Compare, bool IsFolder);

// The rule line of the remembered policy that leaves out a file of this comparison ("Import
// files only if smaller" for a bigger one), or of "never"; empty when it refuses none.
std::string RefusingRule(TFileDuplicatePolicySet Policy, TFileCompareResult Compare);
// The reason the files not added give for a file such a rule left out.
std::string RefusedByRuleReason(const std::string& Rule);

struct TConflictTexts {
    std::string KeepBoth, Replace, KeepExisting;
    std::string CheckBox;
    std::string Description; // HTML, one centred paragraph
};

// The texts for a conflict with `Existing`; `Policy` is the project's (its condition names the
// merge rule of folders). A comparison without texts of its own takes those of FCR_Same.
TConflictTexts ConflictTexts(const TManagerBaseEntry& Existing, const std::string& SuggestedName,
                             TFileDuplicatePolicySet Policy, TFileCompareResult Compare);

} // namespace pelvor
