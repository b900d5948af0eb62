/*
 * Compresses archive entries, on worker threads or on the adding thread, and hands them to a
 * TZipWriter in the order they were added. Callers add entries with AddStored or BeginFile,
 * FileData and EndFile, then call Finish. Each piece of data fills a job slot taken by Acquire.
 * Submit puts the slot on FOrder, the write order, and for workers also on FPending. Workers run
 * TCompressor::Run and set Done under FLock, and the adding thread writes finished jobs from the
 * front of FOrder through EmitFront and Emit, which return the slot to FFree. Any failure sets
 * FBroken, after which every public call raises an Error.
 */
#include "archiver/ParallelDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/error.h"
#include "platform/text.h"

namespace znx {

// One worker's compression state: a zlib stream for blocks and a libdeflate
// compressor for whole files, both at level 6.
class TParallelDeflate::TCompressor {
public:
    // The negative window bits (-15) give raw deflate with no zlib header or trailer, which is
    // what a ZIP entry holds. If the libdeflate allocation fails, the zlib stream is ended here
    // because a constructor that throws never runs its destructor.
    TCompressor() {
        if (deflateInit2(&FZ, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Error(SysText("Out of memory"));
        FWhole = libdeflate_alloc_compressor(Level);
        if (!FWhole) {
            deflateEnd(&FZ);
            throw Error(SysText("Out of memory"));
        }
    }
    ~TCompressor() {
        deflateEnd(&FZ);
        libdeflate_free_compressor(FWhole);
    }
    TCompressor(const TCompressor&) = delete;
    TCompressor& operator=(const TCompressor&) = delete;

    // The CRC is taken over the input for every kind, so Emit can write it directly or combine it
    // across blocks; a Stored job needs nothing more.
    void Run(TJob& Job) {
        Job.Crc = static_cast<uint32_t>(crc32(0, Job.In.get(), static_cast<uInt>(Job.InSize)));
        if (Job.Kind == TKind::Stored) {
            Job.Method = TZipMethod::Stored;
        } else if (Job.Kind == TKind::Whole) {
            Whole(Job);
        } else {
            Block(Job);
        }
    }

private:
    static constexpr int Level = 6;

    // Grows only and never shrinks, so a slot's Out buffer keeps its largest size and is reused by
    // later jobs.
    static void Reserve(std::vector<unsigned char>& Out, size_t Size) {
        if (Out.size() < Size) Out.resize(Size);
    }

    // The job starts as Stored with OutSize 0, so an empty file, a failed compression (libdeflate
    // returns 0) or an output no smaller than the input is written from In unchanged. For example,
    // 1000 incompressible bytes that deflate to 1005 stay stored.
    void Whole(TJob& Job) {
        Job.Method = TZipMethod::Stored;
        Job.OutSize = 0;
        if (Job.InSize == 0) return;
        Reserve(Job.Out, libdeflate_deflate_compress_bound(FWhole, Job.InSize));
        const size_t n = libdeflate_deflate_compress(FWhole, Job.In.get(), Job.InSize, Job.Out.data(), Job.Out.size());
        // Data that deflate would not make smaller is kept as it is.
        if (n > 0 && n < Job.InSize) {
            Job.Method = TZipMethod::Deflated;
            Job.OutSize = n;
        }
    }

    // The one stream is reset for each block. The dictionary is set after the reset so
    // back-references can reach into the previous block's last 32 KiB. Z_SYNC_FLUSH ends a
    // non-last block on a byte boundary without a final-block bit, and Z_FINISH closes the stream
    // on the last one.
    void Block(TJob& Job) {
        Job.Method = TZipMethod::Deflated;
        if (deflateReset(&FZ) != Z_OK) throw Error(SysText("Cannot compress: the deflate state is broken"));
        if (Job.DictSize > 0 && deflateSetDictionary(&FZ, Job.Dict.get(), static_cast<uInt>(Job.DictSize)) != Z_OK)
            throw Error(SysText("Cannot compress: the dictionary was refused"));
        // The bound of a whole stream, plus room for the sync flush's marker.
        Reserve(Job.Out, deflateBound(&FZ, static_cast<uLong>(Job.InSize)) + 64);
        FZ.next_in = Job.In.get();
        FZ.avail_in = static_cast<uInt>(Job.InSize);
        FZ.next_out = Job.Out.data();
        FZ.avail_out = static_cast<uInt>(Job.Out.size());
        const int flush = Job.Last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            const int r = deflate(&FZ, flush);
            if (r == Z_STREAM_ERROR) throw Error(SysText("Cannot compress: the deflate state is broken"));
            const size_t produced = Job.Out.size() - FZ.avail_out;
            // After a sync flush, zlib has emitted everything only when input is used up and
            // output space is left; with avail_out at 0, more output may still be pending.
            const bool done = Job.Last ? r == Z_STREAM_END : FZ.avail_in == 0 && FZ.avail_out > 0;
            if (done) {
                Job.OutSize = produced;
                return;
            }
            if (FZ.avail_out == 0) { // never expected within the bound; grow and go on
                // Resizing may move the buffer, so next_out is recomputed from the bytes already
                // produced.
                Job.Out.resize(Job.Out.size() * 2);
                FZ.next_out = Job.Out.data() + produced;
                FZ.avail_out = static_cast<uInt>(Job.Out.size() - produced);
            }
        }
    }

    z_stream FZ{};
    libdeflate_compressor* FWhole = nullptr;
};

// An empty value counts as unset. " 4 " is trimmed to 4; "0", "300" or "x" raise.
// hardware_concurrency may report 0, which the clamp turns into 1.
unsigned TParallelDeflate::ThreadsFromEnvironment() {
    const char* value = std::getenv("ZNX_ARCHIVE_THREADS");
    if (value && *value) {
        int32_t n = 0;
        if (!TryStrToInt(Trim(value), n) || n < 1 || static_cast<unsigned>(n) > MaxThreads)
            throw Error(Format(SysText("ZNX_ARCHIVE_THREADS must be a whole number from 1 to %u, not \"%s\""),
                               MaxThreads, value));
        return static_cast<unsigned>(n);
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, MaxThreads);
}

// With one thread, each job is finished inside Submit, so one slot is enough. With four threads
// there are 2*4+2 = 10 slots.
TParallelDeflate::TParallelDeflate(TZipWriter& Writer, unsigned Threads)
    : FWriter(Writer), FThreads(std::clamp(Threads, 1u, MaxThreads)),
      // Two blocks per worker keep every worker busy while the writer
      // waits for the oldest; two more let reading run ahead.
      FCapacity(FThreads == 1 ? 1 : 2 * size_t{FThreads} + 2), FTail(new unsigned char[DictSize]) {
    // No workers are started; Submit runs every job through FInline.
    if (FThreads == 1) {
        FInline = std::make_unique<TCompressor>();
        return;
    }
    // If starting a thread throws, the threads already started are joined before rethrowing, since
    // the destructor will not run.
    try {
        // Each worker makes its own state on its own thread; a failure there
        // is the failure of every block it takes.
        for (unsigned i = 0; i < FThreads; ++i)
            FWorkers.emplace_back([this] {
                // A worker whose state could not be made still takes jobs and fails each one with
                // that error, so no job waits forever for it.
                std::unique_ptr<TCompressor> compressor;
                std::exception_ptr failure;
                try {
                    compressor = std::make_unique<TCompressor>();
                } catch (...) {
                    failure = std::current_exception();
                }
                Work(compressor.get(), failure);
            });
    } catch (...) {
        Stop();
        throw;
    }
}

// Workers stop at FStop even with jobs pending; those jobs are never written.
TParallelDeflate::~TParallelDeflate() { Stop(); }

// FStop is set under the lock so a worker between its predicate check and its wait cannot miss the
// notification. Clearing FWorkers makes a second call, after Finish, do nothing.
void TParallelDeflate::Stop() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FWork.notify_all();
    for (std::thread& t : FWorkers)
        if (t.joinable()) t.join();
    FWorkers.clear();
}

// The lock is released while compressing so other workers and the adding thread can proceed. Done
// is set under the lock, which makes the job's results visible to the thread that sees Done.
void TParallelDeflate::Work(TCompressor* Compressor, std::exception_ptr Failure) {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FWork.wait(lock, [this] { return FStop || !FPending.empty(); });
        // Stopping takes precedence over pending jobs.
        if (FStop) return;
        TJob* job = FPending.front();
        FPending.pop_front();
        lock.unlock();
        if (!Compressor) {
            job->Failure = Failure; // this worker could not make its state
        } else {
            try {
                Compressor->Run(*job);
            } catch (...) {
                job->Failure = std::current_exception();
            }
        }
        lock.lock();
        job->Done = true;
        FDone.notify_all();
    }
}

