#include "runner/Backup.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace znx {
namespace {

// A colon ends a drive name only where paths have drive letters.
bool ColonEndsDrive() { return PathDelim() == '\\'; }

// The last part of the folder path: the text after its last delimiter or colon.
std::string LastPart(const std::string& Folder) {
    const std::string path = StripTrailingBackslash(Folder);
    const std::string stops = std::string(1, PathDelim()) + ":";
    const size_t last = path.find_last_of(stops);
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string TwoDigits(int value) {
    std::string s = std::to_string(value);
    return s.size() < 2 ? "0" + s : s;
}

std::string ReplaceText(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool SamePath(const std::string& a, const std::string& b) {
    return FileNamesIgnoreCase() ? AnsiSameText(a, b) : a == b;
}

// Whether the archive file lies among the files the component is asked to
// take: in the folder itself, or below it when sub-folders are included. The
// folders are compared by identity, so a destination reached through a link
// into the folder (or the folder through a link) counts too.
bool ArchiveInsideFolder(const std::string& ArchivePath, const std::string& Folder, bool WithSubfolders) {
    const std::string archiveDir = ExtractFileDir(ExpandFileName(ArchivePath));
    const std::string folder = ExpandFileName(Folder);
    if (SamePath(archiveDir, folder)) return true;
    const std::string prefix = AddTrailingBackslash(folder);
    if (WithSubfolders && archiveDir.size() > prefix.size() && SamePath(archiveDir.substr(0, prefix.size()), prefix))
        return true;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::weakly_canonical(std::filesystem::path(archiveDir), ec);
    if (ec) return false;
    for (bool first = true;; first = false) {
        if (std::filesystem::equivalent(dir, std::filesystem::path(folder), ec) && !ec) return first || WithSubfolders;
        if (!WithSubfolders || !dir.has_relative_path()) return false;
        dir = dir.parent_path();
    }
}

} // namespace

int SplitText(const std::string& Text, std::string_view Separators, TStrings& List, bool DropEmpty, bool QuotesGroup) {
    List.clear();
    if (Text.empty()) return 0;
    std::string part;
    bool filled = false, quoted = false;
    int count = 0;
    for (char c : Text) {
        if (QuotesGroup && c == '"') quoted = !quoted;
        if (Separators.find(c) != std::string_view::npos && !quoted) {
            if (filled || !DropEmpty) {
                List.push_back(part);
                ++count;
                part.clear();
            }
            filled = false;
        } else {
            part += c;
            filled = true;
        }
    }
    if (filled || !DropEmpty) {
        List.push_back(part);
        ++count;
    }
    return count;
}

std::string AddTrailingBackslash(const std::string& Text) {
    if (Text.empty()) return Text;
    const char last = Text.back();
    if (last == PathDelim() || (last == ':' && ColonEndsDrive())) return Text;
    return Text + PathDelim();
}

std::string StripTrailingBackslash(const std::string& Text) {
    if (Text.size() >= 2 && Text.back() == PathDelim()) return Text.substr(0, Text.size() - 1);
    return Text;
}

TBackupKind BackupKindOf(const std::string& Word) {
    const std::string w = Unquote(Word);
    if (SameTextAZ(w, "SHARED")) return bkShared;
    if (SameTextAZ(w, "DATA")) return bkData;
    if (SameTextAZ(w, "REPORT")) return bkReport;
    return bkOther;
}

std::string ArchiveFileName(const std::string& Folder, const std::string& Extension, TBackupKind Kind,
                            const LocalTime& Date) {
    const std::string year = std::to_string(Date.year);
    switch (Kind) {
    case bkData:
        return LastPart(Folder) + "_" + year + "_" + TwoDigits(Date.month) + Extension;
    case bkReport:
        return "REPORT" + Extension;
    case bkShared:
        return "SHARED" + LastPart(Folder) + Extension;
    case bkOther:
        break;
    }
    return "A_" + year + Extension;
}

void ArchiveFolder(const std::string& Folder, const std::string& Destination, const std::string& Extension,
                   TBackupKind Kind, bool WithSubfolders, const TBackupServices& Services) {
    const LocalTime date = Services.Clock(); // once, before anything else
    if (Folder.empty()) return;

    const std::string fileName = ArchiveFileName(Folder, Extension, Kind, date);
    const std::string prefix = AddTrailingBackslash(Destination);
    const std::string archivePath = prefix + fileName;

    // The component writes the new archive under the name of a temporary
    // beside the archive file (its own name at the end, so the extension
    // stays); it is put in place, through links, with the owner, group and
    // mode of the archive it replaces, only when the component is done. The
    // old archive stays whole until then.
    TAtomicFile archive(archivePath, kUmaskMode, SysText("Cannot create archive \"%s\". %s"));
    const std::string tempPath = archive.HandOverTemporary();
    std::unique_ptr<IArchivace> archiver = Services.CreateArchiver();
    try {
        archiver->InitParams();
        std::string file = tempPath; // the component may leave a value here; it is not used
        archiver->SetArchiveFile(file);
        archiver->AddMask(AddTrailingBackslash(Folder) + "*.*");
        archiver->AddExcludeMask("*.LCK");
        // The archive this one replaces stays where it is until the end: when
        // it lies among the files to take, it must not go into the new one.
        if (ArchiveInsideFolder(archivePath, Folder, WithSubfolders))
            archiver->AddExcludeMask(ExpandFileName(archivePath));
        archiver->SetStripPath(false);
        archiver->SetStoreFullPath(true);
        archiver->SetFormat83(false);
        archiver->SetRecurseSubDirs(WithSubfolders);
        archiver->AddToArchive();
        archiver->Close();
        archiver.reset(); // released before the archive is put in place

        if (!FileExists(tempPath))
            throw Error(Format(SysText("Cannot create file \"%s\". %s"), archivePath,
                               SysText("The archiver component made no archive")));
        archive.Commit();
    } catch (const Error& e) {
        archiver.reset();
        archive.Abandon();
        // The component knows the archive by its temporary name only; the log
        // names the archive file.
        std::string message = ReplaceText(e.Message(), ExpandFileName(tempPath), ExpandFileName(archivePath));
        throw Error(ReplaceText(message, tempPath, archivePath));
    } catch (...) {
        archiver.reset();
        archive.Abandon();
        throw;
    }
}

TBackupServices DefaultBackupServices() {
    TBackupServices services;
    services.Clock = [] { return Now(); };
    services.CreateArchiver = [] { return CreateArchivace(ArchivaceProgId); };
    return services;
}

void RunBackup(const TStrings& CommandLines, const std::string& Catalog, bool WithSubfolders) {
    RunBackup(CommandLines, Catalog, WithSubfolders, DefaultBackupServices());
}

void RunBackup(const TStrings& CommandLines, const std::string& Catalog, bool WithSubfolders,
               const TBackupServices& Services) {
    std::string text;
    for (const std::string& line : CommandLines) text += line + "\r\n";
    text = Trim(text);

    TStrings words;
    if (SplitText(text, " ", words, true, true) < 3 || !SameTextAZ(Unquote(words[0]), "BACKUP"))
        throw Error(SysText("Chybná syntaxe příkazu pro akci typu PARADOX"));
    const TBackupKind kind = BackupKindOf(words[1]);
    const std::string destination = Unquote(words[2]);
    const std::string extension = words.size() <= 3 ? std::string(".FAR") : "." + words[3];
    ArchiveFolder(Unquote(Catalog), destination, extension, kind, WithSubfolders, Services);
}

} // namespace znx
