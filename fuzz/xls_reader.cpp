// Any byte string must load or fail with XlsError: no crash, no hang, no
// unbounded allocation.
#include "SheetReaderTarget.h"
#include "formats/XlsReader.h"

// libgsf leaks a few directory entries when it gives up on some damaged
// containers; those leaks are in the library, not in the reader.
extern "C" const char *__lsan_default_suppressions() { return "leak:libgsf-1.so\nleak:libglib-2.0.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return readSheetInput(&XlsReader::readBytes, data, size);
}
