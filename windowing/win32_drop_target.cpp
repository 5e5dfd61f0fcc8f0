/*
 * Answers OLE drags over the window and turns an accepted drop into UTF-8 text for a callback.
 * DragEnter inspects the data and stores the verdict in two flags; DragOver, which receives no
 * data object, answers from them. Drop asks the data again, agrees an effect, and only then reads
 * the content through Held. Text wins over a file whenever both are offered.
 */
#include "windowing/win32_drop_target.hpp"

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "windowing/win32_text.hpp"

namespace quorle::windowing {
namespace {

// Requests the whole content (index -1) in global memory, the one medium Held can lock.
FORMATETC format_of(CLIPFORMAT format) { return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

bool offers(IDataObject* data, CLIPFORMAT format) {
    FORMATETC f = format_of(format);
    // Only asks whether the format is available; nothing is transferred, which keeps hovering
    // cheap.
    return data && data->QueryGetData(&f) == S_OK;
}

bool acceptable(IDataObject* data) { return offers(data, CF_UNICODETEXT) || offers(data, CF_HDROP); }

// The medium's global memory, locked for the lifetime of this object.
class Held {
public:
    Held(IDataObject* data, CLIPFORMAT format) {
        FORMATETC f = format_of(format);
        if (data->GetData(&f, &medium_) != S_OK) return;
        // Set before the medium type is checked, so that a medium of another type is still
        // released while pointer() stays null.
        got_ = true;
        if (medium_.tymed != TYMED_HGLOBAL) return;
        bytes_ = GlobalSize(medium_.hGlobal);
        pointer_ = GlobalLock(medium_.hGlobal);
    }
    // The lock goes first, since releasing the medium may free the memory.
    ~Held() {
        if (pointer_) GlobalUnlock(medium_.hGlobal);
        if (got_) ReleaseStgMedium(&medium_);
    }
    // A copy would unlock and release the same medium twice.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    const void* pointer() const { return pointer_; }
    SIZE_T bytes() const { return bytes_; }
    HGLOBAL global() const { return medium_.hGlobal; }

private:
    STGMEDIUM medium_{};
    bool got_ = false;
    void* pointer_ = nullptr;
    SIZE_T bytes_ = 0;
};

std::optional<std::string> text_of(IDataObject* data) {
    Held held(data, CF_UNICODETEXT);
    if (!held.pointer()) return std::nullopt;
    // The memory may be larger than the text and need not hold its terminator.
    const auto* units = static_cast<const wchar_t*>(held.pointer());
    // Counted in whole UTF-16 units: a 12-byte block holding "abc" and a terminator has capacity 6
    // and yields length 3.
    const std::size_t capacity = held.bytes() / sizeof(wchar_t);
    std::size_t length = 0;
    while (length < capacity && units[length] != L'\0') ++length;
    return utf8_of_utf16(std::wstring_view(units, length));
}

std::optional<std::string> first_file_of(IDataObject* data) {
    Held held(data, CF_HDROP);
    if (!held.pointer()) return std::nullopt;
    auto drop = static_cast<HDROP>(const_cast<void*>(held.pointer()));
    // Index 0xFFFFFFFF asks for the number of files.
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 0) return std::nullopt;
    // The length excludes the terminator, which the next call does write: a path of 8 units needs
    // a buffer of 9, and that call must return 8 again.
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    if (DragQueryFileW(drop, 0, path.data(), length + 1) != length) return std::nullopt;
    path.resize(length);

    std::error_code error;
    const std::filesystem::path file(path);
    // The error_code overloads report a missing or unreadable path without throwing, so no
    // exception leaves through the COM call. Folders are refused here too.
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kMaxDroppedFileBytes) return std::nullopt;
    // Binary mode keeps line endings as they are and does not stop at a Ctrl+Z byte.
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is checked again because the file may have grown since it was measured.
    if (in.bad() || text.size() > kMaxDroppedFileBytes) return std::nullopt;
    // Editors on Windows often start a UTF-8 file with a byte order mark: not part of the text.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

}  // namespace

std::optional<std::string> dropped_text(IDataObject* data) {
    if (!data) return std::nullopt;
    // If the offered text cannot be read the result is none; the file is not tried instead.
    if (offers(data, CF_UNICODETEXT)) return text_of(data);
    if (offers(data, CF_HDROP)) return first_file_of(data);
    return std::nullopt;
}

// The order of tests decides: text with link and move allowed gives a link, while a file with only
// move allowed gives none.
DWORD drop_effect(DWORD allowed, bool file) {
    if (allowed & DROPEFFECT_COPY) return DROPEFFECT_COPY;
    if (allowed & DROPEFFECT_LINK) return DROPEFFECT_LINK;
    if (!file && (allowed & DROPEFFECT_MOVE)) return DROPEFFECT_MOVE;
    return DROPEFFECT_NONE;
}

Win32DropTarget::Win32DropTarget(std::function<void(std::string)> on_text) : on_text_(std::move(on_text)) {}

HRESULT STDMETHODCALLTYPE Win32DropTarget::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
        *object = static_cast<IDropTarget*>(this);
        // The pointer handed out is a reference of its own, which the caller must release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE Win32DropTarget::AddRef() { return ULONG(InterlockedIncrement(&references_)); }

ULONG STDMETHODCALLTYPE Win32DropTarget::Release() {
    const LONG left = InterlockedDecrement(&references_);
    // The object deletes itself, so it must be created with new. The count is held in a local
    // because members are gone after this line.
    if (left == 0) delete this;
    return ULONG(left);
}

// `effect` comes in as what the source allows and goes out as what the drop would do.
HRESULT STDMETHODCALLTYPE Win32DropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    acceptable_ = acceptable(data);
    file_ = acceptable_ && !offers(data, CF_UNICODETEXT);
    if (effect) *effect = acceptable_ ? drop_effect(*effect, file_) : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Win32DropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    // Worked out afresh on each call, since the source passes its allowed effects in again through
    // the same variable.
    if (effect) *effect = acceptable_ ? drop_effect(*effect, file_) : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Win32DropTarget::DragLeave() {
    acceptable_ = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Win32DropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    acceptable_ = false;
    // Taken from the data being dropped, not from the flag DragEnter left.
    const bool file = !offers(data, CF_UNICODETEXT);
    // Without an effect pointer the allowed effects are unknown, and a copy is assumed, which
    // leaves the source's data alone.
    const DWORD answer = effect ? drop_effect(*effect, file) : DROPEFFECT_COPY;
    // A drop the source allows nothing we do for is not taken.
    std::optional<std::string> text = answer != DROPEFFECT_NONE ? dropped_text(data) : std::nullopt;
    if (effect) *effect = text ? answer : DROPEFFECT_NONE;
    // Runs inside the Drop call, after the effect is set. An empty callback is skipped because
    // calling it would throw.
    if (text && on_text_) on_text_(std::move(*text));
    return S_OK;
}

}  // namespace quorle::windowing
