#pragma once

// Checking that a value would read as a T without building the T: the same
// walk as Codec<T>::read, over the same field lists and reading helpers, minus
// the copies of texts and the containers. For callers that only need to know
// whether a document is acceptable (the scene store's check of the file it is
// about to back up).
//
//   json::validate<Scene>(element);  // throws what Codec<Scene>::read would
//
// Texts, lists, maps and records built from field lists are walked here; every
// other type is read with its own codec and dropped, which costs no
// allocation for the scalars, UUIDs, dates and case names it applies to.

#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "json/Codec.hpp"

namespace kadrel::json {

template <class T, class Enable = void>
struct Validator {
  static void validate(Element e) { static_cast<void>(Codec<T>::read(e)); }
};

// Throws the JsonError, with its path, that Codec<T>::read(e) would throw.
template <class T>
void validate(Element e) {
  Validator<T>::validate(e);
}

template <>
struct Validator<std::string> {
  static void validate(Element e) { static_cast<void>(readString(e)); }
};

template <class T>
struct Validator<std::vector<T>> {
  static void validate(Element e) {
    readElements(readArray(e), [](Element item) { json::validate<T>(item); });
  }
};

template <class T>
struct Validator<std::map<std::string, T>> {
  static void validate(Element e) {
    for (auto member : readObject(e)) {
      try {
        json::validate<T>(member.value);
      } catch (JsonError& error) {
        error.prependKey(member.key);
        throw;
      }
    }
  }
};

template <class Record, class Member>
void validateField(const std::optional<Element>& element, const Field<Record, Member>& field) {
  try {
    if constexpr (IsOptional<Member>::value) {
      if (element && !element->is_null()) json::validate<typename Member::value_type>(*element);
    } else {
      if (!element) throw JsonError(JsonError::missingKey);
      json::validate<Member>(*element);
    }
  } catch (JsonError& error) {
    error.prependKey(field.key);
    throw;
  }
}

template <class Record>
struct Validator<Record, std::enable_if_t<std::is_base_of_v<RecordCodec<Record>, Codec<Record>>>> {
  static void validate(Element e) {
    constexpr const auto& fields = Codec<Record>::fields;
    const auto found = fieldMembers<Record>(readObject(e));
    // In field order, as reading goes, so that the first failing field decides.
    [&]<std::size_t... I>(std::index_sequence<I...>) { (validateField(found[I], std::get<I>(fields)), ...); }
    (std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>>{});
  }
};

}  // namespace kadrel::json
