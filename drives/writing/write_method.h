// How the write engine writes a medium once it is set up (the write method), and what a
// DVD-R is to be written with: session-at-once or packets.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelvor {

enum TWriteMethod : std::uint8_t {
    WRM_UNKNOWN,
    WRM_DVDRDAO,
    WRM_DVDRPACKET,
    WRM_DVDRW,
    WRM_DVDRWSEQ,
    WRM_DVDPLUSR,
    WRM_DVDPLUSRW,
    WRM_DLDVDPLUSRW,
    WRM_DLDVDPLUSR,
    WRM_DVDRAM,
    WRM_TAO,
    WRM_SAOCOOKED,
    WRM_SAORAW,
    WRM_SAORAWAUDIO,
    WRM_DAOPQ,
    WRM_DAOPW,
    WRM_DLDVDR,
    WRM_BDR,
    WRM_BDRE,
    WRM_HDDVD,
    WRM_HDDVDRAM,
    WRM_HDDVDRW,
    WRM_DLHDDVD,
};

enum eDVDRWritingAffinity : std::uint8_t {
    WRITE_AFFINITY_AUTOMATIC,
    WRITE_AFFINITY_FORCE_DAO,
    WRITE_AFFINITY_FORCE_PACKET,
    WRITE_AFFINITY_PREFER_DAO,
    WRITE_AFFINITY_PREFER_PACKET,
};

// "DVD-R DAO", "CD TAO", ...; "UNKNOWN" for WRM_UNKNOWN and values outside the list.
std::string_view WriteMethodName(TWriteMethod method);

} // namespace pelvor