void TParallelDeflate::CheckUsable() const {
    if (FBroken) throw Error(SysText("The archive was abandoned after an error"));
}

// Slots are made lazily up to FCapacity. When all are taken, the oldest job is written, waiting
// for it if needed, and its slot returns to FFree.
TParallelDeflate::TJob& TParallelDeflate::Acquire() {
    while (FFree.empty()) {
        if (FJobs.size() < FCapacity) {
            auto job = std::make_unique<TJob>();
            job->In.reset(new unsigned char[ChunkSize]);
            job->Dict.reset(new unsigned char[DictSize]);
            FFree.push_back(job.get());
            FJobs.push_back(std::move(job));
        } else {
            EmitFront(true);
        }
    }
    // Kind, Entry and the data are set by the caller; Out keeps its buffer for reuse.
    TJob* job = FFree.back();
    FFree.pop_back();
    job->First = job->Last = false;
    job->InSize = job->DictSize = job->OutSize = 0;
    job->Failure = nullptr;
    job->Done = false;
    return *job;
}

// Stored jobs never go to workers, because they only need a CRC. Failures are kept in the job
// rather than thrown, so they surface in write order at Emit. FOrder is changed under FLock
// because EmitFront's wait predicate reads it.
void TParallelDeflate::Submit(TJob& Job) {
    if (Job.Kind == TKind::Stored || FInline) {
        if (FInline) {
            try {
                FInline->Run(Job);
            } catch (...) {
                Job.Failure = std::current_exception();
            }
        } else {
            Job.Crc = static_cast<uint32_t>(crc32(0, Job.In.get(), static_cast<uInt>(Job.InSize)));
            Job.Method = TZipMethod::Stored;
        }
        Job.Done = true;
        std::lock_guard<std::mutex> lock(FLock);
        FOrder.push_back(&Job);
    } else {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FOrder.push_back(&Job);
            FPending.push_back(&Job);
        }
        // Notified after the lock is released, so the woken worker does not block on it.
        FWork.notify_one();
    }
    // Write whatever is finished at the front, without waiting.
    while (!FOrder.empty()) {
        {
            std::lock_guard<std::mutex> lock(FLock);
            // Done is read under the lock because workers set it.
            if (!FOrder.front()->Done) break;
        }
        EmitFront(false);
    }
}

