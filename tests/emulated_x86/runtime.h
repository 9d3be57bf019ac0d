// The run time of the checking program (runtime.cpp).
#pragma once

// Writes `text` to the first serial port.
void WriteText(const char* text);
// Writes `value` in decimal.
void WriteNumber(unsigned long long value);
// Ends the emulator's run.
[[noreturn]] void Shutdown();

// The checks (kernels_check.cpp), which end their report with the line
// "N passed, M failed".
extern "C" void RunChecks();
