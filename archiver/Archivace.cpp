/*
 * Builds the ZIP archive for TArchivace. The setters collect folder masks, exclude masks and
 * naming options. AddToArchive opens an atomic temporary file beside the archive file and walks
 * each mask's folder, handing every entry through the parallel deflate engine to the ZIP writer
 * and the file sink. Close finishes, verifies and commits the archive. FEntries ties each stored
 * name to the device and inode it came from, FWritten lists entries in written order for the
 * verifier, and FShortDirs with FShortUsed keep 8.3 names consistent within one archive, while
 * Abandon drops all of this per-archive state.
 */
#include "archiver/Archivace.h"

#include "archiver/ArchiveVerify.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"

namespace znx {
namespace {

// Length of the UTF-8 character starting at s[i] (1 for a byte that starts
// no valid one).
size_t CharLen(const std::string& s, size_t i) {
    char32_t cp;
    size_t len;
    // DecodeUtf8At gives the length of a valid sequence; an invalid byte is stepped over alone, so
    // callers always move forward by at least one byte.
    return DecodeUtf8At(s, i, cp, len) ? len : 1;
}

// Matches s against p with '*' taken greedily and backtracked: on a mismatch the pattern restarts
// after the last '*' and that star takes one more character. For s "AB.TXT" and p "*.TXT", the '.'
// fails against 'A' and 'B', mark moves to 2, and the rest matches literally. Literal characters
// compare byte by byte, while '?' and the backtrack step by a whole UTF-8 character.
bool Wildcard(const std::string& s, const std::string& p) {
    size_t si = 0, pi = 0, star = std::string::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = si;
        } else if (pi < p.size() && p[pi] == '?') {
            si += CharLen(s, si);
            ++pi;
        } else if (pi < p.size() && p[pi] == s[si]) {
            ++si;
            ++pi;
        } else if (star != std::string::npos) {
            pi = star + 1;
            mark += CharLen(s, mark);
            si = mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Characters allowed in an 8.3 name, upper case only, so callers upper-case the name first.
bool Valid83(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Whether a name gets the ZIP UTF-8 flag: valid UTF-8 beyond plain ASCII.
// Other names are stored as their bytes, without it.
bool FlaggedUtf8(const std::string& name) {
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Pure ASCII names get no flag, since their bytes read the same either way.
    return !ascii && FindInvalidUtf8(name) == std::string::npos;
}

} // namespace

bool MatchesMask(const std::string& Name, const std::string& Mask) {
    // Both sides are upper-cased, which is how letter case is ignored.
    const std::string name = AnsiUpperCase(Name);
    const std::string mask = AnsiUpperCase(Mask);
    if (Wildcard(name, mask)) return true;
    // A trailing ".*" also takes names without any extension ("*.*" all names).
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 && name.find('.') == std::string::npos)
        return Wildcard(name, mask.substr(0, mask.size() - 2));
    return false;
}

// A name already in 8.3 form and not yet in Used is kept as it is, upper-cased. Any other name
// gets a squeezed base and extension with the lowest free "~n" tail. "Long File Name.text" becomes
// "LONGFI~1.TEX", and the next such name in the same Used set becomes "LONGFI~2.TEX".
std::string ShortName83(const std::string& Name, std::set<std::string>& Used) {
    const std::string upper = AnsiUpperCase(Name);
    const size_t dot = upper.find_last_of('.');
    // A leading dot is not an extension separator: ".profile" has no extension, and because its
    // dot is invalid it is squeezed to "PROFIL~1".
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string base = hasExt ? upper.substr(0, dot) : upper;
    const std::string ext = hasExt ? upper.substr(dot + 1) : std::string();
    auto allValid = [](const std::string& s) { return std::all_of(s.begin(), s.end(), Valid83); };
    if (!base.empty() && base.size() <= 8 && ext.size() <= 3 && allValid(base) && allValid(ext) &&
        !(hasExt && ext.empty()) && Used.count(upper) == 0) {
        Used.insert(upper);
        return upper;
    }
    // Blanks and dots go, other characters that have no place in a short
    // name become "_" (one per character, not per byte).
    auto squeeze = [](const std::string& s, size_t limit) {
        std::string out;
        // The limit counts output characters, so the input may run on past it; stepping by CharLen
        // makes a multi-byte character give one '_' from its lead byte.
        for (size_t i = 0; i < s.size() && out.size() < limit; i += CharLen(s, i)) {
            const char c = s[i];
            if (c == ' ' || c == '.') continue;
            out += Valid83(c) ? c : '_';
        }
        return out;
    };
    std::string shortBase = squeeze(base, 8);
    const std::string shortExt = squeeze(ext, 3);
    // A base made only of blanks and dots still needs a character before the tail.
    if (shortBase.empty()) shortBase = "_";
    for (unsigned n = 1;; ++n) {
        const std::string tail = "~" + std::to_string(n);
        const std::string candidate =
            shortBase.substr(0, 8 - std::min<size_t>(8, tail.size())) + tail + (shortExt.empty() ? "" : "." + shortExt);
        if (Used.insert(candidate).second) return candidate;
    }
}

TArchivace::TArchivace() = default;

// Destruction goes through Abandon, so the same teardown order applies as after a failure.
TArchivace::~TArchivace() { Abandon(); }

void TArchivace::InitParams() {
    // Abandon comes first, so reinitialising while an archive is open drops that archive instead
    // of leaving its engine running under new settings.
    Abandon();
    FFailed = false;
    FArchiveFile.clear();
    FMasks.clear();
    FExcludeMasks.clear();
    FStripPath = false;
    FStoreFullPath = false;
    FFormat83 = false;
    FRecurseSubDirs = false;
}

void TArchivace::SetArchiveFile(std::string& FileName) {
    // FEngine exists only from the first AddToArchive until Close ends or a failure, so the target
    // cannot move under an open archive.
    if (FEngine) throw Error(SysText("The archive file cannot change while an archive is being written"));
    // An empty name clears the setting, which makes OpenArchive refuse to start.
    FArchiveFile = FileName.empty() ? std::string() : ExpandFileName(FileName);
    FileName = FArchiveFile;
}

void TArchivace::AddMask(const std::string& Mask) {
    if (Mask.empty()) throw Error(SysText("Empty file mask"));
    const size_t slash = Mask.find_last_of('/');
    TMask m;
    m.Folder = ExpandFileName(slash == std::string::npos ? std::string(".")
                              : slash == 0               ? std::string("/")
                                                         : Mask.substr(0, slash));
    m.Pattern = slash == std::string::npos ? Mask : Mask.substr(slash + 1);
    // A mask ending in '/' names a folder, and all of its names are taken.
    if (m.Pattern.empty()) m.Pattern = "*.*";
    FMasks.push_back(std::move(m));
}

void TArchivace::AddExcludeMask(const std::string& Mask) {
    // An empty exclude mask is ignored, unlike an empty file mask, which throws.
    if (Mask.empty()) return;
    // A mask with a folder part is matched against the full path of a file.
    FExcludeMasks.push_back(Mask.find('/') != std::string::npos ? ExpandFileName(Mask) : Mask);
}

void TArchivace::SetStripPath(bool Value) { FStripPath = Value; }
void TArchivace::SetStoreFullPath(bool Value) { FStoreFullPath = Value; }
void TArchivace::SetFormat83(bool Value) { FFormat83 = Value; }
void TArchivace::SetRecurseSubDirs(bool Value) { FRecurseSubDirs = Value; }

void TArchivace::Abandon() {
    // The workers stop before the writer and the file they write to go.
    FEngine.reset();
    // The writer is dropped before the sink it writes through, and the sink before the file whose
    // descriptor it uses.
    FWriter.reset();
    FSink.reset();
    FFile.reset(); // an archive not put in place goes with its temporary
    FEntries.clear();
    FWritten.clear();
    FExcludedFiles.clear();
    FShortDirs.clear();
    FShortUsed.clear();
    FBuffer.reset();
}

void TArchivace::OpenArchive() {
    if (FArchiveFile.empty()) throw Error(SysText("No archive file has been set"));
    FTarget = FArchiveFile;
    // The worker count is fixed when the archive opens.
    const unsigned threads = TParallelDeflate::ThreadsFromEnvironment();
    struct stat st;
    FTargetExists = false;
    // An existing target is recorded by device and inode so that Ignored skips it if the walk
    // reaches it; a folder of that name is refused before any temporary file is made.
    if (::stat(FTarget.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw Error(Format(SysText("Cannot create archive \"%s\". %s"), FTarget, SysErrorMessage(EISDIR)));
        FTargetExists = true;
        FTargetDevice = st.st_dev;
        FTargetInode = st.st_ino;
    }
    FFile = std::make_unique<TAtomicFile>(FTarget, kUmaskMode, SysText("Cannot create archive \"%s\". %s"));
    // The temporary file is identified the same way, so the archive being written is never added
    // to itself.
    const int fd = static_cast<int>(FFile->NativeHandle());
    if (::fstat(fd, &st) == 0) {
        FTempDevice = st.st_dev;
        FTempInode = st.st_ino;
    }
    FSink = std::make_unique<TFdZipSink>(fd, FTarget);
    FWriter = std::make_unique<TZipWriter>(*FSink);
    FEngine = std::make_unique<TParallelDeflate>(*FWriter, threads);
    // One read buffer, reused for every file of this archive.
    FBuffer = std::make_unique<char[]>(BlockSize);
}

bool TArchivace::Excluded(const std::string& Path, const std::string& FileName) const {
    for (const std::string& mask : FExcludeMasks)
        if (MatchesMask(mask.find('/') != std::string::npos ? Path : FileName, mask)) return true;
    return false;
}

// Converts each path part in turn and caches every long prefix with its short form, so all files
// of one folder share that folder's short name. Each part is numbered against the FShortUsed set
// of its short parent, so "~n" counts run per folder. For example, "Program Files/readme.txt"
// gives "PROGRA~1/README.TXT".
std::string TArchivace::To83(const std::string& Name) {
    std::string longPrefix, shortPrefix;
    size_t start = 0;
    // The loop runs once more when end reaches the size, so the last part is converted; start then
    // passes the size and the loop ends.
    while (start <= Name.size()) {
        size_t end = Name.find('/', start);
        if (end == std::string::npos) end = Name.size();
        const std::string part = Name.substr(start, end - start);
        longPrefix += (longPrefix.empty() ? "" : "/") + part;
        auto known = FShortDirs.find(longPrefix);
        if (known != FShortDirs.end()) {
            shortPrefix = known->second;
        } else {
            const std::string shortPart = ShortName83(part, FShortUsed[shortPrefix]);
            shortPrefix += (shortPrefix.empty() ? "" : "/") + shortPart;
            FShortDirs.emplace(longPrefix, shortPrefix);
        }
        start = end + 1;
    }
    return shortPrefix;
}

std::string TArchivace::EntryName(const std::string& Path, const std::string& Relative, bool Directory) {
    std::string name;
    // StripPath takes precedence over StoreFullPath. With StoreFullPath every leading '/' goes, so
    // a path of slashes only yields an empty name, which is left unconverted.
    if (FStripPath)
        name = BaseName(Path);
    else if (FStoreFullPath)
        name =
            Path.substr(Path.find_first_not_of('/') == std::string::npos ? Path.size() : Path.find_first_not_of('/'));
    else
        name = Relative;
    if (FFormat83 && !name.empty()) name = To83(name);
    // The '/' is added after any 8.3 conversion, so it is never squeezed away.
    if (Directory) name += '/';
    return name;
}

bool TArchivace::Ignored(uint64_t Device, uint64_t Inode) const {
    // Devices and inodes are compared, not paths, so a file reached by any path, link or hard link
    // is caught.
    return (Device == FTempDevice && Inode == FTempInode) ||
           (FTargetExists && Device == FTargetDevice && Inode == FTargetInode) ||
           FExcludedFiles.count({Device, Inode}) != 0;
}

void TArchivace::AddEntry(TWalkEntry& Entry) {
    const bool folder = Entry.Kind == TWalkKind::Folder;
    // With StripPath no folder entries are stored at all, though the contents of folders still are
    // when recursing.
    if (folder && FStripPath) return;
    const std::string name = EntryName(Entry.Path, Entry.Relative, folder);
    const uint64_t dev = Entry.Stat.st_dev, ino = Entry.Stat.st_ino;
    // The first source of a name wins; an entry is written only when its name is new.
    auto [it, added] = FEntries.emplace(name, TSource{dev, ino, Entry.Path});
    if (!added) {
        if (folder || (it->second.Device == dev && it->second.Inode == ino)) return; // the same one twice
        // Distinct files mapping to one name, such as the same file name in two masks' folders
        // with StripPath, stop the whole archive.
        throw Error(Format(SysText("Two files would be stored as \"%s\" in archive \"%s\": \"%s\" and \"%s\""), name,
                           FTarget, it->second.Path, Entry.Path));
    }
    TWrittenEntry written;
    written.Name = name;
    written.Kind = Entry.Kind;
    // Only permission bits are kept; the type bits are set per kind below to form the mode stored
    // with each entry.
    const uint32_t perm = Entry.Stat.st_mode & 07777;
    // Whole seconds only.
    const int64_t mtime = Entry.Stat.st_mtim.tv_sec;
    switch (Entry.Kind) {
    case TWalkKind::Folder:
        // A folder has no data and is stored with size 0.
        FEngine->AddStored({name, FlaggedUtf8(name), S_IFDIR | perm, mtime, 0}, "");
        break;
    case TWalkKind::Link:
        // The link itself: its text is the entry's data, as Unix ZIP tools
        // store links, so it restores as the same link.
        FEngine->AddStored({name, FlaggedUtf8(name), S_IFLNK | perm, mtime, Entry.LinkText.size()}, Entry.LinkText);
        written.LinkText = Entry.LinkText;
        break;
    case TWalkKind::File: {
        (void)::posix_fadvise(Entry.Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        // The size comes from the fstat of the opened file, and ReadWalkedFile delivers exactly
        // that many bytes or throws, so the engine gets neither more nor less.
        FEngine->BeginFile({name, FlaggedUtf8(name), S_IFREG | perm, mtime, static_cast<uint64_t>(Entry.Stat.st_size)});
        // Starts from 0, the value zlib's crc32 gives for no data; the CRC is taken over the same
        // blocks the engine gets, for VerifyArchive to compare.
        uint32_t crc = UpdateCrc32(0, nullptr, 0);
        ReadWalkedFile(Entry, FBuffer.get(), BlockSize, [&](const char* data, size_t size) {
            FEngine->FileData(data, size);
            crc = UpdateCrc32(crc, data, size);
        });
        FEngine->EndFile();
        written.Size = static_cast<uint64_t>(Entry.Stat.st_size);
        written.Crc = crc;
        break;
    }
    }
    // Pushed only after the entry is complete, in the order the engine received the entries, which
    // is the order VerifyArchive expects.
    FWritten.push_back(std::move(written));
}

void TArchivace::AddFolder(const TMask& Mask) {
    TWalkOptions options;
    options.Recurse = FRecurseSubDirs;
    // The pattern and the exclude masks filter only links and files; the walk does not consult
    // them for folders, so folders are entered and stored whatever the masks say.
    options.Wanted = [&](const std::string& path, const std::string& name) {
        return MatchesMask(name, Mask.Pattern) && !Excluded(path, name);
    };
    options.Ignored = [this](dev_t device, ino_t inode) { return Ignored(device, inode); };
    WalkFolder(Mask.Folder, options, [this](TWalkEntry& entry) { AddEntry(entry); });
}

void TArchivace::AddToArchive() {
    // Checked before anything opens, so no temporary file is created for nothing.
    if (FMasks.empty()) throw Error(SysText("No files to archive: no file mask has been given"));
    try {
        // A second AddToArchive before Close adds to the same open archive; a fresh archive clears
        // the failure of the previous one.
        if (!FEngine) {
            FFailed = false;
            OpenArchive();
        }
        // An exclude mask that names one file leaves that file out however
        // it is reached (through a link to its folder, say).
        FExcludedFiles.clear();
        for (const std::string& mask : FExcludeMasks) {
            struct stat st;
            // Only a mask with a folder part and no wildcard counts, and only if it names a
            // regular file now; stat follows links, so a mask naming a link excludes the link's
            // target.
            if (mask.find('/') != std::string::npos && mask.find_first_of("*?") == std::string::npos &&
                ::stat(mask.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                FExcludedFiles.insert({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
        }
        for (const TMask& mask : FMasks) AddFolder(mask);
    } catch (...) {
        // A half-written archive is of no use: it goes at once.
        Abandon();
        FFailed = true;
        throw;
    }
}

void TArchivace::Close() {
    // No engine means either that nothing was added since the last Close, in which case nothing
    // happens, or that the last AddToArchive failed.
    if (!FEngine) {
        if (FFailed) throw Error(Format(SysText("Archive \"%s\" was not made: adding the files failed"), FTarget));
        return;
    }
    try {
        // Finish runs first, then the engine, writer and sink go before the read-back, so nothing
        // more is written while the file is checked.
        FEngine->Finish();
        FEngine.reset();
        FWriter.reset();
        FSink.reset();
        // Only an archive that reads back whole replaces the older one.
        VerifyArchive(FFile->TemporaryPath(), FTempDevice, FTempInode, FTarget, FWritten);
        // The temporary file is committed only after the check passes; on any throw it is dropped
        // and the older archive stays.
        FFile->Commit();
        Abandon(); // clears the per-archive state; nothing is left to remove
    } catch (...) {
        Abandon();
        FFailed = true;
        throw;
    }
}

} // namespace znx
