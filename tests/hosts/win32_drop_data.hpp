// A drag source's data for the Win32 drop tests: one format in global memory, as a drag source
// offers it (a real IDataObject, counted as COM counts it).
#pragma once
#include <windows.h>  // first: the Windows headers below need its types

#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorle::test {

// Lives on the heap and deletes itself: the destructor is private, so the last Release is the way
// to end it. A drop target asks QueryGetData whether the format fits, then gets its own copy of
// the bytes from GetData.
class Win32DropData final : public IDataObject {
public:
    Win32DropData(CLIPFORMAT format, std::vector<char> bytes) : format_(format), bytes_(std::move(bytes)) {}

    // The caller receives the first reference and must Release it. The terminating null is copied
    // too: "abc" becomes 4 units, 8 bytes.
    static Win32DropData* text(const std::wstring& text) {
        std::vector<char> bytes((text.size() + 1) * sizeof(wchar_t));
        std::memcpy(bytes.data(), text.c_str(), bytes.size());
        return new Win32DropData(CF_UNICODETEXT, std::move(bytes));
    }
    // A file list: DROPFILES, then the wide paths each ending in a null, then one more null.
    static Win32DropData* files(const std::vector<std::wstring>& paths) {
        std::vector<char> bytes(sizeof(DROPFILES));
        DROPFILES header{};
        // An offset from the start of the block to the first path, which here follows the header
        // directly.
        header.pFiles = sizeof(DROPFILES);
        header.fWide = TRUE;
        std::memcpy(bytes.data(), &header, sizeof header);
        auto append = [&](const wchar_t* s, std::size_t units) {
            const auto* p = reinterpret_cast<const char*>(s);
            bytes.insert(bytes.end(), p, p + units * sizeof(wchar_t));
        };
        for (const auto& path : paths) append(path.c_str(), path.size() + 1);
        // This null closes the list. With no paths at all the block is the header and this one
        // null.
        append(L"", 1);
        return new Win32DropData(CF_HDROP, std::move(bytes));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the member is gone after the delete.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        // Each call allocates a new block. With pUnkForRelease null the receiver owns it and frees
        // it through ReleaseStgMedium.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
        if (!memory) return E_OUTOFMEMORY;
        std::memcpy(GlobalLock(memory), bytes_.data(), bytes_.size());
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        // tymed is a bit mask, so a request that lists other media besides global memory still
        // matches. Aspect and index are not looked at.
        return format && format->cfFormat == format_ && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        // COM wants ptd cleared even when the call is not implemented.
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    ~Win32DropData() = default;
    CLIPFORMAT format_;
    std::vector<char> bytes_;
    // Starts at one, the creator's own reference.
    ULONG references_ = 1;
};

}  // namespace quorle::test
