// The services an application lends its widgets through the platform: each interface finds
// exactly what was offered as it, from a widget's shell as from the platform.
#include <gtest/gtest.h>

#include "toolkit_support.hpp"

namespace quorle::toolkit {
namespace {

struct Sink {
    virtual ~Sink() = default;
    int ended = 0;
};
struct OtherSink : Sink {};
struct Unrelated {};

TEST(ToolkitServices, EachInterfaceFindsOnlyWhatWasOfferedAsIt) {
    testing::FakePlatform platform;
    std::vector<int> messages;
    Shell<int> shell(messages, &platform);
    Services& services = platform.services();

    Sink sink;
    OtherSink other;
    EXPECT_EQ(shell.platform()->services().find<Sink>(), nullptr) << "nothing offered";
    services.provide<Sink>(&sink);
    EXPECT_EQ(shell.platform()->services().find<Sink>(), &sink);
    EXPECT_EQ(services.find<OtherSink>(), nullptr) << "offered as its base only";
    EXPECT_EQ(services.find<Unrelated>(), nullptr);

    services.provide<OtherSink>(&other);
    EXPECT_EQ(services.find<OtherSink>(), &other);
    EXPECT_EQ(services.find<Sink>(), &sink) << "each type keeps its own";

    services.provide<Sink>(&other);
    EXPECT_EQ(services.find<Sink>(), &other) << "a new offer replaces the old";
    services.provide<Sink>(nullptr);
    EXPECT_EQ(services.find<Sink>(), nullptr) << "withdrawn";
    EXPECT_EQ(services.find<OtherSink>(), &other);
}

}  // namespace
}  // namespace quorle::toolkit
