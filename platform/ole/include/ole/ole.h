// OLE structured storage (compound files): storages holding streams and
// sub-storages, read from and written to files through libgsf.
//
// A storage opened for writing keeps its changes in memory; Commit of the
// root writes the whole file to a temporary name beside the target and
// renames it into place, so a failed or abandoned save leaves the old file
// (or none) and never a half-written one. Sub-storages and streams show their
// changes to the root at once; their Commit has nothing more to do.
//
// Element names are UTF-8 here and at most 31 UTF-16 units in the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "com/com_object.h"

namespace ole {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;

constexpr bool Failed(HRESULT hr) { return hr < 0; }
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002);
inline constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005);
inline constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001E);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = static_cast<HRESULT>(0x80030109);
inline constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FB);
inline constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FC);

inline constexpr ULONG STGM_READ = 0x00000000;
inline constexpr ULONG STGM_WRITE = 0x00000001;
inline constexpr ULONG STGM_READWRITE = 0x00000002;
inline constexpr ULONG STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr ULONG STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr ULONG STGM_CREATE = 0x00001000;
inline constexpr ULONG STGM_TRANSACTED = 0x00010000;

inline constexpr ULONG STGFMT_DOCFILE = 5;
inline constexpr ULONG STGTY_STORAGE = 1;
inline constexpr ULONG STGTY_STREAM = 2;
inline constexpr ULONG STGC_DEFAULT = 0;

inline constexpr ULONG STREAM_SEEK_SET = 0;
inline constexpr ULONG STREAM_SEEK_CUR = 1;
inline constexpr ULONG STREAM_SEEK_END = 2;

struct CLSID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
bool operator==(const CLSID& a, const CLSID& b);

// What Stat and EnumElements tell of an element.
struct STATSTG {
    std::string name;  // UTF-8
    ULONG type = 0;    // STGTY_STORAGE or STGTY_STREAM
    std::uint64_t cbSize = 0;
    CLSID clsid{};
};

// Options of StgCreateStorageEx: version 3 files have 512-byte sectors,
// version 4 files 4096-byte ones.
struct STGOPTIONS {
    std::uint16_t usVersion = 3;
    std::uint16_t reserved = 0;
    ULONG ulSectorSize = 512;
};

// Storages, streams and enumerators are reference counted like the other
// COM-shaped objects: each one handed out carries one reference.
using Unknown = com::IUnknown;
template <class T>
using Ref = com::Ref<T>;

// The elements of one storage, as they were when EnumElements was called.
class IEnumSTATSTG : public Unknown {
public:
    // Up to celt elements into rgelt; S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;
    // S_FALSE when fewer than celt were left to pass over.
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    // Another enumerator over the same elements, at the same place.
    virtual HRESULT Clone(IEnumSTATSTG** ppenum) = 0;
};

class IStream : public Unknown {
public:
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
    virtual HRESULT Seek(std::int64_t move, ULONG origin, std::uint64_t* newPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t newSize) = 0;
    virtual HRESULT Commit(ULONG grfCommitFlags) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg) = 0;
};

class IStorage : public Unknown {
public:
    // Replaces an element of the same name.
    virtual HRESULT CreateStream(const std::string& name, ULONG grfMode, IStream** ppstm) = 0;
    virtual HRESULT OpenStream(const std::string& name, ULONG grfMode, IStream** ppstm) = 0;
    virtual HRESULT CreateStorage(const std::string& name, ULONG grfMode, IStorage** ppstg) = 0;
    virtual HRESULT OpenStorage(const std::string& name, ULONG grfMode, IStorage** ppstg) = 0;
    virtual HRESULT DestroyElement(const std::string& name) = 0;
    // An enumerator over the elements directly below this storage, in the
    // file's order; the reserved arguments must be zero and null.
    virtual HRESULT EnumElements(ULONG reserved1, void* reserved2, ULONG reserved3, IEnumSTATSTG** ppenum) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg) = 0;
    virtual HRESULT SetClass(const CLSID& clsid) = 0;
    virtual HRESULT Commit(ULONG grfCommitFlags) = 0;
};

// A new compound file of the given version (STGFMT_DOCFILE only); an
// existing file is replaced at Commit with STGM_CREATE and refused with
// STG_E_FILEALREADYEXISTS without it.
HRESULT StgCreateStorageEx(const char* path, ULONG grfMode, ULONG stgfmt, const STGOPTIONS* options,
                           IStorage** ppstg);
// A new version 3 compound file.
HRESULT StgCreateDocfile(const char* path, ULONG grfMode, IStorage** ppstg);
// An existing compound file: STG_E_FILENOTFOUND when missing,
// STG_E_INVALIDHEADER when it is not a compound file. With STGM_WRITE or
// STGM_READWRITE changes are written back at Commit; otherwise every change
// answers STG_E_ACCESSDENIED.
HRESULT StgOpenStorage(const char* path, ULONG grfMode, IStorage** ppstg);
// Every element directly below a storage, read through its enumerator.
HRESULT ListElements(IStorage* stg, std::vector<STATSTG>* elements);
HRESULT WriteClassStg(IStorage* pstg, const CLSID& clsid);
HRESULT ReadClassStg(IStorage* pstg, CLSID* clsid);

// Copies every stream and sub-storage of from, with the classes, into to;
// STG_E_DOCFILECORRUPT when storages nest implausibly deep.
HRESULT CopyStorage(IStorage* from, IStorage* to);
// A storage as the bytes of a version 3 compound file holding it as root,
// and such bytes opened as a read-only storage (STG_E_INVALIDHEADER when
// they are not a compound file).
HRESULT StorageToBytes(IStorage* from, std::string* bytes);
HRESULT StgOpenStorageOnBytes(const std::string& bytes, IStorage** ppstg);

}  // namespace ole
