// The built Quorle.vst3 seen through the in-repo VST3 host: factory, class description,
// the interfaces of an instance, and its buses.
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "hosts/vst3_fixture.hpp"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "quorle_test_paths.hpp"

namespace quorle::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

using Vst3Factory = Vst3Test;

// The class id as hosts print it (FUID::toString) and store it in projects and presets: the
// same on every platform, so a project moves between Linux and Windows.
constexpr const char* kClassIdText = "77656D626C6F7269745F71756F726C65";
// What the Windows build's id read as before it was laid out as a GUID.
constexpr const char* kFormerWindowsClassIdText = "626D65776F6C6972745F71756F726C65";

// Going through FUID rather than printing the sixteen bytes in order is what makes the text
// independent of platform: with the GUID layout the first four bytes are stored reversed, and
// toString puts them back. Bytes printed plainly would give 626D6577 there instead of 77656D62.
// The buffer holds 32 hex digits and the terminator.
std::string id_text(const TUID cid) {
    char text[33] = {};
    FUID::fromTUID(cid).toString(text);
    return text;
}

// The inverse of id_text. Text that does not parse marks the test as failed but does not stop it,
// because a helper that returns a value cannot use the ASSERT macros.
FUID id_from_text(const char* text) {
    FUID id;
    EXPECT_TRUE(id.fromString(text)) << text;
    return id;
}

