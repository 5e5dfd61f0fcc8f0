// Dropping onto the Win32 editor window: what the drop target accepts and what text it hands on,
// fed with a real IDataObject, and the target's registration with the window.
#include <gtest/gtest.h>

#include <windows.h>  // first: the Windows headers below need its types

#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hosts/event_log.hpp"
#include "hosts/test_editor.hpp"
#include "hosts/win32_display_fixture.hpp"
#include "hosts/win32_drop_data.hpp"
#include "windowing/win32_drop_target.hpp"

namespace quorle::test {
namespace {

using namespace quorle::windowing;

// A file in the temporary folder, removed with this object.
struct TempFile {
    std::filesystem::path path;
    TempFile(const std::string& name, const std::string& content)
        : path(std::filesystem::temp_directory_path() / name) {
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

struct DropOutcome {
    DWORD hover_effect = 0;
    DWORD drop_effect = 0;
    std::optional<std::string> text;  // what the target handed on
};

// Drags the data over a fresh target and drops it, as OLE does during a drag whose source
// allows the effects `allowed`.
DropOutcome drag_and_drop(IDataObject* data, DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK) {
    DropOutcome out;
    auto* target = new Win32DropTarget([&](std::string text) { out.text = std::move(text); });
    const POINTL at{10, 10};
    DWORD effect = allowed;
    EXPECT_EQ(target->DragEnter(data, MK_LBUTTON, at, &effect), S_OK);
    out.hover_effect = effect;
    effect = allowed;
    EXPECT_EQ(target->DragOver(MK_LBUTTON, at, &effect), S_OK);
    EXPECT_EQ(effect, out.hover_effect) << "DragOver agrees with DragEnter";
    effect = allowed;
    EXPECT_EQ(target->Drop(data, 0, at, &effect), S_OK);
    out.drop_effect = effect;
    target->Release();
    data->Release();
    return out;
}

TEST(Win32DropTarget, AcceptsTextAndSmallFilesAsUtf8AndRefusesTheRest) {
    const std::string preset = "{\"name\": \"\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB9\"}";
    const TempFile small("quorle_drop_small.txt", preset);
    const TempFile marked("quorle_drop_marked.txt", "\xEF\xBB\xBF" + preset);
    const TempFile other("quorle_drop_other.txt", "second file");
    const TempFile huge("quorle_drop_huge.txt", std::string(kMaxDroppedFileBytes + 1, 'x'));
    const TempFile limit("quorle_drop_limit.txt", std::string(kMaxDroppedFileBytes, 'y'));
    const std::wstring missing = (std::filesystem::temp_directory_path() / "quorle_drop_missing.txt").wstring();

    struct Case {
        const char* name;
        IDataObject* data;
        std::optional<std::string> text;  // none: refused
        bool hover_accepted;
    };
    const Case cases[] = {
        {"unicode text", Win32DropData::text(L"{\"name\": \"\u00e9t\u00e9 \U0001F3B9\"}"), preset, true},
        {"empty text", Win32DropData::text(L""), std::string(), true},
        {"a file", Win32DropData::files({small.path.wstring()}), preset, true},
        {"a file starting with a byte order mark", Win32DropData::files({marked.path.wstring()}), preset, true},
        {"the first of two files", Win32DropData::files({small.path.wstring(), other.path.wstring()}), preset, true},
        {"a file of exactly 1 MiB", Win32DropData::files({limit.path.wstring()}),
         std::string(kMaxDroppedFileBytes, 'y'), true},
        {"a file over 1 MiB", Win32DropData::files({huge.path.wstring()}), std::nullopt, true},
        {"a missing file", Win32DropData::files({missing}), std::nullopt, true},
        {"a folder", Win32DropData::files({std::filesystem::temp_directory_path().wstring()}), std::nullopt, true},
        {"an empty file list", Win32DropData::files({}), std::nullopt, true},
        {"ANSI text only", new Win32DropData(CF_TEXT, {'h', 'i', '\0'}), std::nullopt, false},
        {"a bitmap", new Win32DropData(CF_DIB, std::vector<char>(64, 0)), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DropOutcome out = drag_and_drop(c.data);
        EXPECT_EQ(out.hover_effect, c.hover_accepted ? DWORD(DROPEFFECT_COPY) : DWORD(DROPEFFECT_NONE));
        EXPECT_EQ(out.drop_effect, c.text ? DWORD(DROPEFFECT_COPY) : DWORD(DROPEFFECT_NONE));
        EXPECT_EQ(out.text, c.text);
    }
}

// The answer is one of the effects the source allows: a copy where it may, else a link; a
// move only takes text (a file moved would be deleted by its source); with none of these the
// drop is refused and nothing is handed on.
TEST(Win32DropTarget, TheAnswerIsAnEffectTheSourceAllows) {
    const TempFile file("quorle_drop_effects.txt", "from a file");
    constexpr DWORD kCopy = DROPEFFECT_COPY, kMove = DROPEFFECT_MOVE, kLink = DROPEFFECT_LINK;
    struct Case {
        const char* name;
        bool file;
        DWORD allowed;
        DWORD answer;
    };
    const Case cases[] = {
        {"text, copy or move", false, kCopy | kMove, kCopy},
        {"text, move only", false, kMove, kMove},
        {"text, link or move", false, kLink | kMove, kLink},
        {"text, nothing allowed", false, DROPEFFECT_NONE, DROPEFFECT_NONE},
        {"text, scroll bit only", false, DWORD(DROPEFFECT_SCROLL), DROPEFFECT_NONE},
        {"a file, copy or move", true, kCopy | kMove, kCopy},
        {"a file, link or move", true, kLink | kMove, kLink},
        {"a file, move only", true, kMove, DROPEFFECT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drop_effect(c.allowed, c.file), c.answer);
        IDataObject* data = c.file ? Win32DropData::files({file.path.wstring()}) : Win32DropData::text(L"from text");
        const DropOutcome out = drag_and_drop(data, c.allowed);
        EXPECT_EQ(out.hover_effect, c.answer);
        EXPECT_EQ(out.drop_effect, c.answer);
        if (c.answer == DROPEFFECT_NONE)
            EXPECT_FALSE(out.text);
        else
            EXPECT_EQ(out.text, c.file ? "from a file" : "from text");
    }
}

TEST(Win32DropTarget, TextWithoutATerminatorEndsAtItsMemory) {
    const std::wstring units = L"abc";
    std::vector<char> bytes(units.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), units.data(), bytes.size());
    const DropOutcome out = drag_and_drop(new Win32DropData(CF_UNICODETEXT, std::move(bytes)));
    // GlobalAlloc may round the block up with zeros: the text is at least the units given.
    ASSERT_TRUE(out.text);
    EXPECT_EQ(out.text->substr(0, 3), "abc");
}

class Win32DropWindowTest : public Win32DisplayTest {};

TEST_F(Win32DropWindowTest, TheOpenWindowHoldsADropTargetAndGivesItBackOnClose) {
    TestEditor editor;
    ASSERT_TRUE(editor.open(parent().id()));
    const HWND child = reinterpret_cast<HWND>(editor.window()->native_handle());
    ASSERT_TRUE(IsWindow(child));
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    auto* probe = new Win32DropTarget([](std::string) {});
    EXPECT_EQ(RegisterDragDrop(child, probe), DRAGDROP_E_ALREADYREGISTERED);
    editor.close();
    EXPECT_FALSE(IsWindow(child));
    // Reopened, the window registers again: the first close revoked its target.
    ASSERT_TRUE(editor.open(parent().id()));
    const HWND again = reinterpret_cast<HWND>(editor.window()->native_handle());
    EXPECT_EQ(RegisterDragDrop(again, probe), DRAGDROP_E_ALREADYREGISTERED);
    editor.close();
    probe->Release();
    OleUninitialize();
}

}  // namespace
}  // namespace quorle::test
