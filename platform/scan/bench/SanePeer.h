// The feeder benchmark's peer: SANE's own loop reading every page of a
// device's document feeder into memory.
#pragma once

#include <string>

void SanePeerInit();
// The pages read from Device's feeder at Dpi; aborts when it cannot open.
int SanePeerFeederBatch(const std::string& Device, int Dpi);
