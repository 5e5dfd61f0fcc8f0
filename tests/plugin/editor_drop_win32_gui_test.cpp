// Dropping onto Quorle's editor on Windows, through the real binary in the in-repo CLAP host
// under Wine: a real OLE drag (DoDragDrop with a drag source of ours, driven by the mouse) ends
// over the editor's window, and a preset text, or a text file holding one, reaches the editor's
// paste: the host's parameters take the sound. A source that allows only moving a file gets no
// drop.
#include <gtest/gtest.h>

// The editor's own headers first: the platform's macros, which the host headers bring in, would
// rename names in them.
#include "kestrune/src/presets/factory_preset.hpp"
#include "kestrune/src/presets/preset_text.hpp"

#include <windows.h>  // first: the Windows headers below need its types

#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/clap_editor_fixture.hpp"
#include "hosts/win32_drop_data.hpp"

namespace quorle::test {
namespace {

// The drop's text as the drag source offers it: UTF-16.
std::wstring drop_test_wide(const std::string& utf8) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(std::size_t(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), units);
    return wide;
}

// Drops when the left button goes up, gives up on Escape; the system's cursors.
class DropTestSource final : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
            *object = static_cast<IDropSource*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }  // lives on the test's stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
        if (escape) return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

class EditorDropTest : public ClapEditorTest {
protected:
    void SetUp() override {
        ClapEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        ole_ = true;
        upper16_ = param_id("Upper 16'");
        ASSERT_TRUE(upper16_) << "the plug-in lists the upper manual's 16' drawbar";
    }
    void TearDown() override {
        xdotool("mouseup 1");
        if (ole_) OleUninitialize();
        ClapEditorTest::TearDown();
    }

    // A preset text that sets the upper 16' drawbar to `level`, the rest as Init.
    static std::string preset_with_upper16(std::uint8_t level) {
        kestrune::presets::PresetSettings s = kestrune::presets::factory_preset(kestrune::presets::FactoryPreset::Init);
        s.upper[0] = level;
        return kestrune::presets::write_preset_text(s);
    }
    std::optional<int> upper16() {
        const auto v = plugin_->param_value(*upper16_);
        return v ? std::optional<int>(int(std::lround(*v))) : std::nullopt;
    }

    // A real drag: the left button goes down over the host's window beside the editor, the
    // pointer moves onto the editor and the button goes up there. The input is queued before
    // DoDragDrop starts, and its loop takes it in order: the drop lands on the editor's window.
    // Returns DoDragDrop's result; `effect` the effect the target answered.
    HRESULT drag_onto_editor(IDataObject* data, DWORD allowed, DWORD* effect) {
        EXPECT_TRUE(xdotool("mousemove --sync " + screen(1000, 700) + " mousedown 1"));
        EXPECT_TRUE(move_pointer_to(kParentX + 450, kParentY + 300));
        EXPECT_TRUE(release_button(1));
        DropTestSource source;
        const HRESULT r = DoDragDrop(data, &source, allowed, effect);
        data->Release();
        return r;
    }

    bool ole_ = false;
    std::optional<abi::clap_id> upper16_;
};

TEST_F(EditorDropTest, APresetTextAndATextFileDroppedOnTheEditorArePasted) {
    ASSERT_TRUE(upper16());
    ASSERT_NE(upper16(), 3);
    DWORD effect = 0;
    EXPECT_EQ(drag_onto_editor(Win32DropData::text(drop_test_wide(preset_with_upper16(3))),
                               DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect),
              DRAGDROP_S_DROP);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY)) << "a copy, which the source allows";
    EXPECT_TRUE(pump_until([&] { return upper16() == 3; }))
        << "the dropped text is pasted; 16' now " << upper16().value_or(-1);

    const std::filesystem::path path = std::filesystem::temp_directory_path() / "quorle_dropped_preset.txt";
    std::ofstream(path, std::ios::binary) << preset_with_upper16(5);
    effect = 0;
    EXPECT_EQ(drag_onto_editor(Win32DropData::files({path.wstring()}), DROPEFFECT_COPY | DROPEFFECT_LINK, &effect),
              DRAGDROP_S_DROP);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    EXPECT_TRUE(pump_until([&] { return upper16() == 5; }))
        << "the dropped file is pasted; 16' now " << upper16().value_or(-1);

    // A source that only moves its file: the editor refuses it (the paste would run inside the
    // drop, before DoDragDrop returns), and takes the next drop again.
    std::ofstream(path, std::ios::binary) << preset_with_upper16(1);
    effect = 0;
    const HRESULT refused = drag_onto_editor(Win32DropData::files({path.wstring()}), DROPEFFECT_MOVE, &effect);
    EXPECT_TRUE(refused == DRAGDROP_S_CANCEL || refused == DRAGDROP_S_DROP) << std::hex << refused;
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_EQ(upper16(), 5);
    effect = 0;
    EXPECT_EQ(drag_onto_editor(Win32DropData::text(drop_test_wide(preset_with_upper16(2))), DROPEFFECT_MOVE, &effect),
              DRAGDROP_S_DROP);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE)) << "text may move";
    EXPECT_TRUE(pump_until([&] { return upper16() == 2; }));
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace
}  // namespace quorle::test
