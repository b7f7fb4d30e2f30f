#pragma once

// Typed reading and writing of records. Every record with a JSON form
// specialises Codec<T>; most do so by listing their fields once:
//
//   template <> struct Codec<Rect> : RecordCodec<Rect> {
//     static constexpr auto fields = std::tuple{
//         Field{"x", &Rect::x}, Field{"y", &Rect::y},
//         Field{"width", &Rect::width}, Field{"height", &Rect::height}};
//   };
//
// The fields must be all of the record's fields in declaration order, which
// the build checks: a record is read by building it with braces from the
// field values, in that order. A
// record that cannot be built so (its constructors take other arguments, for
// instance to derive a field) is default-constructed and given each field as
// stored, so reading keeps what was written rather than deriving it again.
// Reading rules, implemented once here: a std::optional field is read as absent
// when its key is missing or null and written only when present; every other
// field is required and always written; a value of the wrong JSON type fails
// the whole document; keys a record does not list are ignored.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/Reader.hpp"
#include "json/Writer.hpp"
#include "kadrel/Date.hpp"
#include "kadrel/Json.hpp"
#include "kadrel/Uuid.hpp"

namespace kadrel::json {

template <class T, class Enable = void>
struct Codec;

template <>
struct Codec<std::string> {
  static std::string read(Element e) { return std::string(readString(e)); }
  static void write(Writer& w, const std::string& v) { w.string(v); }
};

// A view of the text inside the parsed document: valid while the document is.
template <>
struct Codec<std::string_view> {
  static std::string_view read(Element e) { return readString(e); }
  static void write(Writer& w, std::string_view v) { w.string(v); }
};

template <>
struct Codec<bool> {
  static bool read(Element e) { return readBool(e); }
  static void write(Writer& w, bool v) { w.boolean(v); }
};

template <>
struct Codec<std::int64_t> {
  static std::int64_t read(Element e) { return readInteger(e); }
  static void write(Writer& w, std::int64_t v) { w.integer(v); }
};

template <>
struct Codec<double> {
  static double read(Element e) { return readNumber(e); }
  static void write(Writer& w, double v) { w.number(v); }
};

// A UUID travels as its canonical text, read in either case, written upper case.
template <>
struct Codec<Uuid> {
  static Uuid read(Element e) {
    auto uuid = Uuid::parse(readString(e));
    if (!uuid) throw JsonError(JsonError::invalidValue);
    return *uuid;
  }
  static void write(Writer& w, const Uuid& v) {
    const auto text = v.characters();
    w.plainString(std::string_view(text.data(), text.size()));
  }
};

// A date travels as seconds since 2001-01-01T00:00:00Z.
template <>
struct Codec<Date> {
  static Date read(Element e) { return Date{readNumber(e)}; }
  static void write(Writer& w, const Date& v) { w.number(v.seconds); }
};

// Calls `read` on each element of `array` in order; a JsonError it throws
// gets the element's index put before its path.
template <class Read>
void readElements(Array array, Read read) {
  std::size_t index = 0;
  for (Element item : array) {
    try {
      read(item);
    } catch (JsonError& error) {
      error.prependIndex(index);
      throw;
    }
    ++index;
  }
}

template <class T>
struct Codec<std::vector<T>> {
  static std::vector<T> read(Element e) {
    const Array array = readArray(e);
    std::vector<T> values;
    values.reserve(array.size());
    readElements(array, [&](Element item) { values.push_back(Codec<T>::read(item)); });
    return values;
  }
  static void write(Writer& w, const std::vector<T>& values) {
    w.beginArray();
    for (const T& value : values) Codec<T>::write(w, value);
    w.endArray();
  }
};

// A JSON object whose member names are chosen by the data (not a record).
// A name given twice keeps its first value.
template <class T>
struct Codec<std::map<std::string, T>> {
  static std::map<std::string, T> read(Element e) {
    std::map<std::string, T> values;
    for (auto member : readObject(e)) {
      try {
        values.emplace(std::string(member.key), Codec<T>::read(member.value));
      } catch (JsonError& error) {
        error.prependKey(member.key);
        throw;
      }
    }
    return values;
  }
  static void write(Writer& w, const std::map<std::string, T>& values) {
    w.beginObject();
    for (const auto& [name, value] : values) {
      w.key(name);
      Codec<T>::write(w, value);
    }
    w.endObject();
  }
};

// A closed set of cases written as texts, compared exactly. Specialise as
//   template <> struct Codec<RestoreState> : EnumCodec<RestoreState> {
//     static constexpr std::array names{std::pair{RestoreState::completed, std::string_view("completed")}, ...};
//   };
template <class E>
struct EnumCodec {
  static E read(Element e) {
    const std::string_view text = readString(e);
    for (const auto& [value, name] : Codec<E>::names) {
      if (name == text) return value;
    }
    throw JsonError(JsonError::invalidValue);
  }
  static void write(Writer& w, E value) { w.string(name(value)); }
  static std::string_view name(E value) {
    for (const auto& [candidate, text] : Codec<E>::names) {
      if (candidate == value) return text;
    }
    throw JsonError(JsonError::notEncodable);
  }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// One member of a record: its JSON key and the record's field. Keys are
// written without escaping or checking, so they must be plain ASCII letters,
// digits and underscores; anything else fails to compile.
template <class Record, class Member>
struct Field {
  consteval Field(std::string_view key, Member Record::*member) : key(key), member(member) {
    for (const char c : key) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      if (!plain) throw "a record key must be plain ASCII";
    }
  }

