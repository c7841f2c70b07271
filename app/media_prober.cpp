/*
 * Holds one prober for the whole process, starting with a fallback that answers Unknown, and lets
 * a registration swap it.
 */
#include "app/media_prober.h"

namespace pelvor {
namespace {

class TUnknownMediaProber : public IMediaProber {
public:
    TMediaProbeAnswer Probe(const std::string&) override { return {}; }
};

std::shared_ptr<IMediaProber>& RegisteredProber() {
    static std::shared_ptr<IMediaProber> prober = std::make_shared<TUnknownMediaProber>();
    return prober;
}

} // namespace

void RegisterMediaProber(std::shared_ptr<IMediaProber> prober) {
    RegisteredProber() = prober ? std::move(prober) : std::make_shared<TUnknownMediaProber>();
}

// The reference does not keep the prober alive: a later registration may destroy it.
IMediaProber& MediaProber() {
    return *RegisteredProber();
}

} // namespace pelvor
