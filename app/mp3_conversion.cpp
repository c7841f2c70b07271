/*
 * Keeps one conversion callback for the whole process and passes each burn's request to it. The
 * slot starts with a refusal that shows a message and answers false.
 */
#include "app/mp3_conversion.h"

#include "app/user_prompt.h"
#include "foundation/localise_string.h"
#include "foundation/zel_product.h"

namespace pelvor {
namespace {

bool RefuseWithoutConverter(TPelvorProject&) {
    UserPrompt().ShowMessage(
        localise_string("The MP3 conversion is not available: this project cannot be burned."),
        RunningProduct().ProductNameWithVersion(false), mtError, {mbOK});
    return false;
}

TMp3Conversion& Registered() {
    static TMp3Conversion conversion = RefuseWithoutConverter;
    return conversion;
}

} // namespace

void RegisterMp3Conversion(TMp3Conversion Conversion) {
    // An empty std::function would throw when called, so the refusal takes its place.
    Registered() = Conversion ? std::move(Conversion) : TMp3Conversion(RefuseWithoutConverter);
}

bool RunMp3Conversion(TPelvorProject& Project) {
    return Registered()(Project);
}

} // namespace pelvor
