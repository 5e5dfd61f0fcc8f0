/*
 * Plays the DAW's part in tests of a VST3 plug-in. Loading a bundle yields a shared module holding
 * the library and its factory; the module creates instances, and each instance holds the plug-in's
 * component, processor and controller interfaces. A test then sets up, activates and starts
 * processing in that order, and passes in blocks whose notes and parameter points the plug-in
 * reads through small host-side interface objects. Calls coming back from the plug-in are recorded
 * under a mutex for the test to inspect. Those host objects ignore reference counts, so their C++
 * owners must outlive the plug-in's use of them, and teardown runs in the reverse order of setup.
 */
#include "vst3_host.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "hosts/shared_library.hpp"

namespace quorle::test {

namespace {

// Shared queryInterface for the host objects: it answers for FUnknown and the one interface named
// by Iface. No addRef is made on success because these objects' counts are constant and do not
// control their lifetime.
template <typename Self, typename Iface>
sb::tresult query_self(Self* self, const sb::TUID iid, void** obj) {
    if (obj == nullptr) return sb::kInvalidArgument;
    // The pointer handed out must be the Iface subobject, as the caller reads it back from a void*
    // without any adjustment.
    if (sb::FUnknownPrivate::iidEqual(iid, sb::FUnknown::iid.toTUID()) ||
        sb::FUnknownPrivate::iidEqual(iid, Iface::iid.toTUID())) {
        *obj = static_cast<Iface*>(self);
        return sb::kResultOk;
    }
    *obj = nullptr;
    return sb::kNoInterface;
}

// Copies a fixed-size char field. strnlen stops at n, so a field filled to its last byte without a
// terminator is not read past its end.
std::string ascii(const char* s, std::size_t n) { return std::string(s, strnlen(s, n)); }

// Decodes into a fixed UTF-16 buffer of `capacity` units, terminator included. Longer text is cut:
// with 128, at most 127 units are kept. A capacity of 0 is not allowed, since the terminator is
// written regardless.
void from_utf8(const std::string& text, sb::char16* out, std::size_t capacity) {
    // Test texts are ASCII or Latin-1-free UTF-8 of the BMP; enough for round trips.
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size() && n + 1 < capacity;) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t c = b;
        std::size_t len = 1;
        if (b >= 0xE0 && i + 2 < text.size()) {
            c = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
            len = 3;
        } else if (b >= 0xC0 && i + 1 < text.size()) {
            // For example, the bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9. A lead byte that is the
            // last byte of the text fails both length checks and is copied as it stands.
            c = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F);
            len = 2;
        }
        out[n++] = static_cast<sb::char16>(c);
        i += len;
    }
    out[n] = 0;
}

}  // namespace

