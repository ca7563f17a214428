// Compressed RTF bodies (PR_RTF_COMPRESSED), in the format of [MS-OXRTFCP].
#pragma once

#include "mapi_codes.h"
#include "mapi_interfaces.h"

namespace mapi {

inline constexpr ULONG STORE_UNCOMPRESSED_RTF = 0x00008000;
inline constexpr ULONG RTF_SYNC_RTF_CHANGED = 0x00000001;
inline constexpr ULONG RTF_SYNC_BODY_CHANGED = 0x00000002;

// Wraps a stream of compressed RTF. Without MAPI_MODIFY the new stream reads
// the RTF text (MAPI_E_CORRUPT_DATA when the compressed form is damaged);
// with it, what is written replaces the content of the compressed stream on
// Commit or on the last Release. Written RTF is stored in the uncompressed
// form of the format, which every reader accepts.
HRESULT WrapCompressedRTFStream(IStream* lpCompressedRTFStream, ULONG ulFlags,
                                IStream** lppUncompressedRTFStream);

// Stores of this provider keep RTF as written and say so with STORE_RTF_OK;
// there is never anything to bring in line, so the message is left as it is.
HRESULT RTFSync(IMessage* lpMessage, ULONG ulFlags, bool* lpfMessageUpdated);

}  // namespace mapi
