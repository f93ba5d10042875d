#pragma once
// JSON written straight into a string as it goes, with no tree in between: compact,
// keys in a fixed order, and strings escaped as nlohmann-json's dump() escapes them
// (only ", \ and C0 controls; other text passes through as UTF-8).

#include <functional>
#include <string>
#include <string_view>

#include "DskImage.h"

namespace cli {

// At a byte of 0x80 or above: the length of the well-formed UTF-8 sequence Text starts
// with, or 0 with Skip set to the ill-formed part (the lead byte and the continuation
// bytes that still fitted it).
size_t Utf8Sequence(std::string_view Text, size_t& Skip);

// Text in the locale's encoding (paths, errors) as a JSON string. Bytes that are not
// well-formed UTF-8 become U+FFFD, one for each maximal ill-formed run, so the output
// is always valid JSON.
void AppendJsonText(std::string& Out, std::string_view Text);
// Model text (one byte per character) as a JSON string, each byte mapped to the code
// point of the same number, as the window shows it.
void AppendJsonModelText(std::string& Out, std::string_view ModelText);

// Takes a piece of JSON text as it is made.
using TJsonSink = std::function<void(std::string_view)>;
// How much text AppendInfoJson holds before it hands it to a sink.
inline constexpr size_t JsonSinkThreshold = 256 * 1024;

// One image's info object: {"file", "loaded", ["error",] "image", "specification",
// "messages", "sides": [[{"row", "sectors"}, ...], ...]}. Image is null when the file
// did not load; Error then says why. With a Sink, Out (what was in it first included)
// goes to it in pieces of about JsonSinkThreshold characters as the tracks are written,
// and holds only the rest when this returns: a huge image's report is never held whole.
void AppendInfoJson(std::string& Out, std::string_view File, quilvane::TDSKImage* Image, std::string_view Error,
                    const TJsonSink& Sink = {});

}  // namespace cli
