// The face module's file checked against its own ELF headers before loading.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/module_file_check.h"

#include <QFile>

#include <elf.h>
#include <link.h>

#include <cstring>
#include <vector>

#include "common/english_errors.h"

namespace face {

namespace {

// Whether [offset, offset + size) lies within a file of `fileSize` bytes.
bool within(quint64 offset, quint64 size, quint64 fileSize) {
    // Subtracts instead of adding because offset + size can wrap: offset 90 with the largest
    // 64-bit size would give 89 and pass for a file of 100 bytes. The first test keeps the
    // subtraction from going below zero.
    return offset <= fileSize && size <= fileSize - offset;
}

// Allocates `count` records before reading, so the caller first checks with within() that the
// table fits in the file.
template <typename Record>
bool readTable(QFile& file, quint64 offset, quint64 count, std::vector<Record>& records) {
    records.resize(count);
    const auto bytes = static_cast<qint64>(count * sizeof(Record));
    return file.seek(static_cast<qint64>(offset)) &&
           file.read(reinterpret_cast<char*>(records.data()), bytes) == bytes;
}

}  // namespace

// Each step relies on fields the steps before it have checked: the header's identity, then the
// entry sizes, then a table's bounds, and only then its records. The first problem found is
// returned.
QString moduleFileProblem(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("it cannot be read (%1)").arg(common::englishReadError(path));
    }
    const auto fileSize = static_cast<quint64>(file.size());
    // arg() fills the lowest-numbered marker left, so the first call gives the file's size and the
    // second the part, although %2 stands first in the text.
    const QString cut =
        QStringLiteral("it is cut short: %2 reaches past its end (%1 bytes); the file is damaged");
    ElfW(Ehdr) header{};
    if (file.read(reinterpret_cast<char*>(&header), sizeof header) !=
            static_cast<qint64>(sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return QStringLiteral("it is no ELF shared object (%1 bytes)").arg(fileSize);
    }
    // The tables are read straight into arrays of these structs, so the entry sizes must match
    // exactly. The section entry size counts only when there are sections.
    if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_type != ET_DYN || header.e_phentsize != sizeof(ElfW(Phdr)) ||
        (header.e_shnum != 0 && header.e_shentsize != sizeof(ElfW(Shdr)))) {
        return QStringLiteral("it is no shared object for this machine");
    }

    // The program headers, and what each loadable segment maps from the file.
    if (header.e_phnum == 0 ||
        !within(header.e_phoff, quint64{header.e_phnum} * sizeof(ElfW(Phdr)), fileSize)) {
        return cut.arg(fileSize).arg(QStringLiteral("the program headers"));
    }
    std::vector<ElfW(Phdr)> segments;
    if (!readTable(file, header.e_phoff, header.e_phnum, segments)) {
        return cut.arg(fileSize).arg(QStringLiteral("the program headers"));
    }
    for (const ElfW(Phdr) & segment : segments) {
        // p_filesz, not p_memsz: memory beyond the file's part of a segment is filled with zeros
        // and needs no bytes here.
        if (segment.p_type == PT_LOAD && !within(segment.p_offset, segment.p_filesz, fileSize)) {
            return cut.arg(fileSize).arg(QStringLiteral("a loadable segment"));
        }
    }

    // The section table (at the very end of the file) and what each section
    // holds in it.
    if (!within(header.e_shoff, quint64{header.e_shnum} * sizeof(ElfW(Shdr)), fileSize)) {
        return cut.arg(fileSize).arg(QStringLiteral("the section table"));
    }
    std::vector<ElfW(Shdr)> sections;
    if (!readTable(file, header.e_shoff, header.e_shnum, sections)) {
        return cut.arg(fileSize).arg(QStringLiteral("the section table"));
    }
    for (const ElfW(Shdr) & section : sections) {
        // A SHT_NOBITS section, such as .bss, has a size but takes no space in the file.
        if (section.sh_type != SHT_NOBITS &&
            !within(section.sh_offset, section.sh_size, fileSize)) {
            return cut.arg(fileSize).arg(QStringLiteral("a section"));
        }
    }
    return {};
}

}  // namespace face
