// Deflate of whole small buffers (the archiver compresses every file up to
// one block whole): zlib against libdeflate at level 6, on table-like text
// and on incompressible bytes. The counters give the output size, so speed
// and ratio are read side by side.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds semicolon-separated rows from a fixed-seed generator, so every run compresses the same
// text; rows are appended until the text reaches size, then the last row is cut so the result is
// exactly size bytes.
std::string Table(size_t size) {
    static const char* names[] = {"Novák", "Svoboda", "Dvořák", "Černý", "Procházka", "Kučera"};
    static const char* towns[] = {"Praha", "Brno", "Ostrava", "Plzeň", "Liberec"};
    std::mt19937 r(20241);
    std::string out;
    char row[160];
    for (int i = 1; out.size() < size; ++i) {
        snprintf(row, sizeof row, "%08d;%s;%s;%04d-%02d-%02d;%10.2f;%5d;%c\r\n", i, names[r() % 6], towns[r() % 5],
                 2015 + static_cast<int>(r() % 10), 1 + static_cast<int>(r() % 12), 1 + static_cast<int>(r() % 28),
                 (r() % 9999999) / 100.0, static_cast<int>(r() % 20000), "ABCDX"[r() % 5]);
        out += row;
    }
    out.resize(size);
    return out;
}

// Each byte keeps the low eight bits of one 64-bit draw, and the fixed seed makes the bytes the
// same in every run.
std::string Noise(size_t size) {
    std::mt19937_64 r(7);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(r());
    return out;
}

// Both 1 MiB sources are built once; each cut is cached by kind and by the count of trailing zero
// bits of size, which differs for each power-of-two size used (4 KiB gives slot 12), so
// repetitions reuse one string.
const std::string& Input(int kind, size_t size) {
    static std::string table = Table(1 << 20), noise = Noise(1 << 20);
    static std::string cut[2][32];
    std::string& s = cut[kind][__builtin_ctzll(size)];
    if (s.empty()) s = (kind == 0 ? table : noise).substr(0, size);
    return s;
}

void Zlib(benchmark::State& state) {
    const std::string& in = Input(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
    z_stream z{};
    // Negative window bits give raw deflate with a 32 KiB window and no zlib header or checksum,
    // the same kind of stream the libdeflate run produces.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // A buffer of deflateBound bytes lets the single Z_FINISH call below finish the whole stream.
    std::vector<unsigned char> out(deflateBound(&z, in.size()));
    size_t produced = 0;
    for (auto _ : state) {
        // Resetting keeps the allocated state, so the loop times compression and not setup.
        deflateReset(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        produced = out.size() - z.avail_out;
        benchmark::DoNotOptimize(out.data());
    }
    deflateEnd(&z);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    // Output bytes per thousand input bytes, e.g. 400 means the output is 40% of the input.
    state.counters["out_permille"] = 1000.0 * static_cast<double>(produced) / static_cast<double>(in.size());
}

void Libdeflate(benchmark::State& state) {
    const std::string& in = Input(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    // The worst-case bound keeps the compress call from returning 0 for lack of room.
    std::vector<unsigned char> out(libdeflate_deflate_compress_bound(c, in.size()));
    size_t produced = 0;
    for (auto _ : state) {
        produced = libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_compressor(c);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["out_permille"] = 1000.0 * static_cast<double>(produced) / static_cast<double>(in.size());
}

// kind (0 table text, 1 incompressible) x size
void Sizes(benchmark::internal::Benchmark* b) {
    // Six argument pairs per function: each kind at 4 KiB, 64 KiB and 1 MiB.
    for (int kind : {0, 1})
        for (int64_t size : {4 << 10, 64 << 10, 1 << 20}) b->Args({kind, size});
}

} // namespace

BENCHMARK(Zlib)->Apply(Sizes);
BENCHMARK(Libdeflate)->Apply(Sizes);
BENCHMARK_MAIN();
