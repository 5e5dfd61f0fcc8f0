// The library's CLAP entry record and its one plug-in factory.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/clap/clap_abi.hpp"
#include "bridge/clap/clap_plugin.hpp"
#include "bridge/core/library_export.hpp"
#include "bridge/core/logger.hpp"
#include "bridge/core/plugin.hpp"

namespace quorle::clap {

namespace {

// The descriptor points into these strings, so they live for the whole process.
struct DescriptorStore {
    // These are copies, and feature_ptrs holds the address of each copy's text. The list must not
    // change once the constructor has filled it, since a reallocation can move short strings and
    // leave those pointers dangling.
    std::vector<std::string> features;
    std::vector<const char*> feature_ptrs;
    clap_plugin_descriptor descriptor{};

    DescriptorStore() {
        const auto& id = bridge::core::plugin_identity();
        features = id.clap_features;
        for (const auto& f : features) feature_ptrs.push_back(f.c_str());
        // A CLAP host reads the features up to a null pointer. It has to be added before data() is
        // taken below, because a push_back can move the array.
        feature_ptrs.push_back(nullptr);
        descriptor.clap_version = kClapVersion;
        descriptor.id = id.clap_id.c_str();
        descriptor.name = id.name.c_str();
        descriptor.vendor = id.vendor.c_str();
        descriptor.url = id.url.c_str();
        descriptor.manual_url = id.url.c_str();
        descriptor.support_url = "";
        descriptor.version = id.version.c_str();
        descriptor.description = id.clap_description.c_str();
        descriptor.features = feature_ptrs.data();
    }
};

// The count of 1 goes with factory_descriptor, which accepts index 0 alone.
std::uint32_t factory_count(const clap_plugin_factory* factory) { return factory ? 1 : 0; }

const clap_plugin_descriptor* factory_descriptor(const clap_plugin_factory* factory, std::uint32_t index) {
    if (!factory || index != 0) return nullptr;
    // The first call builds the descriptor store, which allocates and can throw, so it runs inside
    // guarded with a null pointer as the fallback.
    return guarded("get_plugin_descriptor", static_cast<const clap_plugin_descriptor*>(nullptr),
                   [] { return &quorle_descriptor(); });
}

const clap_plugin* factory_create(const clap_plugin_factory* factory, const clap_host* host, const char* plugin_id) {
    if (!factory || !host || !plugin_id) return nullptr;
    return guarded("create_plugin", static_cast<const clap_plugin*>(nullptr), [&]() -> const clap_plugin* {
        if (std::strcmp(plugin_id, quorle_descriptor().id) != 0) return nullptr;
        // A host from an older major version cannot speak this interface.
        if (host->clap_version.major < 1) return nullptr;
        // Nothing here keeps or deletes the object: only its clap() pointer goes out, to the host.
        auto* plugin = new ClapPlugin(host);
        return plugin->clap();
    });
}

const clap_plugin_factory kFactory{factory_count, factory_descriptor, factory_create};

// Repeated calls set logging up once. If init_logging throws, call_once leaves the flag unset, so
// the next call tries again; the answer is true either way.
bool entry_init(const char*) {
    static std::once_flag once;
    try {
        std::call_once(once, [] { bridge::core::init_logging(); });
    } catch (...) {
        // Logging is optional; the plug-in still works without it.
    }
    return true;
}

// Logging stays up after this, and the once flag stays set, so a later entry_init has nothing to
// redo.
void entry_deinit() {}

const void* entry_get_factory(const char* factory_id) {
    if (!factory_id || std::strcmp(factory_id, kClapPluginFactoryId) != 0) return nullptr;
    return &kFactory;
}

}  // namespace

const clap_plugin_descriptor& quorle_descriptor() {
    // Built on the first call, and only once even when threads race for it. The same address comes
    // back each time, so descriptor pointers already handed out stay valid.
    static const DescriptorStore store;
    return store.descriptor;
}

}  // namespace quorle::clap

// Hosts look this symbol up by its plain name, hence the C linkage. The extern also gives the
// const object external linkage, which it would otherwise lack.
extern "C" QUORLE_EXPORT const quorle::clap::clap_plugin_entry clap_entry{
    quorle::clap::kClapVersion,
    quorle::clap::entry_init,
    quorle::clap::entry_deinit,
    quorle::clap::entry_get_factory,
};
