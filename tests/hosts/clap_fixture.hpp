// A test suite over the built Quorle.clap, loaded once per suite.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "hosts/clap_host.hpp"
#include "quorle_test_paths.hpp"

namespace quorle::test {

class ClapLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        library_ = ClapLibrary::open(QUORLE_CLAP_PATH, &error).release();
        ASSERT_NE(library_, nullptr) << error;
    }
    // Every host callback the test made the plug-in call must have kept CLAP's thread and
    // state rules.
    void TearDown() override {
        for (const auto& broken : take_clap_rule_violations()) ADD_FAILURE() << broken;
    }
    static void TearDownTestSuite() {
        delete library_;
        library_ = nullptr;
    }
    static const ClapLibrary& lib() { return *library_; }

    inline static ClapLibrary* library_ = nullptr;
};

}  // namespace quorle::test
