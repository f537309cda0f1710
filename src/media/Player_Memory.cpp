#include "media/Player_Memory.h"

#include <QByteArray>
#include <QtGlobal>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>

// Qt's media backend loads GStreamer privately; there are no headers to build against here, so the few
// functions needed are looked up in the loaded library. A tracer's "element-new" hook is GStreamer's own
// way to see every element as it is made.
namespace {
using GType = std::size_t;
struct Type_Query
{
    GType type;
    const char *type_name;
    unsigned class_size;
    unsigned instance_size;
};
struct Api
{
    GType (*tracer_get_type)() = nullptr;
    void (*type_query)(GType, Type_Query *) = nullptr;
    GType (*register_static_simple)(GType, const char *, unsigned, void (*)(void *, void *), unsigned,
                                    void (*)(void *, void *), int) = nullptr;
    void *(*object_new)(GType, const char *, ...) = nullptr;
    void (*register_hook)(void *, const char *, void (*)()) = nullptr;
    void *(*element_get_factory)(void *) = nullptr;
    char *(*object_get_name)(void *) = nullptr;
    void (*free)(void *) = nullptr;
    void *(*find_property)(void *, const char *) = nullptr;
    void (*object_set)(void *, const char *, ...) = nullptr;
};

Api api;
std::atomic<int> decoder_threads {0};
std::atomic<int> limited {0};

template<typename F> bool Find(void *library, const char *name, F &function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

// Called in the thread that makes the element, before it is linked or started.
void Element_New(void *, quint64, void *element)
{
    void *factory = api.element_get_factory(element);
    if (!factory)
        return;
    char *name = api.object_get_name(factory);
    const bool decoder = name && std::strncmp(name, "avdec_", 6) == 0;
    api.free(name);
    if (!decoder)
        return;
    // The first field of every instance is its class.
    void *klass = *static_cast<void **>(element);
    if (api.find_property(klass, "max-threads")) {
        api.object_set(element, "max-threads", decoder_threads.load(), nullptr);
        ++limited;
    }
}
} // namespace

bool Limit_Player_Decoder_Threads(int threads)
{
    static bool installed = false;
    decoder_threads = threads;
    if (installed)
        return true;
    void *library = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return false;
    if (!Find(library, "gst_tracer_get_type", api.tracer_get_type)
        || !Find(library, "g_type_query", api.type_query)
        || !Find(library, "g_type_register_static_simple", api.register_static_simple)
        || !Find(library, "g_object_new", api.object_new)
        || !Find(library, "gst_tracing_register_hook", api.register_hook)
        || !Find(library, "gst_element_get_factory", api.element_get_factory)
        || !Find(library, "gst_object_get_name", api.object_get_name) || !Find(library, "g_free", api.free)
        || !Find(library, "g_object_class_find_property", api.find_property)
        || !Find(library, "g_object_set", api.object_set))
        return false;
    const GType parent = api.tracer_get_type();
    Type_Query query {};
    api.type_query(parent, &query);
    if (query.type == 0)
        return false;
    const GType type = api.register_static_simple(parent, "KestranaDecoderThreads", query.class_size, nullptr,
                                                  query.instance_size, nullptr, 0);
    if (type == 0)
        return false;
    void *tracer = api.object_new(type, nullptr);
    if (!tracer)
        return false;
    // Held by the hook for the life of the process.
    api.register_hook(tracer, "element-new", reinterpret_cast<void (*)()>(&Element_New));
    installed = true;
    return true;
}

int Limited_Player_Decoders()
{
    return limited.load();
}

void Keep_Pictures_Out_Of_The_Heap()
{
    // A fixed threshold also stops the allocator from raising it after the first large free, which is
    // what moved every later picture into the heap. Smaller than a 640×360 picture.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

void Return_Freed_Memory()
{
    // A few milliseconds, once per video loaded.
    malloc_trim(0);
}