// Called only with FOrder non-empty. Submit passes false only after seeing the front job Done.
void TParallelDeflate::EmitFront(bool Wait) {
    TJob* job;
    {
        std::unique_lock<std::mutex> lock(FLock);
        if (Wait) FDone.wait(lock, [this] { return FOrder.front()->Done; });
        job = FOrder.front();
        FOrder.pop_front();
    }
    // The slot is free again whatever writing it does.
    struct TRelease {
        std::vector<TJob*>& Free;
        TJob* Job;
        ~TRelease() { Free.push_back(Job); }
    } release{FFree, job};
    Emit(*job);
}

// A job's failure is raised only when its turn to be written comes. The block CRCs are joined with
// crc32_combine using the later block's length; for blocks of 1 MiB and 200 KiB, the second
// combine uses 204800.
void TParallelDeflate::Emit(TJob& Job) {
    if (Job.Failure) std::rethrow_exception(Job.Failure);
    switch (Job.Kind) {
    case TKind::Stored:
        FWriter.AddWhole(Job.Entry, TZipMethod::Stored, Job.Crc, Job.In.get(), Job.InSize);
        break;
    case TKind::Whole:
        FWriter.AddWhole(Job.Entry, Job.Method, Job.Crc,
                         Job.Method == TZipMethod::Stored ? Job.In.get() : Job.Out.data(),
                         Job.Method == TZipMethod::Stored ? Job.InSize : Job.OutSize);
        break;
    case TKind::Block:
        if (Job.First) {
            FWriter.Begin(Job.Entry, TZipMethod::Deflated);
            FEntryCrc = Job.Crc;
        } else {
            FEntryCrc = static_cast<uint32_t>(crc32_combine(FEntryCrc, Job.Crc, static_cast<z_off_t>(Job.InSize)));
        }
        FWriter.Data(Job.Out.data(), Job.OutSize);
        if (Job.Last) FWriter.End(FEntryCrc);
        break;
    }
}

