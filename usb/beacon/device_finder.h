// How Beacon picks the device node; apart from QZEnumUsbA so that tests can point it at a
// directory of their own.
#pragma once

namespace tavolin::beacon {

// The rule of QZEnumUsbA with its two inputs made explicit: `namedDevice` is the value of
// QZUSB_DEVICE (nullptr when unset) and `directory` the folder that is searched for "qzusb*".
int FindDevice(const char* namedDevice, const char* directory, int index, char* path, int size);

}  // namespace tavolin::beacon
