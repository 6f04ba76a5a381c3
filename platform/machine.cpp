#include "platform/machine.h"

namespace platform {

// Stand-in until the emulated UART and interrupt controller land: no UART
// answers on any port.
struct Machine::Impl {};

Machine::Machine() : impl_(std::make_unique<Impl>()) {}
Machine::~Machine() { Stop(); }
uint8_t Machine::In(uint16_t) { return 0xFF; }
void Machine::Out(uint16_t, uint8_t) {}
InterruptVector Machine::GetVector(uint8_t) { return {}; }
void Machine::SetVector(uint8_t, InterruptVector) {}
void Machine::DisableInterrupts() {}
void Machine::EnableInterrupts() {}
void Machine::BiosSerialInit(uint8_t, uint8_t) {}
void Machine::ConnectLine(int, LineDevice*) {}
void Machine::Settle() {}
void Machine::Stop() {}

}  // namespace platform