// A size mismatch raises before anything changes, so it leaves the engine usable. Adding during an
// open file breaks it, because that file's blocks are in flight.
void TParallelDeflate::AddStored(const TZipEntry& Entry, std::string_view Data) {
    CheckUsable();
    if (FFileOpen) {
        FBroken = true;
        throw Error(SysText("A file is still being added to the archive"));
    }
    if (Data.size() > ChunkSize || Data.size() != Entry.Size)
        throw Error(Format(SysText("Cannot store \"%s\": its data does not fit its entry"), Entry.Name));
    try {
        TJob& job = Acquire();
        job.Kind = TKind::Stored;
        job.First = job.Last = true;
        job.Entry = Entry;
        if (!Data.empty()) std::memcpy(job.In.get(), Data.data(), Data.size());
        job.InSize = Data.size();
        Submit(job);
    } catch (...) {
        FBroken = true;
        throw;
    }
}

// Only the state is set here; the first job is made by the first FileData.
void TParallelDeflate::BeginFile(const TZipEntry& Entry) {
    CheckUsable();
    if (FFileOpen) {
        FBroken = true;
        throw Error(SysText("A file is still being added to the archive"));
    }
    FFile = Entry;
    FFileOpen = true;
    FFileRead = 0;
    FFileJob = nullptr;
}

// FFileRead never exceeds FFile.Size, so the subtraction cannot underflow.
void TParallelDeflate::FileData(const char* Data, size_t Size) {
    CheckUsable();
    try {
        if (!FFileOpen) throw Error(SysText("No file is being added to the archive"));
        if (Size > FFile.Size - FFileRead)
            throw Error(Format(SysText("\"%s\" has more data than its size"), FFile.Name));
        while (Size > 0) {
            if (!FFileJob) {
                TJob& job = Acquire();
                // A file that fits one chunk is a single Whole job, compressed by libdeflate.
                job.Kind = FFile.Size <= ChunkSize ? TKind::Whole : TKind::Block;
                job.First = FFileRead == 0;
                if (job.First) job.Entry = FFile;
                FFileJob = &job;
            }
            TJob& job = *FFileJob;
            // FFileRead minus InSize is the offset where this job starts, so blocks are cut at
            // fixed offsets whatever the piece sizes. For 2.5 MiB, jobs start at 0, 1 MiB and 2
            // MiB, and the third wants 0.5 MiB.
            const size_t want =
                static_cast<size_t>(std::min<uint64_t>(ChunkSize, FFile.Size - (FFileRead - job.InSize)));
            const size_t n = std::min(Size, want - job.InSize);
            std::memcpy(job.In.get() + job.InSize, Data, n);
            job.InSize += n;
            FFileRead += n;
            Data += n;
            Size -= n;
            if (job.InSize == want) SubmitFileJob();
        }
    } catch (...) {
        FBroken = true;
        throw;
    }
}

// The dictionary is copied from FTail before FTail takes this block's tail, so each block gets the
// tail of the block before it. A Whole job is both First and Last, so it touches neither.
void TParallelDeflate::SubmitFileJob() {
    TJob& job = *FFileJob;
    FFileJob = nullptr;
    job.Last = FFileRead == FFile.Size;
    if (!job.First) {
        std::memcpy(job.Dict.get(), FTail.get(), DictSize);
        job.DictSize = DictSize;
    }
    // Blocks before the last are never shorter than the dictionary.
    if (!job.Last) std::memcpy(FTail.get(), job.In.get() + job.InSize - DictSize, DictSize);
    Submit(job);
}

// For an empty file, FileData never made a job, so one Whole job with no input is made here; it is
// written stored with no data.
void TParallelDeflate::EndFile() {
    CheckUsable();
    try {
        if (!FFileOpen) throw Error(SysText("No file is being added to the archive"));
        if (FFileRead != FFile.Size) throw Error(Format(SysText("\"%s\" has less data than its size"), FFile.Name));
        if (FFile.Size == 0) { // an empty file is one empty job
            TJob& job = Acquire();
            job.Kind = TKind::Whole;
            job.First = job.Last = true;
            job.Entry = FFile;
            Submit(job);
        }
        FFileOpen = false;
    } catch (...) {
        FBroken = true;
        throw;
    }
}

// Every job still in flight is written in order before the central directory. Workers are stopped
// only on success; after a failure, the destructor stops them.
void TParallelDeflate::Finish() {
    CheckUsable();
    try {
        if (FFileOpen) throw Error(SysText("A file is still being added to the archive"));
        while (!FOrder.empty()) EmitFront(true);
        FWriter.Finish();
    } catch (...) {
        FBroken = true;
        throw;
    }
    Stop();
}

} // namespace znx
