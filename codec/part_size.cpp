// Part sizes: 64-bit inside the codec, clamped where the record keeps 32 bits.
#include "reader_steps.h"

#include "velcore.h"

#include <climits>
#include <sys/stat.h>

void SetPartLen(mdat_part* Part, long long Size) {
    if (Size > INT_MAX) {
        com_Log("VL Warning: part \"%s\" has %lld bytes; its size is recorded as %d", Part->PartName, Size, INT_MAX);
        Size = INT_MAX;
    }
    Part->Len = Size < 0 ? 0 : static_cast<int>(Size);
}

long long PartFileSize(const char* Path) {
    struct stat info {};
    if (stat(Path, &info) != 0) return -1;
    return static_cast<long long>(info.st_size);
}
