#include "media/Player_Library.h"

#include "media/Library_Needs.h"
#include "media/Open_Trace.h"
#include "tools/Confinement.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QSet>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <thread>
#include <time.h>

namespace {

std::thread g_starter;

void Join_Starter()
{
    if (g_starter.joinable())
        g_starter.join();
}

// Where a needed library is found: beside the one that needs it, or with the C library.
QString Library_Path(const QString &name, const QString &needed_by)
{
    static const QString system_folder = [] {
        Dl_info info {};
        return dladdr(reinterpret_cast<void *>(&dlopen), &info) && info.dli_fname
            ? QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath()
            : QString();
    }();
    for (const QString &folder : {QFileInfo(needed_by).absolutePath(), system_folder}) {
        const QString path = folder + u'/' + name;
        if (!folder.isEmpty() && QFileInfo::exists(path))
            return path;
    }
    return QString();
}

// The decoders' plugin brings some 170 libraries (ffmpeg's and theirs): loaded at once they held the
// loader's lock for 40 ms, and the window's thread waited for it to load its own (its picture plugins,
// the media backend). One by one, each leaves the lock free between them.
void Load_One_By_One(const QString &plugin)
{
    if (plugin.isEmpty())
        return;
    // Those loaded already (the C library, GLib, the player library), by their names: nothing to do for them
    // or below them.
    QSet<QString> loaded;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *names) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<QSet<QString> *>(names)->insert(
                    QFileInfo(QFile::decodeName(info->dlpi_name)).fileName());
            return 0;
        },
        &loaded);
    const auto needs = [&loaded](const QString &library) {
        QStringList paths;
        for (const QString &name : Needed_Libraries(library)) {
            if (loaded.contains(name))
                continue;
            // One not found here is loaded with the one that needs it.
            if (const QString path = Library_Path(name, library); !path.isEmpty())
                paths << path;
        }
        return paths;
    };
    const QStringList order = Leaves_First(plugin, needs);
    for (const QString &library : order) {
        if (library == plugin)
            break; // the library loads the plugin itself
        dlopen(QFile::encodeName(library).constData(), RTLD_LAZY | RTLD_LOCAL);
        // Long enough for a thread waiting on the lock to take it.
        const timespec pause {0, 50 * 1000};
        nanosleep(&pause, nullptr);
    }
    Trace_Open("player library: decoders' libraries loaded");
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
        using Find_Plugin = void *(*)(void *, const char *);
        using File_Name = const char *(*)(void *);
        const auto find_plugin = reinterpret_cast<Find_Plugin>(dlsym(library, "gst_registry_find_plugin"));
        const auto file_name = reinterpret_cast<File_Name>(dlsym(library, "gst_plugin_get_filename"));
        if (!init || !load || !unref || !registry || !find || !provider_type || !set_rank || !find_plugin
            || !file_name)
            return;
        const auto Plugin_File = [=](const char *name) {
            QString file;
            if (void *plugin = find_plugin(registry(), name)) {
                file = QFile::decodeName(file_name(plugin));
                unref(plugin);
            }
            return file;
        };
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
            Load_One_By_One(Plugin_File("libav"));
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