// Converts up to the first zero unit or `capacity` units, whichever comes first, so an
// unterminated fixed-size field is fine. The caller must pass the real size of the array when it
// is smaller than the default.
std::string vst3_to_utf8(const sb::char16* text, std::size_t capacity) {
    std::string out;
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
        const char32_t c = static_cast<char16_t>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // For example, 0x20AC becomes E2 82 AC: the top 4 bits, the middle 6 and the low 6.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// ---- Vst3MemoryStream ----------------------------------------------------------------------

sb::tresult PLUGIN_API Vst3MemoryStream::queryInterface(const sb::TUID iid, void** obj) {
    return query_self<Vst3MemoryStream, sb::IBStream>(this, iid, obj);
}

// Gives at most max_chunk_ bytes per call when that is above 0, so a reader has to loop on `done`.
// With 10 bytes, the position at 8 and n = 4, the call gives 2 bytes and kResultOk; the next gives
// 0 and kResultFalse. Asking for 0 bytes is a success.
sb::tresult PLUGIN_API Vst3MemoryStream::read(void* buffer, sb::int32 n, sb::int32* done) {
    if (done) *done = 0;
    if (buffer == nullptr || n < 0) return sb::kInvalidArgument;
    std::size_t want = static_cast<std::size_t>(n);
    if (max_chunk_ > 0) want = std::min<std::size_t>(want, static_cast<std::size_t>(max_chunk_));
    // seek may leave pos_ beyond the end. Clamping it first keeps the unsigned subtraction from
    // wrapping to a huge count.
    want = std::min(want, bytes_.size() - std::min(pos_, bytes_.size()));
    std::memcpy(buffer, bytes_.data() + pos_, want);
    pos_ += want;
    if (done) *done = static_cast<sb::int32>(want);
    return want == 0 && n > 0 ? sb::kResultFalse : sb::kResultOk;
}

// Overwrites in place and grows the buffer when needed. A write shortened by max_chunk_ still
// returns kResultOk, so the writer must check `done` and send the rest.
sb::tresult PLUGIN_API Vst3MemoryStream::write(void* buffer, sb::int32 n, sb::int32* done) {
    if (done) *done = 0;
    if (buffer == nullptr || n < 0) return sb::kInvalidArgument;
    std::size_t count = static_cast<std::size_t>(n);
    if (max_chunk_ > 0) count = std::min<std::size_t>(count, static_cast<std::size_t>(max_chunk_));
    // At position 4 in a 6-byte stream, writing 5 bytes resizes it to 9. If seek went past the
    // end, resize fills the gap with zero bytes.
    if (pos_ + count > bytes_.size()) bytes_.resize(pos_ + count);
    std::memcpy(bytes_.data() + pos_, buffer, count);
    pos_ += count;
    if (done) *done = static_cast<sb::int32>(count);
    return sb::kResultOk;
}

// Any mode other than kIBSeekCur and kIBSeekEnd counts from the start. A negative target is
// refused and leaves the position as it was; one past the end is accepted, and the buffer does not
// grow until something is written.
sb::tresult PLUGIN_API Vst3MemoryStream::seek(sb::int64 pos, sb::int32 mode, sb::int64* result) {
    sb::int64 base = 0;
    if (mode == kIBSeekCur) base = static_cast<sb::int64>(pos_);
    if (mode == kIBSeekEnd) base = static_cast<sb::int64>(bytes_.size());
    const sb::int64 target = base + pos;
    if (target < 0) return sb::kInvalidArgument;
    pos_ = static_cast<std::size_t>(target);
    if (result) *result = target;
    return sb::kResultOk;
}

sb::tresult PLUGIN_API Vst3MemoryStream::tell(sb::int64* pos) {
    if (pos == nullptr) return sb::kInvalidArgument;
    *pos = static_cast<sb::int64>(pos_);
    return sb::kResultOk;
}

// ---- Vst3ComponentHandler ----------------------------------------------------------------------

sb::tresult PLUGIN_API Vst3ComponentHandler::queryInterface(const sb::TUID iid, void** obj) {
    return query_self<Vst3ComponentHandler, vst::IComponentHandler>(this, iid, obj);
}
sb::tresult PLUGIN_API Vst3ComponentHandler::beginEdit(vst::ParamID id) {
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back({Kind::Begin, id});
    return sb::kResultOk;
}
sb::tresult PLUGIN_API Vst3ComponentHandler::performEdit(vst::ParamID id, vst::ParamValue value) {
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back({Kind::Perform, id, value});
    return sb::kResultOk;
}
sb::tresult PLUGIN_API Vst3ComponentHandler::endEdit(vst::ParamID id) {
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back({Kind::End, id});
    return sb::kResultOk;
}
sb::tresult PLUGIN_API Vst3ComponentHandler::restartComponent(sb::int32 flags) {
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back({Kind::Restart, 0, 0.0, flags});
    return sb::kResultOk;
}
// Returns a copy made under the lock, so the test can walk it while the plug-in goes on adding
// calls.
std::vector<Vst3ComponentHandler::Call> Vst3ComponentHandler::calls() const {
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
}
void Vst3ComponentHandler::clear() {
    std::lock_guard<std::mutex> g(lock_);
    calls_.clear();
}
// Polls the recorded calls, including those made before the wait began; call clear() first to wait
// for a new one. `flag` is a mask, and one shared bit is enough for a match.
bool Vst3ComponentHandler::wait_for_restart(sb::int32 flag, int timeout_ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        {
            // The inner scope frees the lock before the sleep. Holding it would block the very
            // restartComponent call being waited for.
            std::lock_guard<std::mutex> g(lock_);
            for (const auto& c : calls_)
                if (c.kind == Kind::Restart && (c.flags & flag)) return true;
        }
        // The deadline is tested after the scan, so a timeout of 0 still looks at the list once.
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// ---- Vst3HostApplication -----------------------------------------------------------------------

sb::tresult PLUGIN_API Vst3HostApplication::queryInterface(const sb::TUID iid, void** obj) {
    return query_self<Vst3HostApplication, vst::IHostApplication>(this, iid, obj);
}
sb::tresult PLUGIN_API Vst3HostApplication::getName(vst::String128 name) {
    from_utf8("Quorle test host", name, 128);
    return sb::kResultOk;
}
sb::tresult PLUGIN_API Vst3HostApplication::createInstance(sb::TUID, sb::TUID, void** obj) {
    // The out pointer is cleared so that a plug-in which tests it rather than the result does not
    // use a stale value.
    if (obj) *obj = nullptr;
    return sb::kNotImplemented;  // no host messages or attribute lists
}

// ---- Vst3EventList, Vst3ParamValueQueue, Vst3ParameterChanges ------------------------------------------

sb::tresult PLUGIN_API Vst3EventList::queryInterface(const sb::TUID iid, void** obj) {
    return query_self<Vst3EventList, vst::IEventList>(this, iid, obj);
}
// Copies the event out. Events come in the order they were added and are not sorted by
// sampleOffset, so a test adds them in time order.
sb::tresult PLUGIN_API Vst3EventList::getEvent(sb::int32 index, vst::Event& e) {
    if (index < 0 || index >= getEventCount()) return sb::kInvalidArgument;
    e = events[static_cast<std::size_t>(index)];
    return sb::kResultOk;
}
sb::tresult PLUGIN_API Vst3EventList::addEvent(vst::Event& e) {
    events.push_back(e);
    return sb::kResultOk;
}

sb::tresult PLUGIN_API Vst3ParamValueQueue::queryInterface(const sb::TUID iid, void** obj) {
    return query_self<Vst3ParamValueQueue, vst::IParamValueQueue>(this, iid, obj);
}
sb::tresult PLUGIN_API Vst3ParamValueQueue::getPoint(sb::int32 index, sb::int32& offset, vst::ParamValue& value) {
    if (index < 0 || index >= getPointCount()) return sb::kInvalidArgument;
    offset = points[static_cast<std::size_t>(index)].first;
    value = points[static_cast<std::size_t>(index)].second;
    return sb::kResultOk;
}
// Appends without sorting or merging: two points at the same offset both stay. `index` receives
// the new point's place, which is the last one.
sb::tresult PLUGIN_API Vst3ParamValueQueue::addPoint(sb::int32 offset, vst::ParamValue value, sb::int32& index) {
    points.emplace_back(offset, value);
    index = getPointCount() - 1;
    return sb::kResultOk;
}

sb::tresult PLUGIN_API Vst3ParameterChanges::queryInterface(const sb::TUID iid, void** obj) {
    return query_self<Vst3ParameterChanges, vst::IParameterChanges>(this, iid, obj);
}
// `index` is needed by both calls but its value is dropped: it first receives the queue's place,
// then the point's.
void Vst3ParameterChanges::add(vst::ParamID id, sb::int32 offset, vst::ParamValue value) {
    sb::int32 index = 0;
    auto* q = addParameterData(id, index);
    q->addPoint(offset, value, index);
}
vst::IParamValueQueue* PLUGIN_API Vst3ParameterChanges::getParameterData(sb::int32 index) {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return queues_[static_cast<std::size_t>(index)].get();
}
// Keeps one queue per parameter, found by a linear search. Adding ids 7, 9, 7 gives indices 0, 1,
// 0, and the third call returns the first queue again.
vst::IParamValueQueue* PLUGIN_API Vst3ParameterChanges::addParameterData(const vst::ParamID& id, sb::int32& index) {
    for (std::size_t i = 0; i < queues_.size(); ++i) {
        if (queues_[i]->getParameterId() == id) {
            index = static_cast<sb::int32>(i);
            return queues_[i].get();
        }
    }
    // Each queue is its own heap object, so pointers given out earlier stay valid when the vector
    // grows. They end with clear() or with this object.
    queues_.push_back(std::make_unique<Vst3ParamValueQueue>(id));
    index = getParameterCount() - 1;
    return queues_.back().get();
}

// ---- Vst3Block -----------------------------------------------------------------------------

Vst3Block::Vst3Block(sb::int32 frames_, sb::int32 channels)
    : frames(frames_),
      outputs(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames_))) {}

