/*
 * Maps POSIX errno values to HRESULT codes, folding related errors into one code and any unlisted
 * value into E_FAIL.
 */
#include <cerrno>

#include "com/com_result.h"

namespace com {

HRESULT FromErrno(int error) {
    switch (error) {
    case ENOMEM:
        return E_OUTOFMEMORY;
    case EACCES:
    case EPERM:
    case EROFS:
        return E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR:
        return MakeCode(0x80070002);  // ERROR_FILE_NOT_FOUND
    case ENOSPC:
    case EDQUOT:
        return MakeCode(0x80070070);  // ERROR_DISK_FULL
    default:
        return E_FAIL;
    }
}

}  // namespace com
