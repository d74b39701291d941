#include "core/json/JSONStorage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tovo::json_detail {

Storage::~Storage() {
    while (lastBlock_ != nullptr) {
        Block* previous = lastBlock_->previous;
        ::operator delete(lastBlock_);
        lastBlock_ = previous;
    }

    // A built node holds the owners of its children, and a child may be the only holder of its own
    // children's owners, and so on down a chain as deep as the tree. Releasing them recursively
    // would overflow the stack on a deep tree built by the program, so the outermost destructor
    // on this thread collects them in a list and releases them one at a time.
    thread_local std::vector<std::shared_ptr<const Storage>>* releasing = nullptr;
    if (releasing != nullptr) {
        for (auto& owner : childOwners)
            releasing->push_back(std::move(owner));
        return;
    }
    std::vector<std::shared_ptr<const Storage>> pending = std::move(childOwners);
    releasing = &pending;
    while (!pending.empty()) {
        std::shared_ptr<const Storage> owner = std::move(pending.back());
        pending.pop_back();
        owner.reset();  // may run a nested destructor, which appends to pending
    }
    releasing = nullptr;
}

void Storage::addBlock(std::size_t minimumBytes) {
    std::size_t size = std::max(minimumBytes, nextBlockSize_);
    void* memory = ::operator new(sizeof(Block) + size);
    lastBlock_ = new (memory) Block{lastBlock_};
    free_ = reinterpret_cast<std::byte*>(lastBlock_ + 1);
    freeSize_ = size;
    nextBlockSize_ = size + size / 2;
}

// A large request (the copy of a parsed file, above all) gets a block of its own, linked behind
// the current one, so that neither block wastes room.
void* Storage::addBlockOfItsOwn(std::size_t bytes, std::size_t alignment) {
    std::size_t size = bytes + alignment;
    void* memory = ::operator new(sizeof(Block) + size);
    auto* block = new (memory) Block{nullptr};
    if (lastBlock_ == nullptr) {
        lastBlock_ = block;
    } else {
        block->previous = lastBlock_->previous;
        lastBlock_->previous = block;
    }
    void* at = block + 1;
    return std::align(alignment, bytes, at, size);
}

// The slow path of allocate().
void* Storage::allocateInNewBlock(std::size_t bytes, std::size_t alignment) {
    bytes = std::max<std::size_t>(bytes, 1);
    void* at = free_;
    if (at != nullptr && std::align(alignment, bytes, at, freeSize_) != nullptr) {
        free_ = static_cast<std::byte*>(at) + bytes;
        freeSize_ -= bytes;
        return at;
    }
    if (bytes > nextBlockSize_ / 2) return addBlockOfItsOwn(bytes, alignment);
    addBlock(bytes + alignment);
    at = free_;
    std::align(alignment, bytes, at, freeSize_);
    free_ = static_cast<std::byte*>(at) + bytes;
    freeSize_ -= bytes;
    return at;
}

// memcpy with a null source is undefined even for zero bytes, and empty spans may have one.
static void copyBytes(void* to, const void* from, std::size_t count) {
    if (count != 0) std::memcpy(to, from, count);
}

template <typename Record> const Record* Storage::copyRecords(std::span<const Record> records) {
    auto* copy = static_cast<Record*>(allocate(records.size_bytes(), alignof(Record)));
    copyBytes(copy, records.data(), records.size_bytes());
    return copy;
}

template <typename Record>
const Record* Storage::copyRecords(std::span<const Record> records, const SourceSpan& span) {
    static_assert(sizeof(SourceSpan) % alignof(Record) == 0);
    auto* copy = static_cast<SourceSpan*>(
        allocate(sizeof(SourceSpan) + records.size_bytes(), alignof(SourceSpan)));
    new (copy) SourceSpan(span);
    auto* placed = reinterpret_cast<Record*>(copy + 1);
    copyBytes(placed, records.data(), records.size_bytes());
    return placed;
}

const Rep* Storage::copyReps(std::span<const Rep> reps) {
    return copyRecords(reps);
}

const MemberRep* Storage::copyMembers(std::span<const MemberRep> members) {
    return copyRecords(members);
}

const Rep* Storage::copyReps(std::span<const Rep> reps, const SourceSpan& span) {
    return copyRecords(reps, span);
}

const MemberRep* Storage::copyMembers(std::span<const MemberRep> members, const SourceSpan& span) {
    return copyRecords(members, span);
}

const StringRep* Storage::makeStringRep(StringRep string) {
    return new (allocate(sizeof(StringRep), alignof(StringRep))) StringRep(string);
}

}  // namespace tovo::json_detail
