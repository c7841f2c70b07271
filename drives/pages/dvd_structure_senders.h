// The two DVD structures the system sends (SEND DISC STRUCTURE): the time stamp written
// to a DVD-R/-RW and the layer-0 size of a dual-layer disc.
#pragma once

#include <cstdint>

#include "foundation/date_time_utc.h"

namespace pelvor {

class TAbstractDevice;

class TDvdSetTimeStamp {
public:
    explicit TDvdSetTimeStamp(TAbstractDevice* ADev); // the local time of now

    TDateTime TimeStamp() const { return FTimeStamp; }
    void SetTimeStamp(TDateTime value) { FTimeStamp = value; }
    bool SendTimeStamp();

private:
    TAbstractDevice* FDev;
    TDateTime FTimeStamp;
};

class TDvdSetL0Size {
public:
    explicit TDvdSetL0Size(TAbstractDevice* ADev) : FDev(ADev) {}

    std::uint32_t OptimalL0Size() const { return FOptimalL0Size; }
    // Whole ECC blocks of 16 sectors, and never below 512000 sectors.
    void SetOptimalL0Size(std::uint32_t value);
    bool SendOptimalL0Size();

private:
    TAbstractDevice* FDev;
    std::uint32_t FOptimalL0Size = 2086912;
};

} // namespace pelvor
