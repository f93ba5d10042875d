#pragma once
// The model's child lists: each child owned through a pointer that passes its owner's
// constness on, so a const disk hands out const sides, a const side const tracks and a
// const track const sectors. The list itself is a plain vector, so indexing, range-for,
// size(), push_back, insert, erase, resize and the algorithms work as on any vector.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace quilvane {

template <typename T>
class TOwned {
 public:
  TOwned() noexcept = default;
  TOwned(std::nullptr_t) noexcept {}
  TOwned(std::unique_ptr<T> Owned) noexcept : FOwned(std::move(Owned)) {}
  // Takes ownership of a child made in place (the sector arena's).
  explicit TOwned(T* Raw) noexcept : FOwned(Raw) {}
  TOwned(TOwned&&) noexcept = default;
  TOwned& operator=(TOwned&&) noexcept = default;
  TOwned& operator=(std::unique_ptr<T> Owned) noexcept {
    FOwned = std::move(Owned);
    return *this;
  }
  TOwned(const TOwned&) = delete;
  TOwned& operator=(const TOwned&) = delete;

  T* get() noexcept { return FOwned.get(); }
  const T* get() const noexcept { return FOwned.get(); }
  T* operator->() noexcept { return FOwned.get(); }
  const T* operator->() const noexcept { return FOwned.get(); }
  T& operator*() noexcept { return *FOwned; }
  const T& operator*() const noexcept { return *FOwned; }
  explicit operator bool() const noexcept { return static_cast<bool>(FOwned); }
  void reset() noexcept { FOwned.reset(); }
  // Hands the child over; this one is left empty.
  std::unique_ptr<T> Take() noexcept { return std::move(FOwned); }

  friend bool operator==(const TOwned& Owned, std::nullptr_t) noexcept { return !Owned.FOwned; }

 private:
  std::unique_ptr<T> FOwned;
};

template <typename T>
using TOwnedList = std::vector<TOwned<T>>;

// The child of List that Child points to, as writable as List: the way from a const
// pointer back to the child it names goes through a list that may change it. Null when
// List does not hold it.
template <typename TList, typename T>
auto* FindOwned(TList& List, const T* Child) {
  using TFound = decltype(List.front().get());
  for (auto& owned : List)
    if (owned.get() == Child) return owned.get();
  return static_cast<TFound>(nullptr);
}

// T as const as Owner: what a lookup through Owner hands out.
template <typename Owner, typename T>
using TAsConstAs = std::conditional_t<std::is_const_v<std::remove_reference_t<Owner>>, const T, T>;

}  // namespace quilvane
