// A source's preview record, locked for the life of the guard.
#pragma once

#include "media/streams/multimedia_stream.h"

namespace pelvor {

class TParamsGuard {
public:
    explicit TParamsGuard(TMultimediaStream& stream)
        : FStream(stream), FParams(stream.lock_params()) {}
    ~TParamsGuard() { FStream.unlock_params(); }
    TParamsGuard(const TParamsGuard&) = delete;
    TParamsGuard& operator=(const TParamsGuard&) = delete;
    TPreviewParam& operator*() const { return FParams; }
    TPreviewParam* operator->() const { return &FParams; }

private:
    TMultimediaStream& FStream;
    TPreviewParam& FParams;
};

} // namespace pelvor
