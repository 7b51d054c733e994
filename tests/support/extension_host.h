#pragma once

// The stand-in host with the test shell extension loaded and registered for
// the whole suite, and what the extension recorded: a test starts only once
// the extension is there.

#include <gtest/gtest.h>

#include "plugin_host.h"
#include "test_extension_client.h"

namespace e2e {

class PluginHostWithExtension : public PluginHost {
protected:
    static void SetUpTestSuite() { extension_ = new test_extension::Client(); }
    static void TearDownTestSuite() {
        delete extension_;
        extension_ = nullptr;
    }
    // A fixture's own set-up goes on only when this one had no fatal failure
    // (HasFatalFailure).
    void SetUp() override {
        ASSERT_TRUE(extension_->Ok()) << "the test shell extension did not load or register";
        PluginHost::SetUp();
    }

    static test_extension::Record& Ext() { return extension_->Get(); }

    static inline test_extension::Client* extension_ = nullptr;
};

}  // namespace e2e
