// Beacon: finds the handheld's USB device node and moves raw bytes over its descriptor.
// Plain C entry names, as the outside component offers them; Halyard is its only user.
#pragma once

#include <cstdint>

#define BEACON_EXPORT __attribute__((visibility("default")))

extern "C" {

// Stores the path of the index-th device node, NUL-terminated, in `path` (`size` bytes) and
// returns 0; returns a negative value with errno set when there is no such device (ENODEV), the
// path does not fit (ENAMETOOLONG; nothing is truncated) or the arguments are unusable (EINVAL).
// QZUSB_DEVICE, when set and not empty, names device 0; otherwise the entries of /dev whose names
// begin with "qzusb", in byte-wise order of their names.
BEACON_EXPORT int QZEnumUsbA(int index, char* path, int size);

// One read of up to `length` bytes from the descriptor. 1 on success, whatever the count (0 at the
// end of the data), with the count stored in *delivered; 0 with errno set on failure, leaving
// *delivered as it was.
BEACON_EXPORT int QZReadUsb(int handle, void* destination, uint32_t length, uint32_t* delivered);

// Writes all `length` bytes, resuming after partial writes. 1 on success; 0 with errno set on
// failure. *written receives the number of bytes the device took, also on failure.
BEACON_EXPORT int QZWriteUsb(int handle, const void* source, uint32_t length, uint32_t* written);
}
