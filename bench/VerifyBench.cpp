// What the check of a finished archive costs: reads an archive the component
// made, takes its entries (names, kinds, sizes, CRC-32 of the data, link
// texts) in a first pass that is not timed, then times the check the
// component runs before an archive replaces the older one. Prints the
// seconds of the fastest of the rounds.
//   bench_verify <archive> [rounds]
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "archiver/ArchiveVerify.h"
#include "archiver/EntryNames.h"
#include "platform/error.h"

using namespace znx;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_verify <archive> [rounds]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<TWrittenEntry> written;
    {
        TEntryNameLocale names(true);
        struct archive* a = archive_read_new();
        archive_read_support_format_zip_seekable(a);
        if (archive_read_open_filename(a, path.c_str(), 65536) != ARCHIVE_OK) {
            std::fprintf(stderr, "bench_verify: %s\n", archive_error_string(a));
            return 1;
        }
        struct archive_entry* entry;
        std::vector<char> buffer(65536);
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            TWrittenEntry w;
            w.Name = archive_entry_pathname(entry);
            const auto type = archive_entry_filetype(entry);
            w.Kind = type == AE_IFDIR ? TWalkKind::Folder : type == AE_IFLNK ? TWalkKind::Link : TWalkKind::File;
            if (w.Kind == TWalkKind::Link) w.LinkText = archive_entry_symlink(entry);
            w.Crc = UpdateCrc32(0, nullptr, 0);
            la_ssize_t n;
            while ((n = archive_read_data(a, buffer.data(), buffer.size())) > 0) {
                w.Crc = UpdateCrc32(w.Crc, buffer.data(), static_cast<size_t>(n));
                w.Size += static_cast<uint64_t>(n);
            }
            written.push_back(std::move(w));
        }
        archive_read_free(a);
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 1;
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        try {
            VerifyArchive(path, st.st_dev, st.st_ino, path, written);
        } catch (const Error& e) {
            std::fprintf(stderr, "bench_verify: %s\n", e.what());
            return 1;
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("%.3f\n", best);
    return 0;
}
