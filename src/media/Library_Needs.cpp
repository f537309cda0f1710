/*
 * Reads the names of needed libraries straight from an ELF file without loading it, and puts a
 * dependency graph in load order. The reader goes from the ELF header to the program headers, then
 * to the dynamic section and the string table it points at. The ordering works on plain strings
 * and touches no file: its callback supplies each library's needs. An unusable file gives an empty
 * list, just like one that needs nothing.
 */
#include "media/Library_Needs.h"

#include <QFile>
#include <QSet>
#include <cstring>
#include <elf.h>

namespace {

template<typename T> bool Read_At(const QByteArray &file, quint64 offset, T *out)
{
    // Comparing the room left, not offset + sizeof(T), keeps a huge offset from wrapping round.
    if (offset > quint64(file.size()) || quint64(file.size()) - offset < sizeof(T))
        return false;
    std::memcpy(out, file.constData() + offset, sizeof(T));
    return true;
}

} // namespace

QStringList Needed_Libraries(const QString &path)
{
    QFile elf(path);
    if (!elf.open(QIODevice::ReadOnly))
        return {};
    // Mapped, not read: only its headers and names are looked at, of files up to tens of megabytes.
    const qint64 size = elf.size();
    const uchar *mapped = size > 0 ? elf.map(0, size) : nullptr;
    if (!mapped)
        return {};
    // No copy is made: the bytes stay valid only while `elf` is open, so the names returned must
    // own their text.
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(size));
    Elf64_Ehdr header;
    if (!Read_At(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB
        || header.e_phentsize != sizeof(Elf64_Phdr))
        return {};
    // The dynamic section names its strings by address: the loadable segments say where that is in the file.
    QList<Elf64_Phdr> loads;
    Elf64_Phdr dynamic {};
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!Read_At(file, header.e_phoff + quint64(i) * sizeof(Elf64_Phdr), &segment))
            return {};
        if (segment.p_type == PT_LOAD)
            loads << segment;
        else if (segment.p_type == PT_DYNAMIC)
            dynamic = segment;
    }
    if (dynamic.p_type != PT_DYNAMIC)
        return {};
    // Kept as offsets until the loop ends, since DT_STRTAB may come after the DT_NEEDED entries.
    QList<quint64> names;
    quint64 strings_address = 0;
    for (quint64 at = dynamic.p_offset; at + sizeof(Elf64_Dyn) <= dynamic.p_offset + dynamic.p_filesz;
         at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry;
        if (!Read_At(file, at, &entry) || entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag == DT_NEEDED)
            names << entry.d_un.d_val;
        else if (entry.d_tag == DT_STRTAB)
            strings_address = entry.d_un.d_ptr;
    }
    quint64 strings = 0;
    bool found = false;
    for (const Elf64_Phdr &segment : std::as_const(loads)) {
        if (strings_address >= segment.p_vaddr && strings_address < segment.p_vaddr + segment.p_filesz) {
            // With p_vaddr 0x1000 and p_offset 0x800, address 0x1400 lies at file offset 0xC00.
            strings = strings_address - segment.p_vaddr + segment.p_offset;
            found = true;
        }
    }
    if (!found)
        return {};
    QStringList needed;
    for (const quint64 name : std::as_const(names)) {
        if (strings + name >= quint64(file.size()))
            return {};
        const char *text = file.constData() + strings + name;
        // The length is capped at the file's end, in case the last name has no terminator.
        needed << QString::fromLocal8Bit(text, int(qstrnlen(text, uint(file.size() - (strings + name)))));
    }
    return needed;
}

QStringList Leaves_First(const QString &root, const std::function<QStringList(const QString &)> &needs)
{
    QStringList order;
    QSet<QString> seen;
    // Depth first, each library written once all it needs are; a cycle is cut where it closes.
    const std::function<void(const QString &)> visit = [&](const QString &library) {
        if (seen.contains(library))
            return;
        // Marked before its needs are visited, or a cycle would recurse forever. If A needs B and
        // C, and B needs C, the order is C, B, A.
        seen.insert(library);
        for (const QString &needed : needs(library))
            visit(needed);
        order << library;
    };
    visit(root);
    return order;
}
