/*
 * Opening reports success, yet no byte or ring ever arrives and whatever is sent is dropped.
 */
#include "line/serial_driver.h"

#include "core/board.h"

// Stand-ins until the serial driver lands.
void ComInit(Board&, int16_t, int16_t, int16_t, int16_t, int16_t) {}
bool ComOpen(Board&, int, uint16_t, char, int, int) { return true; }
void ComSetLine(Board&, int, uint16_t, char, int, int) {}
void ComClose(Board&, bool) {}
void ComShutdown(Board&) {}
void ComSendByte(Board&, uint8_t) {}
bool ComByteReady(Board&) { return false; }
// The byte is zeroed even on false, so the caller's variable is never left unset.
bool ComReadByte(Board&, uint8_t& byte) {
  byte = 0;
  return false;
}
// Returns at once; 256 is above any byte value (0 to 255), so it cannot pass for received data.
uint16_t ComReadTimed(Board&, int) { return 256; }
void ComFlushInput(Board&) {}
void ComFlushOutput(Board&) {}
bool ComRinging(Board&) { return false; }
