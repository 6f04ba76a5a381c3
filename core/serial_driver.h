// The interrupt-driven driver for the 8250 UART: receive and transmit rings,
// flow control by CTS, DSR and XON/XOFF, line set-up through the BIOS.
#pragma once

#include <cstdint>
#include <span>

struct Board;

// The serial port (1 or 2) the driver opens for a configured port number: a
// number outside 1..2 is taken as the nearer of them.
inline int SerialPortNumber(int port) {
  return port >= 2 ? 2 : 1;
}

void ComInit(Board& board, int16_t receive_size, int16_t transmit_size, int16_t high_mark,
             int16_t nine_tenths_mark, int16_t low_mark);
bool ComOpen(Board& board, int port, uint16_t speed, char parity, int data_bits, int stop_bits);
void ComSetLine(Board& board, int port, uint16_t speed, char parity, int data_bits, int stop_bits);
void ComClose(Board& board, bool drop_dtr);
void ComShutdown(Board& board);
void ComSendByte(Board& board, uint8_t byte);
// Queues the bytes in order, as ComSendByte would one by one, but starts the
// transmitter once for all that fit, so one handler pass sends them. Each
// byte that finds the ring full waits for room as ComSendByte's byte does
// (the send time-out, then it is dropped; a board that is ending waits no
// more).
void ComSendBytes(Board& board, std::span<const uint8_t> bytes);
// How many more bytes the transmit ring takes without a wait.
uint16_t ComTransmitRoom(Board& board);
bool ComByteReady(Board& board);
bool ComReadByte(Board& board, uint8_t& byte);
// The byte `ahead` places after the next one in the receive ring (0: the
// next), left there; false when the ring holds no such byte.
bool ComPeekByte(Board& board, size_t ahead, uint8_t& byte);
uint16_t ComReadTimed(Board& board, int seconds);
void ComFlushInput(Board& board);
void ComFlushOutput(Board& board);
bool ComRinging(Board& board);
