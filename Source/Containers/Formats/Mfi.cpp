// MAME's floppy images (".mfi"): read by inflating each track's events and decoding them.

#include "Flux/Mfi.h"

#include <zlib.h>

#include <mutex>

#include "Format.h"

namespace quilvane::formats {

namespace {

TIdentify Identify(std::span<const uint8_t> Prefix, int64_t) {
  return StartsWith(Prefix, std::string_view("MAMEFLOPPYIMAGE\0", 16)) ||
                 StartsWith(Prefix, std::string_view("MESSFLOPPYIMAGE\0", 16))
             ? TIdentify::Yes()
             : TIdentify::No();
}

TContainerLoad Read(std::span<const uint8_t> Bytes, const TReadContext& Context) {
  // Every track's words come out of the file's one inflate budget; tracks inflate on
  // several threads.
  std::mutex budget;
  auto inflate = [&](std::span<const uint8_t> Packed, size_t Size, std::vector<uint8_t>& Out) {
    {
      const std::lock_guard<std::mutex> hold(budget);
      if (!Context.Budget.Take(Size)) return false;
    }
    Out.assign(Size, 0);
    uLongf got = static_cast<uLongf>(Size);
    return uncompress(Out.data(), &got, Packed.data(), static_cast<uLong>(Packed.size())) == Z_OK && got == Size;
  };
  std::string error;
  std::vector<std::string> notes;
  std::unique_ptr<TDSKImage> image = flux::ReadMfi(Bytes, inflate, error, notes);
  if (Context.Budget.Spent()) return Failed(TInflateBudget::Refusal());
  if (!image) return Failed(error.empty() ? std::string("The MFI file could not be read.") : error);
  TContainerLoad load;
  AddImage(load, Context.Name, std::move(image), Bytes.size(), std::move(notes));
  return load;
}

constexpr const char* Extensions[] = {".mfi"};

}  // namespace

const TFormat MfiFormat = {
    .Info = {"mfi", "MFI (MAME floppy image)", Extensions, {}, false},
    .Identify = Identify,
    .Read = Read,
};

}  // namespace quilvane::formats