// The zeroed event leaves busIndex at 0, the event input bus that Vst3Instance::activate turns on.
// Returning the block lets calls be chained.
Vst3Block& Vst3Block::note_on(sb::int16 key, float velocity, sb::int32 offset, sb::int16 channel) {
    vst::Event e{};
    e.sampleOffset = offset;
    e.type = vst::Event::kNoteOnEvent;
    e.noteOn.channel = channel;
    e.noteOn.pitch = key;
    e.noteOn.velocity = velocity;
    // -1 means the note has no id of its own, so a note-off is matched by channel and pitch.
    e.noteOn.noteId = -1;
    events.events.push_back(e);
    return *this;
}

Vst3Block& Vst3Block::note_off(sb::int16 key, sb::int32 offset, sb::int16 channel, float velocity) {
    vst::Event e{};
    e.sampleOffset = offset;
    e.type = vst::Event::kNoteOffEvent;
    e.noteOff.channel = channel;
    e.noteOff.pitch = key;
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = -1;
    events.events.push_back(e);
    return *this;
}

Vst3Block& Vst3Block::set_param(vst::ParamID id, vst::ParamValue value, sb::int32 offset) {
    changes.add(id, offset, value);
    return *this;
}

// ---- Vst3Module ----------------------------------------------------------------------------

