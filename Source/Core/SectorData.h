#pragma once
// The byte store behind every sector's data.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "DskTypes.h"

namespace quilvane {

// A sector's data behaves as a zeroed 32769-byte buffer, but only the bytes ever
// written are stored, so memory follows what the disk really holds. Freshly loaded
// sectors share the bytes of the file they came from until they are first written.
class TSectorData {
 public:
  static constexpr size_t Capacity = MaxSectorSize + 1;
  using TOwner = std::shared_ptr<const uint8_t>;

  TSectorData() noexcept {}
  // A copy keeps the shared bytes alive on its own, wherever it goes.
  TSectorData(const TSectorData& Other) { Take(Other); }
  TSectorData(TSectorData&& Other) noexcept {
    if (Other.FState == sOwned) {
      Adopt(Other);
    } else {
      Take(Other);
      Other.Clear();
    }
  }
  TSectorData& operator=(const TSectorData& Other) {
    if (this != &Other) {
      TSectorData copy(Other);
      *this = std::move(copy);
    }
    return *this;
  }
  TSectorData& operator=(TSectorData&& Other) noexcept {
    if (this != &Other) {
      Clear();
      if (Other.FState == sOwned) {
        Adopt(Other);
      } else {
        Take(Other);
        Other.Clear();
      }
    }
    return *this;
  }
  ~TSectorData() { Clear(); }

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
    Bytes()[Index] = Value;
  }
  // Bytes actually stored; everything from here to Capacity reads as zero.
  size_t Held() const { return FSize; }
  const uint8_t* Stored() const { return FBytes; }
  // A writable run of Count bytes from Offset, stored from now on.
  uint8_t* Writable(size_t Offset, size_t Count) {
    if (Offset + Count > Held()) Grow(Offset + Count);
    Own();
    return Bytes() + Offset;
  }
  void Assign(size_t Offset, const uint8_t* Bytes, size_t Count) {
    if (!Count) return;
    // Replacing everything takes the bytes in one copy, without zero-filling first.
    if (Offset == 0 && Count >= Held() && Count <= Capacity) {
      Clear();
      Allocate(Count);
      std::memcpy(this->Bytes(), Bytes, Count);
      FSize = static_cast<uint32_t>(Count);
      return;
    }
    std::memcpy(Writable(Offset, Count), Bytes, Count);
  }
  // Makes the data Count bytes that Owner keeps alive; they are copied on the first write.
  void Share(TOwner Owner, const uint8_t* Bytes, size_t Count) {
    Clear();
    if (!Count) return;
    ::new (static_cast<void*>(FSlot)) TOwner(std::move(Owner));
    FState = sShared;
    FBytes = Bytes;
    FSize = static_cast<uint32_t>(Count > Capacity ? Capacity : Count);
  }
  void Fill(size_t Offset, size_t Count, uint8_t Value) {
    if (Count) std::memset(Writable(Offset, Count), Value, Count);
  }
  // Copies Count bytes from Offset out, zeros past what is stored.
  void CopyTo(size_t Offset, uint8_t* Out, size_t Count) const;
  void Clear() noexcept {
    if (FState == sOwned) delete[] Bytes();
    if (FState == sShared) SharedOwner().~TOwner();
    FState = sEmpty;
    FBytes = nullptr;
    FSize = 0;
  }

  // Like Share, but without a count of its own: Keeper must outlive this data, as the
  // owner a loaded track's sector block holds outlives the sectors in it (the DSK reader
  // lends a sector its track block's bytes so). A copy or a move takes a counted reference.
  void Borrow(const TOwner& Keeper, const uint8_t* Bytes, size_t Count) {
    Clear();
    if (!Count) return;
    ::new (static_cast<void*>(FSlot)) const TOwner*(&Keeper);
    FState = sBorrowed;
    FBytes = Bytes;
    FSize = static_cast<uint32_t>(Count > Capacity ? Capacity : Count);
  }

 private:
  // What the bytes are: none, a buffer of this data's own (its capacity in the slot),
  // a view that a counted owner keeps alive (the owner in the slot) or one that a keeper
  // outliving this data does (a pointer to it in the slot). One slot for the three keeps
  // a sector, which holds two of these, small: an image of 50,000 sectors makes them all
  // at once.
  enum TState : uint8_t { sEmpty, sOwned, sShared, sBorrowed };

