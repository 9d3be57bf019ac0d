// The run time of the checking program (runtime.cpp).
#pragma once

// Writes `text` to the first serial port.
void WriteText(const char* text);
// Writes `value` in decimal.
void WriteNumber(unsigned long long value);
// Ends the emulator's run.
[[noreturn]] void Shutdown();

// The checks (kernels_check.cpp): 0 where every case passed.
extern "C" int RunChecks();
