// Halyard: the handheld's USB interface for a host program. Finds the device with Beacon, opens
// it exclusively, reads with the 64-byte staging rule, writes, and cancels transfers or clears the
// driver's error state. The entry points have C++ linkage in the global namespace, so that their
// exported names are decorated with the argument types (QZUSB_Open is _Z10QZUSB_Openi).
//
// Results are 32-bit integers; non-zero means success, and a failure leaves its reason in errno.
// The state (staging buffer, busy flags) is process-wide: one device at a time.
#pragma once

#include <cstdint>

#define HALYARD_EXPORT __attribute__((visibility("default")))

// A device handle is the descriptor of the opened device node; this is the failed open.
constexpr int QZUSB_INVALID_HANDLE = -1;

// Empties the staging buffer, clears both busy flags, finds the device and opens it for reading
// and writing with an exclusive lock. The argument is not used. QZUSB_INVALID_HANDLE with errno
// on failure: ENODEV when there is no device, EWOULDBLOCK when another opener holds it.
HALYARD_EXPORT int QZUSB_Open(int unused);

// Clears both busy flags and closes the handle: 1 when the close succeeded. Staged bytes stay
// until the next QZUSB_Open.
HALYARD_EXPORT int QZUSB_Close(int handle);

// Delivers up to `wanted` bytes and stores their number in *delivered. Staged bytes are handed
// out first, without reading the device (result 1); otherwise requests of 64 bytes or more read
// the device straight into `buffer`, shorter ones read 64 bytes into the staging buffer and take
// their share. The result of a device read is Beacon's; a failed one leaves *delivered alone.
// 0 with EBUSY while another read is in progress.
HALYARD_EXPORT int QZUSB_Read(int handle, void* buffer, uint32_t wanted, uint32_t* delivered);

// Writes `length` bytes through Beacon and passes its result on; 0 with EBUSY while another
// write is in progress.
HALYARD_EXPORT int QZUSB_Write(int handle, const void* source, uint32_t length);

// Asks the driver to cancel the transfer of that direction when one is in progress (on another
// thread); sends nothing otherwise. Always 1.
HALYARD_EXPORT int QZUSB_CancelRead(int handle);
HALYARD_EXPORT int QZUSB_CancelWrite(int handle);

// Clears the driver's error state of each direction that has no transfer in progress, reading
// first. 1 when every request issued succeeded (also when none was); 0 with the driver's errno
// at the first that failed, without trying the next.
HALYARD_EXPORT int QZUSB_ClearError(int handle);
