/*
 * Turns two sets of flags into display text by testing the members in a fixed order and letting a
 * small builder collect the pieces. A piece replaces the text so far, is added to it, or comes in
 * two wordings of which the builder picks one. The order of the tests therefore decides both the
 * word order and which of several flags wins. Pieces are localised one by one, and added pieces
 * carry their own leading space.
 */
#include "bluray/database/kind_texts.h"

#include "foundation/localise_string.h"

namespace pelvor {

namespace {

// Builds a text piece by piece: a later piece may replace what came before or add to it.
class KindText {
public:
    void Set(std::string piece) { FText = std::move(piece); }
    void Append(const std::string& piece) { FText += piece; }
    // Picks the wording by what came before: after "Versions of" the piece " episode" gives
    // "Versions of episode", while an empty text becomes "Episode".
    void AppendOrSet(const std::string& appended, std::string alone) {
        if (FText.empty())
            FText = std::move(alone);
        else
            FText += appended;
    }
    // Moves the text out, so the builder has to be given up with std::move and is not used again.
    std::string Text() && { return std::move(FText); }

private:
    std::string FText;
};

} // namespace

std::string PlaylistKindToString(EV2PlaylistKindSet kind) {
    using enum EV2PlaylistKind;
    const auto has = [&](EV2PlaylistKind member) { return kind.Contains(member); };
    KindText text;
    if (has(v2pkError)) text.Set(localise_string("Error"));
    if (has(v2pkUK)) text.Set(localise_string("Unknown"));
    if (has(v2pkMultiAngles)) text.Set(localise_string("Angles of"));
    if (has(v2pkMultiVersions)) text.Set(localise_string("Versions of"));
    if (has(v2pkMainFeature))
        text.AppendOrSet(localise_string(" main feature"), localise_string("Main feature"));
    if (has(v2pkEpisode)) text.AppendOrSet(localise_string(" episode"), localise_string("Episode"));
    if (has(v2pkAvchdClip)) text.Set(localise_string("Title"));
    if (has(v2pkTrash)) text.Set(localise_string("Trash"));
    if (has(v2pkSlideShow)) text.Set(localise_string("Slideshow"));
    if (has(v2pkBonus)) text.AppendOrSet(localise_string(" bonus"), localise_string("Bonus"));
    // Main feature, default and version together give "Main feature (default) version"; without a
    // version or angle flag the default flag adds nothing.
    if (has(v2pkDefault) && (has(v2pkVersion) || has(v2pkAngle)))
        text.Append(localise_string(" (default)"));
    if (has(v2pkExtended)) text.Append(localise_string(" extended"));
    if (has(v2pk3D)) text.Append(localise_string(" 3D"));
    if (has(v2pkVersion)) text.Append(localise_string(" version"));
    if (has(v2pkAngle)) text.Append(localise_string(" angle"));
    if (has(v2pkExtracted)) text.Append(localise_string(" extracted from"));
    // Drops everything gathered above, so a part shows as "Part", to which the two tests below may
    // still add.
    if (has(v2pkPart)) text.Set(localise_string("Part"));
    if (has(v2pkCommentedVersion)) text.Append(localise_string(" (commented version)"));
    if (has(v2pkMatroska))
        text.AppendOrSet(localise_string(" matroska"), localise_string("Matroska"));
    return std::move(text).Text();
}

std::string DiscriminatorResultToString(EV2DiscriminatorTypeResultSet result) {
    using enum EV2DiscriminatorTypeResult;
    const auto has = [&](EV2DiscriminatorTypeResult member) { return result.Contains(member); };
    KindText text;
    if (has(v2dtrError)) text.Set(localise_string("Error"));
    if (has(v2dtrUK)) text.Set(localise_string("Unknown media / Media not yet analysed"));
    if (has(v2dtrMainTitle)) text.Set(localise_string("Main title"));
    if (has(v2dtrSeries)) text.Set(localise_string("Series episodes"));
    if (has(v2dtrAvchd)) text.Set(localise_string("AVCHD structure"));
    // The pair is tested first, since either single test would also match and leave the other flag
    // unmentioned.
    if (has(v2dtrMultiVerion) && has(v2dtrMultiAngle))
        text.Append(localise_string(" with multiple versions and angles"));
    else if (has(v2dtrMultiVerion))
        text.Append(localise_string(" with multiple versions"));
    else if (has(v2dtrMultiAngle))
        text.Append(localise_string(" with multiple angles"));
    if (has(v2dtrBonus))
        text.AppendOrSet(localise_string(" and bonuses"), localise_string("Bonuses"));
    return std::move(text).Text();
}

} // namespace pelvor
