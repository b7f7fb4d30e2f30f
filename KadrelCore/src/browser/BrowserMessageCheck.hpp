#pragma once

// The host's two questions about a frame, answered straight from the parsed
// document: the same answers as reading the payload into a BrowserMessage and
// asking the record, without building the record or copying a text. The
// rules themselves are BrowserRules, shared with the records. Both read the
// payload as one JSON document with the default settings; neither throws for
// any payload (a payload that does not read as a BrowserMessage answers
// false), and neither changes anything outside the call.

#include <simdjson.h>

namespace kadrel::BrowserMessageCheck {

// Whether `json` reads as a BrowserMessage that passes validateFromBrowser():
// true exactly when fromJson<BrowserMessage>(json).validateFromBrowser()
// returns normally.
bool passesFromBrowser(simdjson::padded_string_view json);

// Whether `json` reads as a BrowserMessage of version 1, type "request" and a
// command that BrowserMessage::isRequestCommand accepts; no other field is
// judged, though every field must still have its JSON type.
bool isForwardableRequest(simdjson::padded_string_view json);

}  // namespace kadrel::BrowserMessageCheck
