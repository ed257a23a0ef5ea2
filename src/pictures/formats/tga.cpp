// STUB: replaced by the real reader and writer.
#include "../fileformat.h"

void RegisterTgaFormats() {}
