#pragma once
#include <cstddef>

// The memory functions of the SFTP sessions' libssh2. During a transfer
// libssh2 takes a block of about 32 KiB for each packet it reads or sends and
// gives it back once the data has moved on; with several megabytes in
// flight the blocks come and go in bursts, and the worker thread's heap gave
// its freed top back to the system after each burst and took it again page
// by page: over 100,000 page faults per GiB downloaded, which doubled the
// processor time of a download on a busy machine.
//
// While a Scope is open on a thread, the blocks of the packet sizes that
// thread frees are kept (at most kCachedBytes) and handed out again; they go
// back to the system when the scope closes. Outside a scope the functions
// are plain malloc and free. Every block carries its size, so any thread
// may free any block.
class SftpBlockCache {
public:
    // What one thread keeps at most.
    static constexpr size_t kCachedBytes = size_t(8) << 20;
    // Blocks are kept in sizes of whole kBlockUnit, from kSmallestKept to
    // kLargestKept: the packets of a transfer. Others are never kept.
    static constexpr size_t kBlockUnit = size_t(4) << 10;
    static constexpr size_t kSmallestKept = size_t(16) << 10;
    static constexpr size_t kLargestKept = size_t(64) << 10;

    // libssh2's allocation, release and reallocation functions (the
    // session's abstract pointer is not used).
    static void* allocate(size_t count, void** abstract);
    static void release(void* block, void** abstract);
    static void* reallocate(void* block, size_t count, void** abstract);

    // Keeps freed blocks on the constructing thread until its end; a scope
    // opened inside another on the same thread changes nothing.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool opened_ = false;
    };

    // The bytes the calling thread keeps now.
    static size_t cachedBytes();
};
