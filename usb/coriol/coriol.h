// Coriol: Halyard's seven operations under plain, undecorated names, for hosts that load the
// library at run time and look its entries up by name (dlopen / dlsym). Each call is forwarded
// to the matching QZUSB_* entry point; its result and errno reach the caller unchanged.
#pragma once

#include <cstdint>

#define CORIOL_EXPORT __attribute__((visibility("default")))

extern "C" {

CORIOL_EXPORT int QZUSBOpen(void);
CORIOL_EXPORT int QZUSBClose(int handle);
CORIOL_EXPORT int QZUSBRead(int handle, void* buffer, uint32_t wanted, uint32_t* delivered);
CORIOL_EXPORT int QZUSBWrite(int handle, const void* source, uint32_t length);
CORIOL_EXPORT int QZUSBCancelRead(int handle);
CORIOL_EXPORT int QZUSBCancelWrite(int handle);
CORIOL_EXPORT int QZUSBClearError(int handle);
}
