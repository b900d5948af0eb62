#pragma once
// The archiver component's compression engine: entries are compressed on a
// pool of worker threads and written, in the order they were added, by the
// thread that adds them (the one writer of the archive).
//
// - A file of up to one block (ChunkSize) is compressed whole (libdeflate),
//   and kept stored when deflate would not make it smaller.
// - A larger file is cut into blocks of ChunkSize at fixed offsets. Each block
//   is deflated on its own (zlib), primed with the last 32 KiB of the block
//   before it as its dictionary, and ends on a byte boundary (a sync flush;
//   the last block finishes the stream), so the blocks joined are one valid
//   deflate stream; the entry's CRC-32 is combined from the blocks' CRCs.
// - What is written depends only on the entries and their data: never on the
//   number of workers or on timing.
// - Memory is bounded: at most Slots() blocks (input and output buffers) are
//   in flight; adding waits for the writer when all are taken.
//
// With one thread there are no workers: blocks are compressed on the adding
// thread itself, and the archive's bytes are the same.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "archiver/ZipWriter.h"

namespace znx {

class TParallelDeflate {
public:
    static constexpr size_t ChunkSize = size_t{1} << 20;
    static constexpr size_t DictSize = size_t{32} << 10;
    static constexpr unsigned MaxThreads = 256;

    // The number of threads to compress with: ZNX_ARCHIVE_THREADS when set
    // (a whole number from 1 to MaxThreads; 1 compresses on the adding thread
    // alone), else the number of the machine's cores. Any other value of the
    // variable is an error.
    static unsigned ThreadsFromEnvironment();

    TParallelDeflate(TZipWriter& Writer, unsigned Threads);
    ~TParallelDeflate(); // stops the workers; what was not written is dropped
    TParallelDeflate(const TParallelDeflate&) = delete;
    TParallelDeflate& operator=(const TParallelDeflate&) = delete;

    // An entry stored as it is (a folder, a link's text): Data up to ChunkSize.
    void AddStored(const TZipEntry& Entry, std::string_view Data);
    // A file of Entry.Size bytes: BeginFile, its data in pieces of any size
    // through FileData (which waits while every slot is taken), EndFile.
    // More or less data than Entry.Size is an error.
    void BeginFile(const TZipEntry& Entry);
    void FileData(const char* Data, size_t Size);
    void EndFile();
    // Writes what is still in flight and finishes the archive.
    void Finish();

    unsigned Threads() const { return FThreads; }
    size_t Slots() const { return FCapacity; }

    class TCompressor;

private:
    enum class TKind { Stored, Whole, Block };
    struct TJob {
        TKind Kind = TKind::Stored;
        bool First = false, Last = false;
        TZipEntry Entry; // for the first block of an entry
        std::unique_ptr<unsigned char[]> In, Dict;
        size_t InSize = 0, DictSize = 0;
        std::vector<unsigned char> Out;
        size_t OutSize = 0;
        TZipMethod Method = TZipMethod::Stored;
        uint32_t Crc = 0;
        std::exception_ptr Failure;
        bool Done = false;
    };

    TJob& Acquire();
    void Submit(TJob& Job);
    void EmitFront(bool Wait);
    void Emit(TJob& Job);
    void SubmitFileJob();
    void Work(TCompressor* Compressor, std::exception_ptr Failure);
    void Stop();
    void CheckUsable() const;

    TZipWriter& FWriter;
    unsigned FThreads;
    size_t FCapacity;
    std::vector<std::unique_ptr<TJob>> FJobs; // every slot made so far
    std::vector<TJob*> FFree;
    std::deque<TJob*> FOrder;             // submitted, not yet written, in order
    std::unique_ptr<TCompressor> FInline; // with one thread

    std::mutex FLock;
    std::condition_variable FWork, FDone;
    std::deque<TJob*> FPending; // waiting for a worker
    bool FStop = false;
    std::vector<std::thread> FWorkers;

    uint32_t FEntryCrc = 0; // of the entry being written in blocks
    bool FBroken = false;
    // the file being added
    TZipEntry FFile;
    bool FFileOpen = false;
    uint64_t FFileRead = 0;
    TJob* FFileJob = nullptr;               // its block being filled
    std::unique_ptr<unsigned char[]> FTail; // the last DictSize bytes of its last full block
};

} // namespace znx
