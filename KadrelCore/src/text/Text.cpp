#include "text/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>
#include <stdexcept>

namespace kadrel::text {
namespace {

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// A character break iterator per thread: creating one costs far more than
// using it.
icu::BreakIterator& characterBreaks() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !created) throw std::runtime_error("ICU character break iterator unavailable");
    return created;
  }();
  return *iterator;
}

const icu::Normalizer2& nfcNormalizer() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || normalizer == nullptr) throw std::runtime_error("ICU NFC normalizer unavailable");
  return *normalizer;
}

bool isValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t offset = 0;
  while (offset < length) {
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

std::size_t characterCount(std::string_view text) {
  // ASCII has no multi-code-point clusters except CR LF.
  if (isAscii(text)) {
    std::size_t count = text.size();
    for (std::size_t i = 1; i < text.size(); ++i) {
      if (text[i - 1] == '\r' && text[i] == '\n') --count;
    }
    return count;
  }
  // Invalid sequences become U+FFFD, one per bad byte run, each its own cluster.
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::BreakIterator& breaks = characterBreaks();
  breaks.setText(unicode);
  std::size_t count = 0;
  for (int32_t position = breaks.next(); position != icu::BreakIterator::DONE; position = breaks.next()) ++count;
  return count;
}

bool hasAtMostCharacters(std::string_view text, std::size_t limit) {
  // A character takes at least one byte.
  if (text.size() <= limit) return true;
  return characterCount(text) <= limit;
}

std::string nfc(std::string_view text) {
  if (isAscii(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const icu::UnicodeString normalized = nfcNormalizer().normalize(unicode, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

bool equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (isAscii(a) && isAscii(b)) return false;
  // Bytes that are not UTF-8 are only equal to themselves.
  if (!isValidUtf8(a) || !isValidUtf8(b)) return false;
  return nfc(a) == nfc(b);
}

}  // namespace kadrel::text
