// The VST3 class factory and the library entry points. One audio-module class, described by
// the plug-in's identity; the factory is a process-wide object whose reference count only
// tracks hosts' references (it is never freed).
#include <atomic>
#include <cstddef>
#include <cstring>

#include "bridge/core/logger.hpp"
#include "bridge/core/plugin.hpp"
#include "bridge/vst3/plugin_object.hpp"
#include "bridge/vst3/strings.hpp"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace bridge::vst3 {

namespace {

// The identity holds the class id as the 16 bytes its text form spells (what hosts print and
// store in projects and presets). A COM-compatible build (Windows) reads the first eight bytes
// of a TUID as a GUID's little-endian fields, so the bytes are laid out as the interface
// headers lay out an id given as four numbers (FUID's constructor does it as INLINE_UID does):
// the text form is then the same on every platform.
bool class_id_of(TUID out) noexcept {
    const auto& id = bridge::core::plugin_identity().vst3_class_id;
    if (id.size() != sizeof(TUID)) return false;
    auto word = [&](std::size_t i) {
        uint32 w = 0;
        for (std::size_t b = 0; b < 4; ++b) w = (w << 8) | static_cast<unsigned char>(id[4 * i + b]);
        return w;
    };
    const FUID fuid(word(0), word(1), word(2), word(3));
    std::memcpy(out, fuid.toTUID(), sizeof(TUID));
    return true;
}

class Factory final : public IPluginFactory3 {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (iid == nullptr) return kInvalidArgument;
        auto is = [&](const FUID& id) { return FUnknownPrivate::iidEqual(iid, id.toTUID()); };
        if (is(FUnknown::iid) || is(IPluginFactory::iid) || is(IPluginFactory2::iid) || is(IPluginFactory3::iid)) {
            *obj = static_cast<IPluginFactory3*>(this);
            addRef();
            return kResultOk;
        }
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32 PLUGIN_API release() override {
        const uint32 before = refs_.load(std::memory_order_relaxed);
        if (before == 0) return 0;  // an unbalanced release must not wrap around
        return refs_.fetch_sub(1, std::memory_order_relaxed) - 1;
    }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr) return kInvalidArgument;
        try {
            const auto& id = bridge::core::plugin_identity();
            *info = PFactoryInfo{};
            copy_ascii(id.vendor, info->vendor, PFactoryInfo::kNameSize);
            copy_ascii(id.url, info->url, PFactoryInfo::kURLSize);
            copy_ascii(id.email, info->email, PFactoryInfo::kEmailSize);
            info->flags = PFactoryInfo::kUnicode;
            return kResultOk;
        } catch (...) {
            return kInternalError;
        }
    }

    int32 PLUGIN_API countClasses() override { return 1; }

    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        if (index != 0 || info == nullptr) return kInvalidArgument;
        try {
            PClassInfo2 full;
            if (fill(full) != kResultOk) return kInternalError;
            *info = PClassInfo{};
            std::memcpy(info->cid, full.cid, sizeof(TUID));
            info->cardinality = full.cardinality;
            std::memcpy(info->category, full.category, sizeof info->category);
            std::memcpy(info->name, full.name, sizeof info->name);
            return kResultOk;
        } catch (...) {
            return kInternalError;
        }
    }

    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (index != 0 || info == nullptr) return kInvalidArgument;
        try {
            return fill(*info);
        } catch (...) {
            return kInternalError;
        }
    }

    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (index != 0 || info == nullptr) return kInvalidArgument;
        try {
            const auto& id = bridge::core::plugin_identity();
            PClassInfo2 full;
            if (fill(full) != kResultOk) return kInternalError;
            *info = PClassInfoW{};
            std::memcpy(info->cid, full.cid, sizeof(TUID));
            info->cardinality = full.cardinality;
            std::memcpy(info->category, full.category, sizeof info->category);
            copy_utf16(id.name, info->name, PClassInfo::kNameSize);
            info->classFlags = full.classFlags;
            std::memcpy(info->subCategories, full.subCategories, sizeof info->subCategories);
            copy_utf16(id.vendor, info->vendor, PClassInfoW::kVendorSize);
            copy_utf16(id.version, info->version, PClassInfoW::kVersionSize);
            copy_utf16(kVstVersionString, info->sdkVersion, PClassInfoW::kVersionSize);
            return kResultOk;
        } catch (...) {
            return kInternalError;
        }
    }

    tresult PLUGIN_API setHostContext(FUnknown* /*context*/) override { return kResultOk; }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        TUID ours;
        if (cid == nullptr || iid == nullptr || !class_id_of(ours) || std::memcmp(cid, ours, sizeof(TUID)) != 0)
            return kInvalidArgument;
        try {
            auto* object = new PluginObject();  // one reference, ours
            const tresult r = object->queryInterface(iid, obj);
            object->release();  // the host's reference (if any) keeps it alive
            return r;
        } catch (...) {
            bridge::core::log(bridge::core::LogLevel::Error, "bridge::vst3", "instance creation failed");
            return kOutOfMemory;
        }
    }

private:
    static tresult fill(PClassInfo2& info) {
        const auto& id = bridge::core::plugin_identity();
        info = PClassInfo2{};
        if (!class_id_of(info.cid)) return kInternalError;
        info.cardinality = PClassInfo::kManyInstances;
        copy_ascii(id.vst3_category, info.category, PClassInfo::kCategorySize);
        copy_ascii(id.name, info.name, PClassInfo::kNameSize);
        info.classFlags = 0;
        copy_ascii(id.vst3_subcategories, info.subCategories, PClassInfo2::kSubCategoriesSize);
        copy_ascii(id.vendor, info.vendor, PClassInfo2::kVendorSize);
        copy_ascii(id.version, info.version, PClassInfo2::kVersionSize);
        copy_ascii(kVstVersionString, info.sdkVersion, PClassInfo2::kVersionSize);
        return kResultOk;
    }

    std::atomic<uint32> refs_{0};
};

Factory& factory() {
    static Factory f;
    return f;
}

bool library_init() noexcept {
    try {
        bridge::core::init_logging();
    } catch (...) {
    }
    return true;
}

}  // namespace

}  // namespace bridge::vst3

extern "C" {

SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    auto& f = bridge::vst3::factory();
    f.addRef();
    return &f;
}

#if defined(_WIN32)
SMTG_EXPORT_SYMBOL bool InitDll() { return bridge::vst3::library_init(); }
SMTG_EXPORT_SYMBOL bool ExitDll() { return true; }
#else
SMTG_EXPORT_SYMBOL bool ModuleEntry(void* /*library_handle*/) { return bridge::vst3::library_init(); }
SMTG_EXPORT_SYMBOL bool ModuleExit() { return true; }
#endif

}  // extern "C"
