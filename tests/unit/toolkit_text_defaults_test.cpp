// An application's boot text settings apply to text built under them and never leak out.
#include <gtest/gtest.h>

#include "toolkit/toolkit.hpp"

using namespace quorle::toolkit;

TEST(ToolkitTextDefaults, ApplyWhileScopedAndRestoreAfter) {
    const float before = text("a").size;
    {
        ScopedTextDefaults scoped({Font::mono(Weight::Medium), 16});
        const Text t = text("a");
        EXPECT_EQ(t.size, 16);
        EXPECT_EQ(t.font, Font::mono(Weight::Medium));
        EXPECT_EQ(text("b").with_size(11).size, 11);  // a view's own size wins
        EXPECT_GT(t.measure().height, text("a").with_size(14).measure().height);
    }
    EXPECT_EQ(text("a").size, before);
    EXPECT_EQ(text("a").font, Font::geist());
}
