// What the Win32 window accepts when something is dragged onto it: text, or a file read as
// text (the first one, up to 1 MiB). Anything else is refused while it hovers. GUI thread.
#pragma once

#include <windows.h>  // first: the Windows headers below need its types

#include <ole2.h>

#include <functional>
#include <optional>
#include <string>

namespace quorle::windowing {

inline constexpr unsigned long long kMaxDroppedFileBytes = 1024ull * 1024ull;

// The dropped text as UTF-8, or none when the data offers neither text nor a readable file
// small enough.
std::optional<std::string> dropped_text(IDataObject* data);

// The effect to answer a drag whose source allows `allowed` (DROPEFFECT_ bits): a copy when the
// source allows one, else a link (the source keeps its data either way); a move only for text,
// which the drop then takes from the source, never for a file, which the source would delete.
// DROPEFFECT_NONE when none of these is allowed.
DWORD drop_effect(DWORD allowed, bool file);

// Reference counted as COM requires; the window holds one reference while it is registered.
class Win32DropTarget final : public IDropTarget {
public:
    explicit Win32DropTarget(std::function<void(std::string)> on_text);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL at, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override;

private:
    ~Win32DropTarget() = default;

    std::function<void(std::string)> on_text_;
    LONG references_ = 1;
    bool acceptable_ = false;  // what the drag in progress offers
    bool file_ = false;        // it offers a file and no text
};

}  // namespace quorle::windowing
