#pragma once
// The byte store behind every sector's data.

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "DskTypes.h"

namespace quilvane {

// A sector's data behaves as a zeroed 32769-byte buffer, but only the bytes ever
// written are stored, so memory follows what the disk really holds. Freshly loaded
// sectors share the bytes of the file they came from until they are first written.
class TSectorData {
 public:
  static constexpr size_t Capacity = MaxSectorSize + 1;
  using TOwner = std::shared_ptr<const uint8_t>;

  TSectorData() = default;
  // A copy keeps the shared bytes alive on its own, wherever it goes.
  TSectorData(const TSectorData& Other)
      : FBytes(Other.FBytes), FOwner(Other.CountedOwner()), FView(Other.FView), FViewSize(Other.FViewSize) {}
  TSectorData(TSectorData&& Other) noexcept
      : FBytes(std::move(Other.FBytes)), FOwner(Other.CountedOwner()), FView(Other.FView), FViewSize(Other.FViewSize) {
    Other.Clear();
  }
  TSectorData& operator=(const TSectorData& Other) {
    if (this != &Other) Take(std::vector<uint8_t>(Other.FBytes), Other);
    return *this;
  }
  TSectorData& operator=(TSectorData&& Other) noexcept {
    if (this != &Other) {
      Take(std::move(Other.FBytes), Other);
      Other.Clear();
    }
    return *this;
  }
  ~TSectorData() = default;

  // Reading through a reference never stores anything; only writing does.
  class TByteRef {
   public:
    TByteRef(TSectorData& DataRef, size_t Index) : FData(DataRef), FIndex(Index) {}
    operator uint8_t() const { return std::as_const(FData)[FIndex]; }
    TByteRef& operator=(uint8_t Value) {
      FData.Set(FIndex, Value);
      return *this;
    }
    TByteRef& operator=(const TByteRef& Other) { return *this = static_cast<uint8_t>(Other); }
    TByteRef& operator|=(uint8_t Value) { return *this = static_cast<uint8_t>(*this | Value); }
    TByteRef& operator&=(uint8_t Value) { return *this = static_cast<uint8_t>(*this & Value); }
    TByteRef& operator^=(uint8_t Value) { return *this = static_cast<uint8_t>(*this ^ Value); }
    TByteRef& operator+=(uint8_t Value) { return *this = static_cast<uint8_t>(*this + Value); }
    TByteRef& operator-=(uint8_t Value) { return *this = static_cast<uint8_t>(*this - Value); }

   private:
    TSectorData& FData;
    size_t FIndex;
  };

  uint8_t operator[](size_t Index) const { return Index < Held() ? Stored()[Index] : 0; }
  TByteRef operator[](size_t Index) { return TByteRef(*this, Index); }
  void Set(size_t Index, uint8_t Value) {
    if (Index >= Held()) {
      if (Value == 0 && Index < Capacity) return;  // unstored bytes already read as zero
      Grow(Index + 1);
    }
    Own();
    FBytes[Index] = Value;
  }
  // Bytes actually stored; everything from here to Capacity reads as zero.
  size_t Held() const { return FView ? FViewSize : FBytes.size(); }
  const uint8_t* Stored() const { return FView ? FView : FBytes.data(); }
  // A writable run of Count bytes from Offset, stored from now on.
  uint8_t* Writable(size_t Offset, size_t Count) {
    if (Offset + Count > Held()) Grow(Offset + Count);
    Own();
    return FBytes.data() + Offset;
  }
  void Assign(size_t Offset, const uint8_t* Bytes, size_t Count) {
    if (!Count) return;
    // Replacing everything takes the bytes in one copy, without zero-filling first.
    if (Offset == 0 && Count >= Held() && Count <= Capacity) {
      Clear();
      FBytes.assign(Bytes, Bytes + Count);
      return;
    }
    std::memcpy(Writable(Offset, Count), Bytes, Count);
  }
  // Makes the data Count bytes that Owner keeps alive; they are copied on the first write.
  void Share(TOwner Owner, const uint8_t* Bytes, size_t Count) {
    Clear();
    if (!Count) return;
    FOwner = std::move(Owner);
    FView = Bytes;
    FViewSize = Count > Capacity ? Capacity : Count;
  }
  void Fill(size_t Offset, size_t Count, uint8_t Value) {
    if (Count) std::memset(Writable(Offset, Count), Value, Count);
  }
  // Copies Count bytes from Offset out, zeros past what is stored.
  void CopyTo(size_t Offset, uint8_t* Out, size_t Count) const;
  void Clear() {
    std::vector<uint8_t>().swap(FBytes);
    FOwner.reset();
    FKeeper = nullptr;
    FView = nullptr;
    FViewSize = 0;
  }

  // Like Share, but without a count of its own: Keeper must outlive this data, as the
  // owner a loaded track's sector block holds outlives the sectors in it (the DSK reader
  // lends a sector its track block's bytes so). A copy or a move takes a counted reference.
  void Borrow(const TOwner& Keeper, const uint8_t* Bytes, size_t Count) {
    Clear();
    if (!Count) return;
    FKeeper = &Keeper;
    FView = Bytes;
    FViewSize = Count > Capacity ? Capacity : Count;
  }

 private:
  TOwner CountedOwner() const { return FView && !FOwner && FKeeper ? *FKeeper : FOwner; }
  void Take(std::vector<uint8_t>&& Bytes, const TSectorData& From) {
    FOwner = From.CountedOwner();
    FBytes = std::move(Bytes);
    FKeeper = nullptr;
    FView = From.FView;
    FViewSize = From.FViewSize;
  }
  void Grow(size_t NewSize);
  void Own();
  std::vector<uint8_t> FBytes;
  TOwner FOwner;
  const TOwner* FKeeper = nullptr;  // keeps FView alive when FOwner does not
  const uint8_t* FView = nullptr;
  size_t FViewSize = 0;
};

}  // namespace quilvane