std::shared_ptr<Vst3Module> Vst3Module::load(const std::string& bundle, std::string* error) {
    // Used for every failure below. Once `m` exists, returning null also destroys it, and its
    // destructor undoes what was done so far.
    auto fail = [&](std::string why) -> std::shared_ptr<Vst3Module> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    // Derives the binary's base name from the folder: "/x/Quorle.vst3/" loses its trailing slash,
    // then its directory, then the extension, leaving "Quorle".
    std::string name = bundle;
    while (!name.empty() && name.back() == '/') name.pop_back();
    const auto slash = name.find_last_of('/');
    std::string stem = slash == std::string::npos ? name : name.substr(slash + 1);
    if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".vst3") == 0) stem.resize(stem.size() - 5);
    std::string why;
    void* lib = load_library(vst3_bundle_binary(name, stem), &why);
    if (lib == nullptr) return fail(why);
    // The constructor is private, so make_shared cannot reach it. Shared ownership is required
    // because create() calls shared_from_this().
    std::shared_ptr<Vst3Module> m(new Vst3Module());
    m->library_ = lib;
    m->module_exit_ = vst3_module_exit(lib);
    auto get_factory = reinterpret_cast<sb::IPluginFactory* (*)()>(library_symbol(lib, "GetPluginFactory"));
    if (m->module_exit_ == nullptr || get_factory == nullptr)
        return fail("missing the module exit or GetPluginFactory");
    // The module's entry function has to succeed before the factory is asked for.
    if (!vst3_enter_module(lib, &why)) {
        // Entry did not succeed, so the exit function is dropped to keep the destructor from
        // calling it; the library is still unloaded.
        m->module_exit_ = nullptr;
        return fail(why);
    }
    m->factory_ = get_factory();
    if (m->factory_ == nullptr) return fail("GetPluginFactory returned null");
    return m;
}

// The order matters: release() and the exit function are code inside the library, so unloading
// comes last. Instances share ownership of the module, so this waits until they are gone.
Vst3Module::~Vst3Module() {
    if (factory_) factory_->release();
    if (module_exit_) module_exit_();
    unload_library(library_);
}

// A successful queryInterface adds a reference, which is given back at once; the answer alone is
// wanted.
bool Vst3Module::has_factory2() const {
    void* p = nullptr;
    if (factory_->queryInterface(sb::IPluginFactory2::iid.toTUID(), &p) != sb::kResultOk || !p) return false;
    static_cast<sb::IPluginFactory2*>(p)->release();
    return true;
}

bool Vst3Module::has_factory3() const {
    void* p = nullptr;
    if (factory_->queryInterface(sb::IPluginFactory3::iid.toTUID(), &p) != sb::kResultOk || !p) return false;
    static_cast<sb::IPluginFactory3*>(p)->release();
    return true;
}

