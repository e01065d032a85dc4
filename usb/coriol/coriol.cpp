#include "usb/coriol/coriol.h"

#include "usb/halyard/halyard.h"

// Nothing but forwarding: no state, and no work when the library is loaded or unloaded.
extern "C" {

int QZUSBOpen(void) {
  return QZUSB_Open(0);
}
int QZUSBClose(int handle) {
  return QZUSB_Close(handle);
}
int QZUSBRead(int handle, void* buffer, uint32_t wanted, uint32_t* delivered) {
  return QZUSB_Read(handle, buffer, wanted, delivered);
}
int QZUSBWrite(int handle, const void* source, uint32_t length) {
  return QZUSB_Write(handle, source, length);
}
int QZUSBCancelRead(int handle) {
  return QZUSB_CancelRead(handle);
}
int QZUSBCancelWrite(int handle) {
  return QZUSB_CancelWrite(handle);
}
int QZUSBClearError(int handle) {
  return QZUSB_ClearError(handle);
}
}
