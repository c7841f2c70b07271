/*
 * Turns the answer to a name conflict into policy bits, and words the question that asks for it.
 * Two constant tables carry the decisions: kChoiceBits says which keep-both and merge bits a
 * choice sets or clears, kConditions which comparison condition goes with it. ApplyConflictChoice
 * joins the two into a new policy set, and RefusingRule reads the same condition table to tell
 * which rule in such a set turns a file down. ConflictTexts builds the wording from the conflict
 * and the current policy without changing either. Nothing here keeps state between calls.
 */
#include "app/file_conflict_choice.h"

#include <optional>

#include "app/manager_entries.h"
#include "app/pelvor_project.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"

namespace pelvor {
namespace {

// For the ordered comparisons, TakeOrReplace is the condition the incoming file meets and
// KeepExisting the one it fails: FDP_IfOlder and FDP_IfNewer for FCR_Older. An empty optional adds
// no condition.
struct ConditionRow {
    TFileCompareResult Compare;
    std::optional<TFileDuplicatePolicy> TakeOrReplace, KeepExisting;
};

// FCR_Same has no opposite, so both its columns hold the same bit. The row order matters at one
// place: ConditionOf falls back to index 1, which must stay the row without conditions.
constexpr ConditionRow kConditions[] = {
    {FCR_Same, FDP_IfSameFolderName, FDP_IfSameFolderName},
    {FCR_NameDiffer, std::nullopt, std::nullopt},
    {FCR_Older, FDP_IfOlder, FDP_IfNewer},
    {FCR_Newer, FDP_IfNewer, FDP_IfOlder},
    {FCR_Smaller, FDP_IfSmaller, FDP_IfBigger},
    {FCR_Bigger, FDP_IfBigger, FDP_IfSmaller},
};

// What each choice sets and clears, for a file and for a folder. Keeping the existing entry
// takes the opposite condition: the candidate is taken only the other way round.
struct ChoiceBits {
    TConflictChoice Choice;
    // The rows below fill these four by position, and all share one type, so swapping two of them
    // would still compile and silently exchange set and clear.
    TFileDuplicatePolicySet FileSet, FileClear, FolderSet, FolderClear;
    bool OppositeCondition;
};

// For a file, Replace and KeepExisting change the same bit and differ only in the condition taken.
// For a folder they also differ in FDP_Folders_Merge, which Replace sets and KeepExisting clears.
constexpr ChoiceBits kChoiceBits[] = {
    {TConflictChoice::KeepBoth,
     {FDP_Files_KeepBoth},
     {},
     {FDP_Folders_KeepBoth},
     {FDP_Folders_Merge},
     false},
    {TConflictChoice::Replace,
     {},
     {FDP_Files_KeepBoth},
     {FDP_Folders_Merge},
     {FDP_Folders_KeepBoth},
     false},
    {TConflictChoice::KeepExisting,
     {},
     {FDP_Files_KeepBoth},
     {},
     {FDP_Folders_KeepBoth, FDP_Folders_Merge},
     true},
};

const ConditionRow& ConditionOf(TFileCompareResult compare) {
    for (const ConditionRow& row : kConditions)
        if (row.Compare == compare) return row;
    // A comparison without a row gets the FCR_NameDiffer one, so callers always receive a valid
    // reference and simply find no condition in it.
    return kConditions[1];
}

// The rule line of one condition of a policy; empty for a bit that is no condition.
std::string ConditionRule(TFileDuplicatePolicy condition) {
    switch (condition) {
    case FDP_IfNewer:
        return localise_string("Import files only if newer");
    case FDP_IfOlder:
        return localise_string("Import files only if older");
    case FDP_IfBigger:
        return localise_string("Import files only if bigger");
    case FDP_IfSmaller:
        return localise_string("Import files only if smaller");
    default:
        return {};
    }
}

// The first condition found in the listed order wins: a policy holding both FDP_IfNewer and
// FDP_IfBigger is described as "only if newer".
std::string MergeRule(TFileDuplicatePolicySet policy) {
    for (const TFileDuplicatePolicy condition :
         {FDP_IfNewer, FDP_IfOlder, FDP_IfBigger, FDP_IfSmaller})
        if (policy.Has(condition)) return ConditionRule(condition);
    return localise_string("Ask me when a file conflict is found");
}

// A remembered choice settles the other way round too (smaller and bigger, older and
// newer): "Keep file in project" then takes the file, any other choice leaves it out, named
// with the files not added. The box says so before it is ticked.
std::string CheckBoxText(TFileCompareResult compare) {
    switch (compare) {
    case FCR_Older:
        return localise_string("Always use this choice when the source file is older") + "\n" +
               localise_string("(a newer one is then left out and named, or, after \"Keep file "
                               "in project\", replaces it)");
    case FCR_Newer:
        return localise_string("Always use this choice when the source file is newer") + "\n" +
               localise_string("(an older one is then left out and named, or, after \"Keep file "
                               "in project\", replaces it)");
    case FCR_Smaller:
        return localise_string("Always use this choice when the source file is smaller") + "\n" +
               localise_string("(a bigger one is then left out and named, or, after \"Keep file "
                               "in project\", replaces it)");
    case FCR_Bigger:
        return localise_string("Always use this choice when the source file is bigger") + "\n" +
               localise_string("(a smaller one is then left out and named, or, after \"Keep "
                               "file in project\", replaces it)");
    case FCR_Same:
    case FCR_NameDiffer:
        break;
    }
    // Reached for FCR_Same, FCR_NameDiffer and a value outside the cases above; no opposite case
    // exists to explain, so there is no second line.
    return localise_string("Always use this choice when folder duplicate found");
}

// The description patterns are not translated: the subject is.
const char* DescriptionPattern(TFileCompareResult compare) {
    switch (compare) {
    case FCR_Older:
        return "%s \"%s\" already exist in project and is newer than the one you want to "
               "import. What do you want to do?";
    case FCR_Newer:
        return "%s \"%s\" already exist in project and is older than the one you want to "
               "import. What do you want to do?";
    case FCR_Smaller:
        return "%s \"%s\" already exist in project and is bigger than the one you want to "
               "import. What do you want to do?";
    case FCR_Bigger:
        return "%s \"%s\" already exist in project and is smaller than the one you want to "
               "import. What do you want to do?";
    case FCR_Same:
    case FCR_NameDiffer:
        break;
    }
    return "%s named \"%s\" already exist in project. What do you want to do?";
}

// The article has to fit the pattern: "A file" goes before "named ...", "The file" directly before
// the quoted name.
std::string Subject(bool isFolder, bool same) {
    if (same) return isFolder ? localise_string("A folder") : localise_string("A file");
    return isFolder ? localise_string("The folder") : localise_string("The file");
}

// A name shown inside the HTML description stays text, whatever it holds.
std::string HtmlEscaped(const std::string& text) {
    // Building a second string in one pass keeps the ampersands that the replacements add from
    // being escaped again: "R&D" grows from three characters to seven.
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string RefusingRule(TFileDuplicatePolicySet policy, TFileCompareResult compare) {
    // This is equality, not membership: FDP_Never counts only when it is the sole bit, and then
    // whatever the comparison is.
    if (policy == TFileDuplicatePolicySet{FDP_Never})
        return localise_string("Never import a file whose name is taken");
    const std::optional<TFileDuplicatePolicy> refusing = ConditionOf(compare).KeepExisting;
    // For FCR_Same the bit may be present and the result is still empty, since ConditionRule has
    // no line for FDP_IfSameFolderName.
    return refusing && policy.Has(*refusing) ? ConditionRule(*refusing) : std::string();
}

std::string RefusedByRuleReason(const std::string& rule) {
    return SafeFormat(localise_string("Its name is taken and your rule refuses it: %s"), rule);
}

TFileDuplicatePolicySet ApplyConflictChoice(TFileDuplicatePolicySet action, TConflictChoice choice,
                                            TFileCompareResult compare, bool isFolder) {
    const ChoiceBits* bits = nullptr;
    for (const ChoiceBits& row : kChoiceBits)
        if (row.Choice == choice) bits = &row;
    // A choice missing from the table leaves the policy as it came, without a condition added.
    if (!bits) return action;
    // Only the bits of the kind in conflict are touched; a folder's answer leaves
    // FDP_Files_KeepBoth alone.
    const TFileDuplicatePolicySet set = isFolder ? bits->FolderSet : bits->FileSet;
    const TFileDuplicatePolicySet clear = isFolder ? bits->FolderClear : bits->FileClear;
    // Clearing comes before setting. For a folder with FDP_Folders_Merge set, KeepBoth on
    // FCR_Newer drops that bit, sets FDP_Folders_KeepBoth and then gains FDP_IfNewer below. The
    // integer operators work at int width or wider, hence the cast back to sixteen bits.
    action = TFileDuplicatePolicySet::FromBits(
        static_cast<std::uint16_t>((action.Bits() & ~clear.Bits()) | set.Bits()));
    const ConditionRow& row = ConditionOf(compare);
    const std::optional<TFileDuplicatePolicy> condition =
        bits->OppositeCondition ? row.KeepExisting : row.TakeOrReplace;
    // The condition is added to those already in the policy; earlier ones are not removed.
    if (condition) action.Include(*condition);
    return action;
}

TConflictTexts ConflictTexts(const TManagerBaseEntry& existing, const std::string& suggestedName,
                             TFileDuplicatePolicySet policy, TFileCompareResult compare) {
    const bool isFolder = existing.IsFolder();
    TConflictTexts texts;
    if (isFolder) {
        texts.KeepBoth = SafeFormat(localise_string("Keep both folders but rename the new as %s"),
                                    suggestedName);
        // The second part of the caption shows the rule of the policy passed in, not of the one
        // this choice would produce.
        texts.Replace =
            localise_string("Merge both folders using this rule : ") + "\r" + MergeRule(policy);
        texts.KeepExisting = localise_string("Cancel the copy and keep folder in project");
    } else {
        // A disc's file coming in keeps its name (a session cannot rename what the disc
        // holds): the project's file takes the numbered one.
        const bool discFileComing = existing.Project().ImportingEarlierSessions() &&
                                    !(existing.State & Bs_FromPreviousSessions);
        texts.KeepBoth = SafeFormat(
            discFileComing ? localise_string("Keep both files but rename the one from this "
                                             "computer as %s")
                           : localise_string("Keep both files but rename then new as %s"),
            suggestedName);
        texts.Replace = localise_string("Replace file in project");
        texts.KeepExisting = localise_string("Keep file in project");
    }
    const bool same = compare == FCR_Same || compare == FCR_NameDiffer;
    texts.CheckBox = CheckBoxText(compare);
    texts.Description =
        "<P align=\"center\">" + SafeFormat(DescriptionPattern(compare), Subject(isFolder, same),
                                            HtmlEscaped(existing.TargetName()));
    // The one in the project may be the disc's own, which the next session writes over, or
    // the one coming in the disc's, read from the disc's earlier sessions.
    if (existing.State & Bs_FromPreviousSessions)
        texts.Description +=
            "<br>" + localise_string("The one in the project is on the disc already, written by "
                                     "an earlier session; the one you add is from this computer.");
    else if (existing.Project().ImportingEarlierSessions())
        texts.Description += "<br>" + localise_string("The one in the project is from this "
                                                      "computer; the other is on the disc "
                                                      "already, written by an earlier session.");
    return texts;
}

} // namespace pelvor