// When the factory refuses, the result has empty strings and zero flags.
Vst3FactoryInfo Vst3Module::factory_info() const {
    sb::PFactoryInfo info;
    Vst3FactoryInfo out;
    if (factory_->getFactoryInfo(&info) != sb::kResultOk) return out;
    out.vendor = ascii(info.vendor, sizeof info.vendor);
    out.url = ascii(info.url, sizeof info.url);
    out.email = ascii(info.email, sizeof info.email);
    out.flags = info.flags;
    return out;
}

// Merges up to three descriptions of each class, using the same index in each factory interface. A
// class whose basic info cannot be read is left out, so positions in the result may differ from
// factory indices.
std::vector<Vst3ClassInfo> Vst3Module::classes() const {
    std::vector<Vst3ClassInfo> out;
    sb::IPluginFactory2* f2 = nullptr;
    sb::IPluginFactory3* f3 = nullptr;
    // The results are not checked here. f2 and f3 start as null, and the later steps skip an
    // interface that is still null.
    factory_->queryInterface(sb::IPluginFactory2::iid.toTUID(), reinterpret_cast<void**>(&f2));
    factory_->queryInterface(sb::IPluginFactory3::iid.toTUID(), reinterpret_cast<void**>(&f3));
    for (sb::int32 i = 0; i < factory_->countClasses(); ++i) {
        Vst3ClassInfo c;
        sb::PClassInfo info;
        if (factory_->getClassInfo(i, &info) != sb::kResultOk) continue;
        std::memcpy(c.cid.data(), info.cid, 16);
        c.cardinality = info.cardinality;
        c.category = ascii(info.category, sizeof info.category);
        c.name = ascii(info.name, sizeof info.name);
        sb::PClassInfo2 info2;
        if (f2 && f2->getClassInfo2(i, &info2) == sb::kResultOk) {
            c.subcategories = ascii(info2.subCategories, sizeof info2.subCategories);
            c.vendor = ascii(info2.vendor, sizeof info2.vendor);
            c.version = ascii(info2.version, sizeof info2.version);
            c.sdk_version = ascii(info2.sdkVersion, sizeof info2.sdkVersion);
            c.class_flags = info2.classFlags;
        }
        sb::PClassInfoW infow;
        if (f3 && f3->getClassInfoUnicode(i, &infow) == sb::kResultOk) {
            c.name_w = vst3_to_utf8(infow.name, sb::PClassInfo::kNameSize);
            c.vendor_w = vst3_to_utf8(infow.vendor, sb::PClassInfoW::kVendorSize);
            c.version_w = vst3_to_utf8(infow.version, sb::PClassInfoW::kVersionSize);
            c.sdk_version_w = vst3_to_utf8(infow.sdkVersion, sb::PClassInfoW::kVersionSize);
        }
        out.push_back(std::move(c));
    }
    if (f2) f2->release();
    if (f3) f3->release();
    return out;
}

// With no `cid`, takes the first class in factory order whose category is kVstAudioEffectClass, so
// controller-only classes are passed over.
std::unique_ptr<Vst3Instance> Vst3Module::create(const std::array<std::uint8_t, 16>* cid) {
    std::array<std::uint8_t, 16> id{};
    if (cid) {
        id = *cid;
    } else {
        bool found = false;
        for (const auto& c : classes()) {
            if (c.category == kVstAudioEffectClass) {
                id = c.cid;
                found = true;
                break;
            }
        }
        if (!found) return nullptr;
    }
    void* obj = nullptr;
    if (factory_->createInstance(reinterpret_cast<const char*>(id.data()), vst::IComponent::iid.toTUID(), &obj) !=
            sb::kResultOk ||
        obj == nullptr)
        return nullptr;
    // The reference from createInstance passes to the instance, which releases it. The shared
    // pointer to this module keeps the plug-in's code loaded for as long as the instance lives.
    auto instance = std::make_unique<Vst3Instance>(shared_from_this(), static_cast<vst::IComponent*>(obj));
    // A constructor cannot return a failure, so it shows here as a missing interface: after a
    // failed initialize both are null. Dropping the instance then cleans up.
    if (!instance->processor() || !instance->controller()) return nullptr;
    return instance;
}

// ---- Vst3Instance --------------------------------------------------------------------------

