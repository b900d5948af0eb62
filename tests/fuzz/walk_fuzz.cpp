// The archiver over random folder trees: the input is a program that builds
// a tree (folders, files with content, symbolic links with any text, FIFOs,
// names of any bytes, any depth) in a fresh folder; the component archives
// it with its sub-folders and must end without crashing, and then every
// regular file of the tree must be in the archive with its bytes, every link
// as a link with its text, and nothing else.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archiver/Archivace.h"
#include "archiver/EntryNames.h"
#include "platform/error.h"

using namespace znx;

namespace {

struct TInput {
    const uint8_t* data;
    size_t size, at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string Bytes(size_t n) {
        std::string s;
        while (n-- > 0 && at < size) s += static_cast<char>(data[at++]);
        return s;
    }
};

// A name of 1 to 16 bytes: anything but "/" and NUL, never "." or "..".
std::string Name(TInput& in) {
    std::string name = in.Bytes(1 + in.Byte() % 16);
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    if (name.empty() || name == "." || name == "..") name += 'x';
    return name;
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

struct TExpected {
    bool link = false;
    std::string bytes; // content or link text
};

// In memory where the system has it: the component flushes each archive it
// finishes, which on a disk costs more than the rest of a run.
std::string Root() {
    static const std::string root = [] {
        struct stat st;
        std::string where = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
        std::string tmplText = where + "/znx-walk-fuzz.XXXXXX";
        std::vector<char> tmpl(tmplText.begin(), tmplText.end());
        tmpl.push_back('\0');
        const char* made = ::mkdtemp(tmpl.data());
        if (!made) std::abort();
        return std::string(made);
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = Root();
    const std::string tree = root + "/t";
    const std::string zip = root + "/out.zip";
    ::nftw(tree.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    ::unlink(zip.c_str());
    if (::mkdir(tree.c_str(), 0700) != 0) std::abort();

    // Build the tree. Each step: an operation byte, then its arguments.
    TInput in{data, size};
    std::vector<std::string> stack{""}; // folders below the tree, current last
    std::map<std::string, TExpected> expected;
    int steps = 0;
    while (in.More() && ++steps < 64) {
        const uint8_t op = in.Byte();
        const std::string rel = (stack.back().empty() ? "" : stack.back() + "/") + Name(in);
        const std::string path = tree + "/" + rel;
        switch (op % 6) {
        case 0: { // file
            const std::string content = in.Bytes(in.Byte() * 8u);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) break;
            if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
            ::close(fd);
            expected[rel] = {false, content};
            break;
        }
        case 1: // folder, entered
            if (stack.size() < 24 && ::mkdir(path.c_str(), 0700) == 0) stack.push_back(rel);
            break;
        case 2: { // link with any text: outside, dangling, a circle
            std::string text = in.Bytes(1 + in.Byte() % 24);
            for (char& c : text)
                if (c == '\0') c = '.';
            if (text.empty()) text = "..";
            if (::symlink(text.c_str(), path.c_str()) == 0) expected[rel] = {true, text};
            break;
        }
        case 3: // FIFO: never opened, never stored
            (void)::mkfifo(path.c_str(), 0600);
            break;
        case 4: // back up one folder
            if (stack.size() > 1) stack.pop_back();
            break;
        case 5: // an unreadable folder mode does not stop root: a plain empty folder
            (void)::mkdir(path.c_str(), 0700);
            break;
        }
    }

    TArchivace archiver;
    std::string file = zip;
    try {
        archiver.InitParams();
        archiver.SetArchiveFile(file);
        archiver.AddMask(tree + "/*.*");
        archiver.SetStoreFullPath(false);
        archiver.SetRecurseSubDirs(true);
        archiver.AddToArchive();
        archiver.Close();
    } catch (const Error& e) {
        // Nothing in a tree made here may fail the backup.
        std::fprintf(stderr, "walk_fuzz: %s\n", e.what());
        std::abort();
    }

    // Read it back, names as stored.
    std::map<std::string, TExpected> found;
    {
        TEntryNameLocale names(true);
        struct archive* a = archive_read_new();
        archive_read_support_format_zip_seekable(a);
        if (archive_read_open_filename(a, zip.c_str(), 16384) != ARCHIVE_OK) {
            // Only an archive without entries is refused by the reader.
            if (!expected.empty()) std::abort();
            archive_read_free(a);
            return 0;
        }
        struct archive_entry* entry;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            const std::string name = archive_entry_pathname(entry);
            if (archive_entry_filetype(entry) == AE_IFDIR) continue;
            TExpected got;
            got.link = archive_entry_filetype(entry) == AE_IFLNK;
            if (got.link) {
                got.bytes = archive_entry_symlink(entry);
            } else {
                char buffer[4096];
                la_ssize_t n;
                while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
                    got.bytes.append(buffer, static_cast<size_t>(n));
                if (n < 0) std::abort();
            }
            found[name] = got;
        }
        archive_read_free(a);
    }
    // libarchive's reader gives "\\" in some names back as "/" (and a name
    // that then ends in "/" as a folder's): a name matches as made or so.
    size_t compared = 0;
    for (const auto& [name, want] : expected) {
        std::string read = name;
        for (char& c : read)
            if (c == '\\') c = '/';
        auto it = found.find(name);
        if (it == found.end()) it = found.find(read);
        if (it == found.end() && read.back() == '/') continue; // read back as a folder
        if (it == found.end() || it->second.link != want.link || it->second.bytes != want.bytes) {
            std::fprintf(stderr, "walk_fuzz: \"%s\" not found as made\n", name.c_str());
            std::abort();
        }
        ++compared;
    }
    if (compared != found.size()) {
        std::fprintf(stderr, "walk_fuzz: %zu entries, %zu made\n", found.size(), compared);
        std::abort();
    }
    return 0;
}
