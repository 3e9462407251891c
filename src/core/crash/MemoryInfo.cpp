/*
 * Takes the memory figures from /proc and the process's resource limit and writes them as INI
 * sections. Update parses /proc/meminfo into a map and derives the physical and commit values from
 * it, while the virtual value comes from RLIMIT_AS and /proc/self/statm. ToIni only formats what
 * the fields hold, which is zeros until Update has run.
 */
#include "core/crash/MemoryInfo.h"

#include <sys/resource.h>
#include <unistd.h>
#include <QFile>
#include <QMap>

#include "core/crash/ByteSizeText.h"

namespace qm {

namespace {

// /proc/meminfo values in bytes.
QMap<QByteArray, uint64_t> ReadMemInfo() {
    QMap<QByteArray, uint64_t> values;
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly)) return values;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        // A line such as "MemTotal:   16384 kB" gives the parts "16384" and "kB", stored as 16384
        // * 1024 = 16777216 bytes; a number without that unit is stored as it stands.
        const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const uint64_t number = parts.value(0).toULongLong(&ok);
        if (!ok) continue;
        values.insert(line.left(colon), parts.value(1) == "kB" ? number * 1024 : number);
    }
    return values;
}

// The first field of statm is the program's total size in pages: 2500 pages of 4096 bytes make
// 10240000 bytes. If the file cannot be opened the result is 0, and Update then counts the whole
// space as free.
uint64_t ProcessVirtualSize() {
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const uint64_t pages = file.readAll().split(' ').value(0).toULongLong();
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages * uint64_t(pageSize > 0 ? pageSize : 4096);
}

void WriteValue(TIniData& aIni, const QString& aSection, const TMemoryValue& aValue) {
    aIni.WriteInt64(aSection, QStringLiteral("total"), int64_t(aValue.Total));
    aIni.WriteInt64(aSection, QStringLiteral("free"), int64_t(aValue.Free));
    aIni.WriteInt64(aSection, QStringLiteral("used"), int64_t(aValue.Used()));
    aIni.WriteString(aSection, QStringLiteral("totalstr"), FormatWithPrefix(1, 2, aValue.Total));
    aIni.WriteString(aSection, QStringLiteral("freestr"), FormatWithPrefix(1, 2, aValue.Free));
    aIni.WriteString(aSection, QStringLiteral("usedstr"), FormatWithPrefix(1, 2, aValue.Used()));
    aIni.WriteFloat(aSection, QStringLiteral("percent"), aValue.Percent());
}

}  // namespace

void TSysInfoMemory::Update() {
    const QMap<QByteArray, uint64_t> info = ReadMemInfo();
    // Checked before a field is assigned, so a failed Update leaves the earlier values whole. An
    // unreadable file ends here too, as its map is empty.
    if (!info.contains("MemTotal") || !info.contains("CommitLimit"))
        throw Exception(QStringLiteral("Update: Failed to retrieve memory info"));
    Physical.Total = info.value("MemTotal");
    Physical.Free = info.value("MemAvailable", info.value("MemFree"));
    PageFile.Total = info.value("CommitLimit");
    const uint64_t committed = info.value("Committed_AS");
    // Linux can commit more than the limit when it overcommits; the unsigned subtraction would
    // then wrap to a huge number, so free stops at 0.
    PageFile.Free = PageFile.Total > committed ? PageFile.Total - committed : 0;
    // The address space the process may use: its limit when it has one, else
    // the 47 bits of user space of a 64-bit process.
    rlimit limit{};
    uint64_t space = sizeof(void*) == 8 ? (uint64_t(1) << 47) : (uint64_t(1) << 32);
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        space = uint64_t(limit.rlim_cur);
    Virtual.Total = space;
    const uint64_t used = ProcessVirtualSize();
    Virtual.Free = space > used ? space - used : 0;
}

void TSysInfoMemory::ToIni(TIniData& aIni) const {
    WriteValue(aIni, QStringLiteral("memory.paged"), PageFile);
    WriteValue(aIni, QStringLiteral("memory.physical"), Physical);
    WriteValue(aIni, QStringLiteral("memory.virtual"), Virtual);
}

}  // namespace qm