Vst3Instance::Vst3Instance(std::shared_ptr<Vst3Module> module, vst::IComponent* component)
    : module_(std::move(module)), component_(component) {
    // A component that failed to initialize must not be terminated, so it is released here and set
    // to null, which makes the destructor skip it.
    if (component_->initialize(&host_) != sb::kResultOk) {
        component_->release();
        component_ = nullptr;
        return;
    }
    component_->queryInterface(vst::IAudioProcessor::iid.toTUID(), reinterpret_cast<void**>(&processor_));
    // A separate controller class is not supported here: this host serves single-object plug-ins.
    component_->queryInterface(vst::IEditController::iid.toTUID(), reinterpret_cast<void**>(&controller_));
    // handler_ is a member of this instance, so the destructor has to take it back from the
    // controller before it goes away.
    if (controller_) controller_->setComponentHandler(&handler_);
}

// Undoes setup backwards: stop processing, deactivate, release the extra interfaces, then
// terminate and release the component. The host objects and the module are members, so they are
// still alive while this body runs.
Vst3Instance::~Vst3Instance() {
    if (processing_) set_processing(false);
    if (active_) activate(false);
    for (auto* p : held_) p->release();
    if (controller_) {
        // Clears the controller's pointer to handler_, which is destroyed right after this body.
        controller_->setComponentHandler(nullptr);
        controller_->release();
    }
    if (processor_) processor_->release();
    if (component_) {
        component_->terminate();
        component_->release();
    }
}

// Entries the plug-in refuses to describe are skipped, so a position in the result equals the bus
// index just when none was refused.
std::vector<vst::BusInfo> Vst3Instance::buses(vst::MediaType type, vst::BusDirection dir) const {
    std::vector<vst::BusInfo> out;
    const sb::int32 n = component_->getBusCount(type, dir);
    for (sb::int32 i = 0; i < n; ++i) {
        vst::BusInfo b{};
        if (component_->getBusInfo(type, dir, i, b) == sb::kResultOk) out.push_back(b);
    }
    return out;
}

std::vector<vst::ParameterInfo> Vst3Instance::parameters() const {
    std::vector<vst::ParameterInfo> out;
    const sb::int32 n = controller_->getParameterCount();
    for (sb::int32 i = 0; i < n; ++i) {
        vst::ParameterInfo p{};
        if (controller_->getParameterInfo(i, p) == sb::kResultOk) out.push_back(p);
    }
    return out;
}

// Reads the whole parameter list again on each call, so it reflects the plug-in's current answers.
std::optional<vst::ParameterInfo> Vst3Instance::parameter(vst::ParamID id) const {
    for (const auto& p : parameters())
        if (p.id == id) return p;
    return std::nullopt;
}

std::vector<vst::UnitInfo> Vst3Instance::units() {
    std::vector<vst::UnitInfo> out;
    // query() keeps the reference in held_ until the destructor, so it must not be released here.
    auto* info = query<vst::IUnitInfo>();
    if (!info) return out;
    for (sb::int32 i = 0; i < info->getUnitCount(); ++i) {
        vst::UnitInfo u{};
        if (info->getUnitInfo(i, u) == sb::kResultOk) out.push_back(u);
    }
    return out;
}

// Climbs from the unit to the root, putting each name in front. For "Filter" inside "Osc" under
// the root, the path is "Filter", then "Osc/Filter". A parent id missing from the list makes the
// whole result "<unknown unit>".
std::string Vst3Instance::unit_path(vst::UnitID unit) {
    const auto all = units();
    std::string path;
    // The limit of 64 steps ends the loop if the parent links form a cycle.
    for (int guard = 0; unit != vst::kRootUnitId && guard < 64; ++guard) {
        auto it = std::find_if(all.begin(), all.end(), [&](const vst::UnitInfo& u) { return u.id == unit; });
        if (it == all.end()) return "<unknown unit>";
        const std::string name = vst3_to_utf8(it->name);
        path = path.empty() ? name : name + "/" + path;
        unit = it->parentUnitId;
    }
    return path;
}

std::optional<std::string> Vst3Instance::text(vst::ParamID id, double normalized) const {
    vst::String128 s{};
    if (controller_->getParamStringByValue(id, normalized, s) != sb::kResultOk) return std::nullopt;
    return vst3_to_utf8(s);
}

// The text is cut to 127 units to fit a String128. An empty result means the plug-in did not
// accept the text.
std::optional<double> Vst3Instance::value_of_text(vst::ParamID id, const std::string& text) const {
    vst::String128 s{};
    from_utf8(text, s, 128);
    vst::ParamValue v = 0.0;
    if (controller_->getParamValueByString(id, s, v) != sb::kResultOk) return std::nullopt;
    return v;
}