  std::string_view key;
  Member Record::*member;
};
template <class Record, class Member>
Field(const char*, Member Record::*) -> Field<Record, Member>;

// The keys of a record's fields, in field order.
template <class Record>
inline constexpr auto fieldKeys =
    std::apply([](const auto&... field) { return std::array<std::string_view, sizeof...(field)>{field.key...}; },
               Codec<Record>::fields);

// Where the field `key` stands in Record's field list; a key the record does
// not list fails to compile where the index must be constant.
template <class Record>
constexpr std::size_t fieldIndex(std::string_view key) {
  for (std::size_t i = 0; i < fieldKeys<Record>.size(); ++i) {
    if (fieldKeys<Record>[i] == key) return i;
  }
  throw "the record has no field with this key";
}

// The member of `object` for each field of Record (the first member with the
// field's key), found in one pass over the members, so that a field the
// object lacks costs no search of its own.
template <class Record>
auto fieldMembers(Object object) {
  return members(object, fieldKeys<Record>);
}

template <class Record, class Member>
Member readField(const std::optional<Element>& element, const Field<Record, Member>& field) {
  try {
    if constexpr (IsOptional<Member>::value) {
      if (!element || element->is_null()) return std::nullopt;
      return Codec<typename Member::value_type>::read(*element);
    } else {
      if (!element) throw JsonError(JsonError::missingKey);
      return Codec<Member>::read(*element);
    }
  } catch (JsonError& error) {
    error.prependKey(field.key);
    throw;
  }
}

template <class Record, class Member>
void writeField(Writer& w, const Record& record, const Field<Record, Member>& field) {
  const Member& value = record.*(field.member);
  if constexpr (IsOptional<Member>::value) {
    if (!value) return;
    w.plainKey(field.key);
    Codec<typename Member::value_type>::write(w, *value);
  } else {
    w.plainKey(field.key);
    Codec<Member>::write(w, value);
  }
}

// Every field of a record, bound at once in declaration order. Structured
// bindings work for any record with public fields, constructors or not, and
// must name exactly as many fields as the record has: a codec that leaves out
// a field or lists one twice fails to compile here, with "only N names
// provided" or "decomposes into M elements".
inline constexpr std::size_t kMostFields = 20;

template <std::size_t N, class Record>
auto boundFields(Record& record) {
  static_assert(N >= 1 && N <= kMostFields, "bind more fields here");
  if constexpr (N == 1) {
    auto& [a] = record;
    return std::tie(a);
  } else if constexpr (N == 2) {
    auto& [a, b] = record;
    return std::tie(a, b);
  } else if constexpr (N == 3) {
    auto& [a, b, c] = record;
    return std::tie(a, b, c);
  } else if constexpr (N == 4) {
    auto& [a, b, c, d] = record;
    return std::tie(a, b, c, d);
  } else if constexpr (N == 5) {
    auto& [a, b, c, d, e] = record;
    return std::tie(a, b, c, d, e);
  } else if constexpr (N == 6) {
    auto& [a, b, c, d, e, f] = record;
    return std::tie(a, b, c, d, e, f);
  } else if constexpr (N == 7) {
    auto& [a, b, c, d, e, f, g] = record;
    return std::tie(a, b, c, d, e, f, g);
  } else if constexpr (N == 8) {
    auto& [a, b, c, d, e, f, g, h] = record;
    return std::tie(a, b, c, d, e, f, g, h);
  } else if constexpr (N == 9) {
    auto& [a, b, c, d, e, f, g, h, i] = record;
    return std::tie(a, b, c, d, e, f, g, h, i);
  } else if constexpr (N == 10) {
    auto& [a, b, c, d, e, f, g, h, i, j] = record;
    return std::tie(a, b, c, d, e, f, g, h, i, j);
  } else if constexpr (N == 11) {
    auto& [a, b, c, d, e, f, g, h, i, j, k] = record;
    return std::tie(a, b, c, d, e, f, g, h, i, j, k);
  } else if constexpr (N == 12) {
    auto& [a, b, c, d, e, f, g, h, i, j, k, l] = record;
    return std::tie(a, b, c, d, e, f, g, h, i, j, k, l);
  } else if constexpr (N == 13) {
    auto& [a, b, c, d, e, f, g, h, i, j, k, l, m] = record;
    return std::tie(a, b, c, d, e, f, g, h, i, j, k, l, m);
  } else if constexpr (N == 14) {
    auto& [a, b, c, d, e, f, g, h, i, j, k, l, m, n] = record;
    return std::tie(a, b, c, d, e, f, g, h, i, j, k, l, m, n);
  } else if constexpr (N == 15) {
    auto& [a, b, c, d, e, f, g, h, i, j, k, l, m, n, o] = record;
    return std::tie(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o);
  } else if constexpr (N == 16) {
    auto& [a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p] = record;
    return std::tie(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p);
  } else if constexpr (N == 17) {
    auto& [a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q] = record;
    return std::tie(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q);
  } else if constexpr (N == 18) {
    auto& [a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r] = record;
    return std::tie(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r);
  } else if constexpr (N == 19) {
    auto& [a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s] = record;
    return std::tie(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s);
  } else if constexpr (N == 20) {
    auto& [a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t] = record;
    return std::tie(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t);
  }
}

template <class Fields>
struct FieldReferences;
template <class Record, class... Members>
struct FieldReferences<std::tuple<Field<Record, Members>...>> {
  using type = std::tuple<Members&...>;
};

// Fails to compile unless Codec<Record>::fields lists every field of the
// record, each once, in declaration order (checked by count and by type).
template <class Record>
constexpr void checkFields() {
  using Fields = std::remove_cvref_t<decltype(Codec<Record>::fields)>;
  using Bound = decltype(boundFields<std::tuple_size_v<Fields>>(std::declval<Record&>()));
  static_assert(std::is_same_v<Bound, typename FieldReferences<Fields>::type>,
                "a record codec lists every field of its record, in declaration order");
}

// Whether a Record can be built with braces from the values of its fields.
template <class Record, class Fields>
struct BracedFromFields;
template <class Record, class... Fields>
    struct BracedFromFields<Record, std::tuple<Fields...>>
    : std::bool_constant < requires(const std::optional<Element>& element, const Fields&... fields) {
  Record{readField(element, fields)...};
} > {};

template <class Record>
struct RecordCodec {
  static Record read(Element e) {
    checkFields<Record>();
    constexpr const auto& fields = Codec<Record>::fields;
    const auto found = fieldMembers<Record>(readObject(e));
    // Braced initialisation and the comma fold both evaluate left to right,
    // so fields are read in declaration order and the first failing one
    // decides the error.
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      if constexpr (BracedFromFields<Record, std::remove_cvref_t<decltype(fields)>>::value) {
        return Record{readField(found[I], std::get<I>(fields))...};
      } else {
        Record record;
        ((record.*(std::get<I>(fields).member) = readField(found[I], std::get<I>(fields))), ...);
        return record;
      }
    }
    (std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>>{});
  }
  static void write(Writer& w, const Record& record) {
    checkFields<Record>();
    w.beginObject();
    std::apply([&](const auto&... field) { (writeField(w, record, field), ...); }, Codec<Record>::fields);
    w.endObject();
  }
};

// Reads a whole document as a T; throws JsonError.
template <class T>
T decode(std::string_view text) {
  const Document document(text);
  return Codec<T>::read(document.root());
}

// Writes a T as a compact document; throws JsonError(notEncodable).
template <class T>
std::string encode(const T& value) {
  Writer writer;
  Codec<T>::write(writer, value);
  return std::move(writer).take();
}

}  // namespace kadrel::json
