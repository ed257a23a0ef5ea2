// libFuzzer target: loading and querying .gif files.
#include "fuzzload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzLoad(data, size, "gif"); }
