// libFuzzer target: loading and querying .tif files.
#include "fuzzload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzLoad(data, size, "tif"); }
