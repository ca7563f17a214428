/*
 * Manages ownership inside VARIANT values: a VT_BSTR owns its string and a VT_DISPATCH holds one
 * reference. VariantClear frees what the value owns and resets it to empty. Every Variant setter
 * clears first, so the old contents are released before the new kind is written. IndexOf and
 * TextOf read arguments and accept only the kinds they name.
 */
#include "com/com_variant.h"

namespace com {

void VariantInit(VARIANT* v) {
    v->vt = VT_EMPTY;
    v->lVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_POINTER;
    if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    else if (v->vt == VT_DISPATCH && v->pdispVal) v->pdispVal->Release();
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
    if (!dest || !source) return E_POINTER;
    // Copying onto itself would clear the source before it is read.
    if (dest == source) return S_OK;
    // The copy is finished first, with the string duplicated or a reference added, and dest is
    // cleared only after that, so on E_OUTOFMEMORY dest is left unchanged.
    VARIANT copy = *source;
    if (source->vt == VT_BSTR && source->bstrVal) {
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if (source->vt == VT_DISPATCH && source->pdispVal) {
        source->pdispVal->AddRef();
    }
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

void Variant::SetI2(SHORT n) {
    VariantClear(&v);
    v.vt = VT_I2;
    v.iVal = n;
}

void Variant::SetI4(LONG n) {
    VariantClear(&v);
    v.vt = VT_I4;
    v.lVal = n;
}

void Variant::SetBool(bool b) {
    VariantClear(&v);
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

void Variant::SetDate(DATE d) {
    VariantClear(&v);
    v.vt = VT_DATE;
    v.date = d;
}

void Variant::SetNull() {
    VariantClear(&v);
    v.vt = VT_NULL;
}

bool Variant::SetText(std::u16string_view text) {
    VariantClear(&v);
    BSTR s = SysAllocStringLen(text.data(), static_cast<unsigned>(text.size()));
    // If allocation fails, the value stays empty from the clear above and false is returned.
    if (!s) return false;
    v.vt = VT_BSTR;
    v.bstrVal = s;
    return true;
}

void Variant::SetDispatch(IDispatch* object) {
    VariantClear(&v);
    if (object) object->AddRef();
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
}

HRESULT IndexOf(const VARIANT& v, LONG* n) {
    if (v.vt == VT_I2) *n = v.iVal;
    else if (v.vt == VT_I4) *n = v.lVal;
    else return DISP_E_TYPEMISMATCH;
    return S_OK;
}

HRESULT TextOf(const VARIANT& v, std::u16string* text) {
    if (v.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    *text = std::u16string(View(v.bstrVal));
    return S_OK;
}

}  // namespace com
