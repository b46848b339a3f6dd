// The firmware-update driver's files, in its three generations: the platform
// driver with firmware-class loading, the older "/sys/firmware/rbu/" files and
// the oldest "/proc/quon/rbu/" files.
#pragma once

namespace ktr::update_driver {

constexpr const char* kImageType = "/sys/devices/platform/quon_rbu/image_type";
constexpr const char* kPacketSize = "/sys/devices/platform/quon_rbu/packet_size";
constexpr const char* kLoadedData = "/sys/devices/platform/quon_rbu/data";
constexpr const char* kLoading = "/sys/class/firmware/quon_rbu/loading";
constexpr const char* kClassData = "/sys/class/firmware/quon_rbu/data";

constexpr const char* kRbuData = "/sys/firmware/rbu/rbudata";
constexpr const char* kRbuDataSize = "/sys/firmware/rbu/rbudatasize";
constexpr const char* kPacketData = "/sys/firmware/rbu/packetdata";
constexpr const char* kPacketDataSize = "/sys/firmware/rbu/packetdatasize";

constexpr const char* kProcImageType = "/proc/quon/rbu/image_type";
constexpr const char* kProcRbuData = "/proc/quon/rbu/rbudata";
constexpr const char* kProcRbuDataSize = "/proc/quon/rbu/rbudatasize";

}  // namespace ktr::update_driver
