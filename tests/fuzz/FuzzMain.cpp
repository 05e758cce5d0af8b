// libFuzzer's entry point for one target; the build names the entry function.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return VR30_FUZZ_ENTRY(data, size);
}