  uint8_t* Bytes() { return const_cast<uint8_t*>(FBytes); }
  uint32_t& OwnedCapacity() { return *std::launder(reinterpret_cast<uint32_t*>(FSlot)); }
  TOwner& SharedOwner() { return *std::launder(reinterpret_cast<TOwner*>(FSlot)); }
  const TOwner& SharedOwner() const { return *std::launder(reinterpret_cast<const TOwner*>(FSlot)); }
  const TOwner* Keeper() const { return *std::launder(reinterpret_cast<const TOwner* const*>(FSlot)); }

  // An own buffer of Count bytes in place of whatever was (this must be empty).
  void Allocate(size_t Count) {
    FBytes = new uint8_t[Count];
    FState = sOwned;
    ::new (static_cast<void*>(FSlot)) uint32_t(static_cast<uint32_t>(Count));
  }
  // Other's own buffer, taken over; Other is left empty.
  void Adopt(TSectorData& Other) noexcept {
    FBytes = Other.FBytes;
    FSize = Other.FSize;
    FState = sOwned;
    ::new (static_cast<void*>(FSlot)) uint32_t(Other.OwnedCapacity());
    Other.FState = sEmpty;
    Other.FBytes = nullptr;
    Other.FSize = 0;
  }
  // A copy of Other's bytes, or a counted share of its view (this must be empty).
  void Take(const TSectorData& Other) {
    if (Other.FState == sOwned) {
      if (Other.FSize) {
        Allocate(Other.FSize);
        std::memcpy(Bytes(), Other.FBytes, Other.FSize);
        FSize = Other.FSize;
      }
      return;
    }
    if (Other.FState == sEmpty) return;
    ::new (static_cast<void*>(FSlot)) TOwner(Other.FState == sShared ? Other.SharedOwner() : *Other.Keeper());
    FState = sShared;
    FBytes = Other.FBytes;
    FSize = Other.FSize;
  }
  void Grow(size_t NewSize);
  void Own();

  const uint8_t* FBytes = nullptr;
  uint32_t FSize = 0;
  TState FState = sEmpty;
  alignas(TOwner) unsigned char FSlot[sizeof(TOwner)];
};

// A record's bytes past MaxSectorSize (the copies of a weak 16 KB sector), which few
// sectors have: a sector holds one pointer until it has them, and reads as empty.
class TSectorMore {
 public:
  TSectorMore() = default;
  TSectorMore(const TSectorMore&) = delete;
  TSectorMore& operator=(const TSectorMore&) = delete;

  operator const TSectorData&() const { return FData ? *FData : Empty(); }
  TSectorMore& operator=(const TSectorData& Bytes) {
    if (Bytes.Held())
      Make() = Bytes;
    else
      Clear();
    return *this;
  }
  uint8_t operator[](size_t Index) const { return FData ? (*FData)[Index] : 0; }
  size_t Held() const { return FData ? FData->Held() : 0; }
  const uint8_t* Stored() const { return FData ? FData->Stored() : nullptr; }
  void CopyTo(size_t Offset, uint8_t* Out, size_t Count) const {
    static_cast<const TSectorData&>(*this).CopyTo(Offset, Out, Count);
  }
  void Assign(size_t Offset, const uint8_t* Bytes, size_t Count) {
    if (Count) Make().Assign(Offset, Bytes, Count);
  }
  void Borrow(const TSectorData::TOwner& Keeper, const uint8_t* Bytes, size_t Count) {
    if (Count)
      Make().Borrow(Keeper, Bytes, Count);
    else
      Clear();
  }
  void Fill(size_t Offset, size_t Count, uint8_t Value) {
    if (Count) Make().Fill(Offset, Count, Value);
  }
  void Clear() { FData.reset(); }

 private:
  static const TSectorData& Empty() {
    static const TSectorData none;
    return none;
  }
  TSectorData& Make() {
    if (!FData) FData = std::make_unique<TSectorData>();
    return *FData;
  }
  std::unique_ptr<TSectorData> FData;
};

}  // namespace quilvane
