/*
 * Settles name conflicts from a set of policies: one function reduces a set to its stored form,
 * the other matches a set against how the candidate compares and answers go on, refuse or ask.
 * DecideConflict recognises "always" and "never" only when they stand alone, so a mixed set has to
 * pass through NormaliseDuplicatePolicy first. Neither keeps any state.
 */
#include "app/file_duplicate_policy.h"

namespace pelvor {
namespace {

constexpr TFileDuplicatePolicySet kConditional{FDP_IfNewer, FDP_IfBigger, FDP_IfOlder,
                                               FDP_IfSmaller};
constexpr TFileDuplicatePolicySet kFolderChoices{FDP_Folders_Merge, FDP_Folders_KeepBoth};

// A comparison and the condition that takes the candidate, with the one that refuses it.
struct PolicyConditionRow {
    TFileCompareResult Compare;
    TFileDuplicatePolicy Takes;
    TFileDuplicatePolicy Refuses;
};
constexpr PolicyConditionRow kPolicyConditions[] = {
    {FCR_Older, FDP_IfOlder, FDP_IfNewer},
    {FCR_Newer, FDP_IfNewer, FDP_IfOlder},
    {FCR_Smaller, FDP_IfSmaller, FDP_IfBigger},
    {FCR_Bigger, FDP_IfBigger, FDP_IfSmaller},
};

} // namespace

TFileDuplicatePolicySet NormaliseDuplicatePolicy(TFileDuplicatePolicySet policy) {
    if (policy != TFileDuplicatePolicySet{FDP_Ask}) policy.Exclude(FDP_Ask);
    if (policy.HasAny(kConditional)) {
        policy.Exclude(FDP_Ask);
        policy.Exclude(FDP_Always);
        policy.Exclude(FDP_Never);
    }
    // "Never" is tested first, so a set holding both it and "always" comes out as {FDP_Never}.
    if (policy.Has(FDP_Never)) return {FDP_Never};
    if (policy.Has(FDP_Always)) return {FDP_Always};
    return policy;
}

TConflictDecision DecideConflict(TFileDuplicatePolicySet policy, TFileCompareResult compare) {
    if (policy == TFileDuplicatePolicySet{FDP_Always}) return TConflictDecision::GoOn;
    if (policy == TFileDuplicatePolicySet{FDP_Never}) return TConflictDecision::Refuse;
    if (compare == FCR_Same && policy.Has(FDP_IfSameFolderName) && policy.HasAny(kFolderChoices))
        return TConflictDecision::GoOn;
    for (const PolicyConditionRow& row : kPolicyConditions) {
        if (row.Compare != compare) continue;
        // With {FDP_IfNewer}, a newer candidate goes on, an older one is refused, and a bigger one
        // meets neither condition, so the user is asked.
        if (policy.Has(row.Takes)) return TConflictDecision::GoOn;
        if (policy.Has(row.Refuses)) return TConflictDecision::Refuse;
    }
    return TConflictDecision::Ask;
}

} // namespace pelvor
