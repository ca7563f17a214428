// Streams of the stand-in: over a property's content (OpenProperty) and over
// a file (OpenStreamOnFile).
#pragma once

#include <functional>
#include <string>

#include "mapi/mapi_interfaces.h"

namespace mapi {

// CopyTo in terms of Read and Write, for every stream kind.
class StreamBase : public IStream {
public:
    HRESULT CopyTo(IStream* to, std::uint64_t cb, std::uint64_t* read, std::uint64_t* written) override;
};

// A stream over a property's bytes. A writable stream hands its content to
// commit on Commit and, when written since, on its last Release; it keeps
// owner alive until then.
IStream* NewPropertyStream(IUnknown* owner, std::string content, bool writable,
                           std::function<HRESULT(const std::string&)> commit);

}  // namespace mapi
