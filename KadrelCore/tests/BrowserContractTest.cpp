// The host against the facts it shares with the browser extension
// (protocol/browser-messages.json, read by the extension's tests as well):
// the same limits and names, and the same verdict on every example message.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BrowserVerdict.hpp"
#include "json/Reader.hpp"
#include "json/Writer.hpp"
#include "kadrel/Browser.hpp"
#include "kadrel/Json.hpp"
#include "platform/FileSystem.hpp"

namespace kadrel {
namespace {

const std::string& contractText() {
  static const std::string text = files::readFile(KADREL_BROWSER_CONTRACT);
  return text;
}

bool isShorthand(json::Element element, std::string_view key) {
  json::Object object;
  return element.get(object) == simdjson::SUCCESS && object.at_key(key).error() == simdjson::SUCCESS;
}

std::int64_t countOf(json::Object shorthand) { return json::readInteger(shorthand.at_key("count").value()); }

// Writes `element` with the file's two shorthands expanded: {"$text",
// "count", "prefix"} for a long text, {"$repeat", "count"} inside an array
// for repeated elements.
void expand(json::Element element, json::Writer& out) {
  switch (element.type()) {
    case simdjson::dom::element_type::OBJECT: {
      const json::Object object = json::readObject(element);
      if (isShorthand(element, "$text")) {
        std::string text;
        if (object.at_key("prefix").error() == simdjson::SUCCESS)
          text = json::readString(object.at_key("prefix").value());
        const std::string_view unit = json::readString(object.at_key("$text").value());
        for (std::int64_t i = 0; i < countOf(object); ++i) text += unit;
        out.string(text);
        return;
      }
      out.beginObject();
      for (const auto field : object) {
        out.key(field.key);
        expand(field.value, out);
      }
      out.endObject();
      return;
    }
    case simdjson::dom::element_type::ARRAY:
      out.beginArray();
      for (const json::Element item : json::readArray(element)) {
        if (isShorthand(item, "$repeat")) {
          const json::Object repeat = json::readObject(item);
          for (std::int64_t i = 0; i < countOf(repeat); ++i) expand(repeat.at_key("$repeat").value(), out);
        } else {
          expand(item, out);
        }
      }
      out.endArray();
      return;
    case simdjson::dom::element_type::STRING: out.string(json::readString(element)); return;
    case simdjson::dom::element_type::INT64: out.integer(json::readInteger(element)); return;
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE: out.number(json::readNumber(element)); return;
    case simdjson::dom::element_type::BOOL: out.boolean(json::readBool(element)); return;
    case simdjson::dom::element_type::NULL_VALUE: out.null(); return;
  }
}

std::vector<std::string_view> texts(json::Element list) {
  std::vector<std::string_view> out;
  for (const json::Element item : json::readArray(list)) out.push_back(json::readString(item));
  return out;
}

TEST(BrowserContract, TheHostKeepsTheExtensionsLimitsColoursAndSpecialPages) {
  const json::Document contract(contractText());
  const json::Object root = json::readObject(contract.root());
  const json::Object limits = json::readObject(root.at_key("limits").value());
  const auto limit = [&](std::string_view name) {
    return static_cast<std::size_t>(json::readInteger(limits.at_key(name).value()));
  };
  EXPECT_EQ(limit("windows"), BrowserMessage::maximumWindows);
  EXPECT_EQ(limit("results"), BrowserMessage::maximumResults);
  EXPECT_EQ(limit("errorCharacters"), BrowserMessage::maximumErrorCharacters);
  EXPECT_EQ(limit("reasonCharacters"), BrowserMessage::maximumReasonCharacters);
  EXPECT_EQ(limit("tabs"), BrowserWindowSnapshot::maximumTabs);
  EXPECT_EQ(limit("groups"), BrowserWindowSnapshot::maximumGroups);
  EXPECT_EQ(limit("groupTitleCharacters"), BrowserWindowSnapshot::maximumGroupTitleCharacters);
  EXPECT_EQ(limit("urlBytes"), BrowserWindowSnapshot::maximumURLBytes);

  const std::vector<std::string_view> colours = texts(root.at_key("groupColors").value());
  EXPECT_EQ(colours, std::vector<std::string_view>(BrowserGroupColor::all.begin(), BrowserGroupColor::all.end()));
  const std::vector<std::string_view> commands = texts(root.at_key("commands").value());
  EXPECT_EQ(commands, std::vector<std::string_view>(BrowserCommand::all.begin(), BrowserCommand::all.end()));

  // The host keeps no list of special pages or schemes; what it accepts
  // shows them.
  for (const std::string_view page : texts(root.at_key("specialPages").value())) {
    EXPECT_TRUE(BrowserWindowSnapshot::allowedURL(page)) << page;
    EXPECT_FALSE(BrowserWindowSnapshot::allowedURL(page.substr(0, page.size() - 1))) << page;
  }
  for (const std::string_view scheme : texts(root.at_key("urlSchemes").value())) {
    EXPECT_TRUE(BrowserWindowSnapshot::allowedURL(std::string(scheme) + "://example.com/")) << scheme;
  }
}

TEST(BrowserContract, TheHostAcceptsExactlyTheExampleMessagesMarkedValid) {
  const json::Document contract(contractText());
  const json::Object root = json::readObject(contract.root());
  int examples = 0;
  for (const json::Element example : json::readArray(root.at_key("examples").value())) {
    const json::Object entry = json::readObject(example);
    std::string name(json::readString(entry.at_key("name").value()));
    const bool valid = json::readBool(entry.at_key("valid").value());
    if (!valid) name += ": " + std::string(json::readString(entry.at_key("reason").value()));
    json::Writer message;
    expand(entry.at_key("message").value(), message);
    EXPECT_EQ(testing::recordsAccept(message.text()), valid) << name;
    ++examples;
  }
  EXPECT_GT(examples, 0) << "the contract holds no examples";
}

}  // namespace
}  // namespace kadrel