TEST_F(Vst3Factory, DescribesOneInstrumentClassThroughAllThreeFactoryVersions) {
    const auto info = module().factory_info();
    EXPECT_EQ(info.vendor, "Brenholt");
    // A search backwards from position 0 can only match at the very start, so this is a "starts
    // with" check: it gives 0 for a text that begins with http and npos for any other.
    EXPECT_EQ(info.url.rfind("http", 0), 0u) << info.url;
    EXPECT_NE(info.email.find('@'), std::string::npos) << info.email;
    EXPECT_TRUE(info.flags & PFactoryInfo::kUnicode);
    // Subcategories, vendor and version first appear in the second factory interface, and the wide
    // strings in the third. Without both, the field checks below would have no source to compare,
    // so the test stops here.
    ASSERT_TRUE(module().has_factory2());
    ASSERT_TRUE(module().has_factory3());

    const auto classes = module().classes();
    // An assertion rather than an expectation, since classes[0] is read next and an empty list
    // would be indexed out of range.
    ASSERT_EQ(classes.size(), 1u);
    const auto& c = classes[0];
    EXPECT_EQ(id_text(reinterpret_cast<const char*>(c.cid.data())), kClassIdText);
    EXPECT_EQ(c.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(c.category, "Audio Module Class");
    EXPECT_EQ(c.name, "Quorle");
    EXPECT_EQ(c.subcategories, "Instrument|Synth");
    EXPECT_EQ(c.vendor, "Brenholt");
    EXPECT_EQ(c.version, "0.1.0");
    // The constant comes from the SDK headers this test is compiled with, so the plug-in and the
    // test must be built against the same SDK version.
    EXPECT_EQ(c.sdk_version, kVstVersionString);
    // The unicode description says the same.
    EXPECT_EQ(c.name_w, "Quorle");
    EXPECT_EQ(c.vendor_w, "Brenholt");
    EXPECT_EQ(c.version_w, "0.1.0");
    EXPECT_EQ(c.sdk_version_w, kVstVersionString);
}

// Every description the factory gives carries the id whose text is the same on Linux and
// Windows, and the factory creates its class from the id a host reads back from that text.
TEST_F(Vst3Factory, ClassIdReadsTheSameOnEveryPlatform) {
    auto* f = module().factory();
    PClassInfo info;
    ASSERT_EQ(f->getClassInfo(0, &info), kResultOk);
    EXPECT_EQ(id_text(info.cid), kClassIdText);
    // FUnknownPtr queries the interface and holds its reference until the end of the scope. It is
    // null when the interface is not offered, hence the assertion before it is used.
    FUnknownPtr<IPluginFactory2> f2(f);
    ASSERT_TRUE(f2);
    PClassInfo2 info2;
    ASSERT_EQ(f2->getClassInfo2(0, &info2), kResultOk);
    EXPECT_EQ(id_text(info2.cid), kClassIdText);
    FUnknownPtr<IPluginFactory3> f3(f);
    ASSERT_TRUE(f3);
    PClassInfoW info_w;
    ASSERT_EQ(f3->getClassInfoUnicode(0, &info_w), kResultOk);
    EXPECT_EQ(id_text(info_w.cid), kClassIdText);

    struct Case {
        const char* text;
        bool creates;
    };
    // The third text differs from the real id only in its final digit, 6 instead of 5, so a
    // factory that compared fewer than all sixteen bytes would create an object for it and fail
    // the case.
    const Case cases[] = {
        {kClassIdText, true},
        {kFormerWindowsClassIdText, false},
        {"77656D626C6F7269745F71756F726C66", false},  // last byte off
        {"00000000000000000000000000000000", false},
    };
    for (const auto& c : cases) {
        void* obj = nullptr;
        const auto r = f->createInstance(id_from_text(c.text).toTUID(), IComponent::iid.toTUID(), &obj);
        // The result code and the pointer are checked separately: a refusal must leave no object
        // behind, and a success must deliver one.
        EXPECT_EQ(r == kResultOk, c.creates) << c.text;
        EXPECT_EQ(obj != nullptr, c.creates) << c.text;
        // A created object arrives with one reference that belongs to the caller. It is given back
        // at once, without initialize ever being called.
        if (obj) static_cast<FUnknown*>(obj)->release();
    }
}

TEST_F(Vst3Factory, CreatesOnlyItsClassAndSurvivesBadArguments) {
    auto* f = module().factory();
    const FUID ours = id_from_text(kClassIdText);
    // The pointer starts out as a value that is neither null nor a real object. A null afterwards
    // therefore proves that the factory cleared it on failure, which a pointer that started as
    // null could not show.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_NE(f->createInstance("wemblorit_quorlX", IComponent::iid.toTUID(), &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
    EXPECT_NE(f->createInstance(nullptr, IComponent::iid.toTUID(), &obj), kResultOk);
    EXPECT_NE(f->createInstance(ours.toTUID(), IComponent::iid.toTUID(), nullptr), kResultOk);
    obj = reinterpret_cast<void*>(1);
    // Here the class id is right and only the interface is one the object does not offer, so the
    // exact code kNoInterface is expected, while the other refusals accept any result but
    // kResultOk.
    EXPECT_EQ(f->createInstance(ours.toTUID(), IConnectionPoint::iid.toTUID(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // There is one class, so index 1 is the first past the end. It is tried with no record to fill
    // and then with a valid one, and a negative index follows.
    EXPECT_NE(f->getClassInfo(1, nullptr), kResultOk);
    PClassInfo info;
    EXPECT_NE(f->getClassInfo(1, &info), kResultOk);
    EXPECT_NE(f->getClassInfo(-1, &info), kResultOk);
}

TEST_F(Vst3Factory, OneObjectIsComponentProcessorAndController) {
    auto p = make();
    ASSERT_NE(p, nullptr);
    struct Case {
        const char* name;
        // TUID is an array and cannot be copied in an initializer, so the case keeps a reference.
        // It stays valid because it points into the static iid of each interface.
        const TUID& iid;
        bool offered;
    };
    // The last two must be refused. IConnectionPoint links a component with a separate controller,
    // and here both are the same object; IPluginFactory belongs to the module, not to an instance.
    const Case cases[] = {
        {"FUnknown", FUnknown::iid.toTUID(), true},
        {"IPluginBase", IPluginBase::iid.toTUID(), true},
        {"IComponent", IComponent::iid.toTUID(), true},
        {"IAudioProcessor", IAudioProcessor::iid.toTUID(), true},
        {"IEditController", IEditController::iid.toTUID(), true},
        {"IMidiMapping", IMidiMapping::iid.toTUID(), true},
        {"IUnitInfo", IUnitInfo::iid.toTUID(), true},
        {"IProcessContextRequirements", IProcessContextRequirements::iid.toTUID(), true},
        {"IConnectionPoint", IConnectionPoint::iid.toTUID(), false},
        {"IPluginFactory", IPluginFactory::iid.toTUID(), false},
    };
    // COM identity: FUnknown from any interface is the same pointer.
    void* identity = nullptr;
    // Each successful query adds a reference that the caller must release. This one is held
    // through the whole loop, as the pointer to compare with, and released after it.
    ASSERT_EQ(p->component()->queryInterface(FUnknown::iid.toTUID(), &identity), kResultOk);
    for (const auto& c : cases) {
        // Preset to a non-null value, so that the null expected after a refusal has to be written
        // by queryInterface itself.
        void* obj = reinterpret_cast<void*>(1);
        const auto r = p->component()->queryInterface(c.iid, &obj);
        EXPECT_EQ(r == kResultOk, c.offered) << c.name;
        if (r != kResultOk) {
            EXPECT_EQ(obj, nullptr) << c.name;
            continue;
        }
        void* back = nullptr;
        ASSERT_EQ(static_cast<FUnknown*>(obj)->queryInterface(FUnknown::iid.toTUID(), &back), kResultOk);
        EXPECT_EQ(back, identity) << c.name;
        // Two queries succeeded in this round, one for the interface and one for the way back to
        // FUnknown, so two references are returned.
        static_cast<FUnknown*>(back)->release();
        static_cast<FUnknown*>(obj)->release();
    }
    static_cast<FUnknown*>(identity)->release();

    TUID cid{};
    // This answer tells a host that there is no separate controller class to create, so it asks
    // the component itself for IEditController.
    EXPECT_EQ(p->component()->getControllerClassId(cid), kNotImplemented);
    EXPECT_EQ(p->component()->queryInterface(FUnknown::iid.toTUID(), nullptr), kInvalidArgument);
}

TEST_F(Vst3Factory, BusesAreOneStereoOutputAndOneNoteInput) {
    auto p = make();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->buses(kAudio, kInput).empty());
    EXPECT_TRUE(p->buses(kEvent, kOutput).empty());

    const auto out = p->buses(kAudio, kOutput);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].channelCount, 2);
    EXPECT_EQ(out[0].busType, kMain);
    EXPECT_TRUE(out[0].flags & BusInfo::kDefaultActive);

    const auto notes = p->buses(kEvent, kInput);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(vst3_to_utf8(notes[0].name), "Note Input");
    EXPECT_EQ(notes[0].busType, kMain);
    EXPECT_TRUE(notes[0].flags & BusInfo::kDefaultActive);

    BusInfo info{};
    // Index 1 is just past the single output, and index 0 is already out of range for audio input,
    // which has no buses at all.
    EXPECT_NE(p->component()->getBusInfo(kAudio, kOutput, 1, info), kResultOk);
    EXPECT_NE(p->component()->getBusInfo(kAudio, kInput, 0, info), kResultOk);

    // Zero is not the stereo arrangement, so a call that returned success without writing the
    // value would fail the comparison.
    SpeakerArrangement arr = 0;
    EXPECT_EQ(p->processor()->getBusArrangement(kOutput, 0, arr), kResultOk);
    EXPECT_EQ(arr, SpeakerArr::kStereo);
    SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
    // Only the exact layout of no input and one stereo output is accepted. A mono output is
    // refused, and so is a stereo output that comes with an audio input. The arrangements are
    // variables because the call takes pointers to non-const values.
    EXPECT_EQ(p->processor()->setBusArrangements(nullptr, 0, &mono, 1), kResultFalse);
    EXPECT_EQ(p->processor()->setBusArrangements(&stereo, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ(p->processor()->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
    EXPECT_EQ(p->processor()->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(p->processor()->canProcessSampleSize(kSample64), kResultFalse);
}

// Every text Quorle writes into a host's VST3 record ends inside its field. The records are
// filled with garbage first, so a field left unwritten or unterminated shows.
TEST_F(Vst3Factory, EveryStringHandedToTheHostIsTerminated) {
    // Taking the record by reference keeps the type of an array, so for a String128 sizeof covers
    // all 256 bytes rather than the size of a pointer. No byte of the fill is zero, so neither an
    // 8-bit nor a 16-bit character left over from it can pass for a terminator.
    auto garbage = [](auto& record) { std::memset(static_cast<void*>(&record), 0xA5, sizeof(record)); };
    // The capacity counts characters, not bytes, and the same code serves char8 and char16 texts.
    // The scan never reads past the field, even when no terminator is there.
    auto ends = [](const auto* text, std::size_t capacity) {
        for (std::size_t i = 0; i < capacity; ++i) {
            if (text[i] == 0) return true;
        }
        return false;
    };

    PFactoryInfo factory_info;
    garbage(factory_info);
    ASSERT_EQ(module().factory()->getFactoryInfo(&factory_info), kResultOk);
    EXPECT_TRUE(ends(factory_info.vendor, PFactoryInfo::kNameSize));
    EXPECT_TRUE(ends(factory_info.url, PFactoryInfo::kURLSize));
    EXPECT_TRUE(ends(factory_info.email, PFactoryInfo::kEmailSize));

    PClassInfo info;
    garbage(info);
    ASSERT_EQ(module().factory()->getClassInfo(0, &info), kResultOk);
    EXPECT_TRUE(ends(info.category, PClassInfo::kCategorySize));
    EXPECT_TRUE(ends(info.name, PClassInfo::kNameSize));

    FUnknownPtr<IPluginFactory2> f2(module().factory());
    ASSERT_TRUE(f2);
    PClassInfo2 info2;
    garbage(info2);
    ASSERT_EQ(f2->getClassInfo2(0, &info2), kResultOk);
    // The first pair spells out its type so that the list has one, and the braces after it convert
    // to the same. Each text is paired with the capacity of its own field, since the sizes differ.
    for (auto [text, size] : {std::pair<const char8*, std::size_t>{info2.category, PClassInfo::kCategorySize},
                              {info2.name, PClassInfo::kNameSize},
                              {info2.subCategories, PClassInfo2::kSubCategoriesSize},
                              {info2.vendor, PClassInfo2::kVendorSize},
                              {info2.version, PClassInfo2::kVersionSize},
                              {info2.sdkVersion, PClassInfo2::kVersionSize}}) {
        EXPECT_TRUE(ends(text, size));
    }

    FUnknownPtr<IPluginFactory3> f3(module().factory());
    ASSERT_TRUE(f3);
    PClassInfoW info_w;
    garbage(info_w);
    ASSERT_EQ(f3->getClassInfoUnicode(0, &info_w), kResultOk);
    // Category and subcategories remain 8-bit text even in the wide record, so they are checked
    // apart from the char16 fields in the list below.
    EXPECT_TRUE(ends(info_w.category, PClassInfo::kCategorySize));
    EXPECT_TRUE(ends(info_w.subCategories, PClassInfo2::kSubCategoriesSize));
    for (auto [text, size] : {std::pair<const char16*, std::size_t>{info_w.name, PClassInfo::kNameSize},
                              {info_w.vendor, PClassInfoW::kVendorSize},
                              {info_w.version, PClassInfoW::kVersionSize},
                              {info_w.sdkVersion, PClassInfoW::kVersionSize}}) {
        EXPECT_TRUE(ends(text, size));
    }

    auto p = make();
    ASSERT_NE(p, nullptr);
    for (MediaType type : {kAudio, kEvent}) {
        for (BusDirection dir : {kInput, kOutput}) {
            // A kind and direction without buses has a count of zero and is passed over, so only
            // the audio output and the note input reach the check.
            for (int32 i = 0; i < p->component()->getBusCount(type, dir); ++i) {
                BusInfo bus;
                garbage(bus);
                ASSERT_EQ(p->component()->getBusInfo(type, dir, i, bus), kResultOk);
                EXPECT_TRUE(ends(bus.name, 128));
            }
        }
    }

    auto* controller = p->controller();
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo param;
        garbage(param);
        ASSERT_EQ(controller->getParameterInfo(i, param), kResultOk) << i;
        EXPECT_TRUE(ends(param.title, 128)) << i;
        EXPECT_TRUE(ends(param.shortTitle, 128)) << i;
        EXPECT_TRUE(ends(param.units, 128)) << i;
        String128 text;
        garbage(text);
        // The value's display text is written by the controller into a buffer of the caller, so it
        // needs the same check as the record's own fields. The default value is used because it is
        // valid for each parameter.
        ASSERT_EQ(controller->getParamStringByValue(param.id, param.defaultNormalizedValue, text), kResultOk) << i;
        EXPECT_TRUE(ends(text, 128)) << i;
    }

    auto* units = p->query<IUnitInfo>();
    ASSERT_NE(units, nullptr);
    for (int32 i = 0; i < units->getUnitCount(); ++i) {
        UnitInfo unit;
        garbage(unit);
        ASSERT_EQ(units->getUnitInfo(i, unit), kResultOk) << i;
        EXPECT_TRUE(ends(unit.name, 128)) << i;
    }
}

// The bundle's moduleinfo.json lets a host list Quorle without loading it: it must parse and
// say what the factory says. It sits where current hosts read it (Contents/Resources) and
// where hosts of the first SDKs that read it look (Contents).
TEST_F(Vst3Factory, ModuleInfoSaysWhatTheFactorySays) {
    const auto factory_info = module().factory_info();
    const auto classes = module().classes();
    for (const char* where : {"/Contents/Resources/moduleinfo.json", "/Contents/moduleinfo.json"}) {
        SCOPED_TRACE(where);
        std::ifstream file(std::string(QUORLE_VST3_BUNDLE_PATH) + where, std::ios::binary);
        ASSERT_TRUE(file) << "missing";
        std::stringstream text;
        text << file.rdbuf();
        nlohmann::json info;
        // The variable is declared outside the macro because the parsed document is needed
        // afterwards. From here on, at() throws on a missing key, which also fails the test.
        ASSERT_NO_THROW(info = nlohmann::json::parse(text.str()));

        ASSERT_EQ(classes.size(), 1u);
        EXPECT_EQ(info.at("Name"), classes[0].name);
        EXPECT_EQ(info.at("Version"), classes[0].version);
        const auto& fi = info.at("Factory Info");
        EXPECT_EQ(fi.at("Vendor"), factory_info.vendor);
        EXPECT_EQ(fi.at("URL"), factory_info.url);
        EXPECT_EQ(fi.at("E-Mail"), factory_info.email);
        const auto& flags = fi.at("Flags");
        // The file holds true or false where the factory has bits in one integer, so each bit is
        // masked and compared with zero before the two are compared.
        EXPECT_EQ(flags.at("Unicode"), (factory_info.flags & PFactoryInfo::kUnicode) != 0);
        EXPECT_EQ(flags.at("Classes Discardable"), (factory_info.flags & PFactoryInfo::kClassesDiscardable) != 0);
        EXPECT_EQ(flags.at("Component Non Discardable"),
                  (factory_info.flags & PFactoryInfo::kComponentNonDiscardable) != 0);

        const auto& listed = info.at("Classes");
        ASSERT_EQ(listed.size(), classes.size());
        // Entries are matched by index, so the file must list the classes in the factory's order.
        // The equal sizes asserted above keep both lookups in range.
        for (std::size_t i = 0; i < classes.size(); ++i) {
            const auto& c = classes[i];
            const auto& l = listed[i];
            EXPECT_EQ(l.at("CID"), id_text(reinterpret_cast<const char*>(c.cid.data())));
            EXPECT_EQ(l.at("Category"), c.category);
            EXPECT_EQ(l.at("Name"), c.name);
            EXPECT_EQ(l.at("Vendor"), c.vendor);
            EXPECT_EQ(l.at("Version"), c.version);
            EXPECT_EQ(l.at("SDKVersion"), c.sdk_version);
            std::string subcategories;
            for (const auto& sub : l.at("Sub Categories")) {
                // The file keeps the subcategories as an array and the factory as one text with
                // bars. Joining gives the factory's form: "Instrument" and then "Synth" become
                // "Instrument|Synth", with no bar before the first.
                subcategories += (subcategories.empty() ? "" : "|") + sub.get<std::string>();
            }
            EXPECT_EQ(subcategories, c.subcategories);
            EXPECT_EQ(l.at("Class Flags"), c.class_flags);
            EXPECT_EQ(l.at("Cardinality"), c.cardinality);
            EXPECT_TRUE(l.at("Snapshots").is_array());
        }

        // Projects saved with the former Windows id find Quorle under its id now.
        const auto& compatibility = info.at("Compatibility");
        ASSERT_EQ(compatibility.size(), 1u);
        EXPECT_EQ(compatibility[0].at("New"), kClassIdText);
        // One new id can replace several old ones, so "Old" is an array even with a single entry,
        // and a plain string there would not compare equal.
        EXPECT_EQ(compatibility[0].at("Old"), nlohmann::json::array({kFormerWindowsClassIdText}));
    }
}

}  // namespace
}  // namespace quorle::test
