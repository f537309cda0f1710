#include "media/Player_Library.h"

#include "media/Open_Trace.h"
#include "tools/Confinement.h"

#include <QByteArray>
#include <QDir>
#include <QOpenGLContext>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <thread>

namespace {

std::thread g_starter;

void Join_Starter()
{
    if (g_starter.joinable())
        g_starter.join();
}

} // namespace

void Start_Player_Library_Early()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Read by the library as it starts: set before it does, whichever thread starts it.
        qputenv("GST_PLUGIN_FEATURE_RANK", Player_Feature_Ranks(qgetenv("GST_PLUGIN_FEATURE_RANK")));
        // The same library Qt's media backend loads later: one copy, started once.
        void *library = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (!library)
            return;
        using Init = int (*)(int *, char ***, void **);
        using Load = void *(*)(const char *);
        using Unref = void (*)(void *);
        const auto init = reinterpret_cast<Init>(dlsym(library, "gst_init_check"));
        const auto load = reinterpret_cast<Load>(dlsym(library, "gst_plugin_load_by_name"));
        const auto unref = reinterpret_cast<Unref>(dlsym(library, "gst_object_unref"));
        using Registry = void *(*)();
        using Find = void *(*)(void *, const char *, std::size_t);
        using Type = std::size_t (*)();
        using Rank = void (*)(void *, unsigned);
        const auto registry = reinterpret_cast<Registry>(dlsym(library, "gst_registry_get"));
        const auto find = reinterpret_cast<Find>(dlsym(library, "gst_registry_find_feature"));
        const auto provider_type =
            reinterpret_cast<Type>(dlsym(library, "gst_device_provider_factory_get_type"));
        const auto set_rank = reinterpret_cast<Rank>(dlsym(library, "gst_plugin_feature_set_rank"));
        if (!init || !load || !unref || !registry || !find || !provider_type || !set_rank)
            return;
        g_starter = std::thread([=] {
            // The library locks its own start: a player made meanwhile waits for it, then goes on.
            if (!init(nullptr, nullptr, nullptr))
                return;
            Trace_Open("player library: started");
            // The media backend lists the machine's devices as it starts, on the window's thread. Cameras,
            // capture cards and graphics processors are never used here, and looking at them (a Vulkan
            // instance) took longer than the rest of the player's start.
            for (const char *name : {"vulkandeviceprovider", "v4l2deviceprovider", "decklinkdeviceprovider",
                                     "uvch264deviceprovider"}) {
                if (void *feature = find(registry(), name, provider_type())) {
                    set_rank(feature, 0);
                    unref(feature);
                }
            }
            // In the order the first player needs them (a plugin loads once, under one lock for all):
            // the devices the media backend lists as it starts, the player's own elements, then what
            // reads and decodes a common video.
            for (const char *name :
                 {"pulseaudio", "coreelements", "videoconvertscale", "playback", "audioconvert",
                  "audioresample", "volume", "autodetect", "typefindfunctions", "isomp4", "matroska",
                  "videoparsersbad", "audioparsers", "libav"}) {
                if (void *plugin = load(name))
                    unref(plugin);
            }
            Trace_Open("player library: plugins loaded");
        });
        // Not left running into the library's own teardown when the program ends soon after launch.
        std::atexit(Join_Starter);
    });
}

namespace {
bool g_gl_left_out = false;
}

void Draw_Without_Emulated_Gl()
{
    if (qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        return;
    // A graphics processor has a render node; with none, every OpenGL context is llvmpipe's.
    const QStringList nodes =
        QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files);
    if (!nodes.isEmpty())
        return;
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    g_gl_left_out = true;
}

void Forget_Drawing_Choice()
{
    if (!g_gl_left_out)
        return;
    // The X11 platform reads the choice the first time it is asked about OpenGL.
    QOpenGLContext::supportsThreadedOpenGL();
    qunsetenv("QT_XCB_GL_INTEGRATION");
    g_gl_left_out = false;
}
