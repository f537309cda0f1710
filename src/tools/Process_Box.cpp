/*
 * Starts child programs with a narrowed view of the system. Start_In_Box rewrites the arguments,
 * has Plan_For_Run turn them into path rules, builds a Landlock ruleset from these in the parent,
 * and lets the child enter it, together with a seccomp filter on sockets, between fork and exec.
 * Where the kernel has no Landlock, the switch is off or no ruleset can be made, the program
 * starts with the rewritten arguments alone, as on systems other than Linux. The work folder and
 * the switch are process-wide and read at each start, so a change affects later children.
 */
#include "Process_Box.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

QString &Work_Folder()
{
    static QString folder;
    return folder;
}

std::atomic<bool> g_enabled {true};

} // namespace

void Set_Confinement_Work_Folder(const QString &folder)
{
    Work_Folder() = folder;
}

QString Confinement_Work_Folder()
{
    return Work_Folder();
}

void Set_Confinement_Enabled(bool enabled)
{
    g_enabled = enabled;
}

bool Confinement_Enabled()
{
    return g_enabled;
}

bool Confinement_Available()
{
    return Landlock_Version() > 0;
}

QString Confinement_Line()
{
    return Confinement_Available() ? QStringLiteral("confinement: on")
                                   : QStringLiteral("confinement: not available on this system");
}

Box_Plan Plan_For_Run(const QString &program, const QStringList &arguments, const QStringList &outputs,
                      const QStringList &inputs)
{
    // A bare name is looked up on PATH. The result serves the rules; Start_In_Box still starts the
    // name it was given.
    QString resolved = program;
    if (!program.contains(u'/')) {
        const QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty())
            resolved = found;
    }
    Box_Request request;
    // exec follows a link to the program itself: the folder of that file is the one to allow.
    const QFileInfo info(resolved);
    // canonicalFilePath is empty for a file that does not exist, and then the absolute path is
    // used.
    request.program = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    request.arguments = arguments;
    request.inputs = inputs;
    request.outputs = outputs;
    request.work_folder = Work_Folder();
    request.working_folder = QDir::currentPath();
    return Plan_Box(request);
}

#ifdef Q_OS_LINUX

namespace {

// Debian 12's kernel headers stop at Landlock version 2; the later constants are the kernel's ABI.
constexpr std::uint64_t kFs_Execute = 1ULL << 0;
constexpr std::uint64_t kFs_Write_File = 1ULL << 1;
constexpr std::uint64_t kFs_Read_File = 1ULL << 2;
constexpr std::uint64_t kFs_Read_Dir = 1ULL << 3;
constexpr std::uint64_t kFs_Make_Reg = 1ULL << 8;
constexpr std::uint64_t kFs_Truncate = 1ULL << 14; // version 3
constexpr std::uint64_t kFs_Ioctl_Dev = 1ULL << 15; // version 5
// The rights that can apply to a single file. The kernel refuses a rule that puts a folder right,
// such as kFs_Read_Dir, on anything but a folder.
constexpr std::uint64_t kFile_Rights =
    kFs_Execute | kFs_Write_File | kFs_Read_File | kFs_Truncate | kFs_Ioctl_Dev;
constexpr std::uint64_t kNet_Bind_Tcp = 1ULL << 0; // version 4
constexpr std::uint64_t kNet_Connect_Tcp = 1ULL << 1;
constexpr std::uint64_t kScope_Abstract_Unix_Socket = 1ULL << 0; // version 6
constexpr std::uint64_t kScope_Signal = 1ULL << 1;
constexpr unsigned kCreate_Ruleset_Version = 1U << 0;
constexpr int kRule_Path_Beneath = 1;

// Laid out as the kernel reads it, so order and widths must stay. Build_Ruleset passes 8 bytes of
// it below version 4, 16 for versions 4 and 5, and 24 from 6.
struct Ruleset_Attr
{
    std::uint64_t handled_access_fs;
    std::uint64_t handled_access_net;
    std::uint64_t scoped;
};

struct __attribute__((packed)) Path_Beneath_Attr
{
    std::uint64_t allowed_access;
    std::int32_t parent_fd;
};

// The file rights a version knows, as a run of low bits: 13 in version 1, 14 in 2, 15 in 3 and 4,
// 16 from 5. A right handled here but granted by no rule is denied, which is how deleting files is
// refused although no constant above names it. A bit the kernel does not know would make it reject
// the whole ruleset.
std::uint64_t Handled_Fs(int version)
{
    if (version >= 5)
        return (1ULL << 16) - 1;
    if (version >= 3)
        return (1ULL << 15) - 1;
    if (version == 2)
        return (1ULL << 14) - 1;
    return (1ULL << 13) - 1;
}

std::uint64_t Rights_Of(Box_Access access)
{
    switch (access) {
    case Box_Access::Read:
        return kFs_Read_File | kFs_Read_Dir;
    case Box_Access::Read_Execute:
        return kFs_Read_File | kFs_Read_Dir | kFs_Execute;
    case Box_Access::Read_Write:
        return kFs_Read_File | kFs_Read_Dir | kFs_Write_File | kFs_Truncate | kFs_Make_Reg;
    case Box_Access::Device:
        return kFs_Read_File | kFs_Write_File | kFs_Ioctl_Dev;
    }
    return 0;
}

// A ruleset built in the parent: the child only has to enter it, which allocates nothing.
int Build_Ruleset(const Box_Plan &plan, int version)
{
    Ruleset_Attr attr {};
    attr.handled_access_fs = Handled_Fs(version);
    std::size_t size = sizeof(std::uint64_t);
    if (version >= 4) {
        attr.handled_access_net = plan.no_network ? kNet_Bind_Tcp | kNet_Connect_Tcp : 0;
        size = 2 * sizeof(std::uint64_t);
    }
    if (version >= 6) {
        attr.scoped = kScope_Abstract_Unix_Socket | kScope_Signal;
        size = sizeof attr;
    }
    // The caller owns the returned descriptor and closes it once the child has been started.
    const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attr, size, 0U));
    if (ruleset < 0) {
        qWarning("Confinement: no ruleset (%s); the program runs unconfined", std::strerror(errno));
        return -1;
    }
    for (const Box_Rule &rule : plan.rules) {
        // O_PATH gives a handle on the place without opening it for reading; O_CLOEXEC keeps it
        // out of programs started meanwhile.
        const int fd = ::open(QFile::encodeName(rule.path).constData(), O_PATH | O_CLOEXEC);
        if (fd < 0)
            continue; // not on this system, or an output not written yet
        struct stat info
        {
        };
        // The kernel refuses a rule that grants a right the ruleset does not handle. On version 2
        // the mask holds bits 0 to 13, so a Read_Write folder loses kFs_Truncate, bit 14. A plain
        // file under Read then keeps kFs_Read_File alone.
        std::uint64_t rights = Rights_Of(rule.access) & attr.handled_access_fs;
        if (::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode))
            rights &= kFile_Rights;
        const Path_Beneath_Attr beneath {rights, fd};
        if (rights && ::syscall(SYS_landlock_add_rule, ruleset, kRule_Path_Beneath, &beneath, 0U) != 0)
            qWarning("Confinement: rule for %s refused (%s)", qUtf8Printable(rule.path),
                     std::strerror(errno));
        ::close(fd);
    }
    return ruleset;
}

