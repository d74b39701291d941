#pragma once

// The storage that owns the records of JSON nodes. Only the json sources include this header.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/JSONRep.h"

namespace tovo::json_detail {

// Owns the bytes and records that Reps point into. A parsed document is one Storage holding its
// source text, which the scalars' records view, and every record of the tree. A node built by
// the program is one
// small Storage holding its own records and a reference to the owner of each of its children, so
// that editing a built node releases exactly what it no longer uses.
class Storage {
public:
    // The first block holds `initialBytes`: exactly what a built node needs, or an estimate for a
    // parsed document, after which blocks grow by half.
    explicit Storage(std::size_t initialBytes) : nextBlockSize_(initialBytes) {}
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage();

    std::string_view copyText(std::string_view text) {
        auto* bytes = static_cast<char*>(allocate(text.size(), 1));
        if (!text.empty()) std::memcpy(bytes, text.data(), text.size());
        return {bytes, text.size()};
    }
    const Rep* copyReps(std::span<const Rep> reps);
    const MemberRep* copyMembers(std::span<const MemberRep> members);
    // The records placed right after a copy of `span`, where Rep::sourceSpan() finds it.
    const Rep* copyReps(std::span<const Rep> reps, const SourceSpan& span);
    const MemberRep* copyMembers(std::span<const MemberRep> members, const SourceSpan& span);
    const StringRep* makeStringRep(StringRep string);

    // For a built node: the owner of its child at each position (empty for a parsed document,
    // whose children all live in the document itself).
    std::vector<std::shared_ptr<const Storage>> childOwners;
    bool isDocument = false;
    // For a parsed document: the layout its source spans were checked against, and the source
    // bytes when the caller shared them rather than have them copied here.
    SourceLayout sourceLayout;
    std::shared_ptr<const std::string> sharedSource;

private:
    // A block of the arena: this header, then its bytes.
    struct Block {
        Block* previous;
    };

    // A bump allocator: records are never freed one by one, only with the whole storage. Never
    // null, even for zero bytes: a text's null data pointer means "absent" (StringRep::raw).
    void* allocate(std::size_t bytes, std::size_t alignment) {
        std::size_t padding = -reinterpret_cast<std::uintptr_t>(free_) & (alignment - 1);
        if (bytes == 0 || free_ == nullptr || padding + bytes > freeSize_) {
            return allocateInNewBlock(bytes, alignment);
        }
        std::byte* at = free_ + padding;
        free_ = at + bytes;
        freeSize_ -= padding + bytes;
        return at;
    }
    void* allocateInNewBlock(std::size_t bytes, std::size_t alignment);
    template <typename Record> const Record* copyRecords(std::span<const Record> records);
    template <typename Record>
    const Record* copyRecords(std::span<const Record> records, const SourceSpan& span);
    void addBlock(std::size_t minimumBytes);
    void* addBlockOfItsOwn(std::size_t bytes, std::size_t alignment);

    Block* lastBlock_ = nullptr;
    std::byte* free_ = nullptr;  // the unused bytes of the last block
    std::size_t freeSize_ = 0;
    std::size_t nextBlockSize_;
};

}  // namespace tovo::json_detail