// Call this before activate(true), as VST3 expects setupProcessing on an inactive component.
// `max_block` is the largest block the plug-in is told to expect; process() does not check a
// block's size against it.
bool Vst3Instance::setup(double sample_rate, sb::int32 max_block) {
    vst::SpeakerArrangement out = vst::SpeakerArr::kStereo;
    // Asks for no inputs and one stereo output. The answer is ignored, so the return value of
    // setup depends on setupProcessing alone.
    processor_->setBusArrangements(nullptr, 0, &out, 1);
    vst::ProcessSetup s{};
    s.processMode = vst::kRealtime;
    s.symbolicSampleSize = vst::kSample32;
    s.maxSamplesPerBlock = max_block;
    s.sampleRate = sample_rate;
    sample_rate_ = sample_rate;
    return processor_->setupProcessing(s) == sb::kResultOk;
}

// Both buses are switched on before setActive, and their results are not checked. Deactivating
// leaves the bus states alone.
bool Vst3Instance::activate(bool on) {
    if (on) {
        component_->activateBus(vst::kAudio, vst::kOutput, 0, true);
        component_->activateBus(vst::kEvent, vst::kInput, 0, true);
    }
    const bool ok = component_->setActive(on) == sb::kResultOk;
    // The flag follows accepted calls, so the destructor deactivates just what was really
    // activated. processing_ works the same way.
    if (ok) active_ = on;
    return ok;
}

// Any result but kResultOk counts as a failure, kNotImplemented included.
bool Vst3Instance::set_processing(bool on) {
    const bool ok = processor_->setProcessing(on) == sb::kResultOk;
    if (ok) processing_ = on;
    return ok;
}

// Runs one block through the plug-in. The block's events and changes are not cleared afterwards,
// so passing the same block again sends them again.
sb::tresult Vst3Instance::process(Vst3Block& block) {
    std::vector<float*> channels;
    for (auto& c : block.outputs) {
        // Resizing to the current frame count and zeroing means samples the plug-in leaves
        // unwritten read as silence, not as the previous block. The data pointer is taken after
        // this, since assign may reallocate.
        c.assign(static_cast<std::size_t>(block.frames), 0.0f);
        channels.push_back(c.data());
    }
    vst::AudioBusBuffers out;
    out.numChannels = static_cast<sb::int32>(channels.size());
    // Taken once the loop is done, because push_back may move the pointer array.
    out.channelBuffers32 = channels.data();

    vst::ProcessContext ctx{};
    ctx.sampleRate = sample_rate_;
    ctx.projectTimeSamples = sample_pos_;
    // Without a tempo the flag stays clear, which tells the plug-in not to rely on ctx.tempo.
    if (block.tempo) {
        ctx.state |= vst::ProcessContext::kTempoValid;
        ctx.tempo = *block.tempo;
    }

    vst::ProcessData data;
    data.processMode = vst::kRealtime;
    data.symbolicSampleSize = vst::kSample32;
    data.numSamples = block.frames;
    data.numInputs = 0;
    data.numOutputs = 1;
    data.outputs = &out;
    data.inputParameterChanges = &block.changes;
    data.inputEvents = &block.events;
    data.processContext = &ctx;
    const auto r = processor_->process(data);
    // Advances the timeline even when process fails. After two blocks of 256 frames, the next one
    // starts at sample 512.
    sample_pos_ += block.frames;
    return r;
}

// Returns the raw bytes the component wrote, ready to be passed to set_state. An empty optional
// means getState failed, which differs from an empty string.
std::optional<std::string> Vst3Instance::get_state() const {
    Vst3MemoryStream s;
    if (component_->getState(&s) != sb::kResultOk) return std::nullopt;
    return s.bytes();
}

// A `max_chunk` above 0 makes the plug-in face short reads: 100 bytes with a limit of 7 take 14
// reads of 7 and one of 2. 0 means no limit. The stream lives on the stack, so it is valid just
// during this call.
sb::tresult Vst3Instance::set_state(const std::string& bytes, sb::int32 max_chunk) {
    Vst3MemoryStream s(bytes, max_chunk);
    return component_->setState(&s);
}

}  // namespace quorle::test