// Landlock rules only TCP, and only from version 4: every socket but a local (Unix) one is refused
// outright, so neither UDP nor raw packets nor TCP on an older kernel leave the box. io_uring could
// open sockets past this filter; no child needs it.
#if defined(__x86_64__)
constexpr std::uint32_t kNative_Arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kNative_Arch = AUDIT_ARCH_AARCH64;
#else
// With 0 the filter would refuse every call, so Start_In_Box leaves it out and network limits rest
// on Landlock from version 4.
constexpr std::uint32_t kNative_Arch = 0;
#endif

constexpr std::uint32_t Errno_Return(int error)
{
    return SECCOMP_RET_ERRNO | (std::uint32_t(error) & SECCOMP_RET_DATA);
}

// Jump numbers count the instructions to skip, so inserting one means recounting. The architecture
// is tested first, since call numbers differ between architectures. For socket the first argument
// is then loaded: AF_UNIX skips one and is allowed, AF_INET falls into EACCES. Other calls skip
// three, to the final allow. io_uring_setup answers ENOSYS, as a kernel without it would.
const sock_filter kNetwork_Filter[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kNative_Arch, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, Errno_Return(EPERM)), // another ABI's system calls (i386 socketcall)
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
    BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000U, 0, 1), // x32 numbers
    BPF_STMT(BPF_RET | BPF_K, Errno_Return(EPERM)),
#endif
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, Errno_Return(ENOSYS)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 3),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, Errno_Return(EACCES)),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};

const sock_fprog kNetwork_Program = {sizeof kNetwork_Filter / sizeof kNetwork_Filter[0],
                                     const_cast<sock_filter *>(kNetwork_Filter)};

} // namespace

bool Confinement_Denies_Network()
{
    return Confinement_Available() && (kNative_Arch != 0 || Landlock_Version() >= 4);
}

int Landlock_Version()
{
    // Asked once per process; a kernel without Landlock, or with it turned off, answers -1, which
    // becomes 0.
    static const int version = [] {
        const long answer = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreate_Ruleset_Version);
        return answer > 0 ? int(answer) : 0;
    }();
    return version;
}

void Start_In_Box(QProcess &process, const QString &program, const QStringList &arguments,
                  const QStringList &outputs, const QStringList &inputs)
{
    const QStringList confined = Protocol_Confined_Arguments(Program_Family_Of(program), arguments);
    const int version = Landlock_Version();
    if (version <= 0 || !Confinement_Enabled()) {
        process.start(program, confined);
        return;
    }
    // Planned from the rewritten arguments, the ones the child gets.
    const int ruleset = Build_Ruleset(Plan_For_Run(program, confined, outputs, inputs), version);
    if (ruleset < 0) {
        process.start(program, confined);
        return;
    }
    // Runs in the child between fork and exec: system calls only.
    process.setChildProcessModifier([ruleset] {
        // No-new-privileges comes first: without it the kernel refuses both later steps to an
        // ordinary user. If a step fails the child leaves before exec, by _exit, so that no exit
        // handler copied from the parent runs.
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
            || ::syscall(SYS_landlock_restrict_self, ruleset, 0U) != 0
            || (kNative_Arch != 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &kNetwork_Program) != 0)) {
            static const char message[] = "Kestrana could not confine this program; it was not run.\n";
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
            ::_exit(126);
        }
    });
    // The fork happens inside start, so the ruleset must stay open until it returns. The modifier
    // is then cleared, or another start of this QProcess would use a closed descriptor.
    process.start(program, confined);
    process.setChildProcessModifier({});
    ::close(ruleset);
}

#else

int Landlock_Version()
{
    return 0;
}

bool Confinement_Denies_Network()
{
    return false;
}

// The two unnamed lists have no use here: rewriting the arguments is all that applies.
void Start_In_Box(QProcess &process, const QString &program, const QStringList &arguments,
                  const QStringList &, const QStringList &)
{
    process.start(program, Protocol_Confined_Arguments(Program_Family_Of(program), arguments));
}

#endif
