// Any byte string must load or fail with XlsError: no crash, no hang, no
// unbounded allocation.
#include "SheetReaderTarget.h"
#include "formats/XlsxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return readSheetInput(&XlsxReader::readBytes, data, size);
}
